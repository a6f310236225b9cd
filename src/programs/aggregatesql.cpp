// The aggregate editor's catalog statements and DDL texts.
#include "programs/aggregatesql.h"

#include "connection/catalogtext.h"
#include "core/ktsub.h"
#include "platform/db/serverfeature.h"
#include <optional>

using namespace Qt::StringLiterals;

namespace {

// Each column of AggregateSQL with its alias, in TAggregateColumn order. Columns of a
// later server version have their stand-in for an older one.
struct TColumnText {
    const char *Expression;
    const char *Alias;
    // When set, Expression is used only on servers that have this feature.
    std::optional<TServerFeature> From = std::nullopt;
    // SQL that takes the place of Expression on servers without the feature, under the same alias,
    // so readers find the column everywhere.
    const char *Before = nullptr;
};

// Functions other than SFUNC are optional and come from LEFT JOINs, so COALESCE turns a missing
// one into an empty string. The initial conditions are coalesced too, which hides the difference
// between an empty one and none; INITCONDSET and MINITCONDSET keep it.
const TColumnText Columns[] = {
    {"Prc.proname", "OBJECTNAME"},
    {"Nms.nspname", "SCHEMA"},
    {"Prc.oid", "OIDNO"},
    {"Agr.aggkind", "KIND"},
    {"Agr.aggnumdirectargs", "SORTARGNUM"},
    {"PrcSFnc.proname", "SFUNCNAME"},
    {"NmsSFnc.nspname", "SFUNCSCHEMA"},
    {"COALESCE(PrcFFnc.proname, '')", "FINALFUNCNAME"},
    {"COALESCE(NmsFFnc.nspname, '')", "FINALFUNCSCHEMA"},
    {"COALESCE(PrcMSFnc.proname, '')", "MSFUNCNAME"},
    {"COALESCE(NmsMSFnc.nspname, '')", "MSFUNCSCHEMA"},
    {"COALESCE(PrcMinVFnc.proname, '')", "MINVFUNCNAME"},
    {"COALESCE(NmsMinVFnc.nspname, '')", "MINVFUNCSCHEMA"},
    {"COALESCE(PrcMFFnc.proname, '')", "MFINALFUNCNAME"},
    {"COALESCE(NmsMFFnc.nspname, '')", "MFINALFUNCSCHEMA"},
    {"Agr.aggfinalextra", "FINALFUNCEXTRA"},
    {"Agr.aggmfinalextra", "MFINALFUNCEXTRA"},
    {"COALESCE(Ope.oprname, '')", "SORTOP"},
    {"FORMAT_TYPE(Agr.aggtranstype, null)", "STYPE"},
    {"Agr.aggtransspace", "SSPACE"},
    {"CASE WHEN Agr.aggmtranstype = 0 THEN '' ELSE FORMAT_TYPE(Agr.aggmtranstype, null) END", "MSTYPE"},
    {"Agr.aggmtransspace", "MSSPACE"},
    {"COALESCE(Agr.agginitval, '')", "INITCOND"},
    {"COALESCE(Agr.aggminitval, '')", "MINITCOND"},
    {"obj_description(Prc.oid, 'pg_proc')", "COMMENT"},
    {"Agr.agginitval IS NOT NULL", "INITCONDSET"},
    {"Agr.aggminitval IS NOT NULL", "MINITCONDSET"},
    {"COALESCE(PrcCFnc.proname, '')", "COMBINEFUNCNAME", TServerFeature::ParallelAggregates, "''"},
    {"COALESCE(NmsCFnc.nspname, '')", "COMBINEFUNCSCHEMA", TServerFeature::ParallelAggregates, "''"},
    {"COALESCE(PrcSerFnc.proname, '')", "SERIALFUNCNAME", TServerFeature::ParallelAggregates, "''"},
    {"COALESCE(NmsSerFnc.nspname, '')", "SERIALFUNCSCHEMA", TServerFeature::ParallelAggregates, "''"},
    {"COALESCE(PrcDesFnc.proname, '')", "DESERIALFUNCNAME", TServerFeature::ParallelAggregates, "''"},
    {"COALESCE(NmsDesFnc.nspname, '')", "DESERIALFUNCSCHEMA", TServerFeature::ParallelAggregates, "''"},
    {"Prc.proparallel", "PARALLEL", TServerFeature::ParallelAggregates, "'u'"},
    {"Agr.aggfinalmodify", "FINALMODIFY", TServerFeature::AggregateFinalModify, "''"},
    {"Agr.aggmfinalmodify", "MFINALMODIFY", TServerFeature::AggregateFinalModify, "''"},
};
// This checks the count only. Two entries that swap places still compile, and readers going by
// position would then get the wrong values.
static_assert(std::size(Columns) == acColumnCount, "one column text per column position");

// A support function joined by its pg_proc oid, with the namespace of its own.
QString functionJoin(const char *Column, const char *Proc, const char *Namespace)
{
    // An aggregate without the function holds oid 0, which matches no row of pg_proc; LEFT JOIN
    // keeps the aggregate in the result all the same. Proc and Namespace must be the aliases that
    // Columns uses. All three texts are filled in by one arg call, which replaces each occurrence
    // of %2 and %3.
    return u" LEFT JOIN pg_proc %2 ON Agr.%1 = %2.oid LEFT JOIN pg_namespace %3 ON %2.pronamespace = %3.oid"_s.arg(
        QLatin1String(Column), QLatin1String(Proc), QLatin1String(Namespace));
}

// "schema.name" or "name" when the schema is unknown.
QString qualified(const QString &Schema, const QString &Name)
{
    // Schema and name are quoted one by one; quoted together, the dot would become part of a
    // single name.
    return Schema.isEmpty() ? QuoteCatalogName(Name) : QuoteCatalogName(Schema) + u'.' + QuoteCatalogName(Name);
}

// One option line: every name padded so that the "=" signs stand in one column.
QString option(const char *Name, const QString &Value = QString())
{
    const QString name = QString::fromLatin1(Name);
    // A null value marks an option without a value, such as HYPOTHETICAL. The test is for null,
    // not for empty, so an empty but non-null value still gets its "=" sign.
    if (Value.isNull())
        return u", "_s + name;
    // STYPE is padded with 9 spaces to 14 characters. FINALFUNC_MODIFY has 16, which leftJustified
    // does not cut, so it gets one space of its own and its "=" stands further right.
    return u", "_s + name.leftJustified(14) + (name.size() >= 14 ? u" "_s : QString()) + u"= "_s + Value;
}

QString modifyWord(const QString &Letter)
{
    // Any letter other than s and w gives READ_ONLY, an empty one too, so callers test for an
    // empty letter first.
    return Letter == u"s" ? u"SHAREABLE"_s : Letter == u"w" ? u"READ_WRITE"_s : u"READ_ONLY"_s;
}

// The statement of AggregateSQL with Condition on Prc in place of the one oid.
QString aggregateSQL(int DBVer, const QString &Condition)
{
    QString sql = u"SELECT"_s;
    for (int i = 0; i < acColumnCount; ++i) {
        const TColumnText &c = Columns[i];
        // On a server without ParallelAggregates the PARALLEL column reads 'u' AS PARALLEL. Number
        // and order of the columns are therefore the same for every server version.
        const char *expression = !c.From || !c.Before || ServerHas(*c.From, DBVer) ? c.Expression : c.Before;
        sql += (i ? u", "_s : u" "_s) + QLatin1String(expression) + u" AS "_s + QLatin1String(c.Alias);
    }
    // The owner columns follow the fixed ones, so the positions in TAggregateColumn do not shift.
    sql += u", "_s + OwnerColumns(u"Prc.proowner"_s);
    QString from;
    QString where;
    // The aliases Prc, Nms and Agr used in Columns are not joined below, so the from text must
    // bring them. It has to come before the joins, which refer to Agr.
    GetCatalogFromWhere(otAggregate, from, where, DBVer, false);
    sql += from + functionJoin("aggtransfn", "PrcSFnc", "NmsSFnc") + functionJoin("aggfinalfn", "PrcFFnc", "NmsFFnc")
        + functionJoin("aggmtransfn", "PrcMSFnc", "NmsMSFnc")
        + functionJoin("aggminvtransfn", "PrcMinVFnc", "NmsMinVFnc")
        + functionJoin("aggmfinalfn", "PrcMFFnc", "NmsMFFnc");
    // These joins depend on the same feature as the columns that read their aliases. If the two
    // conditions differed, the statement would name a table that is not joined, or a catalog
    // column the server does not have.
    if (ServerHas(TServerFeature::ParallelAggregates, DBVer))
        sql += functionJoin("aggcombinefn", "PrcCFnc", "NmsCFnc") + functionJoin("aggserialfn", "PrcSerFnc", "NmsSerFnc")
            + functionJoin("aggdeserialfn", "PrcDesFnc", "NmsDesFnc");
    sql += u" LEFT JOIN pg_operator Ope ON Agr.aggsortop = Ope.oid"_s;
    // A where text that is not empty is taken to start with its own WHERE, so the condition is
    // added with AND.
    sql += (where.isEmpty() ? u" WHERE "_s : where + u" AND   "_s) + Condition;
    return sql;
}

} // namespace

