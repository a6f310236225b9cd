// The frame's workspace of favourite objects: the rules its list and commands share with
// the connection window, as plain functions.
#pragma once

#include "core/ktreg.h"

#include <QList>
#include <QString>
#include <QStringList>

class QTreeWidget;

// The OID query of a program entry (procedure, function, aggregate) on a server of
// DBVer: "Prc.OID", "Nms.nspname", "Prc.proname" of the objects of Kind named :FNCNM in
// schema :OWNER, and with WithOid only the one of oid :OID.
QString WorkSpaceOidSQL(int Kind, int DBVer, bool IsEDB, bool WithOid);

// The index of the first entry of List that is the object shown by an item: kind, name,
// schema, connection, oid (as its decimal text) and table name all equal; -1 for none.
int FindWorkSpaceEntry(const QList<TktWorkSpace> &List, int Kind, const QString &ObjectName, const QString &Schema,
                       const QString &Connect, const QString &OidText, const QString &TableName);

// The question of a data page's row count, "レコード件数" with the box "既定値にする",
// starting at option DefTopRecord: the count (0 for an empty answer), -1 when cancelled
// or not a whole number of at least 0 (said in a warning). A ticked box makes a count
// above 0 the new DefTopRecord.
int AskRecordCount(const QString &Caption);

// The tables and views selected in the workspace list, each as its schema, "." and its
// name, in list order: what a drag from the list brings to the SQL designer.
QStringList SelectedWorkSpaceTables(const QTreeWidget *List);
