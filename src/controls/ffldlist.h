// The field list dialog: chooses and orders the columns of a table that a data page or
// a trigger works with.
#pragma once

#include <QDialog>
#include <QStringList>

class QLabel;
class QListWidget;
class QPushButton;
class QToolBar;
class QToolButton;
class TDBQuery;
class TktDBForm;

// The catalog statement that lists a table's columns in column order (parameters
// SCHEMA and TBLNAME); materialized views count from server version 9.3 on.
QString FieldListStatement(int DBVer);

class TfrmFieldList : public QDialog {
    Q_OBJECT
public:
    explicit TfrmFieldList(QWidget *parent = nullptr);

    // Reads the columns of Schema.TableName through AOwner's main connection and lets
    // the user choose; FieldList holds the names wanted (quoted or not) and receives the
    // chosen ones, unquoted and in their chosen order, when the user selects any.
    // Errors of the statement are thrown.
    static void ShowWindow(TktDBForm *AOwner, const QString &Schema, const QString &TableName,
                           QStringList &FieldList);

    QWidget *pnlTop;
    QLabel *lblAll;
    QListWidget *lstSelect, *lstAll;
    QToolBar *tolInsDel;
    QToolButton *btnInsAll, *btnIns, *btnDel, *btnDelAll;
    QPushButton *btnSelect, *btnExit;
    TDBQuery *qryField;

    // Puts each column on its side: chosen when FieldList names it, else available;
    // with nothing left available, every column is available.
    void Fill(const QStringList &Columns, const QStringList &FieldList);
    QStringList Chosen() const;

    void btnInsClick();
    void btnDelClick();
    void btnInsAllClick();
    void btnDelAllClick();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void moveNames(QListWidget *from, QListWidget *to, bool all);
    void layoutMiddle();
    QWidget *pnlMiddle;
};
