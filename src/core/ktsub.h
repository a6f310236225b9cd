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

// Two kinds of name reach SQL, each through its own routine; a name never goes through
// the routine of the other kind.
//
// A name the server gave (a catalog row, a list item, a tree node, a caption built from
// them, a stored object record) is the object's exact name. QuoteCatalogName writes
// exactly that name, even one that looks quoted already: a table may be named "x",
// quotes included, beside a table x. It leaves a name unquoted only when the server
// reads it back unchanged without quotes: letters that are not upper case (any script),
// digits, "_" and "$", not beginning with a digit or "$", and no key word the server
// reserves; with the option UseLowerName (or quoteAll) every name is quoted.
QString QuoteCatalogName(const QString &name);
QString QuoteCatalogName(const QString &name, bool quoteAll);
// schema.name, both as the server gave them; the name alone when schema is empty.
QString QuoteCatalogName(const QString &schema, const QString &name);
// A text literal as the second argument would silently choose the quoteAll overload.
QString QuoteCatalogName(const QString &schema, const char *name) = delete;
// A name the user typed into a box may be written as an identifier already: QuoteIdent
// takes it as one when the whole of it is one quoted identifier (every inner quote
// doubled), and otherwise quotes it as QuoteCatalogName does. Never hand it a name the
// server gave: '"x"' from the catalog is not x.
QString QuoteIdent(const QString &name);
QString QuoteIdent(const QString &name, bool quoteAll);
// The exact name in a box that was filled with the server's name and that the user may
// edit: serverName while the text is unchanged, else the name the typed text stands
// for (UnquoteIdent). Its result goes through QuoteCatalogName.
QString EditedName(const QString &text, const QString &serverName);
// Right whatever standard_conforming_strings is: a text holding a backslash is written
// E'...' with its backslashes doubled.
QString QuoteLiteral(const QString &text);
// A whole quoted identifier without its enclosing quotes (doubled inner quotes stay
// doubled); any other name unchanged.
QString StripQuotes(const QString &name);
// A whole quoted identifier as the name it stands for; any other name unchanged: the
// exact name of what a typed name names.
QString UnquoteIdent(const QString &name);
// Typed text: every part of a name qualified by the delimiter's first character, or
// every item of a comma list, through QuoteIdent; a part in double quotes is taken as
// that name.
QString QuoteQualifiedName(const QString &text, bool isList, const QString &delimiter);
// Typed text split at the delimiter where it stands outside double quotes, each part as
// written (a quoted part keeps its quotes): "my.schema".t gives "my.schema" and t.
QStringList SplitNameParts(const QString &text, QChar delimiter = u'.');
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

// The signature an AGGREGATE statement (DROP, ALTER) names an aggregate by: its argument
// list, "*" when it has none, which the server reads only so.
QString AggregateSignature(const QString &TypLst);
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
// The exact name an editable box of the server's names stands for: its text when that is
// one of its items, else the name the typed text stands for (UnquoteIdent).
QString ComboName(const QComboBox *combo);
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
