// The stored-program runner's statements and rules.
#include "programs/execprcsql.h"

#include "core/ktenv.h"
#include "core/ktcatalog.h"
#include "core/ktfiles.h"
#include "core/ktsub.h"
#include "platform/db/dbfield.h"
#include "platform/db/dbquery.h"
#include "platform/db/dbsqllex.h"
#include "platform/db/serverfeature.h"
#include "platform/errors.h"

#include <QLocale>
#include <QRegularExpression>

#include <algorithm>

namespace {

// Must stay the same as the E'\r\n' by which the catalog statements below join their arrays;
// splitLines cuts at exactly this text.
const QString LineBreak = QStringLiteral("\r\n");
constexpr quint32 TextTypeOid = 25; // pg_type's text

// Joins the parts of a statement with single spaces, so a part needs no blank at its end to stay
// apart from the next.
QString lines(std::initializer_list<const char *> parts)
{
    QStringList list;
    for (const char *part : parts)
        list << QString::fromUtf8(part);
    return list.join(QLatin1Char(' '));
}

// Undoes array_to_string. Empty items between two breaks are kept, so an unnamed argument still
// holds its place and types, modes and names can be matched by index.
QStringList splitLines(const QString &text)
{
    // Splitting an empty text would give one empty item, and a routine without arguments would
    // seem to have one.
    if (text.isEmpty())
        return {};
    return text.split(LineBreak);
}

// Reads a joined oid array in its order, duplicates included. An item that is no number becomes 0
// instead of being dropped, which keeps the positions.
QList<quint32> oidList(const QString &text)
{
    QList<quint32> oids;
    for (const QString &item : splitLines(text))
        oids << item.trimmed().toUInt();
    return oids;
}

// The argument lists of one catalog row read into Args; the last row read wins.
void readArgumentRows(TDBQuery &Query, TExecProgramArgs &Args, const QString &TypesField, bool Package)
{
    Query.Open();
    while (!Query.Eof()) {
        // Escape ends the reading with what has been read so far; pressed before the first row, it
        // leaves Found false.
        if (IsEscapePressed())
            break;
        // Only the package statement has the column eltclass, so the plain one must not ask for
        // it. The test of Found comes before Found is set, so the first row alone decides
        // IsFunction.
        if (!Args.Found && Package)
            Args.IsFunction = Query.FieldByName(QStringLiteral("eltclass"))->AsString() == QLatin1String("F");
        Args.Found = true;
        Args.Types = oidList(Query.FieldByName(TypesField)->AsString());
        Args.Modes = splitLines(Query.FieldByName(QStringLiteral("proargmodes"))->AsString());
        Args.Names = splitLines(Query.FieldByName(QStringLiteral("proargnames"))->AsString());
        Args.ReturnType =
            Query.FieldByName(Package ? QStringLiteral("eltdatatype") : QStringLiteral("prorettype"))->AsString().toUInt();
        Query.Next();
    }
    Query.Close();
}

// True when the trimmed text is a whole number from Low to High, both included. A number beyond 64
// bits fails in the conversion already.
bool isWhole(const QString &Value, qint64 Low, qint64 High)
{
    bool ok = false;
    const qint64 number = Value.trimmed().toLongLong(&ok);
    return ok && number >= Low && number <= High;
}

// Tries the C notation, then that of the program's default locale, then the spellings of
// not-a-number and infinity in any case.
bool isFloat(const QString &Value)
{
    const QString text = Value.trimmed();
    bool ok = false;
    text.toDouble(&ok);
    if (!ok)
        QLocale().toDouble(text, &ok);
    if (!ok) {
        const QString lower = text.toLower();
        ok = lower == QLatin1String("nan") || lower == QLatin1String("infinity") ||
             lower == QLatin1String("-infinity") || lower == QLatin1String("+infinity");
    }
    return ok;
}

// Takes only the full spellings listed, in any case and with blanks around them: " TRUE " passes,
// "tr" does not.
bool isBoolean(const QString &Value)
{
    static const QStringList spellings = {"t", "true", "y", "yes", "on", "1", "f", "false", "n", "no", "off", "0"};
    return spellings.contains(Value.trimmed().toLower());
}

// Decides whether an argument's name can serve as a ":name" placeholder. Names such as "$1", an
// empty one or one with letters outside ASCII fail, and appendRowValue makes up an ARG name
// instead.
bool isPlainIdentifier(const QString &Name)
{
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
    return plain.match(Name).hasMatch();
}

// Adds one argument to the list text and, where the statement can take parameters, its bound value
// to Call.Params. Placeholders and parameters are added together and in the same order. HasOutput
// must already be final for the whole call, as it chooses between parameters and literals.
void appendRowValue(QString &List, const TExecParamRow &Row, int Position, bool HasOutput, TExecCall &Call)
{
    if (!List.isEmpty())
        List += QStringLiteral(", ");
    // VARIADIC "any" takes its values one by one, each of its own type: they go as separate
    // arguments of type text, never as an array, and never as code of the statement.
    if (Row.Variadic && !Row.Array && Row.TypeName == QLatin1String("any")) {
        QStringList values;
        // An empty value still gives one element, a null one, so the argument is passed as a
        // single NULL and does not vanish from the list.
        const QStringList elements = ArgumentElements(Row.Value);
        for (qsizetype i = 0; i < elements.size(); ++i) {
            const QString &element = elements.at(i);
            // A null element must be tested before quoting, otherwise NULL would turn into an
            // empty text.
            if (!HasOutput) {
                // A DO block takes no parameters.
                values << (element.isNull() ? QStringLiteral("NULL") : QuoteLiteral(element) + QStringLiteral("::text"));
                continue;
            }
            TExecParamRow bound = Row;
            // The position of the argument and that of the element make the name unique in the
            // call. As second argument, the typed text 1, 'b' becomes ":ARG2_1, :ARG2_2" with the
            // values "1" and "b".
            bound.ParamName = QStringLiteral("ARG%1_%2").arg(Position).arg(i + 1);
            bound.TypeOid = TextTypeOid;
            bound.Value = element;
            bound.Element = true;
            values << QLatin1Char(':') + bound.ParamName;
            Call.Params << bound;
        }
        List += values.join(QStringLiteral(", "));
        // Leaves before the VARIADIC keyword is added, which belongs to an array only.
        return;
    }
    // An array handed to a variadic argument says so, or the server looks for a function
    // that takes one array element of that type.
    if (Row.Variadic)
        List += QStringLiteral("VARIADIC ");
    // A composite value is written as a row of its children's texts, even in a call with
    // parameters: children "1" and "" give "(1, NULL)". The row itself has no value to bind.
    if (Row.Composite) {
        QStringList values;
        for (const TExecParamRow &child : Row.Children)
            values << (child.Value.isEmpty() ? QStringLiteral("NULL") : child.Value);
        List += QLatin1Char('(') + values.join(QStringLiteral(", ")) + QLatin1Char(')');
        return;
    }
    // An array goes as one value in the array's text form, never as code of the statement.
    const QString array = Row.Array ? ArrayArgumentText(Row.Value) : QString();
    if (HasOutput) {
        TExecParamRow bound = Row;
        // An argument named "a" is bound as ":a"; an unnamed third one, shown as "$3", is bound as
        // ":ARG3".
        bound.ParamName = isPlainIdentifier(Row.Name) ? Row.Name : QStringLiteral("ARG%1").arg(Position);
        if (Row.Array)
            bound.Value = array;
        List += QLatin1Char(':') + bound.ParamName;
        Call.Params << bound;
    } else if (Row.Array) {
        // A DO block takes no parameters: the value is a literal, which the argument's type
        // reads.
        List += QuoteLiteral(array);
    } else {
        List += CastLiteral(Row.Value, Row.TypeName);
    }
}

} // namespace

