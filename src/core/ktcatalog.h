// The catalog query skeletons that list the objects of one kind, the Advanced Server
// package sub-selects, and the argument lists of server functions.
#pragma once

#include "core/ktconst.h"
#include "platform/db/dbsqltext.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

class TDBQuery;

// The FROM-and-JOIN part and the WHERE part of the catalog query that lists the objects
// of one kind, for a server version (major * 10000 + minor * 100 + patch) and kind
// (isEDB for Advanced Server). Both are empty for a kind without a case; otherwise each
// begins with a blank, so "SELECT ..." + from + where is a statement. Callers add their
// own SELECT list, conditions ("AND ...", after a blank) and ORDER BY.
void GetCatalogFromWhere(TObjType objType, QString &fromText, QString &whereText,
                         int serverVersion, bool isEDB);

// The condition (without WHERE or AND) that leaves the server's own objects out of the
// catalog rows of GetCatalogFromWhere: the triggers it makes for foreign keys and partition
// clones (from 9.0, which marks them) and, for rules, a view's "_RETURN" rule, which is the
// view itself. Empty for the other kinds. Every list of the user's objects uses this one rule.
QString ServerOwnObjectsExcluded(TObjType objType, int serverVersion);

// Parenthesised sub-selects of Advanced Server packages (columns oid, pkgname,
// pkgnamespace, pkgowner, pkgheadsrc, pkgbodysrc, pkgproperties, pkgacl) and of package
// members (variables and functions); the caller appends the alias of the latter.
QString GetPackageSelect(int serverVersion);
QString GetPackageElementSelect(int serverVersion);

// The comment of an object of Catalog (SubId "0") or of one of a relation's columns, named
// by the SQL of its oid and its column number, as a column of a statement. A read over many
// objects uses it rather than obj_description or col_description: each such call runs a
// statement of its own inside the server, while this one is a look-up in pg_description's
// index whatever plan the statement gets.
QString DescriptionOf(const QString &Oid, const QString &SubId, const char *Catalog = "pg_class");

// One argument of a server function.
struct TFuncArgument {
    quint32 intOid = 0;        // type oid
    QString strMode;           // "i", "o", "b", "v" or "t"
    QString strArgName;
    bool blnOrder = false;     // an aggregated argument of an ordered-set aggregate
    QString strSchema;         // schema of the type
    QString strTypeNaOri;      // the type's catalog name
    QString strTypeNaCon;      // the type as format_type writes it
    QString strTypeNaConLen;   // not filled here
    int intLength = 0;         // not filled here
};
using FncArgArray = QList<TFuncArgument>;

// Reads the arguments of the pg_proc row oid through the caller's query (bound to its
// connection), in argument order; a function that does not exist leaves args empty.
// Query errors reach the caller, the query closed. Always returns true.
bool GetFunctionArgs(quint32 oid, TDBQuery &query, FncArgArray &args, int serverVersion);
// The same for many functions in two statements, by oid; a function that does not exist
// has no entry. Query errors reach the caller, the query closed.
QHash<quint32, FncArgArray> GetFunctionArgsOf(const QList<quint32> &oids, TDBQuery &query, int serverVersion);

// An argument that a call passes and a signature names: IN, INOUT and VARIADIC (an empty
// mode, as from a mode list that is null, is IN). OUT arguments and the columns of
// RETURNS TABLE are the routine's results.
bool IsSignatureArgumentMode(const QString &Mode);

// The argument type list of a signature, without parentheses or names. Mode picks the
// argument modes: 0 in, 1 out, 2 in-out, 3 variadic, 4 table, 5 all but out, 6 all.
// Types in pg_catalog or in defaultSchema are written without their schema.
QString GetFunctionArgsText(const FncArgArray &args, int mode, const QString &defaultSchema);
// The argument list that names a routine where the statement says FUNCTION, ROUTINE or
// PROCEDURE (GRANT, COMMENT, ALTER, DROP): mode 5, with an ordered-set aggregate's
// aggregated arguments after its direct ones rather than after ORDER BY, which only the
// statements on an AGGREGATE take.
QString GetRoutineSignatureText(const FncArgArray &args, const QString &defaultSchema);
