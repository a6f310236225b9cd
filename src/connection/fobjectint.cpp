// The connection window's behaviour around its tree and list: which actions the
// selection offers, the list's keys, the find box and the copy keys, renaming an object
// by editing its caption, the text search through the objects' DDL and the rebuild of
// selected indexes.
#include "connection/fgrep.h"
#include "connection/fobject.h"
#include "connection/fobjectact.h"
#include "connection/fobjectsql.h"
#include "connection/objeditors.h"
#include "connection/objlist.h"
#include "connection/objlistddl.h"
#include "connection/objlistitem.h"
#include "connection/objpaste.h"
#include "connection/objliststate.h"
#include "connection/objtree.h"
#include "controls/ktcomctrls.h"
#include "controls/ktstdctl.h"
#include "core/fmain.h"
#include "core/ktapp.h"
#include "core/ktenv.h"
#include "core/ktmsg.h"
#include "core/ktoptions.h"
#include "core/looptally.h"

#include <QAction>
#include <QApplication>
#include <QBuffer>
#include <QGuiApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QScopeGuard>
#include <QStyledItemDelegate>
#include <QToolButton>
#include <QTreeWidget>

#include <memory>

namespace {

// The caption editor of the list: the edited text goes to the window, which renames the
// object and sets the caption only when the server took the new name.
class TCaptionDelegate : public QStyledItemDelegate {
public:
    TCaptionDelegate(TfrmObject *Owner, QObject *Parent) : QStyledItemDelegate(Parent), FOwner(Owner) {}

    void setModelData(QWidget *Editor, QAbstractItemModel *Model, const QModelIndex &Index) const override
    {
        Q_UNUSED(Model);
        auto *edit = qobject_cast<QLineEdit *>(Editor);
        // The list is flat: a row is a top-level item.
        QTreeWidgetItem *item = FOwner->lstObject->topLevelItem(Index.row());
        if (!edit || !item || Index.column() != 0)
            return;
        try {
            FOwner->lstObjectEdited(item, edit->text());
        } catch (...) {
            ShowCurrentException();
        }
    }

private:
    TfrmObject *FOwner;
};

// The sub-item shown under the column captioned テーブル名, else the contract's table.
QString constraintTable(const TktListView *List, const QTreeWidgetItem *Item)
{
    if (const int column = ListColumnOf(List, QStringLiteral("テーブル名")); column > 0)
        return Item->text(column);
    return ItemSubItem(Item, siTable);
}

QKeySequence frameShortcut(const char *Name, QKeySequence Fallback)
{
    if (frmMain)
        if (QAction *a = frmMain->Action(QString::fromLatin1(Name)))
            return a->shortcut();
    return Fallback;
}

} // namespace

void TfrmObject::CreateInteraction()
{
    lstObject->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lstObject->setItemDelegateForColumn(0, new TCaptionDelegate(this, lstObject));
    lstObject->installEventFilter(this);
    cmbFind->installEventFilter(this);
    if (cmbFind->lineEdit())
        cmbFind->lineEdit()->installEventFilter(this);
    pnlObject->OnChange = [this] { mnuObjectClick(lstObject); };
    pnlObject->OnBuilt = [this] { mnuObjectClick(lstObject); };
    connect(lstObject, &QTreeWidget::itemClicked, this, [this] { mnuObjectClick(lstObject); });
    // A copy fills the copy list: paste is offered from then on (this runs after the
    // copy's own handler).
    connect(Action(QStringLiteral("actCopy")), &QAction::triggered, this, [this] { mnuObjectClick(lstObject); });
    connect(pnlObject->btnGrep, &QToolButton::clicked, this, [this] { Action(QStringLiteral("actGrep"))->trigger(); });
}

bool TfrmObject::eventFilter(QObject *Watched, QEvent *Event)
{
    if (Watched == lstObject) {
        if (Event->type() == QEvent::KeyPress && lstObjectKeyDown(static_cast<QKeyEvent *>(Event)))
            return true;
        if (Event->type() == QEvent::FocusIn)
            lstObjectEnter();
    } else if (Event->type() == QEvent::FocusIn && (Watched == cmbFind || Watched == cmbFind->lineEdit())) {
        cmbFindEnter();
    }
    return TktDBForm::eventFilter(Watched, Event);
}

// ---- Action states ------------------------------------------------------------------------

