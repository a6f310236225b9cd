// The definition lookup: the statement per object kind and the command that opens each
// object it finds.
#include "core/fmaineditopen.h"

#include "core/fmain.h"
#include "core/ktcatalog.h"
#include "core/ktdbform.h"
#include "core/kteditcommands.h"
#include "core/ktoptions.h"
#include "platform/db/dbfield.h"
#include "platform/db/dbquery.h"
#include "platform/db/serverfeature.h"

namespace {

// Finds the catalog objects whose name is selected in the SQL editor and opens each match.
// DefinitionLookupSQL turns a table of object kinds into one SELECT per kind the server supports
// and joins them with UNION ALL, so a single query covers them. The command splits the selection
// into owner and name, binds both, copies the rows and then hands each one to the form's
// OpenObject. The order of the select list ties the two halves together, since the command reads
// the columns by position.
enum TLookupScope { lsAlways, lsMView, lsAggregate, lsProcedure, lsEDB };

// The strings are pasted into the statement as SQL, so their aliases (TblInf, Prc, N) must be ones
// that the FROM clause from GetCatalogFromWhere declares for the same Type. A kind looked up
// without an oid gives 0 and one without a table gives an empty literal, which keeps the columns
// of the branches aligned for UNION ALL.
struct TLookupDef {
    // Returned by the query as ObjTyp and turned back into a type by ObjTypeFromName, so it must
    // be a name that function knows.
    const char *Kind;
    TObjType Type;
    const char *Schema;
    const char *Name;
    const char *Oid;
    const char *Table;
    const char *NameCond;
    const char *OwnerCond;
    TLookupScope Scope;
    bool ServerKind;   // the catalog fragment follows the server's kind
};

// A trigger can belong to a table or a view: when the table side is NULL, the view side supplies
// the schema, and kCaseTable does the same for the name.
const char *const kCase =
    "CASE WHEN TblShe.schemaname IS NULL THEN VieShe.schemaname ELSE TblShe.schemaname END";
const char *const kCaseTable = "CASE WHEN TblShe.tablename IS NULL THEN VieShe.viewname ELSE TblShe.tablename END";

const TLookupDef kLookups[] = {
    {"TABLE", otTable, "TblNsp.nspname", "TblInf.relname", "0", "TblInf.relname", "TblInf.relname = :OBJNM",
     "TblNsp.nspname = :OWNER", lsAlways, false},
    {"VIEW", otView, "TblNsp.nspname", "TblInf.relname", "0", "TblInf.relname", "TblInf.relname = :OBJNM",
     "TblNsp.nspname = :OWNER", lsAlways, false},
    {"INDEX", otIndex, "N.nspname", "C.relname", "0", "''", "C.relname = :OBJNM", "N.nspname = :OWNER", lsAlways,
     false},
    {"FUNCTION", otFunction, "Nms.nspname", "Prc.proname", "Prc.oid", "''", "Prc.proname = :OBJNM",
     "Nms.nspname = :OWNER", lsAlways, true},
    {"TYPE", otType, "N.nspname", "T.typname", "0", "''", "T.typname = :OBJNM", "N.nspname = :OWNER", lsAlways,
     false},
    {"TRIGGER", otTrigger, kCase, "TrgInf.tgname", "0", kCaseTable, "TrgInf.tgname = :OBJNM",
     "( TblShe.schemaname = :OWNER OR VieShe.schemaname = :OWNER )", lsAlways, false},
    {"SEQUENCE", otSequence, "N.nspname", "C.relname", "0", "''", "C.relname = :OBJNM", "N.nspname = :OWNER",
     lsAlways, false},
    {"CONSTRAINT", otConstraint, "ConNsp.nspname", "ConInf.conname", "0", "TblInf.relname",
     "ConInf.conname = :OBJNM", "ConNsp.nspname = :OWNER", lsAlways, false},
    {"RULE", otRule, "ns.nspname", "r.rulename", "0", "c.relname", "r.rulename = :OBJNM", "ns.nspname = :OWNER",
     lsAlways, false},
    {"MATERIALIZED VIEW", otMView, "TblNsp.nspname", "TblInf.relname", "0", "TblInf.relname",
     "TblInf.relname = :OBJNM", "TblNsp.nspname = :OWNER", lsMView, false},
    {"AGGREGATE", otAggregate, "Nms.nspname", "Prc.proname", "Prc.oid", "''", "Prc.proname = :OBJNM",
     "Nms.nspname = :OWNER", lsAggregate, false},
    {"PROCEDURE", otProcedure, "Nms.nspname", "Prc.proname", "Prc.oid", "''", "Prc.proname = :OBJNM",
     "Nms.nspname = :OWNER", lsProcedure, true},
    {"PACKAGE", otPackage, "Nms.nspname", "pac.pkgname", "pac.oid", "''", "pac.pkgname = :OBJNM",
     "Nms.nspname = :OWNER", lsEDB, true},
    {"SYNONYM", otSynonym, "nms.nspname", "syn.synname", "0", "''", "syn.synname = :OBJNM", "nms.nspname = :OWNER",
     lsEDB, false},
};

// Leaves out kinds the server lacks: one branch naming a missing catalog would make the whole
// joined statement fail.
bool included(TLookupScope Scope, int DBVer, bool IsEDB)
{
    switch (Scope) {
    case lsAlways:
        return true;
    case lsMView:
        return ServerHas(TServerFeature::MaterializedViews, DBVer);
    case lsAggregate:
        return ServerHas(TServerFeature::AggregateObjects, DBVer);
    case lsProcedure:
        return ServerHas(TServerFeature::Procedures, DBVer, IsEDB);
    case lsEDB:
        return IsEDB;
    }
    return false;
}

} // namespace