// Turns a letter of proargmodes into the caption of the argument's mode. ExecRoleOfMode and
// BuildArgumentRows compare these captions as text, so a change here must be made there too. An
// unknown letter gives an empty text.
QString ExecModeText(const QString &Letter)
{
    if (Letter == QLatin1String("i"))
        return QStringLiteral("IN");
    if (Letter == QLatin1String("o"))
        return QStringLiteral("OUT");
    if (Letter == QLatin1String("b"))
        return QStringLiteral("IN/OUT");
    if (Letter == QLatin1String("v"))
        return QStringLiteral("VARIADIC");
    if (Letter == QLatin1String("t"))
        return QStringLiteral("TABLE");
    return QString();
}

// Whatever is neither OUT nor IN/OUT counts as input: IN, VARIADIC and an empty mode as well.
int ExecRoleOfMode(const QString &Mode)
{
    if (Mode == QLatin1String("OUT"))
        return erOutput;
    if (Mode == QLatin1String("IN/OUT"))
        return erInOut;
    return erInput;
}

// Returns the type names of the routine's signature, joined by commas without blanks. The first
// query gives the oids, the second is opened once for each of them, which keeps the order and
// repeated types: two int4 arguments give "int4,int4". An unknown routine gives an empty text.
QString GetArgTypeList(TDBQuery &Query, TDBQuery &TypeQuery, quint32 Oid)
{
    Query.Close();
    // proallargtypes is null when a routine has only input arguments, so proargtypes stands in for
    // it.
    Query.SetSQL(lines({"SELECT  array_to_string(COALESCE(proallargtypes, proargtypes::oid[]), E'\\r\\n') AS AryType,",
                        "        array_to_string(proargmodes, E'\\r\\n') AS AryMode",
                        "FROM    pg_proc", "WHERE   oid = :OID"}));
    Query.ParamByName(QStringLiteral("OID")).SetAsLargeInt(Oid);
    Query.Open();
    QStringList names;
    if (!Query.Eof()) {
        const QList<quint32> all = oidList(Query.FieldByName(QStringLiteral("AryType"))->AsString());
        const QStringList modes = splitLines(Query.FieldByName(QStringLiteral("AryMode"))->AsString());
        // The caption names the routine by the arguments a call passes.
        QList<quint32> types;
        // proargmodes is null when all arguments are IN; modes is then empty and value(i) passes
        // an empty text instead of reading past the end.
        for (qsizetype i = 0; i < all.size(); ++i)
            if (IsSignatureArgumentMode(modes.value(i)))
                types << all.at(i);
        Query.Close();
        TypeQuery.Close();
        TypeQuery.SetSQL(lines({"SELECT  oid,", "        typname", "FROM    pg_type", "WHERE   oid = :OID"}));
        for (quint32 type : types) {
            // Escape leaves the list shorter than the signature, with the names found up to then.
            if (IsEscapePressed())
                break;
            TypeQuery.ParamByName(QStringLiteral("OID")).SetAsLargeInt(type);
            TypeQuery.Open();
            if (!TypeQuery.Eof())
                names << TypeQuery.FieldByName(QStringLiteral("typname"))->AsString();
            TypeQuery.Close();
        }
    }
    Query.Close();
    return names.join(QLatin1Char(','));
}

