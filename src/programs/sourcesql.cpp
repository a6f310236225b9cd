// The source editor's statements and texts as plain functions.
#include "programs/sourcesql.h"

#include "connection/carried.h"
#include "connection/catalogtext.h"
#include "connection/fobjectsql.h"
#include "core/ktcatalog.h"
#include "core/ktconst.h"
#include "core/ktsub.h"
#include "platform/db/dbsqllex.h"
#include "platform/db/serverfeature.h"

#include <QHash>

#include <algorithm>

using namespace Qt::StringLiterals;

// ---- Catalog reads ----------------------------------------------------------------------

QString RoutineSourceSQL()
{
    return u"SELECT  p.oid"
           "      , pg_get_functiondef(p.oid)"
           "      , CASE WHEN p.proallargtypes IS NOT NULL"
           "             THEN array_to_string(p.proallargtypes, E'\\r\\n')"
           "             ELSE array_to_string(p.proargtypes, E'\\r\\n') END AS AryType"
           "      , l.lanname"
           "      , pg_get_function_identity_arguments(p.oid), "_s
           + CommentAndOwnerColumns(u"p.oid"_s, u"pg_proc"_s, u"p.proowner"_s) + u", "_s
           + CarriedExtensionDependencesColumn(u"'pg_catalog.pg_proc'::regclass"_s, u"p.oid"_s)
           + u" FROM    pg_proc p"
           " LEFT OUTER JOIN pg_language l ON prolang = l.oid"
           " WHERE   p.oid = :OID"
           " ORDER BY p.proname"_s;
}

QString RoutineSourcesSQL()
{
    return u"SELECT p.oid, pg_get_functiondef(p.oid), pg_get_function_identity_arguments(p.oid), "_s
           + CommentAndOwnerColumns(u"p.oid"_s, u"pg_proc"_s, u"p.proowner"_s) + u", "_s
           + CarriedExtensionDependencesColumn(u"'pg_catalog.pg_proc'::regclass"_s, u"p.oid"_s)
           + u" FROM pg_proc p WHERE p.oid = ANY (CAST(:OIDS AS oid[]))"_s;
}

QString PackageSourceSQL(int DBVer)
{
    return u" SELECT pac.pkgheadsrc , pac.pkgbodysrc , pac.oid FROM "_s + GetPackageSelect(DBVer)
           + u" pac LEFT JOIN pg_namespace nsp ON pac.pkgnamespace = nsp.oid"
             " LEFT JOIN pg_roles rol ON pac.pkgowner = rol.oid"
             " WHERE 0 = 0 AND nsp.nspname = :SCHEMA AND pac.pkgname = :OBJNAME"_s;
}

namespace {

// The type statements name the types of :SCHEMA in the text array :NAMES and add the
// type's name as "type_key" at the end of their columns.
const QString TypeKey = u", T.typname::text AS type_key"_s;
const QString TypeNamed = u" AND N.nspname = :SCHEMA AND T.typname = ANY (CAST(:NAMES AS name[]))"_s;

// The types this editor handles: composite, enum, range, pseudo, and base types outside
// the built-in categories.
const QString HandledTypes =
    u" WHERE (C.relkind = 'c' OR T.typtype = 'e' OR T.typtype = 'r' OR T.typtype = 'p' OR T.typtype = 'd'"
    " OR ( T.typtype = 'b' AND T.typcategory NOT IN('A','B','C','D','E','G','I','N','P','R','S','T','V','X') ))"_s;

// An object of a catalog with a namespace as SQL text: quoted, and with its schema
// unless that is pg_catalog.
QString qualifiedColumn(const char *Namespace, const char *Name)
{
    return u"CASE WHEN %1.nspname = 'pg_catalog' THEN quote_ident(%2) ELSE quote_ident(%1.nspname) || '.' || "
           "quote_ident(%2) END"_s.arg(QLatin1String(Namespace), QLatin1String(Name));
}

} // namespace