void TfrmObject::mnuObjectClick(QObject *Sender)
{
    Q_UNUSED(Sender);
    const QTreeWidgetItem *node = lstTree->currentItem();
    const bool single = node && SingleNewAction(Option.TreeSort, NodeLevel(node));
    mnuNew1->menuAction()->setVisible(!single);
    QAction *actNew = Action(QStringLiteral("actNew"));
    actNew->setVisible(single);
    if (single) {
        actNew->setProperty("ImageIndex", NodeImageIndex(node));
        actNew->setIcon(ObjectImage(NodeImageIndex(node)));
    }

    TListSelectionState state;
    state.Selected = SelectedObjectCount();
    state.FirstKind = ItemImageIndex(lstObject->topLevelItem(NextSelected(0)));
    state.PostgresPlus = g_bPostgresPlus;
    state.CopiedObjects = !CopyList().isEmpty();
    state.ReportEntries = int(mnuReport->actions().size());
    state.CommandEntries = int(mnuCommand->actions().size());
    for (const TActionEnabled &s : ObjectActionStates(state)) {
        const QString name = QString::fromLatin1(s.Name);
        if (QAction *a = Action(name))
            a->setEnabled(s.Enabled);
        else if (auto *menu = findChild<QMenu *>(name))
            menu->menuAction()->setEnabled(s.Enabled);
    }

    // While the find box has the focus, Ctrl+C and Ctrl+V edit its text.
    if (!cmbFind->hasFocus()) {
        Action(QStringLiteral("actCopy"))->setShortcut(frameShortcut("actEditCopy", QKeySequence::Copy));
        Action(QStringLiteral("actPaste"))->setShortcut(frameShortcut("actEditPaste", QKeySequence::Paste));
    }
}

void TfrmObject::popTreePopup(QObject *Sender)
{
    Q_UNUSED(Sender);
    const TTreePopupVisible v =
        TreePopupVisibility(NodeLevel(TreePopupNode), NodeImageIndex(TreePopupNode), g_bPostgresPlus);
    QAction *actNew = Action(QStringLiteral("actNew"));
    actNew->setVisible(TreePopupNode && v.New);
    if (TreePopupNode && v.New) {
        actNew->setProperty("ImageIndex", NodeImageIndex(TreePopupNode));
        actNew->setIcon(ObjectImage(NodeImageIndex(TreePopupNode)));
    }
    Action(QStringLiteral("actLogon"))->setVisible(v.Logon);
    for (QAction *a : popTree->actions())
        if (a->objectName() == QLatin1String("popTreeSep1"))
            a->setVisible(v.Separator);
    for (const char *name : {"actUser", "actStorage", "actSession", "actLock", "actDatabase", "actPerform"})
        Action(QString::fromLatin1(name))->setVisible(v.ServerWindows);
    Action(QStringLiteral("actDBExport"))->setVisible(v.DBExport);
    Action(QStringLiteral("actDBLink"))->setVisible(v.DBLink);
}

// ---- Keys and focus -----------------------------------------------------------------------