// Works in two steps: the oid gives the type's name, with an array resolved to its element, then
// that name is looked up in Schema for the attributes. A type that lives in another schema
// therefore keeps Found, TypeName and Array but gets no Items. An unknown oid returns the empty
// info.
TExecTypeInfo GetTypeInfo(TDBQuery &Query, TDBQuery &TypeQuery, quint32 TypeOid, const QString &Schema,
                          int ServerVersion, bool IsEDB)
{
    TExecTypeInfo info;
    Query.Close();
    // A type with an element type is reported by the element's name and the flag 1: "_int4" comes
    // back as "int4" with Array set.
    Query.SetSQL(lines({"SELECT  CASE WHEN TypM.typelem = 0 THEN TypM.typname ELSE TypS.typname END AS TypNm,",
                        "        CASE WHEN TypM.typelem = 0 THEN 0 ELSE 1 END AS ArrayFlg",
                        "FROM    pg_type     AS TypM", "LEFT JOIN pg_type   AS TypS", "  ON  TypM.typelem  = TypS.oid",
                        "WHERE   TypM.oid    = :OID"}));
    Query.ParamByName(QStringLiteral("OID")).SetAsLargeInt(TypeOid);
    Query.Open();
    if (Query.Eof()) {
        Query.Close();
        return info;
    }
    info.Found = true;
    info.TypeName = Query.FieldByName(QStringLiteral("TypNm"))->AsString();
    info.Array = Query.FieldByName(QStringLiteral("ArrayFlg"))->AsString().toInt() != 0;
    Query.Close();
    if (info.TypeName.isEmpty())
        return info;

    QString from, where;
    GetCatalogFromWhere(otType, from, where, ServerVersion, IsEDB);
    // Attributes in their order; those dropped from the type are gone for the caller too.
    TypeQuery.Close();
    // The left join keeps a type without attributes as one row whose attnum is null, and the
    // condition on attnum lets that row through. TypKind is the type's own kind for enums, ranges
    // and pseudo-types, otherwise the kind of its relation.
    TypeQuery.SetSQL(QStringLiteral("SELECT  Att.attnum, Att.attname, Att.atttypid, "
                                    "CASE WHEN T.typtype IN ('e', 'r', 'p') THEN T.typtype::text ELSE C.relkind::text END "
                                    "AS TypKind ") +
                     from + QStringLiteral(" LEFT JOIN pg_attribute    AS Att  ON  C.oid             = Att.attrelid") +
                     where + (where.isEmpty() ? QStringLiteral(" WHERE ") : QStringLiteral(" AND ")) +
                     QStringLiteral("N.nspname         = :OWNER AND T.typname         = :TYPNM"
                                    " AND (Att.attnum IS NULL OR (Att.attnum > 0 AND NOT Att.attisdropped))"
                                    " ORDER BY Att.attnum"));
    TypeQuery.ParamByName(QStringLiteral("OWNER")).SetAsString(Schema);
    TypeQuery.ParamByName(QStringLiteral("TYPNM")).SetAsString(info.TypeName);
    TypeQuery.Open();
    while (!TypeQuery.Eof()) {
        // Any row sets this, even one without an attribute. Whoever needs a true composite type
        // must look at the Kind of the items too, as BuildArgumentRows does.
        info.Composite = true;
        TExecTypeItem item;
        item.TypeOid = TypeQuery.FieldByName(QStringLiteral("atttypid"))->AsString().toUInt();
        item.Name = TypeQuery.FieldByName(QStringLiteral("attname"))->AsString();
        item.Kind = TypeQuery.FieldByName(QStringLiteral("TypKind"))->AsString();
        info.Items << item;
        TypeQuery.Next();
    }
    TypeQuery.Close();
    return info;
}