QString TypesAheadSQL()
{
    return u"SELECT T.typtype, obj_description(T.oid, 'pg_type')"_s + TypeKey + u", "_s
           + OwnerColumns(u"T.typowner"_s)
           + u" FROM pg_type T"
             " LEFT JOIN pg_namespace N ON T.typnamespace = N.oid"
             " LEFT JOIN pg_class C ON T.typrelid = c.oid"_s
           + HandledTypes + TypeNamed;
}

QString TypeAttributesAheadSQL()
{
    return u"SELECT A.attnum, A.attname, format_type(A.atttypid, NULL) AS data_type, A.atttypmod, T2.typcategory, "
           "col_description(C.oid, A.attnum)"_s
           + TypeKey
           + u" FROM pg_type T"
             " LEFT JOIN pg_namespace N ON T.typnamespace = N.oid"
             " LEFT JOIN pg_class C ON T.typrelid = c.oid"
             " LEFT JOIN pg_attribute A ON C.oid = A.attrelid"
             " LEFT JOIN pg_type T2 ON A.atttypid = T2.oid"
             " WHERE C.relkind = 'c' AND A.attnum > 0 AND A.attisdropped = False"_s
           + TypeNamed + u" ORDER BY T.oid, A.attnum"_s;
}

QString EnumLabelsAheadSQL()
{
    return u"SELECT E.enumlabel"_s + TypeKey
           + u" FROM pg_enum E"
             " JOIN pg_type T ON E.enumtypid = T.oid"
             " JOIN pg_namespace N ON T.typnamespace = N.oid"
             " WHERE 0 = 0"_s
           + TypeNamed + u" ORDER BY T.oid, E.enumsortorder"_s;
}

QString RangeTypesAheadSQL()
{
    // The multirange the server made with the range (14 and later) is found as the type
    // that depends on it internally, so that the statement runs on any version.
    return u"SELECT format_type(R.rngsubtype, NULL) AS subtype, "_s + qualifiedColumn("ON_", "O.opcname")
           + u" AS opcname, R.rngcollation, "_s + qualifiedColumn("CN", "CO.collname")
           + u" AS collname,"
             " R.rngcanonical::oid AS rngcanonical, R.rngcanonical::regproc::text AS canonical_name,"
             " R.rngsubdiff::oid AS rngsubdiff, R.rngsubdiff::regproc::text AS subdiff_name,"
             " (SELECT quote_ident(MN.nspname) || '.' || quote_ident(MT.typname) FROM pg_type MT"
             " JOIN pg_namespace MN ON MN.oid = MT.typnamespace JOIN pg_depend MD ON MD.objid = MT.oid"
             " AND MD.classid = 'pg_catalog.pg_type'::regclass AND MD.refclassid = 'pg_catalog.pg_type'::regclass"
             " AND MD.refobjid = T.oid AND MD.deptype = 'i' WHERE MT.typtype = 'm') AS multirange_name"_s
           + TypeKey
           + u" FROM pg_type T"
             " LEFT JOIN pg_namespace N ON T.typnamespace = N.oid"
             " LEFT JOIN pg_range R ON T.oid = R.rngtypid"
             " LEFT JOIN pg_opclass O ON R.rngsubopc = O.oid"
             " LEFT JOIN pg_namespace ON_ ON ON_.oid = O.opcnamespace"
             " LEFT JOIN pg_collation CO ON R.rngcollation = CO.oid"
             " LEFT JOIN pg_namespace CN ON CN.oid = CO.collnamespace"
             " WHERE T.typtype = 'r'"_s
           + TypeNamed;
}

