// Files as every window uses them: unique output names, names made from object names,
// the text encoding of the option Encoding, text files read and written in it, and the
// remembered WHERE conditions of the data windows.
#pragma once

#include "platform/fileerror.h"
#include "platform/textcodec.h"

#include <QString>
#include <QStringList>

#include <optional>

class QMimeData;
class QWidget;


// FileName when no such file exists, else the first free name with "01" … "99" put
// between the name and its extension; name + "100" + extension when all are taken.
QString MakeUniqueFileName(const QString &FileName);
// A file filter of the form "Caption|pattern|Caption|pattern" as Qt's file dialogs
// take it: "Caption (pattern)" items, "*.*" meaning every file.
QString QtFileFilter(const QString &Filter);
// The save dialog of an output file ("dlgSave"), proposing FileName, with a filter as
// QtFileFilter reads it; the overwrite of an existing file is asked. A Title and a
// DefaultSuffix (added to a name typed without an extension) are optional. Empty when
// cancelled.
QString AskOutputFileName(QWidget *Parent, const QString &FileName, const QString &Filter,
                          const QString &Title = QString(), const QString &DefaultSuffix = QString());
// The folder dialog of an output folder ("dlgFolder") with a Caption, starting at Folder.
// Empty when cancelled.
QString AskOutputFolder(QWidget *Parent, const QString &Caption, const QString &Folder);
// Text without / * ? \ : < > " and |.
QString StripFileNameChars(const QString &Text);
// From Option.Encoding: 1 UTF-7, 2 UTF-8, 3 UTF-16 LE, 4 UTF-16 BE, else the ANSI code page.
TTextEncoding GetFileEncoding();
// The names of the file encodings as the user chooses them, in the order of Option.Encoding.
const QStringList &FileEncodingNames();
QString FileEncodingName(TTextEncoding Encoding);
// With ScriptOption.NullLine on, removes every empty line.
void RemoveEmptyLines(QStringList &Lines);

// The lines of a text, split at CR LF, LF or CR; a final line end adds no empty line.
QStringList TextToLines(const QString &Text);
// Every line followed by LineEnd.
QString LinesToText(const QStringList &Lines, const QString &LineEnd = QStringLiteral("\n"));

// How a text file ends its lines, so that a save writes the lines the way the file had
// them.
struct TFileLineEnds {
    QString End = QStringLiteral("\n");   // its first line end (CR LF, LF or CR); LF where it has none
    bool Mixed = false;                    // some of its lines end otherwise
    bool LastEnded = true;                 // its last line ends with a line end (or it is empty)
};
TFileLineEnds FileLineEnds(QStringView Text);
// The same for a text whose line ends are of Kinds ("\r\n", "\r", "\n", each once, in the
// order of its first use, as an editor's split meets them), its last line ended when LastEnded.
TFileLineEnds FileLineEnds(const QStringList &Kinds, bool LastEnded);
// The line end of a text's first line (CR LF, LF or CR); LF where it has none.
QString FirstLineEnd(QStringView Text);
// The text of a file of Lines: each line followed by Ends.End, the last one only when
// Ends.LastEnded.
QString LinesToFileText(const QStringList &Lines, const TFileLineEnds &Ends);

// A whole file as bytes. Throws EFileError.
QByteArray LoadBinaryFile(const QString &FileName);
// Writes a whole file through a temporary file beside it, renamed over the target only
// once complete: a failed write leaves an existing file as it was. Throws EFileError.
void SaveBinaryFile(const QString &FileName, const QByteArray &Data);

// Reads a whole text file: a byte-order mark decides its encoding, else Encoding.
// Throws EFileError.
QString LoadTextFile(const QString &FileName, TTextEncoding Encoding = GetFileEncoding());
QStringList LoadLinesFromFile(const QString &FileName, TTextEncoding Encoding = GetFileEncoding());
// A text file the user chose, read strictly in Encoding (a byte-order mark decides where
// there is one). Throws EFileError.
TTextFileText ReadTextFile(const QString &FileName, TTextEncoding Encoding = GetFileEncoding());
// What a window opening or running a file does with it, for the question asked.
enum class TTextFileUse { Open, Run };
// Reads a file the user chose to open in an editor or to run. When its bytes are not
// clean text in Encoding the user is told which encoding, where and what becomes of it,
// and asked whether to go on; false when declined. NUL characters, which an editor
// cannot hold, become U+FFFD, as do bytes no encoding could read. Throws EFileError.
bool ReadUserTextFile(const QString &FileName, QString &Text, TTextFileUse Use,
                      TTextEncoding Encoding = GetFileEncoding());
// Writes the lines the user saves, asking first when the file would not hold them as they
// are (a character Encoding lacks) or when the file it replaces holds what would be lost:
// bytes that are not text in Encoding, NUL characters, another encoding, other line ends,
// or characters Encoding writes with other bytes than the file has. The lines end as Ends
// says (those of the file they were read from); without Ends, as the replaced file's do.
// A file replaced in its own encoding keeps its byte-order mark. false when declined.
// Throws EFileError.
bool SaveUserTextFile(const QString &FileName, const QStringList &Lines,
                      const std::optional<TFileLineEnds> &Ends = std::nullopt,
                      TTextEncoding Encoding = GetFileEncoding(), bool WriteBOM = false);

// Writes a whole text file atomically (UTF-16 with its byte-order mark unless WriteBOM
// is false). Throws EFileError.
void SaveTextFile(const QString &FileName, const QString &Text, TTextEncoding Encoding = GetFileEncoding(),
                  bool WriteBOM = true);
void SaveLinesToFile(const QString &FileName, const QStringList &Lines, TTextEncoding Encoding = GetFileEncoding(),
                     bool WriteBOM = true);

// The remembered WHERE conditions of one data window (ObjName) and one list (Name), in
// the work folder: at most 20, newest first as the caller orders them. Loading with an
// empty Name only clears List; a missing or unreadable file gives an empty list.
void LoadWhereHistory(const QString &ObjName, const QString &Name, QStringList &List);
// Throws EFileError when the file cannot be written.
void SaveWhereHistory(const QString &ObjName, const QString &Name, const QStringList &List);
QString WhereHistoryFileName(const QString &ObjName, const QString &Name);

// An existing Path with "/" appended when it has none; empty when it does not exist.
// (There are no short path forms here: the path itself serves.)
QString GetShortPath(const QString &Path);
// The local files of a drop, in the order they were dragged (other addresses left out).
QStringList LocalFileNames(const QMimeData *Data);
