// The PASSWORD clauses of role statements as the server's lexer reads them: every spelling
// of a literal is found and replaced by the hash of the value it stands for, the rest of
// the script is left as it was, and what cannot be read for sure is refused.
#include "security/rolepassword.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// A hash that shows what it was made from.
QString fakeHash(const QString &Password, const QString &Role)
{
    // Password pw for role u gives H(pw/u), so one comparison shows both the decoded password and
    // the role name. Nothing is escaped here: doubled quotes and backslashes in an expected script
    // come from HashPasswordClauses writing the result back as a literal.
    return u"H("_s + Password + u"/"_s + Role + u")"_s;
}

// Scs stands for the server's standard_conforming_strings: when true, a backslash in a plain
// literal is an ordinary character; when false, it starts an escape.
QString hashed(const QString &Script, bool Scs = true)
{
    return HashPasswordClauses(Script, Scs, fakeHash);
}

TEST(RolePasswordClauses, EverySpellingOfTheLiteralIsHashed)
{
    const struct {
        const char *what;
        QString script;
        // The form of the new literal follows the hash, not the input: E'' appears only where the
        // result holds a backslash, so e'x\ty' comes back plain with a real tab, while 'a\b' under
        // standard strings gains an E. The role name is folded or unquoted first, Grp to grp, and
        // is empty for CURRENT_USER.
        QString expected;
        // Last in the struct so that rows may leave it out and get true.
        bool scs = true;
    } cases[] = {
        {"plain", u"CREATE USER u LOGIN PASSWORD 'pw'"_s, u"CREATE USER u LOGIN PASSWORD 'H(pw/u)'"_s},
        {"doubled quote", u"CREATE ROLE r PASSWORD 'it''s'"_s, u"CREATE ROLE r PASSWORD 'H(it''s/r)'"_s},
        {"escape string", u"ALTER USER u WITH PASSWORD E'a\\x41\\101\\u0042\\'\\\\'"_s,
         u"ALTER USER u WITH PASSWORD E'H(aAAB''\\\\/u)'"_s},
        {"lower-case escape and keywords", u"alter role u password e'x\\ty'"_s, u"alter role u password 'H(x\ty/u)'"_s},
        {"dollar quotes", u"ALTER ROLE u PASSWORD $pw$a'b$pw$"_s, u"ALTER ROLE u PASSWORD 'H(a''b/u)'"_s},
        {"empty dollar tag", u"ALTER ROLE u PASSWORD $$pw$$"_s, u"ALTER ROLE u PASSWORD 'H(pw/u)'"_s},
        {"unicode escapes", u"ALTER ROLE u PASSWORD U&'d\\0061t\\+000061'"_s, u"ALTER ROLE u PASSWORD 'H(data/u)'"_s},
        {"UESCAPE", u"ALTER ROLE u PASSWORD U&'d!0061t!!' UESCAPE '!' VALID UNTIL 'infinity'"_s,
         u"ALTER ROLE u PASSWORD 'H(dat!/u)' VALID UNTIL 'infinity'"_s},
        {"continued over lines", u"ALTER ROLE u PASSWORD 'Clear-' -- part one\n  'Text'\n'-42' LOGIN"_s,
         u"ALTER ROLE u PASSWORD 'H(Clear-Text-42/u)' LOGIN"_s},
        {"no continuation on one line: two tokens", u"ALTER ROLE u PASSWORD 'a' CONNECTION LIMIT 3"_s,
         u"ALTER ROLE u PASSWORD 'H(a/u)' CONNECTION LIMIT 3"_s},
        {"backslashes without standard strings", u"ALTER ROLE u PASSWORD 'a\\'b'"_s,
         u"ALTER ROLE u PASSWORD 'H(a''b/u)'"_s, false},
        {"backslashes with standard strings", u"ALTER ROLE u PASSWORD 'a\\b'"_s,
         u"ALTER ROLE u PASSWORD E'H(a\\\\b/u)'"_s},
        {"national", u"ALTER ROLE u PASSWORD N'pw'"_s, u"ALTER ROLE u PASSWORD 'H(pw/u)'"_s},
        {"encrypted, create user, quoted name", u"CREATE USER \"Mixed \"\"Q\"\"\" WITH ENCRYPTED PASSWORD 'pw'"_s,
         u"CREATE USER \"Mixed \"\"Q\"\"\" WITH ENCRYPTED PASSWORD 'H(pw/Mixed \"Q\")'"_s},
        {"folded name", u"CREATE GROUP Grp PASSWORD 'pw'"_s, u"CREATE GROUP Grp PASSWORD 'H(pw/grp)'"_s},
        {"current user", u"ALTER USER CURRENT_USER PASSWORD 'pw'"_s, u"ALTER USER CURRENT_USER PASSWORD 'H(pw/)'"_s},
        {"several statements and comments",
         u"/* PASSWORD 'no' */ CREATE ROLE a LOGIN PASSWORD 'one';\nCOMMENT ON ROLE a IS 'PASSWORD ''no''';\n"
         "ALTER ROLE b PASSWORD 'two'"_s,
         u"/* PASSWORD 'no' */ CREATE ROLE a LOGIN PASSWORD 'H(one/a)';\nCOMMENT ON ROLE a IS 'PASSWORD ''no''';\n"
         "ALTER ROLE b PASSWORD 'H(two/b)'"_s},
        {"a role named password in the member lists", u"CREATE ROLE r IN ROLE password, x ROLE password PASSWORD 'p'"_s,
         u"CREATE ROLE r IN ROLE password, x ROLE password PASSWORD 'H(p/r)'"_s},
        {"nothing to hash", u"ALTER ROLE u PASSWORD NULL; ALTER ROLE u PASSWORD ''"_s,
         u"ALTER ROLE u PASSWORD NULL; ALTER ROLE u PASSWORD ''"_s},
        {"hashes stay", u"ALTER ROLE u PASSWORD 'md5012345678901234567890123456789ab'"_s,
         u"ALTER ROLE u PASSWORD 'md5012345678901234567890123456789ab'"_s},
        {"other statements untouched",
         u"ALTER ROLE u SET password_encryption = 'md5'; ALTER ROLE u RENAME TO password; "
         "CREATE USER MAPPING FOR u SERVER s OPTIONS (password 'x')"_s,
         u"ALTER ROLE u SET password_encryption = 'md5'; ALTER ROLE u RENAME TO password; "
         "CREATE USER MAPPING FOR u SERVER s OPTIONS (password 'x')"_s},
    };
    for (const auto &c : cases)
        EXPECT_EQ(hashed(c.script, c.scs).toStdString(), c.expected.toStdString()) << c.what;
}