// Schema, name and oid must all match, so a program that was dropped and created again under a new
// oid comes back with Found false instead of with another program's arguments.
TExecProgramArgs ReadProgramArgs(TDBQuery &Query, const QString &Schema, const QString &Name, quint32 Oid)
{
    TExecProgramArgs args;
    Query.Close();
    // The aliases proargmodes and proargnames are those readArgumentRows asks for; the types'
    // column is passed to it by name, because the package statement calls it otherwise.
    Query.SetSQL(lines({"SELECT  Prc.proname,", "        Prc.pronargs,", "        Prc.pronargdefaults,",
                        "        Prc.prorettype,",
                        "        array_to_string(COALESCE(Prc.proallargtypes, Prc.proargtypes::oid[]), E'\\r\\n') AS ArgType,",
                        "        array_to_string(Prc.proargmodes, E'\\r\\n') AS proargmodes,",
                        "        array_to_string(Prc.proargnames, E'\\r\\n') AS proargnames",
                        "FROM    pg_proc         AS Prc", "LEFT JOIN pg_namespace  AS Nms",
                        "  ON  Prc.pronamespace  = Nms.oid", "WHERE   Nms.nspname   = :OWNER",
                        "AND     Prc.proname   = :FNCNM", "AND     Prc.oid       = :OIDNO", "ORDER BY Prc.proname"}));
    Query.ParamByName(QStringLiteral("OWNER")).SetAsString(Schema);
    Query.ParamByName(QStringLiteral("FNCNM")).SetAsString(Name);
    Query.ParamByName(QStringLiteral("OIDNO")).SetAsLargeInt(Oid);
    readArgumentRows(Query, args, QStringLiteral("ArgType"), false);
    return args;
}

// Overloaded members share a name, so the key picks one: the oid of the return type, a comma and
// the input types joined by line breaks. A member that returns 23 and takes 23 and 25 has the key
// "23,23", a line break, "25". The key is compared with org_argtypes, without OUT arguments, while
// argtypes, which has them all, is what is read.
TExecProgramArgs ReadPackageMemberArgs(TDBQuery &Query, const QString &Schema, const QString &Package,
                                       const QString &Member, const QString &MemberKey, int ServerVersion)
{
    TExecProgramArgs args;
    Query.Close();
    const QString crlf = QStringLiteral("E'\\r\\n'");
    // arg() applies to this first text only and fills each %1 in it. The texts from
    // GetPackageSelect are added afterwards, so a percent sign in them is left alone.
    Query.SetSQL(
        QStringLiteral("SELECT nsp.nspname, pkg.pkgname, \"edb_pkg_prc\".* FROM ( SELECT pg_proc.oid AS eltoid,"
                       " pronamespace AS packageoid, proname AS eltname, proaccess AS visibility,"
                       " DECODE(protype,'0','F','1','P' ) AS eltclass, prorettype AS eltdatatype,"
                       " pronargs AS nargs, pronargdefaults AS argdefnum,"
                       " array_to_string(proargtypes::oid[], %1) AS org_argtypes,"
                       " array_to_string(COALESCE(proallargtypes, proargtypes::oid[]), %1) AS argtypes,"
                       " array_to_string(proargmodes, %1) AS proargmodes,"
                       " array_to_string(proargnames, %1) AS proargnames"
                       " FROM pg_proc WHERE pg_proc.pronamespace IN (SELECT oid FROM pg_namespace WHERE nspparent != 0)"
                       " ) \"edb_pkg_prc\" LEFT JOIN ")
            .arg(crlf) +
        GetPackageSelect(ServerVersion) +
        QStringLiteral(" pkg ON \"edb_pkg_prc\".packageoid = pkg.oid"
                       " LEFT JOIN pg_namespace nsp ON pkg.pkgnamespace = nsp.oid"
                       " WHERE nsp.nspname = :SCHEMA_NAME AND pkg.pkgname = :PACKAGE_NAME"
                       " AND \"edb_pkg_prc\".eltname = :SUB_PROGRAM_NAME"
                       " AND \"edb_pkg_prc\".eltdatatype::varchar || ',' || \"edb_pkg_prc\".org_argtypes::varchar"
                       " = :SUB_PROGRAM_KEY"));
    Query.ParamByName(QStringLiteral("SCHEMA_NAME")).SetAsString(Schema);
    Query.ParamByName(QStringLiteral("PACKAGE_NAME")).SetAsString(Package);
    Query.ParamByName(QStringLiteral("SUB_PROGRAM_NAME")).SetAsString(Member);
    Query.ParamByName(QStringLiteral("SUB_PROGRAM_KEY")).SetAsString(MemberKey);
    readArgumentRows(Query, args, QStringLiteral("argtypes"), true);
    return args;
}

