// Where the script output of the object list writes each object: the file of its DDL
// and the file of its GRANT statements, by the script output options.
#pragma once

#include "core/ktconst.h"

#include <QBuffer>
#include <QHash>
#include <QIODevice>
#include <QSet>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <vector>

class TDBConnection;
class TDBQuery;
struct TObjectEditorArgs;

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

// One object's script held until it is known to have a text, so that its file is opened
// only then (an object gone meanwhile must not empty the file it had). Writers take it
// for a file, not a memory stream: its text comes in the files' encoding.
class TScriptText : public QBuffer {
    Q_OBJECT
public:
    TScriptText() { open(QIODevice::WriteOnly); }
};

// The script files of one run: a file is begun anew when the option SameName asks for it
// and the run has not written it yet (so two objects of one file name both stay),
// otherwise added to. Every file is written under a temporary name beside it and takes
// its place only when the run is closed: a run that fails leaves the user's files as
// they were. The last two files asked for (an object's DDL file and its grant file) stay
// open for the objects that follow, so a run into one file opens it once.
class TScriptFiles {
public:
    explicit TScriptFiles(bool SameName);
    ~TScriptFiles();
    TScriptFiles(const TScriptFiles &) = delete;
    TScriptFiles &operator=(const TScriptFiles &) = delete;
    // The file, open at its end, until Close or until two other files have been asked
    // for. Missing folders are made; a file that cannot be opened throws EFileError.
    QIODevice &Open(const QString &Name);
    // Closes every file and puts all of the run's files in their places; a file whose
    // text cannot be written out throws EFileError (so does Open when it closes one).
    void Close();

private:
    struct TRunFile;
    bool FSameName;
    QSet<QString> FFolders;
    // Every file of the run by name.
    std::vector<std::unique_ptr<TRunFile>> FFiles;
    // The open ones, most recently asked for first.
    std::vector<TRunFile *> FOpen;
};

// The extension an object of the list belongs to (pg_depend deptype 'e'): the extension
// makes, owns and drops it, so a script makes the extension in place of the member.
struct TExtensionOf {
    QString Name;
    QString Schema;
    bool operator==(const TExtensionOf &) const = default;
};
// The members of extensions among the objects of some schemas. They are read from the
// extensions' side: a database holds few members, while a script may write thousands of
// objects that are none.
class TExtensionMembers {
public:
    // The catalog query of the members in the schemas :SCHEMAS (a text array literal).
    static QString Query();
    // Whether an object of Object's kind can be a member: a relation (a trigger, rule or
    // constraint is its table's), a routine, a type.
    static bool Holdable(const TObjectEditorArgs &Object);
    // Takes the rows of Query.
    void Read(TDBQuery &Rows);
    // The extension Object belongs to: a relation or a type by schema and name, a routine
    // by oid.
    std::optional<TExtensionOf> Of(const TObjectEditorArgs &Object) const;

private:
    QHash<QString, TExtensionOf> FMembers;
};
// What a script writes for a member: the extension, unless the server has it already.
QString ExtensionCreateStatement(const TExtensionOf &Extension);

// Statements that the objects of a run over several objects leave to the end, where every
// object of the run has been made: the tables' foreign keys, as a dump writes them after
// all tables, since a key may reference a table written after its own (two tables that
// reference each other run in no order otherwise); the checks that call a function that
// may take the table's row; the state of a partition's clone of its parent's trigger. A run into one file writes them at its
// end, a run into a file per object into a file of each key's own, as if the key were
// selected alone. Collects for the session while it lives.
class TScriptTail {
public:
    struct TEntry {
        QString Schema;
        QString Name;    // its file's name; empty for statements only a one-file run sets apart
        QStringList Lines;
        TObjType Kind = otConstraint;   // the kind whose folder holds its file
    };
    explicit TScriptTail(const TDBConnection *Connection);
    ~TScriptTail();
    TScriptTail(const TScriptTail &) = delete;
    TScriptTail &operator=(const TScriptTail &) = delete;
    // Whether a run of the session collects.
    static bool Collecting(const TDBConnection *Connection);
    static void Add(const TDBConnection *Connection, const TEntry &Entry);
    const QList<TEntry> &Entries() const { return FEntries; }

private:
    const TDBConnection *FConnection;
    QList<TEntry> FEntries;
};
