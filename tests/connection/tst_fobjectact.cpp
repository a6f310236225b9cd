// The connection window's object-list actions on a logged-on window: the action list,
// the menus and their order, the menu in the frame's bar, the shortcut keys taken from
// the frame.
#include "connfixture.h"

#include "connection/fobjectact.h"
#include "core/ktmenubar.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>

namespace {

class ObjectActions : public ConnectionTest {
protected:
    // A menu's entries as the tables write them: action names, "-", "@submenu".
    static QStringList entries(const QMenu *menu)
    {
        QStringList list;
        for (QAction *a : menu->actions()) {
            if (a->isSeparator())
                list << QStringLiteral("-");
            else if (a->menu())
                list << QStringLiteral("@") + a->menu()->objectName();
            else if (a->parent() != nullptr && a->parent()->objectName() == QLatin1String("actObject"))
                list << a->objectName();
            else
                list << QStringLiteral("@") + a->objectName();
        }
        return list;
    }
    QStringList menuBarTitles() const
    {
        QStringList titles;
        for (QAction *a : frame->mnuMain->actions())
            titles << a->text();
        return titles;
    }
};

TEST_F(ObjectActions, EveryActionCarriesItsNameCaptionHintImageAndCategory)
{
    TfrmObject *w = logon();
    ASSERT_NE(w, nullptr);
    ASSERT_EQ(ObjectActionTable().size(), 47);
    for (const TObjectActionDef &d : ObjectActionTable()) {
        SCOPED_TRACE(d.Name);
        auto *a = w->findChild<QAction *>(QString::fromLatin1(d.Name));
        ASSERT_NE(a, nullptr);
        EXPECT_EQ(a, w->Action(QString::fromLatin1(d.Name)));
        EXPECT_EQ(a->text(), QString::fromUtf8(d.Caption));
        const QString hint = a->property("Hint").toString();
        EXPECT_EQ(hint.count(QLatin1Char('|')), 1);
        EXPECT_EQ(a->toolTip() + QStringLiteral("|") + a->statusTip(), hint);
        EXPECT_TRUE(a->statusTip().endsWith(QStringLiteral("。")));
        EXPECT_EQ(a->property("ImageIndex").toInt(), d.Image);
        EXPECT_EQ(a->property("Category").toString(),
                  d.Tree ? QStringLiteral("オブジェクトツリー") : QStringLiteral("オブジェクトリスト"));
    }
    EXPECT_EQ(w->Action("actOpen")->property("Hint").toString(), QStringLiteral("開く|選択中のオブジェクトを開きます。"));
}

TEST_F(ObjectActions, NewObjectSubmenuHoldsTheFourteenKindsByTheirCodes)
{
    TfrmObject *w = logon();
    ASSERT_NE(w, nullptr);
    const struct {
        const char *Name;
        const char *Caption;
        int Code;
    } rows[] = {
        {"actNewTable", "テーブル(&T)", 45},       {"actNewIndex", "インデックス(&I)", 46},
        {"actNewView", "ビュー(&V)", 47},          {"actNewProc", "プロシージャ(&P)", 51},
        {"actNewFunc", "ファンクション(&F)", 52},  {"actNewPack", "パッケージ(&K)", 53},
        {"actNewType", "タイプ(&O)", 55},          {"actNewTrigger", "トリガー(&G)", 57},
        {"actNewSeq", "シーケンス(&Q)", 58},       {"actNewSynonym", "シノニム(&S)", 60},
        {"actNewMView", "マテリアライズドビュー(&M)", 61}, {"actNewConst", "制約(&N)", 66},
        {"actNewRule", "ルール(&R)", 127},         {"actNewAgrg", "集約関数(&H)", 128},
    };
    auto *menu = w->findChild<QMenu *>("mnuNew1");
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->title(), QStringLiteral("新規作成(&N)"));
    ASSERT_EQ(menu->actions().size(), int(std::size(rows)));
    for (size_t i = 0; i < std::size(rows); ++i) {
        QAction *a = menu->actions().at(int(i));
        EXPECT_EQ(a->objectName(), QLatin1String(rows[i].Name));
        EXPECT_EQ(a->text(), QString::fromUtf8(rows[i].Caption));
        EXPECT_EQ(a->property("ImageIndex").toInt(), rows[i].Code);
    }
}

