// The stored-program runner's rules as plain functions: the catalog statements that read a
// program's arguments, the call statement built from the argument rows, the checks of the
// typed values and the listing of the values after a run.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

class TDBConnection;
class TDBQuery;

// The role of an argument row; the numbers are the rows' images.
enum TExecRole : int {
    erResult = 79, // the RESULT row of a function
    erInput = 80,  // IN, VARIADIC, TABLE and unknown modes
    erOutput = 81, // OUT
    erInOut = 82   // IN/OUT
};

// One argument row of the runner (and of a composite argument, one child row per attribute).
struct TExecParamRow {
    QString Name;
    QString TypeName;      // the type's catalog name, with "[]" for an array
    QString Value;         // as the user typed it
    bool Composite = false;
    bool Array = false;
    int Role = erInput;
    bool Variadic = false; // the VARIADIC argument: an array with its keyword; of "any", values one by one
    quint32 TypeOid = 0;   // the argument's own type, the one a bound value is sent as
    QList<TExecParamRow> Children;
    // In a call's bound rows: the name of its :NAME marker (the argument's own name when
    // that is a plain identifier, else "ARG" and its position).
    QString ParamName;
    // In a call's bound rows: one value of a VARIADIC "any" argument, sent as text; NULL
    // only when null (an empty literal is an empty text).
    bool Element = false;
};

// One attribute of a composite argument as the catalog gives it.
struct TExecTypeItem {
    quint32 TypeOid = 0;
    QString Name;
    QString Kind;          // 'c' composite relation, 'e' enum, 'r' range, 'p' pseudo …
};

// What GetTypeInfo learns of a type oid.
struct TExecTypeInfo {
    bool Found = false;
    QString TypeName;      // the element's name for an array type
    bool Array = false;
    bool Composite = false; // a type of the program's schema with attributes
    QList<TExecTypeItem> Items;
};

// The mode text of a proargmodes letter ("IN" for an empty mode list).
QString ExecModeText(const QString &Letter);
// The row role of a mode text.
int ExecRoleOfMode(const QString &Mode);

// ---- Catalog reads, through the caller's query (bound to the connection window's session).

// The argument-type names of a pg_proc row joined by ",", for the window's caption.
QString GetArgTypeList(TDBQuery &Query, TDBQuery &TypeQuery, quint32 Oid);
// The name, array flag and (for a type of Schema) the attributes of a type oid.
TExecTypeInfo GetTypeInfo(TDBQuery &Query, TDBQuery &TypeQuery, quint32 TypeOid, const QString &Schema,
                          int ServerVersion, bool IsEDB);

// The program's arguments as read from the catalog: return type and per-argument lists.
struct TExecProgramArgs {
    bool Found = false;
    quint32 ReturnType = 0;
    QList<quint32> Types;
    QStringList Modes;     // proargmodes letters; empty when all are IN
    QStringList Names;     // empty when none is named
    bool IsFunction = false; // a package member that is a function
};
// A function or procedure of Schema by name and oid.
TExecProgramArgs ReadProgramArgs(TDBQuery &Query, const QString &Schema, const QString &Name, quint32 Oid);
// An Advanced Server package member by its name and its key (return type "," argument types).
TExecProgramArgs ReadPackageMemberArgs(TDBQuery &Query, const QString &Schema, const QString &Package,
                                       const QString &Member, const QString &MemberKey, int ServerVersion);
// The members of an Advanced Server package: names and keys, variables left out.
struct TExecPackageMember {
    QString Name;
    QString Key;
};
QList<TExecPackageMember> ReadPackageMembers(TDBQuery &Query, const QString &Schema, const QString &Package,
                                             int ServerVersion);

// The argument rows of a program: the RESULT row of a function first, then one row per
// argument (composite arguments of the program's schema with a child per attribute).
QList<TExecParamRow> BuildArgumentRows(const TExecProgramArgs &Args, bool IsFunction,
                                       const std::function<TExecTypeInfo(quint32)> &TypeInfo);

// ---- The call.

struct TExecCall {
    QStringList Lines;
    bool HasOutput = false;
    bool IsDo = false;                 // a DO block, executed rather than opened
    QList<TExecParamRow> Params;       // the rows bound as named parameters, in order
};
struct TExecTarget {
    QString Schema;
    QString Name;          // the program, or the package
    QString Member;        // the package member; empty for a plain program
    bool Procedure = false;
    bool AdvancedServer = false;
    int ServerVersion = 0;
};
// The statement that calls the program with the rows' values. Throws EktError with the
// message for a value its parameter's type refuses, before anything is sent.
TExecCall BuildCallSQL(const QList<TExecParamRow> &Rows, const TExecTarget &Target);
// The text form of the array a user typed for an array (or VARIADIC) argument, the one
// value the argument is given: an array literal ({1,2,{3}}) as typed; otherwise a comma
// list whose elements are string constants ('it''s', E'\t', $$a,b$$), NULL, or anything
// else taken as the element's text (1, 2.5, true, abc), each quoted for the array's
// input; nothing typed is an array of one NULL. Nothing of it is ever read as SQL: an
// element the type cannot take is refused by the server. Throws EktError for a list with
// an empty element or a literal that does not end or cannot be read.
QString ArrayArgumentText(const QString &Typed);
// The elements of such a comma list, each the text it stands for, a null text for NULL (an
// empty literal is an empty text); nothing typed is one NULL. Throws EktError as above. The
// values of a VARIADIC "any" argument, which go to the call one by one.
QStringList ArgumentElements(const QString &Typed);
// A value written into the statement: value::type, or NULL for an empty value.
QString CastLiteral(const QString &Value, const QString &TypeName);
// The message for a value its type refuses (int2/4/8, float4/8, numeric, bool), empty when
// the value is acceptable or the type is checked by the server alone.
QString CheckParamValue(const QString &Value, const QString &TypeName);

// The path of a row for the listing: ancestors' names joined by ".", "(i)" for an empty name.
QString GetParamPath(const QList<QString> &NamesFromTop);

// The lines of the listing after a run: "【 実行後パラメータ値 】" and one line per row in
// tree order. ResultRows are the call's rows (every field of every row for the RESULT row,
// the first row's field of the same name for OUT and IN/OUT rows).
QStringList ListParamValues(const QList<TExecParamRow> &Rows, const QStringList &ResultFields,
                            const QList<QStringList> &ResultRows);
// The lines of the listing after a run that did not complete, in place of the values an
// earlier run listed: "【 実行は中断されました 】" when the server cancelled the call, else
// "【 実行はエラーで終了しました 】" and the server's Message.
QStringList UnfinishedRunLines(bool Cancelled, const QString &Message);
