// The table editor's catalog statements and the cell and node texts made from their rows.
#include "relations/tablesql.h"

#include "core/ktsub.h"
#include "platform/db/serverfeature.h"

using namespace Qt::StringLiterals;

// pg_description is joined on the object alone, not on objsubid, so the result has one row per
// comment: the table's own (objsubid 0), then those of its columns. A table with only column
// comments starts with a column's text, so objsubid must be checked before a description is taken
// as the table's. Without comments there is a single row with nulls.
QString TableRowSQL(int DBVer)
{
    // Both forms fill the fourth place but under different names, so the value is reached alike
    // only by position. The older form tells just temporary ('t') from the rest (empty).
    const QString persistence = ServerHas(TServerFeature::UnloggedTables, DBVer)
        ? u"C.relpersistence, "_s
        : u"CASE WHEN C.relistemp THEN 't' ELSE '' END table_kind, "_s;
    return u"SELECT D.description, TS.spcname, D.objsubid, "_s + persistence
           + u"C.relisshared, C.reltoastrelid, C.relkind "
             "FROM pg_class C LEFT JOIN pg_namespace NS ON C.relnamespace = NS.oid "
             "LEFT JOIN pg_description D ON C.oid = D.objoid AND D.classoid = 'pg_class'::regclass "
             "LEFT JOIN pg_tablespace TS ON C.reltablespace = TS.oid "
             "WHERE C.relkind IN ('r', 't', 'f', 'p') AND NS.nspname = :SCHEMA AND C.relname = :TBLNAME "
             "ORDER BY D.objsubid"_s;
}

// One row per live column; dropped ones stay in pg_attribute and have to be filtered out. A table
// has at most one primary key, so that join cannot double the rows, and without one the null
// conkey becomes false through COALESCE. The type comes twice: bare for ColumnTypeCell, with its
// modifier for ColumnSizeCell.
QString TableColumnGridSQL()
{
    return uR"(SELECT ColInf.attname, format_type(ColInf.atttypid, NULL), format_type(ColInf.atttypid, ColInf.atttypmod),
       ColInf.atttypmod, ColInf.attnotnull, pg_get_expr(ColDef.adbin, ColDef.adrelid) AS adsrc,
       col_description(TblInf.oid, ColInf.attnum) AS comments,
       COALESCE(ColInf.attnum = ANY (ConInf.conkey), false) AS iskey
FROM pg_attribute ColInf
JOIN pg_class TblInf ON TblInf.oid = ColInf.attrelid
JOIN pg_namespace TblNsp ON TblNsp.oid = TblInf.relnamespace
LEFT JOIN pg_attrdef ColDef ON ColDef.adrelid = ColInf.attrelid AND ColDef.adnum = ColInf.attnum
LEFT JOIN pg_constraint ConInf ON ConInf.conrelid = TblInf.oid AND ConInf.contype = 'p'
WHERE ColInf.attnum > 0 AND NOT ColInf.attisdropped AND TblNsp.nspname = :SCHEMA AND TblInf.relname = :TBLNAME
ORDER BY ColInf.attnum)"_s;
}

// TypeName is the bare name of format_type and TypMod the raw modifier, -1 for none. "character[]"
// with -1 becomes "bpchar[]", the nine letters of "character" being replaced and the rest kept.
QString ColumnTypeCell(const QString &TypeName, int TypMod)
{
    static const QStringList withPrecision = {
        u"time with time zone"_s,           u"time with time zone[]"_s,
        u"time without time zone"_s,        u"time without time zone[]"_s,
        u"timestamp with time zone"_s,      u"timestamp with time zone[]"_s,
        u"timestamp without time zone"_s,   u"timestamp without time zone[]"_s,
        u"interval"_s};
    static const QStringList intervals = {u"interval"_s, u"interval[]"_s};
    // format_type names an unbounded bpchar "character" without its modifier, which reads
    // back as character(1).
    if (TypMod < 0 && (TypeName == u"character" || TypeName == u"character[]"))
        return u"bpchar"_s + TypeName.mid(9);
    // The match is exact, on the long spellings format_type uses; a short form such as
    // "timestamptz" would fall through and be returned without its precision.
    if (withPrecision.contains(TypeName))
        return FormatTypeName(TypeName, TypMod);
    if (intervals.contains(TypeName))
        return FormatIntervalType(TypeName, TypMod);
    return TypeName;
}

QString ColumnSizeCell(const QString &TypeCell, const QString &FullType)
{
    // format_type writes the modifier as "(length)" or "(precision,scale)" right after
    // the type's name, also for an array ("numeric(10,2)[]").
    const qsizetype open = FullType.indexOf(u'(');
    // With no "(" both positions are -1, and with no ")" close is -1, so the test below fails and
    // length and scale stay unset.
    const qsizetype close = open < 0 ? -1 : FullType.indexOf(u')', open);
    QVariant length, scale;
    if (close > open) {
        // For "numeric(10,2)[]" open is 7 and close 12, which gives "10,2", then length "10" and
        // scale "2". "character varying(20)" has no comma: length "20", scale unset.
        const QString inner = FullType.mid(open + 1, close - open - 1);
        const qsizetype comma = inner.indexOf(u',');
        length = comma < 0 ? inner.trimmed() : inner.left(comma).trimmed();
        if (comma >= 0)
            scale = inner.mid(comma + 1).trimmed();
    }
    return GetColumnSizeText(TypeCell, length, length, scale);
}