QString BaseTypesAheadSQL()
{
    // A support function that is not set is the oid 0, which regproc writes as "-".
    const auto proc = [](const char *column, const char *alias) {
        return u" , CASE WHEN T.%1 = 0 THEN '' ELSE T.%1::regproc::text END AS %2"_s.arg(
            QLatin1String(column), QLatin1String(alias));
    };
    return u"SELECT T.typinput::regproc::text AS typinput"_s + proc("typoutput", "typoutput")
           + proc("typreceive", "typreceive") + proc("typsend", "typsend") + proc("typmodin", "typmodin")
           + proc("typmodout", "typmodout") + proc("typanalyze", "typanalyze")
           + u" , T.typlen , T.typbyval , T.typalign , T.typstorage , T.typcategory , T.typispreferred"
             " , T.typdefault , T.typelem"
             " , CASE WHEN T.typelem = 0 THEN '' ELSE format_type(T.typelem, NULL) END AS element"
             " , T.typdelim , T.typcollation"_s
           + TypeKey
           + u" FROM pg_type T LEFT JOIN pg_namespace N ON T.typnamespace = N.oid"
             " WHERE T.typtype = 'b'"
             " AND T.typcategory NOT IN('A','B','C','D','E','G','I','N','P','R','S','T','V','X')"_s
           + TypeNamed;
}

QString DomainsAheadSQL()
{
    return u"SELECT format_type(T.typbasetype, T.typtypmod),"
           " CASE WHEN T.typcollation <> BT.typcollation THEN "_s
           + qualifiedColumn("CN", "CO.collname")
           + u" END, pg_get_expr(T.typdefaultbin, 0), T.typnotnull"_s + TypeKey
           + u" FROM pg_type T"
             " JOIN pg_namespace N ON T.typnamespace = N.oid JOIN pg_type BT ON BT.oid = T.typbasetype"
             " LEFT JOIN pg_collation CO ON CO.oid = T.typcollation"
             " LEFT JOIN pg_namespace CN ON CN.oid = CO.collnamespace"
             " WHERE T.typtype = 'd'"_s
           + TypeNamed;
}

QString DomainChecksAheadSQL()
{
    return u"SELECT K.conname, pg_get_constraintdef(K.oid), obj_description(K.oid, 'pg_constraint')"_s + TypeKey
           + u" FROM pg_constraint K JOIN pg_type T ON T.oid = K.contypid"
             " JOIN pg_namespace N ON T.typnamespace = N.oid WHERE K.contype = 'c'"_s
           + TypeNamed + u" ORDER BY T.oid, K.conname"_s;
}

// ---- Type texts -------------------------------------------------------------------------

QStringList CompositeLines(const QList<TTypeAttribute> &Attributes, int MaxNumber)
{
    QStringList lines;
    for (const TTypeAttribute &a : Attributes) {
        const QString name = QuoteCatalogName(a.Name);
        // A name of 30 characters or more still needs a blank before its type.
        QString line = u"    "_s + name + QString(std::max<qsizetype>(1, 30 - name.size()), u' ')
                       + FormatTypeName(a.DataType, a.TypMod);
        if (a.Number < MaxNumber)
            line += u',';
        lines << line;
    }
    return lines;
}

QStringList EnumLines(const QStringList &Labels)
{
    QStringList lines;
    for (qsizetype i = 0; i < Labels.size(); ++i)
        lines << u"    "_s + LabelLiteral(Labels[i]) + (i + 1 < Labels.size() ? u","_s : QString());
    return lines;
}

QString LabelLiteral(const QString &Label)
{
    const auto control = [](QChar c) { return c.unicode() < 0x20 || c.unicode() == 0x7F; };
    if (std::none_of(Label.cbegin(), Label.cend(), control))
        return QuoteLiteral(Label);
    // The escapes of an E'' literal read the same in every server encoding and under either
    // standard_conforming_strings: ASCII alone.
    static const QHash<char16_t, QString> named{{u'\b', u"\\b"_s}, {u'\f', u"\\f"_s}, {u'\n', u"\\n"_s},
                                               {u'\r', u"\\r"_s}, {u'\t', u"\\t"_s}};
    QString literal = u"E'"_s;
    for (const QChar c : Label) {
        if (c == u'\\')
            literal += u"\\\\"_s;
        else if (c == u'\'')
            literal += u"''"_s;
        else if (!control(c))
            literal += c;
        else
            literal += named.value(c.unicode(), u"\\x"_s + QString::number(c.unicode(), 16).rightJustified(2, u'0'));
    }
    return literal + u'\'';
}

