// The SQL history: the texts run in SQL windows, each kept as a numbered file
// "SQLLOG<n>.SQL" in the work folder and listed newest first in SQLLogList (saved as
// "SQLLOG.IDX"). The SQL window and the index adviser write entries and step through
// them with these routines; the dialog TfrmSQLLog (fsqllog.h) lists and picks them.
//
// The SQL windows reach it through their history hooks (InstallSQLHistoryHooks); the
// window keeps its position FLog (-1 while the editor's text is no entry).
#pragma once

#include <QString>
#include <QStringList>

class TEditor;
class TktForm;

// "SQLLOG<n>.SQL".
QString SQLLogFileName(int number);
// The file of a history name in the work folder.
QString SQLLogPath(const QString &name);

// Writes the lines as a new entry and lists it first (index 0); history files are
// written through a temporary file, so a failed write loses no entry. When the list
// holds SQLBuf names or more, the oldest go until SQLBuf - 1 are left, and the entry
// takes the lowest number 1..SQLBuf no listed name holds. Returns false without writing
// when SQLBuf is 0. Throws EFileError when the work folder or a file cannot be written;
// when it is the entry's own file, SQLLogList stays as it was.
bool AddSQLHistory(const QStringList &lines);

// The lines of the entry at index; empty when there is none or its file cannot be read.
QStringList ReadSQLHistory(int index);

// Shows the entry at FLog in the editor (empty when FLog is -1 or the file is missing):
// modified flag and undo list cleared, caret at the start. Works on read-only editors.
void LoadSQLHistory(TEditor *editor, int FLog);

// 前: one entry older (from -1 the newest). False when already at the oldest.
bool SQLHistoryPrev(TEditor *editor, int &FLog);
// 次: one entry newer; from the newest the editor is emptied. False when FLog is -1.
bool SQLHistoryNext(TEditor *editor, int &FLog);
// 履歴: the history dialog; the chosen entry becomes FLog and is shown. False when
// nothing was chosen.
bool SQLHistoryChoose(TEditor *editor, int &FLog, TktForm *owner);

// Gives the SQL windows (TfrmSQL) the history: the writer for their runs and the steps
// 前, 次 and 履歴, each of which also closes an open code-assist list.
void InstallSQLHistoryHooks();