bool ColumnCellEditable(int Col, const QString &Name, const QString &Type)
{
    switch (Col) {
    case cgKey:
    case cgNotNull:
        return false;
    case cgType:
        // A type can be entered only once the column has a name.
        return !Name.isEmpty();
    case cgLength:
        // The same test makes ApplyColumnCell clear the length, so a cell closed to editing does
        // not keep an old size.
        return IsSizedType(Type);
    default:
        return true;
    }
}

// Works on a copy and returns it with the dependent cells adjusted; the caller has to store the
// result. Col must lie between 0 and cgCount - 1.
TColumnRow ApplyColumnCell(TColumnRow Row, int Col, const QString &Value)
{
    // The rules below index cells other than Col, so a short row is filled up first.
    while (Row.size() < cgCount)
        Row.append(QString());
    Row[Col] = Value;
    // A key column is never nullable: setting the key sets Not Null, and clearing Not Null while
    // the key is "1" puts it back. Clearing the key leaves Not Null as it is.
    if (Col == cgKey && Value == u"1")
        Row[cgNotNull] = u"1"_s;
    else if (Col == cgNotNull && Value != u"1" && Row[cgKey] == u"1")
        Row[cgNotNull] = u"1"_s;
    else if (Col == cgType && !IsSizedType(Value))
        Row[cgLength].clear();
    return Row;
}

// Checks are numbered by name apart from the other constraints, and only the first EagerChecks of
// them carry their expression; a later one has null in consrc, and CheckExpressionsSQL can read it
// by the oid given here. Key columns follow conkey's order, not the table's.
QString TableConstraintsSQL()
{
    // A check's definition is its expression with the clauses after it: the expression is
    // deparsed once, which on a wide table is what the read costs.
    return uR"(SELECT C.conname, C.contype, CASE WHEN C.contype = 'c' THEN NULL ELSE pg_get_constraintdef(C.oid) END,
       CASE WHEN C.contype = 'c' AND row_number() OVER (PARTITION BY C.contype = 'c' ORDER BY C.conname) <= %1
            THEN pg_get_expr(C.conbin, C.conrelid) END AS consrc, N.nspname,
       (SELECT string_agg(A.attname, E'\n' ORDER BY K.ord)
          FROM unnest(C.conkey) WITH ORDINALITY AS K(attnum, ord)
          JOIN pg_attribute A ON A.attrelid = C.conrelid AND A.attnum = K.attnum) AS keycols,
       C.connoinherit, C.convalidated, C.oid,
       CASE WHEN C.contype = 'f' AND C.confrelid = C.conrelid THEN C.confrelid::regclass::text END
FROM pg_constraint C
JOIN pg_class CL ON CL.oid = C.conrelid
JOIN pg_namespace N ON N.oid = CL.relnamespace
WHERE N.nspname = :SCHEMA AND CL.relname = :TBLNAME
ORDER BY C.conname)"_s.arg(EagerChecks);
}

// :OIDS is an array literal such as "{16401,16402}". The rows come in no fixed order and a
// constraint dropped meanwhile has none, so results must be matched by oid.
QString CheckExpressionsSQL()
{
    return u"SELECT C.oid, pg_get_expr(C.conbin, C.conrelid), C.connoinherit, C.convalidated "
           "FROM pg_constraint C WHERE C.oid = ANY (CAST(:OIDS AS oid[]))"_s;
}

// Indexes behind primary key, unique and exclusion constraints are left out, as
// TableConstraintsSQL lists those. An expression has attnum 0 in indkey and finds no pg_attribute
// row, so columns lacks it; isexpr tells IndexNode to use attnames, the index's own column names,
// instead.
QString TableIndexesSQL()
{
    // A key column's text is its quoted name, as pg_get_indexdef(oid, n, false) writes it;
    // reading it from pg_attribute spares the server a deparse per column of a wide table.
    return uR"(SELECT N.nspname, C.relname, I.indisunique, I.indexrelid, I.indexprs IS NOT NULL AS isexpr,
       (SELECT string_agg(quote_ident(A.attname), ', ' ORDER BY K.n)
          FROM unnest(I.indkey::int2[]) WITH ORDINALITY AS K(attnum, n)
          JOIN pg_attribute A ON A.attrelid = I.indrelid AND A.attnum = K.attnum) AS columns,
       (SELECT string_agg(A.attname, E'\n' ORDER BY A.attnum)
          FROM pg_attribute A WHERE A.attrelid = C.oid AND A.attnum > 0) AS attnames
FROM pg_index I
JOIN pg_class C ON C.oid = I.indexrelid
JOIN pg_namespace N ON N.oid = C.relnamespace
JOIN pg_class C2 ON C2.oid = I.indrelid
JOIN pg_namespace N2 ON N2.oid = C2.relnamespace
WHERE C.relkind IN ('i', 'I')
  AND NOT EXISTS (SELECT 1 FROM pg_constraint con
                  WHERE con.conindid = C.oid AND con.conrelid = C2.oid AND con.contype IN ('p', 'u', 'x'))
  AND N2.nspname = :SCHEMA AND C2.relname = :TBLNAME
ORDER BY C.relname)"_s;
}