QString AggregateSQL(int DBVer)
{
    // Expects one bound value, :OID, and gives at most the one aggregate with that oid.
    return aggregateSQL(DBVer, u"Prc.oid     =   :OID"_s);
}

QString AggregatesAheadSQL(int DBVer)
{
    // Reads several aggregates in one round trip. :OIDS is bound as the text of an array, such as
    // {16401,16402}. No ORDER BY follows, so a row has to be matched to its aggregate by OIDNO,
    // not by its place.
    return aggregateSQL(DBVer, u"Prc.oid = ANY (CAST(:OIDS AS oid[]))"_s);
}

QString AggregateArgumentText(const FncArgArray &Args, const QString &Kind)
{
    // An aggregate without arguments is written with a star, as in count(*). Returning here also
    // guarantees that Args.last() below has an element.
    if (Args.isEmpty())
        return u"(*)"_s;
    QString text = u"("_s;
    bool ordered = false;
    for (qsizetype i = 0; i < Args.size(); ++i) {
        const TFuncArgument &arg = Args[i];
        // The first ordered argument opens the ORDER BY list and later ones follow after commas: a
        // direct float8 and an ordered float8 give (float8 ORDER BY float8). Direct arguments must
        // come first in Args, because one placed after an ordered one would end up in the ORDER BY
        // list.
        if (arg.blnOrder) {
            text += ordered ? u", "_s : u" ORDER BY "_s;
            ordered = true;
        } else if (i > 0) {
            text += u", "_s;
        }
        if (arg.strMode == u"v")
            text += u"VARIADIC "_s;
        if (!arg.strArgName.isEmpty())
            text += QuoteCatalogName(arg.strArgName) + u' ';
        text += arg.strTypeNaCon;
    }
    // An ordered-set aggregate declared (VARIADIC "any" ORDER BY VARIADIC "any") keeps
    // the one variadic argument only: both lists are that argument.
    if (!ordered && (Kind == u"o" || Kind == u"h") && Args.last().strMode == u"v")
        text += u" ORDER BY VARIADIC "_s + Args.last().strTypeNaCon;
    return text + u')';
}

