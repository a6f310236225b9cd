// The source editor's rules without a window: the catalog reads of routines, packages and
// types, the CREATE text of each kind of type, the header rewrites of script output and
// of a package, the signature that tells whether a compile changed an object's identity,
// the DROP statements, the templates of new objects, and the statements of a source text
// with the lines they start on.
#pragma once

#include "connection/catalogtext.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <utility>

// ---- Catalog reads ----------------------------------------------------------------------

// A procedure or function by :OID: oid, pg_get_functiondef, the argument type oids, the
// language name, the identity arguments and its comment and owner (CommentAndOwnerColumns).
QString RoutineSourceSQL();
// The oid, pg_get_functiondef, identity arguments, comment and owner of the procedures and
// functions :OIDS (an oid array literal).
QString RoutineSourcesSQL();
// A package by :SCHEMA and :OBJNAME: head source, body source and oid.
QString PackageSourceSQL(int DBVer);
// The read-ahead of types of :SCHEMA named by the text array :NAMES (a run over many, or
// the one an editor opens), each row holding the type's name in "type_key": the typtype
// of those this editor handles (domains among them, not the built-in categories) with
// the comment and the owner (typtype, comment, name, OwnerColumns); the attributes of a
// composite type in order (number, name, type, typmod, category), the highest number that of its last
// attribute; the labels of an enum in order (a label may hold any character); the range
// and base type details, support functions qualified and quoted as the server names them
// (regproc::text), types as format_type writes them; a domain's base type, its collation
// when it is not its base type's (as SQL text), its default expression and whether it is
// NOT NULL; its check constraints (name, definition) in name order.
QString TypesAheadSQL();
QString TypeAttributesAheadSQL();
QString EnumLabelsAheadSQL();
QString RangeTypesAheadSQL();
QString BaseTypesAheadSQL();
QString DomainsAheadSQL();
QString DomainChecksAheadSQL();

// ---- Type texts -------------------------------------------------------------------------

struct TTypeAttribute {
    QString Name;
    QString DataType;
    int TypMod = -1;
    int Number = 0;
    QString Comment;       // null: none
};
// The attribute lines of a composite type: name padded to 30 characters, then the type,
// "," on every attribute but the one numbered MaxNumber.
QStringList CompositeLines(const QList<TTypeAttribute> &Attributes, int MaxNumber);
// The label lines of an enum, each a literal, "," on every label but the last.
QStringList EnumLines(const QStringList &Labels);
// An enum label as a literal that shows what it holds: QuoteLiteral's, or for a label with a
// control character an E'' literal with that character written as its escape (\b, \t,
// \x01 ...), which a preview shows and a line break cannot change.
QString LabelLiteral(const QString &Label);

struct TRangeType {
    QString SubType;
    QString OpClass;       // as SQL text (qualified and quoted)
    bool HasCollation = false;
    QString Collation;     // as SQL text (qualified and quoted)
    QString Canonical;     // empty: none
    QString SubTypeDiff;   // empty: none
    QString MultiRange;    // as SQL text; empty: none (servers before 14)
};
QStringList RangeLines(const TRangeType &Range);

struct TDomainType {
    QString BaseType;
    QString Collation;     // empty: the base type's
    QString Default;       // empty: none
    bool NotNull = false;
    QStringList Checks;    // "name CHECK (...)", each as SQL text
    QList<std::pair<QString, QString>> CheckComments;   // a check's exact name, its comment
};
// The lines of a domain after its head: "AS" and the base type, then its clauses.
QStringList DomainLines(const TDomainType &Domain);

// The first line of a type's CREATE statement by its typtype: "CREATE DOMAIN" for a
// domain ("d"), "CREATE TYPE" for the others; Prefix the schema prefix.
QString TypeCreateHead(const QString &TypeKind, const QString &Prefix, const QString &Name);