// Internal triggers, such as those that enforce foreign keys, are left out. A trigger has no
// schema of its own: nspname is the table's.
QString TableTriggersSQL()
{
    return uR"(SELECT N.nspname, T.tgname
FROM pg_trigger T
JOIN pg_class C ON C.oid = T.tgrelid
JOIN pg_namespace N ON N.oid = C.relnamespace
WHERE N.nspname = :SCHEMA AND C.relname = :TBLNAME AND NOT T.tgisinternal
ORDER BY T.tgname)"_s;
}

// "(a > 0)" with both NoInherit and not Validated gives "CHECK ((a > 0)) NO INHERIT NOT VALID",
// the clause order of pg_get_constraintdef.
QString CheckDefinition(const QString &Expression, bool NoInherit, bool Validated)
{
    return u"CHECK ("_s + Expression + u")"_s + (NoInherit ? u" NO INHERIT"_s : QString())
           + (Validated ? QString() : u" NOT VALID"_s);
}

// Type is the contype letter. Check is used for a check alone, Definition for the other kinds. An
// unhandled letter, such as 't', returns false with Node already reset to the bare name.
bool ConstraintNode(const QString &Name, const QString &Type, const QString &Definition, const QString &Check,
                    const QString &Schema, TConstNode &Node)
{
    // How many characters of the server's definition name the kind ("PRIMARY KEY ").
    static const struct {
        const char16_t *Type;
        const char16_t *Kind;
        // The count includes the blank after the kind: "UNIQUE (a)" less 7 leaves "(a)". A changed
        // Kind text needs its count changed too.
        int Skip;
        bool WithSchema;
    } kinds[] = {
        {u"p", u"PRIMARY KEY", 12, false},
        {u"u", u"UNIQUE", 7, false},
        {u"f", u"FOREIGN KEY", 12, true},
    };
    Node = TConstNode{Name, QString(), QString(), QString()};
    if (Type == u"c") {
        Node.Kind = u"CHECK"_s;
        Node.Parameter = Check;
        return true;
    }
    if (Type == u"x") {
        Node.Kind = u"EXCLUDE"_s;
        const qsizetype using_ = Definition.indexOf(u" USING "_s);
        // " USING " is 7 characters long, so "EXCLUDE USING gist (c WITH &&)" leaves "gist (c WITH
        // &&)".
        Node.Parameter = using_ < 0 ? QString() : Definition.mid(using_ + 7);
        Node.Schema = Schema;
        return true;
    }
    for (const auto &k : kinds) {
        if (Type != QStringView(k.Type))
            continue;
        Node.Kind = QString::fromUtf16(k.Kind);
        Node.Parameter = Definition.mid(k.Skip);
        if (k.WithSchema)
            Node.Schema = Schema;
        return true;
    }
    return false;
}

TConstNode IndexNode(const QString &Schema, const QString &Name, bool Unique, bool Expression,
                     const QString &Columns, const QStringList &AttNames)
{
    TConstNode node{Name, Unique ? u"UNIQUE INDEX"_s : u"NONUNIQUE INDEX"_s, Columns, Schema};
    // AttNames are raw names and get quoted here, while Columns arrives already quoted from
    // TableIndexesSQL.
    if (Expression) {
        QStringList quoted;
        for (const QString &name : AttNames)
            quoted << QuoteCatalogName(name);
        node.Parameter = quoted.join(u", "_s);
    }
    return node;
}

QString DropIndexStatement(const QString &Schema, const QString &Name)
{
    return u"DROP INDEX "_s + QuoteCatalogName(Schema) + u"."_s + QuoteCatalogName(Name);
}

// Only the table is qualified, since a trigger's name is local to its table.
QString DropTriggerStatement(const QString &Name, const QString &Schema, const QString &Table)
{
    return u"DROP TRIGGER "_s + QuoteCatalogName(Name) + u" ON "_s + QuoteCatalogName(Schema) + u"."_s + QuoteCatalogName(Table);
}

QString DropConstraintStatement(const QString &Schema, const QString &Table, const QString &Name)
{
    return u"ALTER TABLE "_s + QuoteCatalogName(Schema) + u"."_s + QuoteCatalogName(Table) + u" DROP CONSTRAINT "_s
           + QuoteCatalogName(Name);
}

// The server refuses DROP TABLE for a foreign table, hence Foreign. Without Cascade the drop fails
// while other objects depend on the table.
QString DropTableStatement(const QString &Schema, const QString &Name, bool Cascade, bool Foreign)
{
    return (Foreign ? u"DROP FOREIGN TABLE "_s : u"DROP TABLE "_s) + QuoteCatalogName(Schema) + u"."_s
           + QuoteCatalogName(Name) + (Cascade ? u" CASCADE"_s : QString());
}