// Lists the members by name, each with a key made of the data type, a comma and the argument
// types, the form ReadPackageMemberArgs compares. Elements of class 'V' are left out.
QList<TExecPackageMember> ReadPackageMembers(TDBQuery &Query, const QString &Schema, const QString &Package,
                                             int ServerVersion)
{
    QList<TExecPackageMember> members;
    Query.Close();
    Query.SetSQL(QStringLiteral(" SELECT ele.eltname , ele.eltdatatype::VARCHAR , ele.argtypes::VARCHAR FROM ") +
                 GetPackageElementSelect(ServerVersion) + QStringLiteral(" ele LEFT JOIN ") +
                 GetPackageSelect(ServerVersion) +
                 QStringLiteral(" pkg ON ele.packageoid = pkg.oid LEFT JOIN pg_namespace nsp ON pkg.pkgnamespace = nsp.oid"
                                " WHERE 0 = 0 AND eltclass <> 'V' AND pkgname = :PKG_NAME"
                                " AND nsp.nspname = :SCHEMA_NAME ORDER BY 1"));
    Query.ParamByName(QStringLiteral("PKG_NAME")).SetAsString(Package);
    Query.ParamByName(QStringLiteral("SCHEMA_NAME")).SetAsString(Schema);
    Query.Open();
    while (!Query.Eof()) {
        // The columns are read by position, so their order in the select list above matters: name,
        // data type, argument types.
        members << TExecPackageMember{Query.Fields(0)->AsString(),
                                      Query.Fields(1)->AsString() + QLatin1Char(',') + Query.Fields(2)->AsString()};
        Query.Next();
    }
    Query.Close();
    return members;
}

// Makes the rows the user fills in: for a function the RESULT row first, then one row for each
// argument in catalog order. BuildCallSQL finds an array result by looking at the first row only,
// so RESULT must stay there. TypeInfo is called once for the result, for each argument and for
// each attribute of a composite argument.
QList<TExecParamRow> BuildArgumentRows(const TExecProgramArgs &Args, bool IsFunction,
                                       const std::function<TExecTypeInfo(quint32)> &TypeInfo)
{
    QList<TExecParamRow> rows;
    if (IsFunction) {
        const TExecTypeInfo info = TypeInfo(Args.ReturnType);
        TExecParamRow row;
        row.Name = QStringLiteral("RESULT");
        row.Role = erResult;
        row.TypeOid = Args.ReturnType;
        row.TypeName = info.TypeName + (info.Array ? QStringLiteral("[]") : QString());
        row.Array = info.Array;
        row.Composite = info.Composite;
        rows << row;
    }
    for (qsizetype i = 0; i < Args.Types.size(); ++i) {
        // The columns of RETURNS TABLE are the result's, listed with the RESULT row.
        if (Args.Modes.value(i) == QLatin1String("t"))
            continue;
        const TExecTypeInfo info = TypeInfo(Args.Types.at(i));
        TExecParamRow row;
        // Without any names the arguments are called by position, "$1", "$2". When only some are
        // named, the others keep an empty name.
        row.Name = Args.Names.isEmpty() ? QStringLiteral("$%1").arg(i + 1) : Args.Names.value(i);
        row.TypeOid = Args.Types.at(i);
        row.TypeName = info.TypeName + (info.Array ? QStringLiteral("[]") : QString());
        row.Array = info.Array;
        // No modes at all means that every argument is IN.
        const QString mode = Args.Modes.isEmpty() ? QStringLiteral("IN") : ExecModeText(Args.Modes.value(i));
        row.Role = ExecRoleOfMode(mode);
        row.Variadic = mode == QLatin1String("VARIADIC");
        // TypeInfo sets Composite for plain types as well, so the first item must also be of kind
        // "c", a stand-alone composite type. Without this test a plain argument would get a child
        // row and lose its own value.
        row.Composite = info.Composite && !info.Items.isEmpty() && info.Items.first().Kind == QLatin1String("c");
        if (row.Composite) {
            for (const TExecTypeItem &item : info.Items) {
                const TExecTypeInfo itemInfo = TypeInfo(item.TypeOid);
                TExecParamRow child;
                child.Name = item.Name;
                child.TypeOid = item.TypeOid;
                child.TypeName = itemInfo.TypeName + (itemInfo.Array ? QStringLiteral("[]") : QString());
                child.Array = itemInfo.Array;
                // Children take the role of their parent, so ListParamValues looks for their
                // values in the same place. They are not opened further: a composite attribute
                // stays a single row.
                child.Role = row.Role;
                row.Children << child;
            }
        }
        rows << row;
    }
    return rows;
}