bool TfrmObject::lstObjectKeyDown(QKeyEvent *Event)
{
    // The caption editor has the keys while it is open.
    if (const QWidget *focus = QApplication::focusWidget(); focus && focus != lstObject && lstObject->isAncestorOf(focus))
        return false;
    if (Event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
        return false;
    switch (Event->key()) {
    case Qt::Key_F2:
        if (SelectedObjectCount() == 0)
            return false;
        actRenameExecute(lstObject);
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        Action(QStringLiteral("actOpen"))->trigger();
        return true;
    case Qt::Key_Delete:
        Action(QStringLiteral("actDelete"))->trigger();
        return true;
    default:
        return false;
    }
}

void TfrmObject::cmbFindEnter()
{
    cmbFind->SetCharCase(Option.UseLowerName ? ecNormal : ecLowerCase);
    Action(QStringLiteral("actCopy"))->setShortcut(QKeySequence());
    Action(QStringLiteral("actPaste"))->setShortcut(QKeySequence());
}

void TfrmObject::lstObjectEnter()
{
    QAction *copy = Action(QStringLiteral("actCopy"));
    QAction *paste = Action(QStringLiteral("actPaste"));
    if (!copy->shortcut().isEmpty() || !paste->shortcut().isEmpty())
        return;
    copy->setShortcut(frameShortcut("actEditCopy", QKeySequence::Copy));
    paste->setShortcut(frameShortcut("actEditPaste", QKeySequence::Paste));
}

// ---- Rename in place ------------------------------------------------------------------------

void TfrmObject::actRenameExecute(QObject *Sender)
{
    Q_UNUSED(Sender);
    QTreeWidgetItem *item = lstObject->topLevelItem(NextSelected(0));
    if (!item || !lstObjectEditing(item))
        return;
    item->setFlags(item->flags() | Qt::ItemIsEditable);
    lstObject->scrollToItem(item);
    lstObject->editItem(item, 0);
}

bool TfrmObject::lstObjectEditing(const QTreeWidgetItem *Item) const
{
    return CanRenameInPlace(ItemImageIndex(Item), ItemSubItem(Item, siSchema), pnlTree->LoginSchema(), DBVer);
}

void TfrmObject::lstObjectEdited(QTreeWidgetItem *Item, QString S)
{
    if (!Option.UseLowerName)
        S = S.toLower();
    const QString old = Item->text(0);
    if (S == old)
        return;
    TRenameTarget target;
    target.Kind = ItemImageIndex(Item);
    target.Schema = ItemSubItem(Item, siSchema);
    target.OldName = old;
    target.NewName = S;
    target.Arguments = ItemSubItem(Item, siDropArgs);
    target.TableName = target.Kind == otConstraint ? constraintTable(lstObject, Item) : ItemSubItem(Item, siTable);
    target.DBVer = DBVer;
    const QString statement = RenameStatement(target);
    if (statement.isEmpty())
        return;
    // The list may be read again while the statement waits, and Item freed with it: the
    // object's item is found again by what names it, where it stood first.
    const QString key = ItemObjectKey(Item);
    const int row = lstObject->indexOfTopLevelItem(Item);
    // The item is read from a copy: the statement lets events through.
    const std::unique_ptr<QTreeWidgetItem> chosen(Item->clone());
    TChosenObject object = ItemChosenObject(chosen.get());
    object.Table = target.TableName;
    // The statement goes with the checks that it renames the object chosen and no other: one
    // dropped, made anew or moved since the list was read is left as it is and named. A
    // failure inside the user's open transaction leaves that transaction usable; the item
    // keeps its old caption and the error goes to the caller.
    try {
        RunOnChosen(object, statement, TChosenEffect::Renames, S);
    } catch (const ENotAsChosen &e) {
        ShowMessageBox(e.Now.isEmpty()
                           ? e.Name + QStringLiteral(" は選択した後に削除されたか作り直されていたため、名前を変更しませんでした。")
                           : e.Name + QStringLiteral(" は選択した後に移動されたか名前が変更されていたため、名前を変更しませんでした。"
                                                     "（現在は ")
                                 + e.Now + QStringLiteral("）"),
                       MB_ICONWARNING);
        return;
    }
    QTreeWidgetItem *renamed = lstObject->topLevelItem(row);
    if (!renamed || ItemObjectKey(renamed) != key) {
        renamed = nullptr;
        for (int i = 0; !renamed && i < lstObject->topLevelItemCount(); ++i)
            if (ItemObjectKey(lstObject->topLevelItem(i)) == key)
                renamed = lstObject->topLevelItem(i);
    }
    if (renamed)
        renamed->setText(0, S);
}

// ---- Text search ----------------------------------------------------------------------------

bool TfrmObject::GrepCandidates(const QList<QTreeWidgetItem *> &Candidates, const QString &Word, bool CharCase)
{
    const int total = int(Candidates.size());
    QList<TObjectEditorArgs> objects;
    for (const QTreeWidgetItem *candidate : Candidates)
        objects << ItemEditorArgs(candidate);
    const TScriptPrefetch prefetch(this, objects);
    QBuffer stream;
    stream.open(QIODevice::ReadWrite);
    for (int n = 0; n < total; ++n) {
        if (IsEscapePressed())
            return false;
        if (frmMain)
            frmMain->SetLoopMessage(n + 1, total);
        stream.buffer().clear();
        stream.seek(0);
        const TObjectEditorArgs &object = objects.at(n);
        OutputScript(object.ObjectType, object.Schema, object.ObjectName, stream, QString(), QString(), object.OID,
                     object.TableName);
        const QByteArray &bytes = stream.buffer();
        const QString text = QString::fromUtf16(reinterpret_cast<const char16_t *>(bytes.constData()),
                                                bytes.size() / 2);
        if (GrepMatch(text, Word, CharCase))
            lstObject->addTopLevelItem(TObjectListItem::Copy(Candidates.at(n)));
    }
    return true;
}

void TfrmObject::actGrepExecute(QObject *Sender)
{
    Q_UNUSED(Sender);
    if (frmMain && frmMain->ActiveMDIChild() != this)
        return;
    QString word = cmbFind->currentText();
    int mode = SelectedObjectCount() > 0 ? gsSelected : gsListed;
    bool charCase = false;
    if (!TfrmGrep::ShowWindow(word, mode, charCase) || word.trimmed().isEmpty())
        return;

    // Table definitions are searched without their rows.
    const bool insert = ScriptOption.Insert;
    ScriptOption.Insert = false;
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    QList<QTreeWidgetItem *> candidates;
    // The tree's change is held from the start: selecting the root for the widest scope
    // must not rebuild the list a moment later.
    pnlTree->SetChangeDetached(true);
    pnlObject->SetChangeDetached(true);
    const auto restore = qScopeGuard([&] {
        ScriptOption.Insert = insert;
        qDeleteAll(candidates);
        QGuiApplication::restoreOverrideCursor();
        if (frmMain)
            frmMain->SetDefMessage();
        pnlObject->SetChangeDetached(false);
        pnlTree->SetChangeDetached(false);
    });

    auto copyItems = [&](bool selectedOnly) {
        for (int i = 0; i < lstObject->topLevelItemCount(); ++i)
            if (QTreeWidgetItem *item = lstObject->topLevelItem(i); !selectedOnly || item->isSelected())
                candidates << TObjectListItem::Copy(item);
    };
    switch (mode) {
    case gsSelected:
        copyItems(true);
        break;
    case gsEverything:
        if (lstTree->topLevelItemCount() > 0)
            lstTree->setCurrentItem(lstTree->topLevelItem(0));
        [[fallthrough]];
    case gsNodeAgain:
        ShowObject(true);
        [[fallthrough]];
    default:
        if (mode != gsSelected)
            copyItems(false);
        break;
    }
    if (candidates.isEmpty())
        return;

    lstObject->clear();
    if (!GrepCandidates(candidates, word, charCase))
        return;
    ShowMessageBox(QStringLiteral("検索を完了しました。"), MB_ICONINFORMATION);
}

// ---- Index rebuild ----------------------------------------------------------------------------

void TfrmObject::actIndexFragmentExecute(QObject *Sender)
{
    Q_UNUSED(Sender);
    // The objects chosen when the user asked: the list may be read again while the
    // question waits for its answer.
    TSelectedObjects chosen(this);
    const int total = int(chosen.size());
    if (total == 0)
        return;
    bool ignoreErrors = false;
    TCheckList checks;
    if (total > 1 && !Option.ShowDDL)
        checks.append({QStringLiteral("エラーを無視する"), &ignoreErrors});
    if (ShowCheckMessageBox(QStringLiteral("インデックス再構築を行いますか？"), MB_YESNO | MB_ICONQUESTION, checks)
        != IDYES)
        return;

    TSelectionWork work(this);
    // The chosen indexes (their places among the chosen) and each one's statements.
    QList<qsizetype> indexes;
    QList<QStringList> statements;
    try {
        for (qsizetype i = 0; i < chosen.size(); ++i)
            if (const QTreeWidgetItem *item = chosen.at(i); ItemImageIndex(item) == otIndex) {
                indexes << i;
                statements << ReindexLines(ItemSubItem(item, siSchema), item->text(0));
            }
    } catch (...) {
        ShowMessageBox(QStringLiteral("再構築に失敗しました。"), MB_ICONWARNING);
        throw;
    }

    const QString done = QStringLiteral("再構築が完了しました。");
    if (Option.ShowDDL) {
        try {
            QStringList script;
            for (const QStringList &lines : std::as_const(statements))
                script << lines;
            if (!ShowDDLPreview(script, QString(), QStringLiteral("インデックスの再構築")))
                return;
            RunScriptWindow(this, script);
            ShowObject(false);
        } catch (...) {
            return;
        }
        ShowMessageBox(done, MB_ICONINFORMATION);
        return;
    }
    // One index at a time: those before a failure stay rebuilt, and a failure inside the
    // user's open transaction does not spoil it. With errors ignored the run goes on past
    // a failure; a stop ends it whatever the box says.
    TLoopTally tally(indexes.size());
    for (qsizetype n = 0; n < indexes.size(); ++n) {
        if (IsEscapePressed()) {
            tally.Stop();
            break;
        }
        const qsizetype i = indexes.at(n);
        work.Show(chosen, i);
        if (frmMain)
            frmMain->SetLoopMessage(int(n + 1), int(indexes.size()));
        try {
            // An index dropped, made anew or moved since it was chosen is left alone.
            for (const QString &statement : SplitSQLScript(statements.at(n)))
                RunOnChosen(ItemChosenObject(chosen.at(i)), statement, TChosenEffect::Keeps);
        } catch (const ENotAsChosen &e) {
            tally.NotAsChosen(e);
            continue;
        } catch (const std::exception &e) {
            if (EndsLoop(e)) {
                tally.Stop();
                break;
            }
            tally.Failed(ItemCaption(chosen.at(i)), ExceptionMessage(e));
            if (ignoreErrors)
                continue;
            break;
        }
        tally.Done();
        chosen.Deselect(i);
    }
    if (!tally.Complete()) {
        ShowMessageBox(tally.Text({QStringLiteral("%1 個のインデックスを再構築しました。"),
                                   QStringLiteral("%1 個のインデックスは再構築できませんでした。"),
                                   QStringLiteral("%1 個のインデックスは再構築していません。")}),
                       MB_ICONWARNING);
        return;
    }
    ShowObject(false);
    ShowMessageBox(done, MB_ICONINFORMATION);
}
