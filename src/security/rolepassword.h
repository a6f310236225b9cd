// The PASSWORD clauses of role statements (CREATE/ALTER ROLE, USER, GROUP) in a script,
// read as the server's lexer reads them, so that every one goes to the server as the
// password's hash and never as the clear text a user typed, whatever spelling the literal
// has ('…', E'…', U&'…' UESCAPE, $tag$…$tag$, continued over lines). A clause that cannot
// be read for sure is refused rather than sent.
#pragma once

#include "platform/errors.h"

#include <QString>

#include <functional>

// A password clause that cannot be read soundly; the message says which and why.
class EPasswordClause : public EktError {
public:
    using EktError::EktError;
};

// Makes the stored form of Password for Role (the role's name as the server holds it;
// empty when the statement names it by CURRENT_USER and the like).
using TPasswordHasher = std::function<QString(const QString &Password, const QString &Role)>;

// The script with the literal of every PASSWORD clause of its role statements replaced by
// the literal of its hash. A value the server already takes for a hash (md5…, SCRAM-SHA-256$…),
// an empty one (which clears the password) and PASSWORD NULL stay as they are.
// StandardConformingStrings is the session's setting: off, '…' reads backslash escapes.
// Throws EPasswordClause for a PASSWORD not followed by a literal or NULL, a literal that
// does not end, and a role statement inside a literal or dollar-quoted body (dynamic SQL).
QString HashPasswordClauses(const QString &Script, bool StandardConformingStrings, const TPasswordHasher &Hash);

// A value the server stores as it is, being a hash already.
bool LooksLikePasswordHash(const QString &Value);
