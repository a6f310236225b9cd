// The connection window's action list and menus: the actions on the object list's
// selection and on the tree's node, the list menu (also its context menu and a menu of
// the frame's bar while the window is active), the tree's pop-up and the shortcut keys
// taken from the frame.
#include "connection/fobjectact.h"

#include "connection/fobject.h"
#include "connection/objtree.h"
#include "controls/ktcomctrls.h"
#include "core/fmain.h"

#include <QAction>
#include <QCursor>
#include <QHash>
#include <QMenu>
#include <QTreeWidget>

namespace {

const QList<TObjectActionDef> kActions = {
    {"actOpen", "開く(&O)", "開く|選択中のオブジェクトを開きます。", 17, false},
    {"actOpenDefine", "定義情報を開く", "定義情報を開く|選択中のオブジェクトの定義情報を開きます。", 17, false},
    {"actOpenSource", "ソースを開く", "ソースを開く|選択中のオブジェクトのソースを開きます。", -1, false},
    {"actOpenData", "データを開く", "データを開く|選択中のオブジェクトのデータを開きます。", -1, false},
    {"actOpenDataTop", "データを開く(件数指定)",
     "データを開く(件数指定)|件数を指定して選択中のオブジェクトのデータを開きます。", -1, false},
    {"actNew", "新規作成(&N)", "新規作成|選択中の種類のオブジェクトを新規に作成します。", -1, false},
    {"actNewTable", "テーブル(&T)", "テーブル|テーブルを新規に作成します。", 45, false},
    {"actNewIndex", "インデックス(&I)", "インデックス|インデックスを新規に作成します。", 46, false},
    {"actNewView", "ビュー(&V)", "ビュー|ビューを新規に作成します。", 47, false},
    {"actNewProc", "プロシージャ(&P)", "プロシージャ|プロシージャを新規に作成します。", 51, false},
    {"actNewFunc", "ファンクション(&F)", "ファンクション|ファンクションを新規に作成します。", 52, false},
    {"actNewPack", "パッケージ(&K)", "パッケージ|パッケージを新規に作成します。", 53, false},
    {"actNewType", "タイプ(&O)", "タイプ|タイプを新規に作成します。", 55, false},
    {"actNewTrigger", "トリガー(&G)", "トリガー|トリガーを新規に作成します。", 57, false},
    {"actNewSeq", "シーケンス(&Q)", "シーケンス|シーケンスを新規に作成します。", 58, false},
    {"actNewSynonym", "シノニム(&S)", "シノニム|シノニムを新規に作成します。", 60, false},
    {"actNewMView", "マテリアライズドビュー(&M)", "マテリアライズドビュー|マテリアライズドビューを新規に作成します。", 61,
     false},
    {"actNewConst", "制約(&N)", "制約|制約を新規に作成します。", 66, false},
    {"actNewRule", "ルール(&R)", "ルール|ルールを新規に作成します。", 127, false},
    {"actNewAgrg", "集約関数(&H)", "集約関数|集約関数を新規に作成します。", 128, false},
    {"actCopy", "コピー(&C)", "コピー|選択中のオブジェクトをコピーします。", 21, false},
    {"actPaste", "貼り付け(&V)", "貼り付け|コピーしたオブジェクトを現在のスキーマに貼り付けます。", 22, false},
    {"actDelete", "削除(&D)", "削除|選択中のオブジェクトを削除します。", 41, false},
    {"actRename", "名前の変更(&H)", "名前の変更|選択中のオブジェクトの名前を変更します。", -1, false},
    {"actIndexFragment", "インデックスの再構築", "インデックスの再構築|選択中のインデックスを再構築します。", -1, false},
    {"actScript", "スクリプト出力(&S)", "スクリプト出力|選択中のオブジェクトのスクリプトを出力します。", 18, false},
    {"actPrint", "印刷(&P)", "印刷|選択中のオブジェクトの定義情報を印刷します。", 98, false},
    {"actExport", "バックアップ(&R)", "バックアップ|選択中のオブジェクトをバックアップします。", 7, false},
    {"actLoad", "ロード(&L)", "ロード|選択中のテーブルにデータをロードします。", 9, false},
    {"actGrant", "権限(&G)", "権限|選択中のオブジェクトの権限を設定します。", 91, false},
    {"actCross", "相関 - クロスリファレンス(&F)", "相関 - クロスリファレンス|選択中のオブジェクトの相関関係を表示します。", 92,
     false},
    {"actMatrix", "マトリックス表(&M)", "マトリックス表|選択中のオブジェクトのマトリックス表を作成します。", -1, false},
    {"actAnalyze", "統計情報(&A)", "統計情報|選択中のオブジェクトの統計情報を取得します。", -1, false},
    {"actComment", "コメントチェック(&O)", "コメントチェック|選択中のプログラムのソースのコメントをチェックします。", -1,
     false},
    {"actExec", "実行(&E)", "実行|選択中のプロシージャ、ファンクションを実行します。", 28, false},
    {"actSynonym", "シノニム作成(&Y)", "シノニム作成|選択中のオブジェクトのシノニムを作成します。", 60, false},
    {"actGrep", "全文検索", "全文検索|オブジェクトの定義を文字列で検索します。", 24, false},
    {"actAddWorkSpace", "ワークスペースに追加(&W)", "ワークスペースに追加|選択中のオブジェクトをワークスペースに追加します。", -1,
     false},
    {"actLogon", "接続(&C)", "接続|選択中のスキーマに接続します。", 13, true},
    {"actUser", "ユーザー情報(&U)", "ユーザー情報|ユーザー情報を表示します。", 2, true},
    {"actStorage", "テーブルスペース情報(&T)", "テーブルスペース情報|テーブルスペース情報を表示します。", 69, true},
    {"actSession", "セッション情報(&S)", "セッション情報|セッション情報を表示します。", 5, true},
    {"actLock", "ロック情報(&L)", "ロック情報|ロック情報を表示します。", 6, true},
    {"actDatabase", "サーバ情報(&D)", "サーバ情報|サーバ情報を表示します。", 1, true},
    {"actPerform", "パフォーマンス情報(&Q)", "パフォーマンス情報|パフォーマンス情報を表示します。", 107, true},
    {"actDBLink", "データベースリンク情報(&L)", "データベースリンク情報|データベースリンク情報を表示します。", 64, true},
    {"actDBExport", "バックアップ(&P)", "バックアップ|データベースまたはスキーマをバックアップします。", 7, true},
};

const QList<const char *> kNewActions = {
    "actNewTable", "actNewIndex", "actNewView",    "actNewProc",  "actNewFunc", "actNewPack", "actNewType",
    "actNewTrigger", "actNewSeq", "actNewSynonym", "actNewMView", "actNewConst", "actNewRule", "actNewAgrg",
};

const QList<const char *> kObjectMenu = {
    "@mnuNew1", "actNew", "actCopy", "actPaste", "actDelete", "actRename", "-", "actOpenDefine", "actOpenData",
    "actOpenDataTop", "actOpenSource", "actIndexFragment", "-", "actScript", "@mnuReport", "actPrint", "actExport",
    "actLoad", "-", "@actViewField", "actGrant", "actCross", "actMatrix", "actAnalyze", "actComment", "@mnuCommand",
    "-", "actExec", "actSynonym", "actGrep", "actAddWorkSpace",
};

const QList<const char *> kTreePopup = {
    "actLogon", "actNew", "-", "actUser", "actStorage", "actSession", "actLock", "actDatabase", "actPerform",
    "actDBLink", "actDBExport",
};

const QList<TShortCutPair> kShortCuts = {
    {"actNew", "actNew"},         {"actDelete", "actEditDelete"},     {"actRename", "actEditRename"},
    {"actOpen", "actOpen"},       {"actOpenDefine", "actOpenDefine"}, {"actOpenSource", "actOpenSource"},
    {"actOpenData", "actOpenData"}, {"actOpenDataTop", "actOpenDataTop"}, {"actExec", "actExec"},
    {"actLoad", "actLoad"},       {"actScript", "actScript"},         {"actPrint", "actPrint"},
    {"actSynonym", "actSynonym"}, {"actCross", "actCross"},           {"actMatrix", "actMatrix"},
    {"actGrant", "actGrant"},     {"actAnalyze", "actAnalyze"},       {"actGrep", "actGrep"},
    {"actExport", "actExport"},
};

} // namespace

