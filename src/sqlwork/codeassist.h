// Code completion of every SQL and source editor: what the dotted name before the caret
// names in the server's catalogs, and the candidates that follow (objects of a schema,
// columns of a relation, arguments of the program being edited, reserved words).
#pragma once

#include "core/ktconst.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

class QWidget;
class TDBConnection;
class TDBQuery;
class TktDBForm;
class TktMemo;

// One completion request of an editor's owner window.
struct TCodeAssistRequest {
    TktMemo *Editor = nullptr;
    QWidget *Window = nullptr;
    // The window's query on its owner connection's main session.
    TDBQuery *Query = nullptr;
    // The caret in the editor's client pixels.
    int X = 0;
    int Y = 0;
    bool DBAMode = false;
    bool PostgresPlus = false;
    int DBVer = 0;
    // The schema chosen at logon: names are looked up there only while the session's own
    // search path cannot be read (TDBConnection::SearchPath).
    QString Schema;
    // A stored-program editor showing an existing procedure, function or package body
    // gives its pg_proc oid and its kind (otProcedure, otFunction, otPackageBody): its
    // arguments come first in the list of a bare prefix.
    quint32 ProgramOID = 0;
    TObjType ProgramType = 0;
};

// The request of Editor in Window, its query Query and the caret at X, Y: the owner
// connection window gives the server's kind and version, the logon schema and the DBA mode.
TCodeAssistRequest MakeCodeAssistRequest(TktMemo *Editor, QWidget *Window, TDBQuery *Query, int X, int Y,
                                         TktDBForm *Owner);
// Fills and shows the completion list of the request's editor, or does nothing. Catalog
// errors reach the caller. A probe that is given up (Esc, or slower than the time limit)
// gives no list.
void ShowCodeAssist(const TCodeAssistRequest &Request);
// Makes ShowCodeAssist the SQL window's completion.
void InstallCodeAssist();

// The longest the catalog probes of one completion may take, in milliseconds, before
// they are given up; returns the previous limit.
int SetCodeAssistTimeLimit(int Milliseconds);

// ---- The pieces, as plain functions ----------------------------------------------------

// The catalog form of a typed name: one final ";" removed; an unquoted name lower-cased,
// a quoted one unquoted.
QString CatalogIdent(const QString &Name);

// The token split at "."; PrefixMode tells whether its last part is a name being typed.
// An empty token is one empty prefix part.
QStringList SplitCodeAssistToken(const QString &Token, bool &PrefixMode);

// What a part of the token turned out to name.
enum class TCodeAssistKind { Schema, Relation, Alias, Prefix, Other };

// The probes, in the order they run for a part.
enum class TCodeAssistProbe {
    Table, View, Alias, Schema, Index, Function, Procedure, Package, Type, Trigger,
    Sequence, Constraint, Rule, MView, Aggregate, Synonym, DBLink,
};
// The probes that run for part PartIndex (0-based) on a server of version DBVer.
QList<TCodeAssistProbe> CodeAssistProbes(int PartIndex, int DBVer, bool PostgresPlus);
// The kind a probe that returns a row gives its part.
TCodeAssistKind CodeAssistProbeKind(TCodeAssistProbe Probe);
// The catalog query of a probe (not Alias): parameters owner then name, or, for the
// schema probe, the name alone.
QString CodeAssistProbeSQL(TCodeAssistProbe Probe, int DBVer, bool PostgresPlus);

// The objects of a schema (parameter :OWNER), ordered by kind and name: columns ObjNm,
// ObjTyp, ObjNo.
QString CodeAssistObjectsSQL(int DBVer, bool PostgresPlus);
// The image of an object's kind as the objects query writes it; -1 for another text.
int CodeAssistObjectImage(const QString &TypeText);
// The columns of a relation and its primary-key columns (parameters :OWNER, :TBLNM).
QString CodeAssistColumnsSQL(int DBVer);
QString CodeAssistKeyColumnsSQL();

// The text of the statement around the caret (line CaretLine, index CaretIndex in it):
// inside the lines between the separator lines (";" alone) around it, from the ";" of
// code before the caret to the one after it.
QString CodeAssistStatementText(const QStringList &Lines, int CaretLine, int CaretIndex);
// The object name of the first table of a statement whose alias is Alias (compared
// without regard to case), or an empty text.
QString FindAliasTable(const QString &Statement, const QString &Alias);

// What the list shows.
enum class TCodeAssistList { None, Objects, ObjectsAndWords, Columns };
struct TCodeAssistPlan {
    TCodeAssistList List = TCodeAssistList::None;
    QString Schema;
    QString Relation;
    QString Prefix;   // upper case; empty for none
};
// The decision from the parts (an alias part already replaced by its table's name)
// and their kinds.
TCodeAssistPlan DecideCodeAssist(const QStringList &Parts, const QList<TCodeAssistKind> &Kinds,
                                 const QString &DefaultSchema);

// The candidates of a completion, as the list holds them.
struct TCodeAssistCandidates {
    QStringList Captions;
    QStringList SubItems;
    QList<int> Images;
    bool Columns = false;   // the headers are those of columns
    QString Prefix;
    void Add(const QString &Caption, const QString &SubItem, int Image)
    {
        Captions.append(Caption);
        SubItems.append(SubItem);
        Images.append(Image);
    }
};

// What a completion needs besides the server: the token, the text of the statement
// around the caret (read only when the alias probe runs), the reserved words, the program.
struct TCodeAssistInput {
    QString Token;
    std::function<QString()> Statement;
    QStringList ReservedWords;
    QString Schema;
    int DBVer = 0;
    bool PostgresPlus = false;
    quint32 ProgramOID = 0;
    TObjType ProgramType = 0;
};
// Runs the probes and the list's query on Query (and the key columns on KeyQuery, on the
// same session); an empty result means no list.
TCodeAssistCandidates CollectCodeAssist(const TCodeAssistInput &Input, TDBQuery &Query, TDBQuery &KeyQuery);
