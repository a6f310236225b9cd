// The user-command editor: saving writes the command file, names that would leave the
// folder are refused, the list follows the numbers, and changed values are never lost
// without a question.
#include "core/settingsfixture.h"
#include "support/activeframe.h"
#include "support/messagesink.h"

#include "connection/fusrcmd.h"
#include "controls/ktstdctl.h"
#include "core/ktapp.h"
#include "core/ktfiles.h"
#include "core/ktusrcmd.h"
#include "editor/ktmemo.h"

#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QKeySequenceEdit>
#include <QLineEdit>
#include <QListWidget>

namespace {

class UserCommandEditor : public SettingsTest {
protected:
    testsupport::MessageRecorder sink;

    static void write(const QString &name, int seq, const QString &sql = QStringLiteral("SELECT 1\r\n"))
    {
        TUserCommand c;
        c.Seq = seq;
        c.Name = name;
        c.SQL = sql;
        WriteUserCommandFile(name, c);
    }
    static QStringList listed(const TfrmUserCommand &d)
    {
        QStringList names;
        for (int i = 0; i < d.lstCommand->count(); ++i)
            names.append(d.lstCommand->item(i)->text());
        return names;
    }
    static QStringList files()
    {
        return QDir(UserCommandFolder()).entryList(QDir::Files, QDir::Name);
    }
    // The SQL as the user would replace it: one edit of the editor.
    static void edit(TfrmUserCommand &d, const QString &sql)
    {
        d.txtSQL->EditorSelectAll();
        d.txtSQL->EditorReplaceSel(sql);
    }
    static void fill(TfrmUserCommand &d, const QString &name, const QString &sql)
    {
        d.txtName->setText(name);
        edit(d, sql);
    }
};

TEST_F(UserCommandEditor, AddWritesTheCommandFile)
{
    TfrmUserCommand d;
    EXPECT_TRUE(listed(d).isEmpty());
    EXPECT_FALSE(d.actAdd->isEnabled());
    fill(d, QStringLiteral("grants"), QStringLiteral("SELECT *\r\nFROM pg_roles"));
    d.txtSeq->SetValueInt(10);
    d.hotCommand->setKeySequence(QKeySequence(Qt::CTRL | Qt::Key_G));
    d.chkDialog->setChecked(true);
    ASSERT_TRUE(d.actAdd->isEnabled());
    d.actAdd->trigger();
    EXPECT_TRUE(sink.requests().isEmpty());
    EXPECT_EQ(files(), QStringList({"grants.cmd"}));
    EXPECT_EQ(listed(d), QStringList({"grants"}));
    EXPECT_EQ(d.lstCommand->currentRow(), 0);
    EXPECT_FALSE(d.FModified);

    TUserCommand read;
    QString reason;
    ASSERT_EQ(ReadUserCommandFile(UserCommandFileName(QStringLiteral("grants")), 99.9, read, reason),
              TUserCommandRead::Ok);
    EXPECT_EQ(read.Seq, 10);
    EXPECT_EQ(read.ShortCut, 16455);
    EXPECT_TRUE(read.Dialog);
    EXPECT_FALSE(read.SQLWindow);
    EXPECT_FALSE(read.Error);
    EXPECT_EQ(read.SQL, QStringLiteral("SELECT *\r\nFROM pg_roles\r\n"));

    // A new editor shows it as saved.
    TfrmUserCommand again;
    EXPECT_EQ(again.txtName->text(), QStringLiteral("grants"));
    EXPECT_EQ(again.txtSeq->ValueInt(), 10);
    EXPECT_EQ(again.hotCommand->keySequence(), QKeySequence(Qt::CTRL | Qt::Key_G));
    EXPECT_TRUE(again.chkDialog->isChecked());
    EXPECT_EQ(again.txtSQL->GetText().trimmed(), QStringLiteral("SELECT *\r\nFROM pg_roles"));
    EXPECT_FALSE(again.actSave->isEnabled());
}

TEST_F(UserCommandEditor, RefusesWhatCannotBeSaved)
{
    // Something outside the folder that a name could reach.
    QDir().mkpath(UserCommandFolder());
    const struct {
        const char *Name;
        const char *SQL;
        const char *Message;
    } cases[] = {
        {"  ", "SELECT 1", "名前を入力して下さい。"},
        {"blank", " \r\n ", "ＳＱＬ文を入力して下さい。"},
        {"../outside", "SELECT 1", "コマンド名 ../outside はファイル名に使用できません。"},
        {"..", "SELECT 1", "コマンド名 .. はファイル名に使用できません。"},
        {"sub/name", "SELECT 1", "コマンド名 sub/name はファイル名に使用できません。"},
        {".hidden", "SELECT 1", "コマンド名 .hidden はファイル名に使用できません。"},
        {"ask?", "SELECT 1", "コマンド名 ask? はファイル名に使用できません。"},
    };
    TfrmUserCommand d;
    for (const auto &c : cases) {
        fill(d, QString::fromUtf8(c.Name), QString::fromUtf8(c.SQL));
        d.actAdd->trigger();
        ASSERT_FALSE(sink.requests().isEmpty()) << c.Name;
        EXPECT_TRUE(sink.last().Text.startsWith(QString::fromUtf8(c.Message))) << sink.last().Text.toStdString();
        EXPECT_TRUE(d.FModified);
    }
    EXPECT_TRUE(files().isEmpty());
    EXPECT_TRUE(listed(d).isEmpty());
    EXPECT_EQ(QDir(DataDir).entryList(QDir::Files), QStringList());
}

TEST_F(UserCommandEditor, ListsByNumberAndShowsUnreadableFilesEmpty)
{
    write(QStringLiteral("c"), 1);
    write(QStringLiteral("a"), 3);
    write(QStringLiteral("b"), 2);
    TfrmUserCommand d;
    EXPECT_EQ(listed(d), QStringList({"c", "b", "a"}));
    EXPECT_EQ(d.txtName->text(), QStringLiteral("c"));

    const struct {
        const char *What;
        QByteArray Content;
        const char *Message;
    } cases[] = {
        {"not XML", "<KTDOC", "指定されたファイルの形式を認識できません。"},
        {"no version", "<KTDOC><USERCMD SEQ=\"0\" SQL=\"x\"/></KTDOC>", "このバージョンのファイルには対応していません。"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.What);
        SaveBinaryFile(UserCommandFileName(QStringLiteral("0bad")), c.Content);
        sink.answerWith(IDOK);
        TfrmUserCommand e;
        EXPECT_EQ(listed(e).value(0), QStringLiteral("0bad"));
        EXPECT_EQ(sink.last().Text, QString::fromUtf8(c.Message));
        EXPECT_TRUE(e.txtName->text().isEmpty());
        EXPECT_FALSE(e.FModified);
        // The others still open.
        e.lstCommand->setCurrentRow(1);
        EXPECT_EQ(e.txtName->text(), QStringLiteral("c"));
    }
}

TEST_F(UserCommandEditor, AddUnderAnExistingName)
{
    write(QStringLiteral("first"), 1, QStringLiteral("SELECT 1\r\n"));
    write(QStringLiteral("second"), 2, QStringLiteral("SELECT 2\r\n"));
    TfrmUserCommand d;
    // The name of another command, in any letter case, is refused.
    d.txtName->setText(QStringLiteral("SECOND"));
    d.actAdd->trigger();
    EXPECT_EQ(sink.last().Text, QStringLiteral("同名のコマンドが既に存在しています。"));
    // The selected command's own name replaces its file.
    d.txtName->setText(QStringLiteral("first"));
    edit(d, QStringLiteral("SELECT 11"));
    d.actAdd->trigger();
    EXPECT_EQ(files(), QStringList({"first.cmd", "second.cmd"}));
    TUserCommand read;
    QString reason;
    ReadUserCommandFile(UserCommandFileName(QStringLiteral("first")), 99.9, read, reason);
    EXPECT_EQ(read.SQL, QStringLiteral("SELECT 11\r\n"));
    // A new name adds a second command; the first stays.
    d.txtName->setText(QStringLiteral("third"));
    d.txtSeq->SetValueInt(0);
    d.actAdd->trigger();
    EXPECT_EQ(files(), QStringList({"first.cmd", "second.cmd", "third.cmd"}));
    EXPECT_EQ(listed(d), QStringList({"third", "first", "second"}));
    EXPECT_EQ(d.lstCommand->currentItem()->text(), QStringLiteral("third"));
    // Save is for the shown command under its own name only.
    edit(d, QStringLiteral("SELECT 3"));
    EXPECT_TRUE(d.actSave->isEnabled());
    d.txtName->setText(QStringLiteral("renamed"));
    EXPECT_FALSE(d.actSave->isEnabled());
}

TEST_F(UserCommandEditor, DeletingTheLastCommandLeavesAnEmptyForm)
{
    write(QStringLiteral("only"), 1);
    TfrmUserCommand d;
    sink.answerWith(IDNO);
    d.actDelete->trigger();
    EXPECT_EQ(sink.last().Flags & MB_DEFBUTTON2, MB_DEFBUTTON2);
    EXPECT_EQ(files(), QStringList({"only.cmd"}));
    sink.answerWith(IDYES);
    d.actDelete->trigger();
    EXPECT_TRUE(files().isEmpty());
    EXPECT_TRUE(listed(d).isEmpty());
    EXPECT_TRUE(d.txtName->text().isEmpty());
    EXPECT_TRUE(d.txtSQL->GetText().isEmpty());
    EXPECT_FALSE(d.actDelete->isEnabled());
}

TEST_F(UserCommandEditor, ChangedValuesAreKeptUntilTheUserDecides)
{
    write(QStringLiteral("a"), 1, QStringLiteral("SELECT 'a'\r\n"));
    write(QStringLiteral("b"), 2, QStringLiteral("SELECT 'b'\r\n"));
    TfrmUserCommand d;
    edit(d, QStringLiteral("SELECT 'changed'"));
    ASSERT_TRUE(d.FModified);

    // Cancel: the previous selection and the changed values stay.
    sink.answerWith(IDCANCEL);
    d.lstCommand->setCurrentRow(1);
    EXPECT_EQ(sink.last().Text, QStringLiteral("情報が変更されています。登録しますか？"));
    EXPECT_EQ(d.lstCommand->currentRow(), 0);
    EXPECT_EQ(d.txtSQL->GetText(), QStringLiteral("SELECT 'changed'"));
    EXPECT_TRUE(d.FModified);

    // Closing asks the same; Cancel keeps the editor open.
    d.show();
    sink.answerWith(IDCANCEL);
    d.actExit->trigger();
    EXPECT_TRUE(d.isVisible());

    // Yes saves first, then the clicked command shows.
    sink.answerWith(IDYES);
    d.lstCommand->setCurrentRow(1);
    EXPECT_EQ(d.txtName->text(), QStringLiteral("b"));
    TUserCommand read;
    QString reason;
    ReadUserCommandFile(UserCommandFileName(QStringLiteral("a")), 99.9, read, reason);
    EXPECT_EQ(read.SQL, QStringLiteral("SELECT 'changed'\r\n"));

    // Revert loads the file again.
    edit(d, QStringLiteral("SELECT 'lost'"));
    sink.answerWith(IDYES);
    d.actRestore->trigger();
    EXPECT_EQ(d.txtSQL->GetText().trimmed(), QStringLiteral("SELECT 'b'"));
    EXPECT_FALSE(d.FModified);
    d.actExit->trigger();
    EXPECT_FALSE(d.isVisible());
}

// The empty shortcut field prompts in Japanese once the program has loaded Qt's
// translation at its start, as it does before any window is built.
TEST_F(UserCommandEditor, TheEmptyShortcutFieldPromptsInJapanese)
{
    ASSERT_TRUE(InstallQtTranslation());
    TfrmUserCommand d;
    const auto *prompt = d.hotCommand->findChild<QLineEdit *>();
    ASSERT_NE(prompt, nullptr);
    EXPECT_TRUE(d.hotCommand->keySequence().isEmpty());
    EXPECT_EQ(prompt->placeholderText(), QStringLiteral("ショートカットを押してください"));
}

} // namespace