// The value goes into the statement as typed, so a text needs its own quotes: 12 with int4 gives
// "12::int4". Nothing typed is a NULL without a cast.
QString CastLiteral(const QString &Value, const QString &TypeName)
{
    if (Value.isEmpty())
        return QStringLiteral("NULL");
    return Value + QStringLiteral("::") + TypeName;
}

// Gives the server's text form of an array. Text that starts with "{" is taken to be in that form
// and passes unchanged. Otherwise each element is quoted: 1, 'a"b', NULL becomes
// {"1","a\"b",NULL}. Only a null element stays unquoted, so the text 'NULL' does not turn into a
// NULL. Nothing typed gives {NULL}.
QString ArrayArgumentText(const QString &Typed)
{
    const QString text = Typed.trimmed();
    if (text.startsWith(QLatin1Char('{')))
        return text;
    QStringList elements;
    for (QString element : ArgumentElements(Typed)) {
        if (element.isNull()) {
            elements << QStringLiteral("NULL");
            continue;
        }
        // Backslashes must be doubled first; the other way round, those put before the quotes
        // would be doubled too and the quotes would end the element.
        element.replace(QLatin1Char('\\'), QLatin1String("\\\\")).replace(QLatin1Char('"'), QLatin1String("\\\""));
        elements << QLatin1Char('"') + element + QLatin1Char('"');
    }
    return QLatin1Char('{') + elements.join(QLatin1Char(',')) + QLatin1Char('}');
}

// Cuts a typed list into its elements. A null QString stands for NULL, an empty one for an empty
// text, and callers tell them apart with isNull(). For example, f(1,2), 'x,y', null gives
// "f(1,2)", "x,y" and a null. Text that cannot be read as a list raises EktError with the whole
// input in the message.
QStringList ArgumentElements(const QString &Typed)
{
    const QString text = Typed.trimmed();
    // Nothing typed is one NULL, as it always was.
    if (text.isEmpty())
        return {QString()};
    const QString refused = QStringLiteral("'%1' は有効な配列値ではありません。").arg(Typed);
    QStringList elements;
    const auto take = [&](qsizetype From, qsizetype To, const QList<TSQLToken> &Tokens) {
        // No token between two commas, or after the last one, is an error and not a NULL: "1,,2"
        // and "1," are refused.
        if (Tokens.isEmpty())
            throw EktError(refused);
        const QString element = text.mid(From, To - From).trimmed();
        const TSQLToken &first = Tokens.first();
        // Only the bare word is NULL, in any case. The literal 'null' is a String token and stays
        // text.
        if (Tokens.size() == 1 && first.Kind == TSQLTokenKind::Name
            && element.compare(QLatin1String("NULL"), Qt::CaseInsensitive) == 0) {
            elements << QString();
            return;
        }
        QString value = element;
        if (first.Kind == TSQLTokenKind::String || first.Kind == TSQLTokenKind::DollarBody) {
            const TSQLString literal = SQLStringAt(text, first.Pos);
            if (!literal.Value)
                throw EktError(refused);
            // One literal is the element's text; a literal with more after it is text as typed.
            if (text.mid(literal.End, To - literal.End).trimmed().isEmpty())
                value = *literal.Value;
        }
        // Never null: an empty literal is an empty text, not NULL.
        elements << (value.isNull() ? QStringLiteral("") : value);
    };
    // Elements are cut at the commas outside literals and brackets.
    TSQLLexer lexer(text);
    TSQLToken t;
    QList<TSQLToken> tokens;
    qsizetype from = 0;
    int depth = 0;
    while (lexer.Next(t)) {
        // An unclosed token would swallow the commas after it, so the list is refused instead of
        // being cut in the wrong places.
        if (!t.Closed)
            throw EktError(refused);
        // Tokens longer than one character get a null character here, which matches none of the
        // tests below.
        const QChar c = t.Len == 1 ? text[t.Pos] : QChar();
        if (t.Kind == TSQLTokenKind::Punct && (c == QLatin1Char('(') || c == QLatin1Char('[')))
            ++depth;
        else if (t.Kind == TSQLTokenKind::Punct && (c == QLatin1Char(')') || c == QLatin1Char(']')))
            --depth;
        // The comma itself belongs to no element: it is not added to tokens, and the next element
        // starts after it. A comma inside brackets falls through and stays part of its element.
        if (t.Kind == TSQLTokenKind::Punct && c == QLatin1Char(',') && depth == 0) {
            take(from, t.Pos, tokens);
            tokens.clear();
            from = t.End();
            continue;
        }
        // Blanks are not collected, so an element of blanks alone counts as empty in take.
        if (t.Kind != TSQLTokenKind::Space)
            tokens << t;
        // Read as the literal reads, whatever the lexer makes of U&'…' UESCAPE.
        if (t.Kind == TSQLTokenKind::String)
            lexer.Seek(std::max(t.End(), SQLStringAt(text, t.Pos).End));
    }
    // The last element has no comma after it and is taken here, up to the end of the text.
    take(from, text.size(), tokens);
    return elements;
}