QStringList RangeLines(const TRangeType &Range)
{
    QStringList lines{u"    SUBTYPE = "_s + Range.SubType};
    if (!Range.OpClass.isEmpty())
        lines << u"  , SUBTYPE_OPCLASS = "_s + Range.OpClass;
    if (Range.HasCollation)
        lines << u"  , COLLATION = "_s + Range.Collation;
    if (!Range.Canonical.isEmpty())
        lines << u"  , CANONICAL = "_s + Range.Canonical;
    if (!Range.SubTypeDiff.isEmpty())
        lines << u"  , SUBTYPE_DIFF = "_s + Range.SubTypeDiff;
    if (!Range.MultiRange.isEmpty())
        lines << u"  , MULTIRANGE_TYPE_NAME = "_s + Range.MultiRange;
    return lines;
}

QStringList DomainLines(const TDomainType &Domain)
{
    QStringList lines{u"    AS "_s + Domain.BaseType};
    if (!Domain.Collation.isEmpty())
        lines << u"    COLLATE "_s + Domain.Collation;
    if (!Domain.Default.isEmpty())
        lines << u"    DEFAULT "_s + Domain.Default;
    if (Domain.NotNull)
        lines << u"    NOT NULL"_s;
    for (const QString &check : Domain.Checks)
        lines << u"    CONSTRAINT "_s + check;
    return lines;
}

QString TypeCreateHead(const QString &TypeKind, const QString &Prefix, const QString &Name)
{
    return (TypeKind == u"d"_s ? u"CREATE DOMAIN "_s : u"CREATE TYPE "_s) + Prefix + QuoteCatalogName(Name);
}

QStringList TypeSourceLines(const TTypeAhead &Type, const QString &Prefix, const QString &Name)
{
    QStringList lines{TypeCreateHead(Type.Kind, Prefix, Name)};
    if (Type.Kind == u"c")
        lines << u"AS ("_s << CompositeLines(Type.Attributes, Type.MaxNumber);
    else if (Type.Kind == u"e")
        lines << u"AS ENUM ("_s << EnumLines(Type.Labels);
    else if (Type.Kind == u"r")
        lines << u"AS RANGE ("_s << (Type.HasRange ? RangeLines(Type.Range) : QStringList());
    else if (Type.Kind == u"b")
        lines << u"("_s << (Type.HasBase ? BaseTypeLines(Type.Base) : QStringList());
    else if (Type.Kind == u"d" && Type.HasDomain)
        lines << DomainLines(Type.Domain);
    // A pseudo type is only its name; a domain's clauses need no parentheses.
    if (Type.Kind != u"p" && Type.Kind != u"d")
        lines << u")"_s;
    lines << u";"_s;
    return lines;
}

QStringList TypePartCommentLines(const TTypeAhead &Type, const QString &Prefix, const QString &Name)
{
    const QString target = Prefix + QuoteCatalogName(Name);
    QStringList lines;
    for (const TTypeAttribute &attribute : Type.Attributes)
        if (!attribute.Comment.isNull())
            lines << u"COMMENT ON COLUMN "_s + target + u'.' + QuoteCatalogName(attribute.Name) + u" IS "_s
                         + QuoteLiteral(attribute.Comment)
                  << u";"_s;
    for (const auto &[check, comment] : Type.Domain.CheckComments)
        lines << u"COMMENT ON CONSTRAINT "_s + QuoteCatalogName(check) + u" ON DOMAIN "_s + target + u" IS "_s
                     + QuoteLiteral(comment)
              << u";"_s;
    return lines;
}