// The shortcut field records what is pressed while it has the focus, Alt combinations
// included: the letters of the editor's own buttons (削除(&D), 終了(&X)) and of the
// frame's menus are the user's to choose. The keys go to the dialog's window.
TEST_F(UserCommandEditor, TheShortcutFieldRecordsAltCombinations)
{
    write(QStringLiteral("only"), 1);
    const struct {
        const char *name;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
    } cases[] = {
        {"the delete button's letter", Qt::Key_D, Qt::AltModifier},
        {"the exit button's letter", Qt::Key_X, Qt::AltModifier},
        {"a letter no button takes", Qt::Key_K, Qt::AltModifier},
        {"Alt with Shift", Qt::Key_D, Qt::AltModifier | Qt::ShiftModifier},
        {"Ctrl with Alt", Qt::Key_D, Qt::ControlModifier | Qt::AltModifier},
        {"Alt with a digit", Qt::Key_1, Qt::AltModifier},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TfrmUserCommand d;
        d.show();
        ASSERT_TRUE(testsupport::activateWindow(&d));
        d.hotCommand->setFocus();
        ASSERT_TRUE(QTest::qWaitFor([&d] { return d.hotCommand->isAncestorOf(QApplication::focusWidget())
                                                  || QApplication::focusWidget() == d.hotCommand; }));
        const qsizetype asked = sink.requests().size();
        testsupport::keyTo(&d, c.key, c.modifiers);
        EXPECT_EQ(d.hotCommand->keySequence().toString(), QKeySequence(QKeyCombination(c.modifiers, c.key)).toString());
        EXPECT_EQ(sink.requests().size(), asked);
        EXPECT_TRUE(d.isVisible());
        EXPECT_EQ(files(), QStringList({"only.cmd"}));
        d.FModified = false;
    }
}
