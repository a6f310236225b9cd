// Where the script output of the object list writes each object: the file of its DDL
// and the file of its GRANT statements, by the script output options.
#pragma once

#include <QFile>
#include <QSet>
#include <QString>

#include <memory>
#include <vector>

struct TScriptLayout {
    QString Path;              // the one file, or the output folder ending with "/"
    bool OneScript = false;
    bool SubDir = false;
    bool SchemaFirst = true;   // folders by schema, then kind (else kind, then schema)
    int GrantMode = 0;         // 0 own file, 1 a file per object in a grant folder, 2 one grant file
};

// A name as one part of a path: without the characters file names cannot hold, and never
// empty or starting with a dot, so no name from the database reaches outside the output
// folder or becomes a hidden file.
QString ScriptPathPart(const QString &Name);
// The file of an object's DDL; FileName is its file name (N + ".SQL" or the script-name
// table's).
QString ScriptFileOf(const TScriptLayout &Layout, const QString &Schema, const QString &Kind,
                     const QString &FileName);
// The file of an object's grants; its DDL file when they go there.
QString GrantFileOf(const TScriptLayout &Layout, const QString &Schema, const QString &Kind, const QString &FileName);

// The script files of one run: a file is created anew when the option SameName asks for it
// and the run has not written it yet (so two objects of one file name both stay),
// otherwise appended to. The last two files asked for (an object's DDL file and its grant
// file) stay open for the objects that follow, so a run into one file opens it once.
class TScriptFiles {
public:
    explicit TScriptFiles(bool SameName) : FSameName(SameName) {}
    // Marks a file as written by this run (the one file, deleted before the run).
    void Started(const QString &Name) { FWritten.insert(Name); }
    // The file, open at its end, until Close or until two other files have been asked
    // for. Missing folders are made; a file that cannot be opened throws EFileError.
    QFile &Open(const QString &Name);
    // Closes every open file, so that all of the run is on disk; a file whose text cannot
    // be written out throws EFileError (so does Open when it closes one).
    void Close();

private:
    bool FSameName;
    QSet<QString> FWritten;
    QSet<QString> FFolders;
    // Most recently asked for first.
    std::vector<std::unique_ptr<QFile>> FOpen;
};
