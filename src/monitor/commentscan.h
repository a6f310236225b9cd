// Finding the comment lines of a program's source: a line-by-line scanner that carries
// its state (code, block comment, line comment, quoted literal, quoted name) from one
// line to the next, and the colouring of one line for display.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>

enum TCommentState { csCode = 0, csBlock = 1, csLine = 2, csLiteral = 3, csName = 4 };

// Walks Line from State and leaves State at the line's end. True when a comment starts
// or ends on the line or the line ends inside a block comment. Dollar quoting and
// backslash escapes are not recognised.
bool LineHasComment(const QString &Line, int &State);

// The source split at CR, LF or the pair CR LF.
QStringList SourceLines(const QString &Source);

// A line that carries a comment: its number (1-based), its text and the state the line
// starts in.
struct TCommentLine {
    int Line = 0;
    QString Text;
    int StartState = csCode;
};

// The comment lines of Source, State carried in and out (a line comment ends with its
// line).
QList<TCommentLine> CommentLines(const QString &Source, int &State);

// Per character of Line up to its first CR or LF: true where it is drawn as comment.
// StartState csBlock means the line begins inside a block comment.
QList<bool> CommentColouring(const QString &Line, int StartState);

// The blanks a tab after TextBefore stands for: wide characters count two columns, a tab
// moves to the next multiple of TabWidth.
int TabFillWidth(const QString &TextBefore, int TabWidth);
