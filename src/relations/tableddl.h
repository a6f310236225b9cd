// The table editor's DDL: the CREATE script of the whole table, the ALTER script of what
// changed and the DROP that precedes a re-creation, written from the form as plain data
// (tabledef.h; tablecatalog.h fills it without a window); and the script output of a table
// (CREATE, its rows as INSERTs, its indexes).
#pragma once

#include "relations/tablecatalog.h"
#include "relations/tabledef.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class QIODevice;
class TDBConnection;

// Every statement below ends with a line that holds only ";".

// Statement's lines, then that line.
void AddStatement(QStringList &Lines, const QStringList &Statement);

// The complete CREATE script: the serial sequences its defaults draw from, the table with
// its columns and constraints, the storage clauses, then what CREATE TABLE cannot say (an
// inherited column's own default, column storage, constraints NOT VALID), the table and
// column comments and what the table holds beyond its definition (Def.Attached: sequences
// given to their columns, constraint comments, owner), then AfterRowsScript.
// Inherited columns and checks and a partition's cloned foreign keys are its parents'. For
// a copy the target schema and name are written, and the key and unique names are made
// from the target unless CopyIndex.
// PKCol is set anew: the key's column list when the script writes one, else empty.
void GetCreateScript(TTableDef &Def, QStringList &Lines);
// The CREATE script of a re-creation (Def after GetCreateScript wrote Script, with KeysApart)
// as CREATE TABLE ... AS, when the table CREATE TABLE AS and the ALTERs after it give is the
// very one Script and a copy of the rows into it would: every column kept with its type and
// collation, none an identity, generated, inherited or of its own storage or compression, and
// no typed, inheriting, partitioned, partition or temporary table. Otherwise none.
std::optional<TCreateAs> CreateAsScript(const TTableDef &Def, const QStringList &Script);
// What must not check the table's rows, so that a script or a re-creation that brings rows
// writes it after them: the CHECK and FOREIGN KEY constraints the server holds NOT VALID,
// each added as such with its comment (CREATE TABLE would make them valid), and the
// row-level security with its policies (but those Def.ForeignKeysApart leaves to the end
// of a run: the ones that read another object). GetCreateScript writes it unless
// Def.AfterRowsApart.
void AfterRowsScript(const TTableDef &Def, QStringList &Lines);
// The ALTER script of the changes of an existing table against the saved grid and comment.
void GetAlterScript(TTableDef &Def, QStringList &Lines);
// "DROP TABLE schema.name [CASCADE]"; clears PKCol.
void GetDropScript(TTableDef &Def, QStringList &Lines, bool Cascade);
// True when a column of the key list Columns ("(a, "B c") ...": the first parenthesised
// list) is the name of a grid row whose key box is checked.
bool HasCheckedKeyColumn(const TTableDef &Def, const QString &Columns);

// The type text of a column row: the type (qualified names quoted part by part), the length
// in parentheses before a trailing "[]", and the further "[]" of declared dimensions.
QString ColumnTypeText(const TTableColumnCells &Cells, const TTableColumnExtras &Extras = {});

// Script output of a loaded table (Def in smText): the CREATE script into Stream (UTF-16 LE
// without a byte-order mark for memory, else the file encoding), with the script option
// Insert its rows as INSERT statements into Stream or the data file the options name
// (SchemaFirst: the connection window's tree is ordered schema first), with the option
// Index each index node's CREATE through IndexScript, whose errors are passed over. In a
// run over several objects (TScriptTail) the foreign keys, the checks that call a function
// and the policies that read another object go to the run's end.
void WriteTableScript(TTableDef &Def, TDBConnection &Connection, QIODevice &Stream, bool MemoryStream,
                      bool SchemaFirst, const std::function<void(const TTableIndex &)> &IndexScript);
// What the table carries on its indexes and columns (Def.Attached.Carried), written after them:
// its columns' statistics targets, and of the table itself (not a copy, not a foreign table)
// its publications, its replica identity other than by an index, and the CLUSTER mark and
// replica identity by a key's index (another index's script writes them).
QStringList CarriedTableScript(const TTableDef &Def);
