// The folders the program works in: its own folder, the user's documents and the shared
// data folder, every one spelled with a trailing "/".
#pragma once

#include <QString>

// "dir" with a "/" appended when it has none; an empty text stays empty.
QString IncludeTrailingSlash(const QString &Dir);

// The folder of the running program.
QString ProgramFolder();
// The user's documents folder, else the home folder; empty when neither is known.
QString DocumentsFolder();
// $XDG_DATA_HOME (default ~/.local/share) + "KVQ22R/"; empty when no home is known.
QString SharedDataFolder();
// Creates a folder with its missing parents; false when that fails.
bool ForceFolder(const QString &Dir);