QStringList AggregateCreateLines(const QString &SchemaPrefix, const QString &Name, const FncArgArray &Args,
                                 const TRecAgrInf &Info)
{
    // Only a normal aggregate may have the moving-aggregate options and SORTOP, and its default
    // for FINALFUNC_MODIFY differs from that of the other kinds.
    const bool normal = Info.Kind == u"n";
    QStringList lines;
    lines << u"CREATE AGGREGATE "_s + SchemaPrefix + QuoteCatalogName(Name) + AggregateArgumentText(Args, Info.Kind);
    lines << u"("_s;
    // SFUNC is always written and comes first, without a comma. Every later option brings its own
    // leading comma, so any of them can be left out without breaking the list.
    lines << u"  SFUNC         = "_s + qualified(Info.SfuncSchema, Info.SfuncNm);
    lines << option("STYPE", Info.SType);
    // 0 is the server's default and means that no size was given, so the line is left out.
    if (Info.SSpace != 0)
        lines << option("SSPACE", QString::number(Info.SSpace));
    if (!Info.FinalFuncNm.isEmpty())
        lines << option("FINALFUNC", qualified(Info.FinalFuncSchema, Info.FinalFuncNm));
    if (Info.FinalFuncExtra)
        lines << option("FINALFUNC_EXTRA");
    // The server's default is READ_ONLY for a normal aggregate, READ_WRITE for the others.
    if (!Info.FinalModify.isEmpty() && Info.FinalModify != (normal ? u"r"_s : u"w"_s))
        lines << option("FINALFUNC_MODIFY", modifyWord(Info.FinalModify));
    // An empty initial condition that was set differs from none at all: without the line the state
    // starts as null. The flag keeps that case, while a text that is not empty is enough by
    // itself.
    if (!Info.InitCond.isEmpty() || Info.InitCondSet)
        lines << option("INITCOND", QuoteLiteral(Info.InitCond));
    // On servers without these functions aggregateSQL delivers empty names, so the lines drop out
    // without a version test here.
    if (!Info.CombineFuncNm.isEmpty())
        lines << option("COMBINEFUNC", qualified(Info.CombineFuncSchema, Info.CombineFuncNm));
    if (!Info.SerialFuncNm.isEmpty())
        lines << option("SERIALFUNC", qualified(Info.SerialFuncSchema, Info.SerialFuncNm));
    if (!Info.DeserialFuncNm.isEmpty())
        lines << option("DESERIALFUNC", qualified(Info.DeserialFuncSchema, Info.DeserialFuncNm));
    if (normal) {
        if (!Info.MsFuncNm.isEmpty())
            lines << option("MSFUNC", qualified(Info.MsFuncSchema, Info.MsFuncNm));
        if (!Info.MinVFuncNm.isEmpty())
            lines << option("MINVFUNC", qualified(Info.MinVFuncSchema, Info.MinVFuncNm));
        if (!Info.MSType.isEmpty())
            lines << option("MSTYPE", Info.MSType);
        if (Info.MSSpace != 0)
            lines << option("MSSPACE", QString::number(Info.MSSpace));
        if (!Info.MFinalFuncNm.isEmpty())
            lines << option("MFINALFUNC", qualified(Info.MFinalFuncSchema, Info.MFinalFuncNm));
        if (Info.MFinalFuncExtra)
            lines << option("MFINALFUNC_EXTRA");
        // The modify option is written only along with a moving state type. READ_ONLY is the
        // default here, so r needs no line.
        if (!Info.MFinalModify.isEmpty() && Info.MFinalModify != u"r" && !Info.MSType.isEmpty())
            lines << option("MFINALFUNC_MODIFY", modifyWord(Info.MFinalModify));
        if (!Info.MInitCond.isEmpty() || Info.MInitCondSet)
            lines << option("MINITCOND", QuoteLiteral(Info.MInitCond));
        if (!Info.SortOption.isEmpty())
            lines << option("SORTOP", QuoteLiteral(Info.SortOption));
    }
    if (Info.Parallel == u"s")
        lines << option("PARALLEL", u"SAFE"_s);
    else if (Info.Parallel == u"r")
        lines << option("PARALLEL", u"RESTRICTED"_s);
    // A hypothetical-set aggregate needs this flag. An ordered-set one is recognised by the ORDER
    // BY in its argument list alone.
    if (Info.Kind == u"h")
        lines << option("HYPOTHETICAL");
    lines << u")"_s << u";"_s;
    return lines;
}

