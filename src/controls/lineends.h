// Line ends through a text editor that keeps its own: the program's editor gives back
// every line end of a text as CR LF, whatever the text had. A value edited in it goes
// back with the line ends it had, so that lines the user did not touch stay as they were.
#pragma once

#include <QString>

// Edited, as the editor gave it back after showing Original, with Original's line ends
// wherever a line end of Original is still there; a line end the user made is LF, as in
// statement text. A line end is CR LF, a lone CR or a lone LF, as the editor splits lines.
QString KeepLineEnds(const QString &Original, const QString &Edited);