const QList<TObjectActionDef> &ObjectActionTable()
{
    return kActions;
}

const char *ObjectActionCategory(const TObjectActionDef &Def)
{
    return Def.Tree ? "オブジェクトツリー" : "オブジェクトリスト";
}

const QList<const char *> &NewObjectActionNames()
{
    return kNewActions;
}

const QList<const char *> &ObjectMenuItems()
{
    return kObjectMenu;
}

const QList<const char *> &TreePopupItems()
{
    return kTreePopup;
}

const QList<TShortCutPair> &ObjectShortCutTable()
{
    return kShortCuts;
}

// ---- The window's side --------------------------------------------------------------------

QAction *TfrmObject::Action(const QString &Name) const
{
    return actObject ? actObject->findChild<QAction *>(Name, Qt::FindDirectChildrenOnly) : nullptr;
}

void TfrmObject::CreateActions()
{
    actObject = new QObject(this);
    actObject->setObjectName(QStringLiteral("actObject"));
    for (const TObjectActionDef &d : kActions) {
        auto *a = new QAction(QString::fromUtf8(d.Caption), actObject);
        a->setObjectName(QString::fromLatin1(d.Name));
        a->setProperty("Category", QString::fromUtf8(ObjectActionCategory(d)));
        a->setProperty("ImageIndex", d.Image);
        if (d.Image >= 0)
            a->setIcon(ObjectImage(d.Image));
        const QString hint = QString::fromUtf8(d.Hint);
        a->setProperty("Hint", hint);
        a->setToolTip(hint.section(QLatin1Char('|'), 0, 0));
        a->setStatusTip(hint.section(QLatin1Char('|'), -1));
        // The keys work while the focus is in this window, not in the frame's other windows.
        a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        addAction(a);
    }
    Action(QStringLiteral("actCopy"))->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_C));
    Action(QStringLiteral("actPaste"))->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_V));

    for (const char *name : kNewActions) {
        QAction *a = Action(QString::fromLatin1(name));
        connect(a, &QAction::triggered, this, [this, a] { actNewExecute(a); });
    }
    connect(Action(QStringLiteral("actNew")), &QAction::triggered, this,
            [this] { actNewExecute(Action(QStringLiteral("actNew"))); });

    // Actions whose handlers other units fill in.
    const struct {
        const char *Name;
        TActionHandler TfrmObject::*Handler;
    } later[] = {
        {"actCopy", &TfrmObject::actCopyExecute},         {"actPaste", &TfrmObject::actPasteExecute},
        {"actDelete", &TfrmObject::actDeleteExecute},     {"actScript", &TfrmObject::actScriptExecute},
        {"actPrint", &TfrmObject::actPrintExecute},       {"actRename", &TfrmObject::actRenameExecute},
        {"actGrep", &TfrmObject::actGrepExecute},         {"actIndexFragment", &TfrmObject::actIndexFragmentExecute},
    };
    for (const auto &s : later) {
        QAction *a = Action(QString::fromLatin1(s.Name));
        connect(a, &QAction::triggered, this, [this, a, handler = s.Handler] {
            if (this->*handler)
                (this->*handler)(a);
        });
    }

    auto submenu = [this](const char *name, const char *caption) {
        auto *menu = new QMenu(QString::fromUtf8(caption), this);
        menu->setObjectName(QString::fromLatin1(name));
        return menu;
    };
    mnuObject = submenu("mnuObject", "オブジェクトリスト(&O)");
    mnuNew1 = submenu("mnuNew1", "新規作成(&N)");
    mnuReport = submenu("mnuReport", "レポート出力(&X)");
    mnuCommand = submenu("mnuCommand", "ユーザー定義コマンド(&U)");
    popTree = submenu("popTree", "");
    for (const char *name : kNewActions)
        mnuNew1->addAction(Action(QString::fromLatin1(name)));

    QHash<QString, QAction *> own = {
        {QStringLiteral("mnuNew1"), mnuNew1->menuAction()},
        {QStringLiteral("mnuReport"), mnuReport->menuAction()},
        {QStringLiteral("mnuCommand"), mnuCommand->menuAction()},
    };
    if (frmMain)
        own.insert(QStringLiteral("actViewField"), frmMain->Action(QStringLiteral("actViewField")));
    auto fill = [&](QMenu *menu, const QList<const char *> &items) {
        int separators = 0;
        for (const char *item : items) {
            const QString name = QString::fromLatin1(item);
            if (name == QLatin1String("-"))
                menu->addSeparator()->setObjectName(menu->objectName() + QStringLiteral("Sep")
                                                    + QString::number(++separators));
            else if (name.startsWith(QLatin1Char('@'))) {
                if (QAction *a = own.value(name.mid(1)))
                    menu->addAction(a);
            } else
                menu->addAction(Action(name));
        }
    };
    fill(mnuObject, kObjectMenu);
    fill(popTree, kTreePopup);
    connect(mnuObject, &QMenu::aboutToShow, this, [this] {
        if (mnuObjectClick)
            mnuObjectClick(mnuObject);
    });

    lstObject->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(lstObject, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &pos) { lstObjectContextPopup(pos); });
    lstTree->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(lstTree, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &pos) { lstTreeContextPopup(pos); });
}

QList<QMenu *> TfrmObject::MergedMenus() const
{
    return {mnuObject};
}

void TfrmObject::lstObjectContextPopup(const QPoint &Pos)
{
    Q_UNUSED(Pos);
    // The states are computed as the menu shows (aboutToShow); the menu opens where the
    // mouse is, also when the keyboard asked for it.
    mnuObject->popup(QCursor::pos());
}

void TfrmObject::lstTreeContextPopup(const QPoint &Pos)
{
    // A right click chooses the node first; the menu's items work on that node.
    if (QTreeWidgetItem *node = lstTree->itemAt(Pos))
        lstTree->setCurrentItem(node);
    TreePopupNode = lstTree->currentItem();
    if (popTreePopup)
        popTreePopup(popTree);
    popTree->exec(QCursor::pos());
    TreePopupNode = nullptr;
}

void TfrmObject::SetShortCut()
{
    if (!frmMain)
        return;
    for (const TShortCutPair &p : kShortCuts) {
        QAction *own = Action(QString::fromLatin1(p.Own));
        QAction *frame = frmMain->Action(QString::fromLatin1(p.Frame));
        if (own && frame)
            own->setShortcut(frame->shortcut());
    }
}