QStringList BaseTypeLines(const TBaseType &Base)
{
    QStringList lines{u"    INPUT = "_s + Base.Input, u"  , OUTPUT = "_s + Base.Output};
    const struct {
        const char *word;
        const QString &value;
    } optional[] = {{"RECEIVE", Base.Receive},     {"SEND", Base.Send},       {"TYPMOD_IN", Base.TypModIn},
                    {"TYPMOD_OUT", Base.TypModOut}, {"ANALYZE", Base.Analyze}};
    for (const auto &o : optional)
        if (!o.value.isEmpty())
            lines << u"  , "_s + QLatin1String(o.word) + u" = "_s + o.value;
    lines << u"  , INTERNALLENGTH = "_s + QString::number(Base.Length);
    if (Base.ByValue)
        lines << u"  , PASSEDBYVALUE"_s;
    static const QHash<QString, QString> aligns{
        {u"c"_s, u"char"_s}, {u"s"_s, u"int2"_s}, {u"i"_s, u"int4"_s}, {u"d"_s, u"double"_s}};
    static const QHash<QString, QString> storages{
        {u"p"_s, u"plain"_s}, {u"e"_s, u"external"_s}, {u"m"_s, u"main"_s}, {u"x"_s, u"extended"_s}};
    if (aligns.contains(Base.Align))
        lines << u"  , ALIGNMENT = "_s + aligns.value(Base.Align);
    if (storages.contains(Base.Storage))
        lines << u"  , STORAGE = "_s + storages.value(Base.Storage);
    lines << u"  , CATEGORY = "_s + QuoteLiteral(Base.Category);
    lines << (Base.Preferred ? u"  , PREFERRED = TRUE"_s : u"  , PREFERRED = FALSE"_s);
    // The default is the type's own input text: a literal, whatever it holds.
    if (Base.HasDefault)
        lines << u"  , DEFAULT = "_s + QuoteLiteral(Base.Default);
    if (!Base.Element.isEmpty())
        lines << u"  , ELEMENT = "_s + Base.Element;
    lines << u"  , DELIMITER = "_s + QuoteLiteral(Base.Delimiter);
    lines << (Base.Collatable ? u"  , COLLATABLE = TRUE"_s : u"  , COLLATABLE = FALSE"_s);
    return lines;
}

// ---- Header rewrites ----------------------------------------------------------------------

QString RequalifyRoutineHeader(const QString &Line, const QString &Prefix)
{
    static const QString heads[] = {u"CREATE OR REPLACE FUNCTION "_s, u"CREATE OR REPLACE PROCEDURE "_s};
    for (const QString &head : heads) {
        if (!Line.startsWith(head))
            continue;
        const qsizetype start = head.size();
        qsizetype i = start;
        if (i < Line.size() && Line[i] == u'"') {
            // A quoted schema: up to its closing quote (doubled quotes inside).
            for (++i; i < Line.size(); ++i) {
                if (Line[i] != u'"')
                    continue;
                if (i + 1 < Line.size() && Line[i + 1] == u'"') {
                    ++i;
                    continue;
                }
                break;
            }
            ++i;
        } else {
            while (i < Line.size() && Line[i] != u'.' && Line[i] != u'(' && Line[i] != u'"')
                ++i;
        }
        if (i >= Line.size() || Line[i] != u'.')
            return Line;
        return Line.left(start) + Prefix + Line.mid(i + 1);
    }
    return Line;
}

int FindPackageHeader(const QStringList &Lines, int From, const QString &Name)
{
    const QString name = Name.toUpper();
    for (int i = std::max(From, 0); i < Lines.size(); ++i) {
        const QString line = Lines[i].toUpper();
        if (line.contains(u"CREATE"_s) && line.contains(u"REPLACE"_s) && line.contains(u"PACKAGE"_s)
            && line.contains(name))
            return i;
    }
    return -1;
}

