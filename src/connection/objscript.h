// Where the script output of the object list writes each object: the file of its DDL
// and the file of its GRANT statements, by the script output options.
#pragma once

#include <QString>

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
