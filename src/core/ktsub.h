// The core library's small routines: names and literals as they go into SQL, type
// names with their modifiers, text measured and searched, values read with a fallback,
// and the identity of a connection and its objects as captions show it.
#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QVariant>

class QComboBox;
class TDBConnection;

// Identifiers and literals written into SQL, safe for any text. A name counts as already
// quoted only when the whole of it is one quoted identifier (every inner quote doubled);
// any other name is quoted unless the server reads it back unchanged without quotes:
// letters that are not upper case (any script), digits, "_" and "$", not beginning with
// a digit or "$", and no key word the server reserves.
QString QuoteIdent(const QString &name);
// With quoteAll in place of the option UseLowerName: true quotes every name.
QString QuoteIdent(const QString &name, bool quoteAll);
// A name as the catalog holds it, through QuoteIdent; a name that itself looks like a
// quoted identifier ('"x"') is quoted once more, as it would otherwise name another object.
QString QuoteCatalogName(const QString &name);
// Right whatever standard_conforming_strings is: a text holding a backslash is written
// E'...' with its backslashes doubled.
QString QuoteLiteral(const QString &text);
// A whole quoted identifier without its enclosing quotes (doubled inner quotes stay
// doubled); any other name unchanged.
QString StripQuotes(const QString &name);
// A whole quoted identifier as the name it stands for; any other name unchanged.
QString UnquoteIdent(const QString &name);
// Every part of a name qualified by the delimiter's first character, or every item of
// a comma list, through QuoteIdent; a part in double quotes is taken as that name.
QString QuoteQualifiedName(const QString &text, bool isList, const QString &delimiter);
// The names of a typed list ("a, \"b,c\"" or a qualified "\"s.x\".t") split at every
// delimiter that stands outside double quotes: blanks around each name are dropped, a
// quoted name keeps its quotes (QuoteIdent and UnquoteIdent take it as that one name),
// empty items are left out.
QStringList SplitTypedNames(const QString &text, QChar delimiter);
// LIKE conditions with their ESCAPE clause, so that a backslash is an ordinary character
// whatever the server's settings. LikeName matches the name itself ("%" and "_" too), or
// with asPrefix every name that begins with it; LikePattern keeps "%" and "_" as
// wildcards of a pattern the user typed.
QString LikeName(const QString &name, bool asPrefix = false);
QString LikePattern(const QString &pattern);
QString FoldName(const QString &name);
// One item of an access control list (grantee=letters/grantor, as the server writes it):
// the grantee's name unquoted ("public" for PUBLIC, written as an empty name) and the
// privilege letters, each followed by "*" when held with grant option.
void SplitAclItem(const QString &aclItem, QString &grantee, QString &privileges);

// Catalog type names and type modifiers as DDL and display texts.
QString FormatTypeName(const QString &typeName, int typMod);
QString FormatIntervalType(const QString &typeName, int typMod);
QString GetTypeModifierText(const QString &typeName, int typMod);
// A type whose column takes a length, or precision and scale ("character varying",
// "numeric[]", "interval DAY TO SECOND" ...); case does not matter.
bool IsSizedType(const QString &typeName);
// Length, precision and scale are fields of a catalog row; a null variant is NULL.
QString GetColumnSizeText(const QString &typeName, const QVariant &length,
                          const QVariant &precision, const QVariant &scale);

// Text measured, searched and cut; positions are 1-based UTF-16 positions.
int GetDisplayWidth(const QString &text);
bool IsDBCSChar(const QString &text, int index);
int PosFrom(const QString &subStr, const QString &text, int index);
int AnsiPosFrom(const QByteArray &subStr, const QByteArray &text, int start);
QString CopyRange(const QString &text, int fromPos, int toPos);
// Without blanks, tabs, CR and LF at both ends; other white space such as U+3000 stays.
QString TrimBlanks(const QString &text);
// Without the characters 0..32 at both ends (control characters and the blank).
QString TrimText(const QString &text);
// Only the ASCII letters a-z in upper case; every other character as it is.
QString UpperCaseAscii(const QString &text);
bool IsTextInList(const QString &text, const QStringList &values);
int StringsIndexOf(const QStringList &strings, const QString &text);
int ComboIndexOf(const QComboBox *combo, const QString &text);
void SelectComboText(QComboBox *combo, const QString &text);
// Lets the focused control take over a pending entry (its editing-finished handling)
// before an action reads the controls.
void ExitActiveControl();
// The UTF-16 little-endian bytes as upper-case hexadecimal; with maxBytes >= 0 the bytes
// are first cut or padded with zero bytes to exactly maxBytes.
QString TextToHex(const QString &text, int maxBytes);
// What the numeric edits keep of a typed text: digits and the last ".", and one leading
// "-" when the text held one and minus is allowed.
QString FilterNumericText(const QString &text, bool allowMinus);
// Formats like the printf family of old: %[index:][-][width][.precision]type with the types
// d, u, x, s, f, e, g, n and %%; "*" takes a width or precision from the arguments.
QString FormatText(const QString &format, const QVariantList &args);

// Values read with a fallback: the default when the value is null or does not convert.
int VarToIntDef(const QVariant &value, int defaultValue);
double VarToFloatDef(const QVariant &value, double defaultValue);
QDateTime VarToDateTimeDef(const QVariant &value, const QDateTime &defaultValue);
QVariant VarIIf(bool condition, const QVariant &a, const QVariant &b);

// The identity of a connection and of an object.
struct TRecParam {
    QString strServer;
    QString strDB;
    QString strSchema;
    QString strPort;
    QString strUserNm;
    QString strPassword;
    QString strObjNm;
    QString strParamNm;  // argument list of a function
    QString strTblNm;    // owning table of a trigger, constraint or rule
};

TRecParam MakeRecParam(const QString &server, const QString &db, const QString &schema,
                       const QString &port, const QString &userNm, const QString &password,
                       const QString &objNm = QString(), const QString &paramNm = QString(),
                       const QString &tblNm = QString());
// Window titles, task-bar texts and (style 0) the connection key.
QString RecParamCaption(const TRecParam &param, int style, bool shorten = false);

// user/password@database of a connection, with " AS " and its AuthMode parameter when
// that is set and not NORMAL: the logon text of the other product's dump tools.
QString GetConnectString(const TDBConnection &connection);