QStringList PackageLines(const QString &Head, const QString &Body, const QString &Prefix, const QString &Name)
{
    QStringList lines = Head.split(u'\n');
    for (QString &line : lines)
        if (line.endsWith(u'\r'))
            line.chop(1);
    const int head = FindPackageHeader(lines, 0, Name);
    if (head >= 0)
        lines[head] = u"CREATE OR REPLACE PACKAGE "_s + Prefix + QuoteCatalogName(Name) + u" IS"_s;
    const int n = int(lines.size());
    lines << u";"_s << QString();
    for (QString line : Body.split(u'\n')) {
        if (line.endsWith(u'\r'))
            line.chop(1);
        lines << line;
    }
    const int body = FindPackageHeader(lines, n, Name);
    if (body >= 0)
        lines[body] = u"CREATE OR REPLACE PACKAGE BODY "_s + Prefix + QuoteCatalogName(Name) + u" IS"_s;
    return lines;
}

// ---- Signature ----------------------------------------------------------------------------

QString SourceSignature(const QStringList &Lines, const QString &TypeWord)
{
    // The clauses that may follow a routine's result and change what it does, not what it
    // is; a type's or a package's name ends at its AS or IS.
    static const QStringList attributes{u"AS"_s,       u"IS"_s,       u"LANGUAGE"_s, u"TRANSFORM"_s, u"WINDOW"_s,
                                        u"IMMUTABLE"_s, u"STABLE"_s,  u"VOLATILE"_s, u"LEAKPROOF"_s, u"NOT"_s,
                                        u"CALLED"_s,   u"STRICT"_s,   u"EXTERNAL"_s, u"SECURITY"_s,  u"PARALLEL"_s,
                                        u"COST"_s,     u"ROWS"_s,     u"SUPPORT"_s,  u"SET"_s,       u"RETURN"_s,
                                        u"BEGIN"_s};
    const QString text = Lines.join(u'\n');
    struct TWord {
        QString Key;   // as compared: a name upper-cased, anything else as written
        bool Name = false;
    };
    QList<TWord> words;
    TSQLLexer lexer(text);
    TSQLToken token;
    while (lexer.Next(token)) {
        if (token.Kind == TSQLTokenKind::Space || token.Kind == TSQLTokenKind::LineComment
            || token.Kind == TSQLTokenKind::BlockComment)
            continue;
        const QString written = text.mid(token.Pos, token.Len);
        const bool name = token.Kind == TSQLTokenKind::Name;
        words.append({name ? written.toUpper() : written, name});
    }
    const auto is = [&words](qsizetype At, const QString &Word) {
        return At < words.size() && words.at(At).Name && words.at(At).Key == Word;
    };
    qsizetype at = -1;
    for (qsizetype i = 0; i < words.size() && at < 0; ++i) {
        if (!is(i, u"CREATE"_s))
            continue;
        qsizetype next = i + 1;
        if (is(next, u"OR"_s) && is(next + 1, u"REPLACE"_s))
            next += 2;
        if (is(next, TypeWord.toUpper()))
            at = next + 1;
    }
    if (at < 0)
        return QString();
    QStringList signature;
    int depth = 0;
    for (; at < words.size(); ++at) {
        const TWord &word = words.at(at);
        if (word.Key == u";")
            break;
        if (depth == 0 && word.Name && attributes.contains(word.Key))
            break;
        // RETURNS NULL ON NULL INPUT is an attribute; any other RETURNS gives the result,
        // whose type may be named like one.
        if (depth == 0 && word.Name && word.Key == u"RETURNS") {
            if (is(at + 1, u"NULL"_s))
                break;
            signature << word.Key;
            if (++at < words.size())
                signature << words.at(at).Key;
            while (at + 2 < words.size() && words.at(at + 1).Key == u".") {
                signature << words.at(at + 1).Key << words.at(at + 2).Key;
                at += 2;
            }
            continue;
        }
        if (word.Key == u"(")
            ++depth;
        else if (word.Key == u")")
            --depth;
        signature << word.Key;
    }
    return signature.join(u' ');
}

// ---- Statements ---------------------------------------------------------------------------

