// The view editor: one view of one connection created from typed source, its comments
// and options changed, its source replaced, its rows browsed and its plan shown, its
// privileges and dependencies managed; built hidden it writes the view's DDL.
#pragma once

#include "schemaobj/fviewbase.h"

#include <memory>

class QPushButton;
class TfraExplan;
struct TObjectEditorArgs;

class TfrmView : public TfrmViewBase {
    Q_OBJECT
public:
    TfrmView(QObject *AOwner, const QString &Schema, const QString &ObjectName, int DefTopRecord, bool Shown = true);

    // Opens the editor of the view (a new one for an empty name, on its source page) or
    // brings its open window forward (then the silent abort).
    static QWidget *Create(TfrmObject *AOwner, const QString &Schema, const QString &ObjectName, TOpenMode Mode,
                           int DefTopRecord);
    // What the scripts of all Objects read, read ahead for a run of GetScript over them (the
    // editor prefetcher of views).
    static std::shared_ptr<void> PrefetchScripts(TfrmObject *AOwner, const QList<TObjectEditorArgs> &Objects);
    // Writes the view's DDL into Stream, under NewSchema.NewObjectName when both are given,
    // and returns.
    static void GetScript(TfrmObject *AOwner, const QString &Schema, const QString &ObjectName, QIODevice &Stream,
                          const QString &NewSchema, const QString &NewObjectName);
    // What the option boxes offer (the empty value first).
    static QStringList SecurityBarrierValues();
    static QStringList CheckOptionValues();

    QAction *actDataGenerate = nullptr;
    QWidget *tabExplan = nullptr;
    TfraExplan *fraExplan = nullptr;
    QPushButton *btnOptionOpener = nullptr;
    QWidget *pnlOptions = nullptr;
    TktComboBox *cmbSecurityBarrier = nullptr;
    TktComboBox *cmbCheckOption = nullptr;

    TViewOptions L_bViewOptions;

    void btnOptionOpenerClick();
    void actDataGenerateExecute();
    void Compile(QObject *Sender) override;

protected:
    TCompilePattern CompilePattern() const override { return TCompilePattern::C; }
    void LoadObject() override;
    QStringList FullText() override;
    QStringList ChangeText() override;
    QStringList SourcePageScript() override;
    bool DeleteOffersCascade() const override { return false; }
    QString DropStatement() const override;
    void ShowPageAfterLoad() override;
    void UpdateActions() override;

private:
    TViewOptionEdit OptionEdit() const;
    // What the page says of the view's owner, privileges and labels, as the view now stands.
    QList<TPagePart> carriedParts();
    void ShowPlanPage();

    TDBQuery *qryView = nullptr;
    TDBQuery *qryOptions = nullptr;
    QVBoxLayout *FPlanLayout = nullptr;
};