QString AggregateDropStatement(const QString &Schema, const QString &Name, const QString &TypLst)
{
    // The schema is always written, unlike in qualified, so the caller must know it. Aggregates of
    // one name can differ in their arguments alone, which is why the signature belongs to the
    // statement.
    return u" DROP AGGREGATE "_s + QuoteCatalogName(Schema) + u'.' + QuoteCatalogName(Name) + u'(' + AggregateSignature(TypLst)
        + u')';
}

QStringList AggregateTemplateLines(const QString &S, const QString &N)
{
    // S and N go in as they are, so a name that needs quotes must arrive already quoted.
    const QString head = u"CREATE AGGREGATE "_s + S + u'.' + N;
    const QString withArgs = head + u"() /* (引数, 引数...) */"_s;
    const QString note = u"   -- 以下、必要な項目のみ設定し、不要な項目は削除して下さい。"_s;
    // The option lists are shared by the three samples below, so a change here shows in each
    // sample that uses the list. They are meant to be cut down by the user, not run as they stand.
    const QStringList common = {u",  SSPACE            = state_data_size"_s, u",  FINALFUNC         = ffunc"_s,
                                u",  FINALFUNC_EXTRA"_s, u",  INITCOND          = initial_condition"_s};
    const QStringList moving = {u",  MSFUNC            = msfunc"_s,
                                u",  MINVFUNC          = minvfunc"_s,
                                u",  MSTYPE            = mstate_data_type"_s,
                                u",  MSSPACE           = mstate_data_size"_s,
                                u",  MFINALFUNC        = mffunc"_s,
                                u",  MFINALFUNC_EXTRA"_s,
                                u",  MINITCOND         = minitial_condition"_s,
                                u",  SORTOP            = sort_operator"_s};
    const QString sfunc = u"   SFUNC             = sfunc"_s;
    const QString stype = u",  STYPE             = state_data_type"_s;
    QStringList lines;
    lines << u"-- ORDER BYなしの場合"_s << withArgs << u"("_s << sfunc << stype << note << common << moving << u")"_s
          << QString();
    // The form with ORDER BY leaves out the moving options, which it does not accept, and offers
    // HYPOTHETICAL instead.
    lines << u"-- ORDER BYありの場合"_s << withArgs << u"("_s << sfunc << stype << note << common
          << u",  HYPOTHETICAL"_s << u")"_s << QString();
    // The old syntax names its argument type in BASETYPE and has no argument list, so it starts
    // from head. SFUNC is no longer the first option here and needs the leading comma that the
    // shared sfunc line lacks.
    lines << u"-- 旧構文の場合"_s << head << u"("_s << u"   BASETYPE          = base_type"_s
          << u",  SFUNC             = sfunc"_s << stype << note << common << moving << u")"_s;
    return lines;
}

bool ReplaceInCreateLines(QStringList &Lines, const QString &From, const QString &To)
{
    bool changed = false;
    for (QString &line : Lines) {
        // Only lines that hold the CREATE AGGREGATE head are changed, so the same text in an
        // option or a comment line stays. The template has three such lines, one for each sample.
        if (!line.contains(u"CREATE AGGREGATE"_s) || !line.contains(From))
            continue;
        const qsizetype at = line.indexOf(From, 0, Qt::CaseInsensitive);
        line.replace(at, From.size(), To);
        changed = true;
    }
    // False means that no line matched and Lines is unchanged.
    return changed;
}
