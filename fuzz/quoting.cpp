// Names and literals written into SQL: quoting any name and reading it back gives the
// name (a name already written as one quoted identifier stays as it is), a name left
// unquoted is one the server reads back unchanged, and a quoted literal reads back as
// its text whatever standard_conforming_strings is, read by the one reader of string
// constants, which ends inside any text it is given.
#include "fuzzcheck.h"

#include "core/ktsub.h"
#include "platform/db/dbsqllex.h"

namespace {

// The whole name is one quoted identifier: enclosed in double quotes, and without its
// doubled inner quotes no quote is left inside.
bool WellFormedQuoted(const QString &name)
{
    if (name.size() < 2 || !name.startsWith(QLatin1Char('"')) || !name.endsWith(QLatin1Char('"')))
        return false;
    return !name.mid(1, name.size() - 2).remove(QStringLiteral("\"\"")).contains(QLatin1Char('"'));
}

// What the server folds to itself: lower-case letters of any script, digits, "_" and
// "$", not starting with a digit or "$".
bool SafeUnquoted(const QString &name)
{
    if (name.isEmpty() || name[0].isDigit() || name[0] == QLatin1Char('$'))
        return false;
    for (QChar c : name)
        if (!(c.isLetter() && c.isLower()) && !c.isDigit() && c != QLatin1Char('_')
            && c != QLatin1Char('$') && !(c.isLetter() && c.toUpper() == c && c.toLower() == c))
            return false;
    return true;
}

void CheckIdent(const QString &name, bool quoteAll)
{
    const QString quoted = QuoteIdent(name, quoteAll);
    if (WellFormedQuoted(name)) {
        FUZZ_CHECK(quoted == name);
        return;
    }
    FUZZ_CHECK(UnquoteIdent(quoted) == name);
    if (quoted == name)
        FUZZ_CHECK(!quoteAll && SafeUnquoted(name));
    else
        FUZZ_CHECK(WellFormedQuoted(quoted));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    const QString text = data[0] & 1 ? fuzz::Utf16Text(data + 1, size - 1) : fuzz::Text(data + 1, size - 1);
    CheckIdent(text, false);
    CheckIdent(text, true);
    // Read back by the server's rules, with standard_conforming_strings on and off alike.
    const QString literal = QuoteLiteral(text);
    for (const bool scs : {true, false}) {
        const TSQLString read = SQLStringAt(literal, 0, TSQLLiteralRules{scs, false});
        FUZZ_CHECK(read.Closed && read.End == literal.size() && read.Value == text);
    }
    // Any text read as a string constant from its start ends inside it.
    for (const bool scs : {true, false}) {
        const TSQLString read = SQLStringAt(text, 0, TSQLLiteralRules{scs, true});
        FUZZ_CHECK(read.End >= 0 && read.End <= text.size());
        FUZZ_CHECK(read.Closed || !read.Value);
    }
    return 0;
}
