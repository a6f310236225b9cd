// The privilege page of the object editors: one row per role with its privileges on the
// object, a two-check list that changes them for the selected roles, and the GRANT and
// REVOKE statements of the changes for the editor's compile.
#pragma once

#include "relations/grantsql.h"

#include <QPointer>
#include <QWidget>

class QButtonGroup;
class QGroupBox;
class QLabel;
class QTreeWidgetItem;
class TDBQuery;
class TfrmObject;
class TktCheckListBox;
class TktForm;
class TktListView;

class TfraGrant : public QWidget {
    Q_OBJECT
public:
    explicit TfraGrant(QWidget *parent = nullptr);

    // Where a row keeps its index into the rows, and its state mark.
    static constexpr int RowRole = Qt::UserRole;
    static constexpr int StateIndexRole = Qt::UserRole + 1;

    QGroupBox *rdoShowMode = nullptr;
    QButtonGroup *rdoShowModeItems = nullptr;
    TktListView *lstGrant = nullptr;
    QGroupBox *grpGrant = nullptr;
    TktCheckListBox *chkGrant = nullptr;
    QLabel *lblComment = nullptr;
    TDBQuery *qryGrant = nullptr;

    // 0: only roles that hold a privilege (the default), 1: every role.
    int ShowMode() const;
    void SetShowMode(int Mode);

    // Loads the frame for the object: the roles, the privileges of its kind and its ACL.
    // pintOid is the pg_proc oid of a routine or aggregate, pstrTypLst its argument type
    // list as SQL; pstrDataType is a type's typtype ("p" leaves the rows inert). Does
    // nothing unless the frame sits on a work window.
    void ShowData(const QString &Schema, const QString &ObjName, qint64 pintOid, const QString &pstrTypLst,
                  const QString &pstrDataType);
    // Appends the statements of every changed cell.
    void GetSource(QStringList &S) const;
    // Appends the statements that give every role what it is shown, addressed to the
    // type FSchema.FObjName (the type was created again).
    void GetSourceReregist(QStringList &S) const;

    void rdoShowModeClick();
    void lstGrantClick();
    void lstGrantSelectItem();
    void chkGrantClick();

    // The rows as shown, in list order.
    QList<const TGrantRow *> ListRows() const;

private:
    TktForm *Owner() const;
    QList<TGrantRow *> SelectedRows();
    void BuildColumns(bool Words);
    void BuildRows();
    void ShowRow(QTreeWidgetItem *Item);

    QPointer<TfrmObject> FOwnerForm;
    int FObjType = 0;
    QString FSchema;
    QString FObjName;
    qint64 L_intOID = -1;
    QString L_strTypLst;
    QString L_strDataType;
    int FShownMode = 0;
    QList<TGrantRow> FRows;
};