QString DefinitionLookupSQL(int DBVer, bool IsEDB)
{
    QStringList selects;
    int number = 0;
    for (const TLookupDef &d : kLookups) {
        // Counted before the skip, so a kind keeps its number on every server: AGGREGATE is 11
        // even where MATERIALIZED VIEW, number 10, is left out.
        ++number;
        if (!included(d.Scope, DBVer, IsEDB))
            continue;
        QString from;
        QString where;
        GetCatalogFromWhere(d.Type, from, where, DBVer, d.ServerKind && IsEDB);
        const QStringList items = {
            QLatin1String(d.Schema) + QStringLiteral(" AS SchemaNm"),
            QLatin1Char('\'') + QLatin1String(d.Kind) + QStringLiteral("' AS ObjTyp"),
            QString::number(number) + QStringLiteral(" AS ObjNo"),
            QLatin1String(d.Name) + QStringLiteral(" AS ObjNm"),
            QLatin1String(d.Oid) + QStringLiteral(" AS OID"),
            QLatin1String(d.Table) + QStringLiteral(" AS TblNm"),
        };
        // The fragments are joined without a separator, so from and where must bring their own
        // leading space. The name condition opens the WHERE clause if the catalog gave none, else
        // it is added with AND; that is why the trigger's OR condition carries its own
        // parentheses.
        selects.append(QStringLiteral("SELECT ") + items.join(QLatin1Char(',')) + from + where
                       + (where.isEmpty() ? QStringLiteral(" WHERE ") : QStringLiteral(" AND "))
                       + QLatin1String(d.NameCond) + QStringLiteral(" AND ") + QLatin1String(d.OwnerCond));
    }
    return selects.join(QStringLiteral(" UNION ALL "));
}

void TfrmMain::actEditOpenExecute()
{
    TktEditorCommands *editor = FocusedEditor();
    if (!editor)
        return;
    // A lookup that fails or finds nothing says nothing: the user only asked to look.
    try {
        TktDBForm *form = CurrentForm();
        if (!form || !form->MainConnection())
            return;
        const QString selected = editor->EditorSelText();
        // Split at the first dot: "public.emp" gives owner "public" and name "emp", while "a.b.c"
        // gives "a" and "b.c". Without a dot indexOf returns -1 and the whole selection is the
        // name.
        const qsizetype dot = selected.indexOf(QLatin1Char('.'));
        QString owner = dot >= 0 ? selected.left(dot) : QString();
        const QString name = dot >= 0 ? selected.mid(dot + 1) : selected;
        // Reached for "emp" and also for ".emp", whose part before the dot is empty.
        if (owner.isEmpty())
            owner = form->ConnectionParam(QStringLiteral("MetaDefSchema"));

        TDBQuery query(form->MainConnection());
        query.SetReadOnly(true);
        query.SetSQL(DefinitionLookupSQL(form->DBVer, form->g_bPostgresPlus));
        query.ParamByName(QStringLiteral("OBJNM")).SetAsString(name);
        if (!owner.isEmpty())
            query.ParamByName(QStringLiteral("OWNER")).SetAsString(owner);
        query.Open();
        struct TFound {
            QString Kind, Schema, Table;
            qint64 Oid;
        };
        // The rows are copied and the query closed before anything is opened, so no result set is
        // still being read while OpenObject runs. Overloaded functions give a row for each oid,
        // and each is opened.
        QList<TFound> found;
        for (; !query.Eof(); query.Next())
            found.append({query.Fields(1)->AsString(), query.Fields(0)->AsString(), query.Fields(5)->AsString(),
                          query.Fields(4)->AsString().toLongLong()});
        query.Close();
        // An Oid of 0, the filler of kinds looked up without one, is passed on as -1. The value is
        // held in 64 bits because a PostgreSQL oid is unsigned and can exceed a 32-bit int, as
        // 3000000000 does.
        for (const TFound &f : std::as_const(found))
            form->OpenObject(ObjTypeFromName(f.Kind), f.Schema, name, Option.OpenMode, true, 0,
                             f.Oid == 0 ? -1 : f.Oid, f.Table);
    } catch (...) {
    }
}
