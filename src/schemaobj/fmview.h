// The materialized-view editor: one materialized view created from typed source, its
// comments, storage parameters and tablespace changed, re-created from edited source with
// its indexes and privileges, refreshed, its rows browsed (never edited); built hidden it
// writes its DDL.
#pragma once

#include "schemaobj/fviewbase.h"

#include <memory>

class TfraStorage;
struct TObjectEditorArgs;

class TfrmMView : public TfrmViewBase {
    Q_OBJECT
public:
    TfrmMView(QObject *AOwner, const QString &Schema, const QString &ObjectName, int DefTopRecord, bool Shown = true);

    static QWidget *Create(TfrmObject *AOwner, const QString &Schema, const QString &ObjectName, TOpenMode Mode,
                           int DefTopRecord);
    // The script is written from the catalog rows, without the window: read ahead per
    // schema for a run, else read for the one view.
    static std::shared_ptr<void> PrefetchScripts(TfrmObject *AOwner, const QList<TObjectEditorArgs> &Objects);
    static void GetScript(TfrmObject *AOwner, const QString &Schema, const QString &ObjectName, QIODevice &Stream,
                          const QString &NewSchema, const QString &NewObjectName);

    QAction *actSendCommand = nullptr;
    QWidget *tabStorage = nullptr;
    TfraStorage *fraStorage = nullptr;

    // "最新(&A)": REFRESH MATERIALIZED VIEW, with or without data, after the question.
    void actSendCommandExecute();

    // Its rows are the server's to refresh: no value is edited through the value dialogs
    // or the date overlay.
    bool MayEdit(TValueKind Kind) const override
    {
        Q_UNUSED(Kind);
        return false;
    }

protected:
    TCompilePattern CompilePattern() const override { return TCompilePattern::E; }
    // A new one typed on the source page is created without a preview.
    bool CompilePreview() const override { return !(IsNew() && OnSourcePage()); }
    void LoadObject() override;
    QStringList FullText() override;
    QStringList ChangeText() override;
    bool IsChangePage(QWidget *Page) const override { return Page == tabDefine || Page == tabStorage; }
    QStringList SourcePageScript() override;
    bool DeleteOffersCascade() const override { return true; }
    QString DropStatement() const override;

    void UpdateActions() override;

private:
    QString Prefix() const;

    TDBQuery *qryMView = nullptr;
};