QString SourceDropStatement(int ObjType, int DBVer, const QString &Schema, const QString &Name,
                            const QString &TypLst, bool Cascade)
{
    const QString object = QuoteCatalogName(Schema) + u'.' + QuoteCatalogName(Name);
    const QString cascade = Cascade ? u" CASCADE"_s : QString();
    // The argument list is already SQL: each type quoted and qualified as needed.
    switch (ObjType) {
    case otProcedure:
        if (!ServerHas(TServerFeature::Procedures, DBVer))
            return u"DROP PROCEDURE "_s + object;
        return u"DROP PROCEDURE "_s + object + u'(' + TypLst + u") "_s;
    case otFunction:
        return u"DROP FUNCTION "_s + object + u'(' + TypLst + u") "_s + cascade;
    case otPackage:
        return u"DROP PACKAGE "_s + object;
    case otType:
        return u"DROP TYPE "_s + object + cascade;
    default:
        return QString();
    }
}

QStringList TypeDropLines(const QString &Schema, const QString &Name)
{
    return {u"DROP TYPE "_s + QuoteCatalogName(Schema) + u'.' + QuoteCatalogName(Name), u";"_s};
}

QList<TSourceStatement> SourceStatements(const QStringList &Lines, const QString &LineEnd)
{
    QList<TSourceStatement> statements;
    qsizetype pos = 0;
    while (pos < Lines.size()) {
        int first = int(pos);
        QStringList lines = TakeStatementLines(Lines, pos, TSeparatorRule::Trimmed);
        // Blank lines before a statement belong to none: a position without a line of
        // its own then points at the statement's first real line.
        while (!lines.isEmpty() && TrimText(lines.first()).isEmpty()) {
            lines.removeFirst();
            ++first;
        }
        if (!lines.isEmpty())
            statements.append({lines.join(LineEnd), first});
    }
    return statements;
}

int StatementLineAt(const TSourceStatement &Statement, int Position)
{
    if (Position < 1)
        return Statement.FirstLine;
    return Statement.FirstLine + int(Statement.Text.left(Position - 1).count(u'\n'));
}

// ---- New objects --------------------------------------------------------------------------

namespace {

QStringList languageBlock()
{
    return {u"-- 手続き言語の指定が【PL/pgSQL】の場合"_s,
            u"AS $$"_s,
            u"BEGIN"_s,
            u"  NULL;"_s,
            u"END ;"_s,
            u"$$ LANGUAGE plpgsql;"_s,
            QString(),
            u"-- 手続き言語の指定が【SQL】の場合"_s,
            u"--AS '"_s,
            u"--  NULL;"_s,
            u"--' LANGUAGE SQL;"_s,
            QString(),
            u"-- 手続き言語の指定が【internal】の場合"_s,
            u"--AS ''"_s,
            u"--LANGUAGE internal STRICT;"_s,
            QString(),
            u"-- 手続き言語の指定が【C】の場合"_s,
            u"--AS '', ''"_s,
            u"--LANGUAGE C STRICT;"_s,
            QString()};
}

} // namespace

