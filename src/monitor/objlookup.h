// Finding objects by name and naming objects by catalog and OID on one connection: the
// OID of an object-list entry (routines told apart by their argument type names,
// triggers and rules by their table) and the type, name, schema, parent and argument
// types of dependency entries as pg_depend gives them. Statement errors pass on.
#pragma once

#include <QList>
#include <QString>

class TDBConnection;

class TObjectLookup {
public:
    // One dependency entry: the caller fills sCatalog and nOid.
    struct TRefObj {
        QString sCatalog;
        quint32 nOid = 0;
        QString sType;
        QString sName;
        QString sSchema;
        QString sParent;
        QString sFncArg;
    };

    TObjectLookup(TDBConnection *Connection, int DBVer, bool PostgresPlus);

    // The OID of the object of type code ObjType, -1 when it is not there. Table names
    // the table of a trigger or rule; Args the argument type names of a routine joined
    // by ",".
    qint64 GetObjectOID(int ObjType, const QString &Schema, const QString &Name, const QString &Table,
                        const QString &Args) const;
    // A routine's OID: the only one of its name, or among overloads the first whose
    // argument type names equal Args; -1 when none.
    qint64 GetProcOID(const QString &Schema, const QString &Name, const QString &Args) const;
    // The type names of OIDs, in order, joined by ",".
    QString GetTypeNameList(const QList<quint32> &OIDs) const;
    // The argument type names of a routine joined by ","; empty when there is none.
    QString GetProcArgTypes(quint32 OID) const;
    // Fills the entries in place with one statement (one sub-select per catalog, each over
    // all of that catalog's OIDs), and one more for the argument types of the routines among
    // them, however many there are; entries of other catalogs, and relations of unnamed
    // kinds, keep an empty sType.
    void ResolveObjects(QList<TRefObj> &Refs) const;
    // The statement ResolveObjects runs for Refs; empty when no entry has a catalog it reads.
    QString ResolveSQL(const QList<TRefObj> &Refs) const;

private:
    QString ProcSelect() const;
    qint64 FirstOid(const QString &SQL, const QList<std::pair<QString, QString>> &Params) const;

    TDBConnection *FConnection;
    int FDBVer;
    bool FPostgresPlus;
};