TEST_F(ObjectActions, ListMenuAndTreePopupKeepTheirOrder)
{
    TfrmObject *w = logon();
    ASSERT_NE(w, nullptr);
    auto *menu = w->findChild<QMenu *>("mnuObject");
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->title(), QStringLiteral("オブジェクトリスト(&O)"));
    EXPECT_EQ(entries(menu), (QStringList{"@mnuNew1", "actNew", "actCopy", "actPaste", "actDelete", "actRename", "-",
                                          "actOpenDefine", "actOpenData", "actOpenDataTop", "actOpenSource",
                                          "actIndexFragment", "-", "actScript", "@mnuReport", "actPrint",
                                          "actExport", "actLoad", "-", "@actViewField", "actGrant", "actCross",
                                          "actMatrix", "actAnalyze", "actComment", "@mnuCommand", "-", "actExec",
                                          "actSynonym", "actGrep", "actAddWorkSpace"}));
    EXPECT_EQ(w->findChild<QMenu *>("mnuReport")->title(), QStringLiteral("レポート出力(&X)"));
    EXPECT_EQ(w->findChild<QMenu *>("mnuCommand")->title(), QStringLiteral("ユーザー定義コマンド(&U)"));
    // The column browser is the frame's own action.
    EXPECT_TRUE(menu->actions().contains(frame->Action("actViewField")));

    auto *popup = w->findChild<QMenu *>("popTree");
    ASSERT_NE(popup, nullptr);
    EXPECT_EQ(entries(popup), (QStringList{"actLogon", "actNew", "-", "actUser", "actStorage", "actSession", "actLock",
                                           "actDatabase", "actPerform", "actDBLink", "actDBExport"}));
    EXPECT_EQ(popup->actions().at(2)->objectName(), QStringLiteral("popTreeSep1"));
}

TEST_F(ObjectActions, ListMenuStandsInTheFrameBarWhileItsWindowIsActive)
{
    TfrmObject *first = logon();
    ASSERT_NE(first, nullptr);
    const QString title = QStringLiteral("オブジェクトリスト(&O)");
    QStringList titles = menuBarTitles();
    ASSERT_EQ(titles.count(title), 1);
    EXPECT_EQ(titles.indexOf(title) + 1, titles.indexOf(QStringLiteral("ウィンドウ(&W)")));
    EXPECT_TRUE(frame->mnuMain->actions().contains(first->mnuObject->menuAction()));

    TfrmObject *second = logon();
    ASSERT_NE(second, nullptr);
    ASSERT_NE(second, first);
    frame->ActivateMDIChild(second);
    EXPECT_EQ(menuBarTitles().count(title), 1);
    EXPECT_TRUE(frame->mnuMain->actions().contains(second->mnuObject->menuAction()));
    EXPECT_FALSE(frame->mnuMain->actions().contains(first->mnuObject->menuAction()));

    frame->ActivateMDIChild(first);
    EXPECT_TRUE(frame->mnuMain->actions().contains(first->mnuObject->menuAction()));
    // Closing the active window shows the menu of the one activated next; with the
    // last window closed no such menu is left.
    first->SubWindow()->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(menuBarTitles().count(title), 1);
    EXPECT_TRUE(frame->mnuMain->actions().contains(second->mnuObject->menuAction()));
    second->SubWindow()->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(menuBarTitles().count(title), 0);
}

TEST_F(ObjectActions, ShortcutsFollowTheFrameActions)
{
    TfrmObject *w = logon();
    ASSERT_NE(w, nullptr);
    const QList<TShortCutPair> &pairs = ObjectShortCutTable();
    ASSERT_EQ(pairs.size(), 19);
    // Every pair gets a key of its own, so a swapped pair would show.
    for (int i = 0; i < pairs.size(); ++i)
        frame->Action(QString::fromLatin1(pairs[i].Frame))
            ->setShortcut(QKeySequence(QKeyCombination(Qt::ControlModifier | Qt::ShiftModifier, Qt::Key(Qt::Key_A + i))));
    frame->SetShortCut();
    for (int i = 0; i < pairs.size(); ++i) {
        SCOPED_TRACE(pairs[i].Own);
        EXPECT_EQ(w->Action(QString::fromLatin1(pairs[i].Own))->shortcut(),
                  QKeySequence(QKeyCombination(Qt::ControlModifier | Qt::ShiftModifier, Qt::Key(Qt::Key_A + i))));
    }
    EXPECT_EQ(w->Action("actDelete")->shortcut(), frame->Action("actEditDelete")->shortcut());
    EXPECT_EQ(w->Action("actRename")->shortcut(), frame->Action("actEditRename")->shortcut());
    EXPECT_EQ(w->Action("actCopy")->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_C));
    EXPECT_EQ(w->Action("actPaste")->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_V));
}

TEST_F(ObjectActions, HandlersOfOtherUnitsRunWhenFilledInAndNothingOtherwise)
{
    TfrmObject *w = logon();
    ASSERT_NE(w, nullptr);
    const struct {
        const char *Name;
        TfrmObject::TActionHandler TfrmObject::*Handler;
    } rows[] = {
        {"actCopy", &TfrmObject::actCopyExecute},     {"actPaste", &TfrmObject::actPasteExecute},
        {"actDelete", &TfrmObject::actDeleteExecute}, {"actScript", &TfrmObject::actScriptExecute},
        {"actPrint", &TfrmObject::actPrintExecute},   {"actRename", &TfrmObject::actRenameExecute},
        {"actGrep", &TfrmObject::actGrepExecute},     {"actIndexFragment", &TfrmObject::actIndexFragmentExecute},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.Name);
        QAction *a = w->Action(QString::fromLatin1(r.Name));
        a->trigger();
        QObject *sender = nullptr;
        w->*r.Handler = [&sender](QObject *s) { sender = s; };
        a->trigger();
        EXPECT_EQ(sender, a);
    }
    EXPECT_TRUE(sink.requests().isEmpty());
}

} // namespace