QStringList SourceTemplate(int ObjType, int DBVer, const QString &S, const QString &N)
{
    const QString qualified = S + u'.' + N;
    switch (ObjType) {
    case otFunction:
        return QStringList{u"CREATE FUNCTION "_s + qualified + u"() /* (引数, 引数...) */"_s,
                           u"RETURNS -- 戻り値のデータ型"_s}
               + languageBlock();
    case otProcedure: {
        QStringList lines{u"CREATE PROCEDURE "_s + qualified + u"() /* (引数, 引数...) */"_s};
        if (ServerHas(TServerFeature::Procedures, DBVer))
            return lines + languageBlock();
        return lines << u"IS"_s << u"BEGIN"_s << u"  NULL;"_s << u"END ;"_s;
    }
    case otPackage:
        return {u"CREATE PACKAGE "_s + qualified,
                u"IS"_s,
                u"  /* グローバル変数宣言 */"_s,
                u"  -- 変数名 データ型;"_s,
                u"  "_s,
                u"  /* プロシージャ、ファンクション宣言 */"_s,
                u"  -- PROCEDURE 名前(引数 データ型, 引数 データ型...);"_s,
                u"  -- FUNCTION  名前(引数 データ型, 引数 データ型...) RETURN データ型;"_s,
                u"  "_s,
                u"END ;"_s,
                QString(),
                u"CREATE PACKAGE BODY "_s + qualified,
                u"IS"_s,
                u"  "_s,
                u"  /* プロシージャ、ファンクション実装 */"_s,
                u"  -- PROCEDURE 名前(引数 データ型, 引数 データ型...)"_s,
                u"  -- IS"_s,
                u"  -- BEGIN"_s,
                u"  --   NULL;"_s,
                u"  -- END;"_s,
                u"  "_s,
                u"  -- FUNCTION  名前(引数 データ型, 引数 データ型...) RETURN データ型"_s,
                u"  -- IS"_s,
                u"  -- BEGIN"_s,
                u"  --   NULL;"_s,
                u"  -- END;"_s,
                u"  "_s,
                u"  "_s,
                u"END ;"_s,
                QString()};
    case otType:
        return {u"CREATE TYPE "_s + qualified,
                u"-- 複合型の場合"_s,
                u"AS ("_s,
                u"    [ attribute_name data_type [ COLLATE collation ] [, ... ] ]"_s,
                u")"_s,
                u"-- 列挙型の場合"_s,
                u"AS ENUM ("_s,
                u"    [ 'label' [, ... ] ]"_s,
                u")"_s,
                u"-- 範囲型の場合(Ver9.2から使用可)"_s,
                u"AS RANGE ("_s,
                u"    SUBTYPE = subtype"_s,
                u"    [ , SUBTYPE_OPCLASS = subtype_operator_class ]"_s,
                u"    [ , COLLATION = collation ]"_s,
                u"    [ , CANONICAL = canonical_function ]"_s,
                u"    [ , SUBTYPE_DIFF = subtype_diff_function ]"_s,
                u")"_s,
                u"-- 基本型の場合"_s,
                u"("_s,
                u"    INPUT = input_function,"_s,
                u"    OUTPUT = output_function"_s,
                u"    [ , RECEIVE = receive_function ]"_s,
                u"    [ , SEND = send_function ]"_s,
                u"    [ , TYPMOD_IN = type_modifier_input_function ]"_s,
                u"    [ , TYPMOD_OUT = type_modifier_output_function ]"_s,
                u"    [ , ANALYZE = analyze_function ]"_s,
                u"    [ , INTERNALLENGTH = { internallength | VARIABLE } ]"_s,
                u"    [ , PASSEDBYVALUE ]"_s,
                u"    [ , ALIGNMENT = alignment ]"_s,
                u"    [ , STORAGE = storage ]"_s,
                u"    [ , LIKE = like_type ]"_s,
                u"    [ , CATEGORY = category ]"_s,
                u"    [ , PREFERRED = preferred ]"_s,
                u"    [ , DEFAULT = default ]"_s,
                u"    [ , ELEMENT = element ]"_s,
                u"    [ , DELIMITER = delimiter ]"_s,
                u"    [ , COLLATABLE = collatable ]"_s,
                u")"_s,
                u"-- シェル型の場合"_s,
                u"CREATE TYPE name"_s};
    default:
        return {};
    }
}

bool ReplaceInHeaders(QStringList &Lines, const QString &Old, const QString &New, bool Package)
{
    bool found = false;
    for (int i = 0; i < Lines.size(); ++i) {
        if (!Lines[i].contains(Old))
            continue;
        const qsizetype at = Lines[i].indexOf(Old, 0, Qt::CaseInsensitive);
        Lines[i].replace(at, Old.size(), New);
        if (found || !Package)
            return true;
        found = true;
    }
    return found;
}
