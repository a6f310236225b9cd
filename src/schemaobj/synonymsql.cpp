// The synonym editor's statements.
#include "schemaobj/synonymsql.h"

#include "core/ktcatalog.h"
#include "core/ktsub.h"

using namespace Qt::StringLiterals;

namespace {

// Writes the synonym editor's lookup, CREATE and DROP texts. The table pairs each target kind with
// a type code, and SynonymTargetSQL asks GetCatalogFromWhere for that code's FROM and WHERE, then
// unions one branch per kind. OidColumn and Condition use the table aliases of those clauses, so
// the two must change together.
struct TTargetKind {
    const char *Word;
    TObjType Code;
    const char *OidColumn;
    const char *Condition;
};

// The order of the lookup's branches; the synonym branch comes last, with its own WHERE.
constexpr TTargetKind kTargetKinds[] = {
    {"TABLE", otTable, "TblInf.oid", "AND TblNsp.nspname = :SCHEMA AND TblInf.relname = :TBLNAME "},
    {"VIEW", otView, "TblInf.oid", "AND TblNsp.nspname = :SCHEMA AND TblInf.relname = :TBLNAME "},
    {"SEQUENCE", otSequence, "C.oid", "AND N.nspname = :SCHEMA AND C.relname = :TBLNAME "},
    {"PROCEDURE", otProcedure, "Prc.oid", "AND Nms.nspname = :SCHEMA AND Prc.proname = :TBLNAME "},
    {"FUNCTION", otFunction, "Prc.oid", "AND Nms.nspname = :SCHEMA AND Prc.proname = :TBLNAME "},
    {"TYPE", otType, "T.oid", "AND N.nspname = :SCHEMA AND T.typname = :TBLNAME "},
    {"SYNONYM", otSynonym, "Syn.oid", "WHERE Nms.nspname = :SCHEMA AND Syn.synname = :TBLNAME "},
};

} // namespace

QString SynonymDefinitionSQL()
{
    return u"SELECT Syn.synobjschema, Syn.synobjname, Syn.synlink FROM pg_catalog.pg_synonym AS Syn LEFT JOIN"
           " pg_namespace AS Nms ON  Syn.synnamespace =  Nms.oid WHERE Nms.nspname = :AOWNER AND Syn.synname ="
           " :ANAME"_s;
}

QString SynonymTargetSQL(int DBVer, bool IsEDB)
{
    QStringList branches;
    for (const TTargetKind &k : kTargetKinds) {
        QString from;
        QString where;
        GetCatalogFromWhere(k.Code, from, where, DBVer, IsEDB);
        // The synonym branch leaves out the fetched WHERE, since its Condition brings one and a
        // second would break the statement.
        const bool last = k.Code == otSynonym;
        branches << u"SELECT '"_s + QLatin1String(k.Word) + u"' AS \"OBJECT_TYPE\", "_s + QLatin1String(k.OidColumn)
                        + u" AS \"OBJECT_OID\" "_s + from + u' ' + (last ? QString() : where + u' ')
                        + QLatin1String(k.Condition);
    }
    // Each Condition ends in a blank, which keeps :TBLNAME apart from the UNION that follows.
    return branches.join(u"UNION "_s);
}

// Holds the same words as kTargetKinds in another order, so a new kind has to go into both.
QStringList SynonymTargetKinds()
{
    return {u"TABLE"_s, u"VIEW"_s, u"PROCEDURE"_s, u"FUNCTION"_s, u"TYPE"_s, u"SEQUENCE"_s, u"SYNONYM"_s};
}

QStringList SynonymCreateLines(const TSynonymForm &F)
{
    // A public synonym belongs to no named schema, so Prefix is left out.
    const QString head = F.Public ? u"CREATE PUBLIC SYNONYM "_s + QuoteCatalogName(F.Name)
                                  : u"CREATE SYNONYM "_s + F.Prefix + QuoteCatalogName(F.Name);
    QString target = u" FOR "_s + F.TargetPrefix + QuoteCatalogName(F.Target);
    if (!F.DBLink.isEmpty())
        target += u'@' + QuoteCatalogName(F.DBLink);
    return {head, target, u";"_s};
}

QString SynonymDropStatement(const QString &Schema, const QString &Name)
{
    // No Public flag comes in here; the exact schema name "public" selects the other form of DROP.
    if (Schema == u"public"_s)
        return u"DROP PUBLIC SYNONYM "_s + QuoteCatalogName(Name);
    return u"DROP SYNONYM "_s + QuoteCatalogName(Schema) + u'.' + QuoteCatalogName(Name);
}
