// The synonym editor's statements without a window (Advanced Server): the definition read,
// the lookup of what a target schema and name denote, and the CREATE and DROP texts.
#pragma once

#include <QString>
#include <QStringList>

// One synonym: its target schema, object and database link, by :AOWNER and :ANAME.
QString SynonymDefinitionSQL();
// Every object that :SCHEMA.:TBLNAME denotes, as rows of OBJECT_TYPE (the kind word) and
// OBJECT_OID, one SELECT a kind joined by UNION.
QString SynonymTargetSQL(int DBVer, bool IsEDB);
// The kind words of the target box, in its order.
QStringList SynonymTargetKinds();

// The names are exact (sqlname.h).
struct TSynonymForm {
    bool Public = false;
    // What goes before the synonym's and the target's names (quoted "s." or nothing).
    QString Prefix;
    QString Name;
    QString TargetPrefix;
    QString Target;
    QString DBLink;
};
// "CREATE [PUBLIC] SYNONYM name", " FOR target[@link]", ";".
QStringList SynonymCreateLines(const TSynonymForm &Form);
// A synonym of schema "public" is a PUBLIC synonym.
QString SynonymDropStatement(const QString &Schema, const QString &Name);
