// The DDL preview: a generated script shown modally before it runs; the user starts it,
// cancels it or saves it to a file. Shown only with the option ShowDDL.
#pragma once

#include <QDialog>
#include <QStringList>

class QCheckBox;
class QPushButton;
class TktMemo;

class TfrmDDLPreview : public QDialog {
    Q_OBJECT
public:
    // True when the caller may run ASQL, false when the user cancelled; true at once
    // (nothing shown) while ShowDDL is off. Started, ASQL receives the shown text.
    static bool ShowWindow(QStringList &ASQL, const QString &Schema, const QString &ObjName);

    explicit TfrmDDLPreview(QWidget *parent = nullptr);

    TktMemo *txtLog = nullptr;
    QPushButton *btnOK = nullptr;
    QPushButton *btnSave = nullptr;
    QPushButton *btnCancel = nullptr;
    QCheckBox *chkModifySource = nullptr;
    QString FSchema;
    QString FObjName;

    void btnOKClick();
    void btnCancelClick();
    void btnSaveClick();
    void chkModifySourceClick();
    // Writes the shown script into FileName in the encoding of the option Encoding and
    // says so; a file that cannot be written is reported. True when written.
    bool SaveScript(const QString &FileName);

    // The modal results.
    static constexpr int mrOK = 1;
    static constexpr int mrCancel = 2;
};