// Returns the message for the user, or an empty text when the value is accepted. An empty value
// passes as NULL, and types not listed here are left to the server.
QString CheckParamValue(const QString &Value, const QString &TypeName)
{
    if (Value.isEmpty())
        return QString();
    bool good = true;
    QString kind;
    if (TypeName == QLatin1String("int2")) {
        good = isWhole(Value, -32768, 32767);
        kind = QStringLiteral("整数");
    } else if (TypeName == QLatin1String("int4")) {
        good = isWhole(Value, -2147483648LL, 2147483647LL);
        kind = QStringLiteral("整数");
    } else if (TypeName == QLatin1String("int8")) {
        bool ok = false;
        // The type's range is that of qint64, so a failed conversion covers both a wrong form and
        // an overflow.
        Value.trimmed().toLongLong(&ok);
        good = ok;
        kind = QStringLiteral("整数");
    } else if (TypeName == QLatin1String("float4") || TypeName == QLatin1String("float8") ||
               TypeName == QLatin1String("numeric")) {
        good = isFloat(Value);
        kind = QStringLiteral("浮動小数点数");
    } else if (TypeName == QLatin1String("bool")) {
        good = isBoolean(Value);
        kind = QStringLiteral("ブール");
    }
    if (good)
        return QString();
    // Both texts go into one arg() call: with two calls, a "%2" typed by the user would be
    // replaced as well.
    return QStringLiteral("'%1' は有効な%2値ではありません。").arg(Value, kind);
}

// Chooses the form of the statement, then adds the arguments in one list. Arrays and functions are
// read with SELECT, a procedure with output is called with CALL, one without output runs in a DO
// block. The result holds the lines, the bound parameters and the two flags. A value that does not
// fit its type raises EktError before anything is returned.
TExecCall BuildCallSQL(const QList<TExecParamRow> &Rows, const TExecTarget &Target)
{
    TExecCall call;
    // Needs its own pass: an output argument at the end decides already how the first input is
    // written, as a parameter or as a literal. The RESULT row counts too, so a function's plain
    // values are bound.
    for (const TExecParamRow &row : Rows)
        if (row.Role == erResult || row.Role == erOutput || row.Role == erInOut)
            call.HasOutput = true;

    QString name = QuoteCatalogName(Target.Schema) + QLatin1Char('.') + QuoteCatalogName(Target.Name);
    if (!Target.Member.isEmpty())
        name += QLatin1Char('.') + QuoteCatalogName(Target.Member);

    QStringList lines;
    // A function in FROM names its single result column after itself, so the bare name in the
    // SELECT list refers to that column. An array of 1 and 2 arrives as "1,2".
    if (!Rows.isEmpty() && Rows.first().Role == erResult && Rows.first().Array) {
        lines << QStringLiteral("SELECT array_to_string(") + QuoteCatalogName(Target.Name) + QStringLiteral(",  ',')")
              << QStringLiteral("  FROM ") + name;
    } else if (Target.AdvancedServer) {
        lines << QStringLiteral("SELECT * FROM ") + name;
    } else if (!Target.Procedure) {
        lines << QStringLiteral("SELECT * ") << QStringLiteral("  FROM ") + name;
    } else if (call.HasOutput) {
        lines << QStringLiteral("CALL ") + name;
    } else {
        lines << QStringLiteral("DO $$") << QStringLiteral("BEGIN") << QStringLiteral("CALL ") + name;
        call.IsDo = true;
    }

    // Procedures of servers from 14 on take their OUT arguments in the call too (as NULL).
    const bool outInCall = Target.Procedure && !Target.AdvancedServer
        && ServerHas(TServerFeature::OutArgumentsInCall, Target.ServerVersion);
    QString list;
    int position = 0;
    for (const TExecParamRow &row : Rows) {
        if (row.Role == erResult)
            continue;
        // Counted before output arguments are skipped, so the number in an ARG name is the
        // argument's place among all arguments, not among those passed.
        ++position;
        if (row.Role == erOutput) {
            if (outInCall)
                list += (list.isEmpty() ? QString() : QStringLiteral(", ")) + QStringLiteral("NULL");
            continue;
        }
        // Composite and array rows are not checked: TypeName names the composite type or ends in
        // "[]", and neither is a type the check knows.
        if (!row.Composite && !row.Array) {
            const QString refused = CheckParamValue(row.Value, row.TypeName);
            if (!refused.isEmpty())
                throw EktError(refused);
        }
        appendRowValue(list, row, position, call.HasOutput, call);
    }
    // The last line holds the routine's name in each of the forms above, so the arguments must be
    // added before END follows.
    lines.last() += QLatin1Char('(') + list + QStringLiteral(");");
    if (call.IsDo) {
        // A value that holds "$$" would end the block early: the block then takes a tag
        // that no value holds.
        QString tag = QStringLiteral("$$");
        // Only the CALL line can hold typed text, so it alone is searched. The tags tried are
        // "$$", "$call$", "$call1$", "$call2$" and so on; the loop ends because the line is
        // finite.
        for (int n = 0; lines.last().contains(tag); ++n)
            tag = QStringLiteral("$call%1$").arg(n ? QString::number(n) : QString());
        lines.first() = QStringLiteral("DO ") + tag;
        lines << QStringLiteral("END") << tag + QLatin1Char(';');
    }
    call.Lines = lines;
    return call;
}