// Refusal is an exception, so no script comes back. An expression or $1 has no value in the text,
// and the bytes \xe3\x81\x82 depend on the server's encoding, whereas \x41 is plain ASCII. The
// last rows hold a whole role statement inside a string, unlike the accepted COMMENT row, whose
// literal only mentions PASSWORD.
TEST(RolePasswordClauses, WhatCannotBeReadForSureIsRefused)
{
    const struct {
        const char *what;
        QString script;
        // False only for the U& row, a form PostgreSQL itself rejects when standard strings are
        // off.
        bool scs = true;
    } cases[] = {
        {"an expression", u"ALTER ROLE u PASSWORD (SELECT 'x')"_s},
        {"a parameter", u"ALTER ROLE u PASSWORD $1"_s},
        {"nothing after it", u"ALTER ROLE u PASSWORD"_s},
        {"a bit string", u"ALTER ROLE u PASSWORD B'1010'"_s},
        {"an unterminated literal", u"ALTER ROLE u PASSWORD 'secret"_s},
        {"an unterminated comment before it", u"/* ALTER ROLE u PASSWORD 'secret'"_s},
        {"a byte of the server's encoding", u"ALTER ROLE u PASSWORD E'\\xe3\\x81\\x82'"_s},
        {"unicode escapes without standard strings", u"ALTER ROLE u PASSWORD U&'\\0061'"_s, false},
        {"a statement built at run time",
         u"DO $$BEGIN EXECUTE 'ALTER ROLE u PASSWORD ''secret'''; END$$"_s},
        {"the same in a literal", u"SELECT format('CREATE USER %I PASSWORD %L', 'u', 'secret')"_s},
    };
    // Another exception type, or a script returned normally, fails the row.
    for (const auto &c : cases)
        EXPECT_THROW(hashed(c.script, c.scs), EPasswordClause) << c.what;
}

} // namespace