struct TBaseType {
    QString Input, Output, Receive, Send, TypModIn, TypModOut, Analyze;
    int Length = -1;
    bool ByValue = false;
    QString Align;
    QString Storage;
    QString Category;
    bool Preferred = false;
    bool HasDefault = false;
    QString Default;
    QString Element;       // empty: none
    QString Delimiter;
    bool Collatable = false;
};
QStringList BaseTypeLines(const TBaseType &Base);

// What the text of one type is made of, read ahead for a run or for its editor: its
// typtype, comment (null without one) and the details of its kind.
struct TTypeAhead {
    QString Kind;
    TCommentAndOwner CommentAndOwner;
    QList<TTypeAttribute> Attributes;
    int MaxNumber = 0;
    QStringList Labels;
    bool HasRange = false;
    TRangeType Range;
    bool HasBase = false;
    TBaseType Base;
    bool HasDomain = false;
    TDomainType Domain;
};
// The CREATE statement of a type as its source page and script output write it, ending
// with ";"; Prefix the schema prefix.
QStringList TypeSourceLines(const TTypeAhead &Type, const QString &Prefix, const QString &Name);
// What the CREATE cannot say of the type's parts: the comments of a composite type's
// attributes and of a domain's checks, each statement followed by a line ";".
QStringList TypePartCommentLines(const TTypeAhead &Type, const QString &Prefix, const QString &Name);

// ---- Header rewrites ----------------------------------------------------------------------

// The header line of a routine's definition ("CREATE OR REPLACE FUNCTION s.f(...)") with
// its schema qualifier replaced by Prefix (which may be empty). Other lines, and a header
// without a qualifier, are returned unchanged.
QString RequalifyRoutineHeader(const QString &Line, const QString &Prefix);
// The index of the first line from From on that holds "CREATE", "REPLACE", "PACKAGE" and
// Name (upper-cased), -1 without one.
int FindPackageHeader(const QStringList &Lines, int From, const QString &Name);
// A package's text: its head with the header rewritten, a line ";", an empty line and the
// body with its header rewritten.
QStringList PackageLines(const QString &Head, const QString &Body, const QString &Prefix, const QString &Name);

// ---- Signature ----------------------------------------------------------------------------

// What names the object a CREATE statement makes (TypeWord: "FUNCTION", "TYPE" ...): its
// name, a routine's arguments and result, up to the clauses that say what it does (its
// language, volatility, cost, settings ...) or its body; names upper-cased, the words apart
// by one blank, comments left out. Empty when there is no CREATE of the kind.
QString SourceSignature(const QStringList &Lines, const QString &TypeWord);

// ---- Statements ---------------------------------------------------------------------------

// The DROP statement of a source object by its type code (procedure, function, package,
// type). TypLst is the argument list of a routine; a package never takes CASCADE.
QString SourceDropStatement(int ObjType, int DBVer, const QString &Schema, const QString &Name,
                            const QString &TypLst, bool Cascade);
// "DROP TYPE s.n" and ";", the first lines of a type's re-creation.
QStringList TypeDropLines(const QString &Schema, const QString &Name);

// One statement of a source text and the line (0-based) its text starts on.
struct TSourceStatement {
    QString Text;
    int FirstLine = 0;
};
// The statements of a text split at lines that are ";" once trimmed; each statement's
// lines joined by LineEnd, the line end its bodies were written with, so that they reach
// the server as they were written.
QList<TSourceStatement> SourceStatements(const QStringList &Lines, const QString &LineEnd = QStringLiteral("\n"));
// The line of Statement at which a 1-based Position of its text stands.
int StatementLineAt(const TSourceStatement &Statement, int Position);

// ---- New objects --------------------------------------------------------------------------

// The template of a new object (S and N already quoted); empty for a code without one.
QStringList SourceTemplate(int ObjType, int DBVer, const QString &S, const QString &N);
// In the first line that holds Old (exact text), Old found without regard to case is
// replaced by New; with Package the next line after it that holds Old too. False when no
// line holds it.
bool ReplaceInHeaders(QStringList &Lines, const QString &Old, const QString &New, bool Package);