// Joins the names with dots. An empty name stands for an element and is attached without a dot:
// "a", "" and "b" give "a(i).b".
QString GetParamPath(const QList<QString> &NamesFromTop)
{
    QString path;
    for (qsizetype i = 0; i < NamesFromTop.size(); ++i) {
        if (i > 0)
            path += QLatin1Char('.');
        path += NamesFromTop.at(i).isEmpty() ? QStringLiteral("(i)") : NamesFromTop.at(i);
    }
    if (path.contains(QLatin1String("(i)")))
        path.replace(QLatin1String(".(i)"), QLatin1String("(i)"));
    return path;
}

// A cancelled run gets a fixed text and its message is left out; a failed one shows the server's
// message, if there is one, below the heading.
QStringList UnfinishedRunLines(bool Cancelled, const QString &Message)
{
    if (Cancelled)
        return {QStringLiteral("【 実行は中断されました 】"),
                QStringLiteral("サーバーは呼び出しをキャンセルしました。実行後パラメータ値はありません。")};
    QStringList lines{QStringLiteral("【 実行はエラーで終了しました 】")};
    if (!Message.isEmpty())
        lines << TextToLines(Message);
    return lines;
}

// Lists the values after a run, one line for each row or child. Inputs show what was typed,
// outputs the field of the same name in the first result row, and RESULT the whole result.
QStringList ListParamValues(const QList<TExecParamRow> &Rows, const QStringList &ResultFields,
                            const QList<QStringList> &ResultRows)
{
    QStringList out{QStringLiteral("【 実行後パラメータ値 】")};
    const auto firstRowField = [&](const QString &Name) {
        // A name that is no column of the result, or a result without rows, gives an empty value
        // and the line is still written.
        const qsizetype column = ResultFields.indexOf(Name);
        if (column < 0 || ResultRows.isEmpty())
            return QString();
        return ResultRows.first().value(column);
    };
    // A std::function, because the walk calls itself for the children. Path is passed by value, so
    // each child starts from its parent's path and not from that of a sibling.
    const std::function<void(const TExecParamRow &, QList<QString>)> walk = [&](const TExecParamRow &Row,
                                                                                 QList<QString> Path) {
        Path << Row.Name;
        QString value;
        if (Row.Role == erResult) {
            // A row of a set each on its own line, so that rows never read as columns.
            const QString path = GetParamPath(Path) + QStringLiteral(" : ");
            // Without rows the path still appears, with nothing after the colon, so the RESULT
            // line is never missing.
            if (ResultRows.isEmpty())
                out << path;
            for (const QStringList &record : ResultRows)
                out << path + record.join(QLatin1Char('\t'));
            return;
        } else if (Row.Role == erOutput || Row.Role == erInOut) {
            if (!Row.Composite)
                value = firstRowField(Row.Name);
        } else {
            value = Row.Value;
        }
        // A composite row writes no line of its own; its children write theirs under its path,
        // such as "p.x : 1".
        if (!Row.Composite || Row.Role == erResult)
            out << GetParamPath(Path) + QStringLiteral(" : ") + value;
        if (Row.Role != erResult)
            for (const TExecParamRow &child : Row.Children)
                walk(child, Path);
    };
    for (const TExecParamRow &row : Rows)
        walk(row, {});
    return out;
}
