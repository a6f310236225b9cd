// The values widgets find hardest (hardvalues.sql: infinities, BC, far years,
// microseconds, NaN, -0, huge numerics, every kind of line end, astral characters, long
// texts, odd enum labels, empty ranges) in the table's data page and in the SQL window's
// editable result, driven by real keys and clicks: every editor a cell opens, left
// unchanged by Enter, Tab, Esc or a click, writes nothing; a cell copied and pasted back
// into itself keeps its value; a character typed at the end of a value is the one change
// the server sees, the value's own bytes kept (a leading U+FEFF, bytes in Shift_JIS or
// Latin-1), and a value its dialog cannot write back unchanged is left alone.
#include "programfixture.h"
#include "support/trace.h"

#include "controls/flob.h"
#include "controls/fmemo.h"
#include "editor/ktmemo.h"
#include "platform/db/dbtypes.h"

#include <QClipboard>
#include <QDateTimeEdit>
#include <QLabel>
#include <QScopeGuard>
#include <QTabWidget>
#include <QFile>
#include <QPushButton>

namespace {

using namespace testsupport;
using namespace Qt::StringLiterals;

const char *const kTables[] = {"times", "numbers", "texts", "others"};

// The fixture, made in the database's public schema.
QString hardValues()
{
    QFile file(QStringLiteral(TESSALY_APP_TEST_DIR "/hardvalues.sql"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QString sql = QString::fromUtf8(file.readAll());
    for (const char *line : {"DROP SCHEMA IF EXISTS hard CASCADE;", "CREATE SCHEMA hard;", "SET search_path = hard;"})
        sql.remove(QLatin1String(line));
    return sql;
}

enum class Leave { Enter, Tab, Esc, Click };
constexpr Leave kLeaves[] = {Leave::Enter, Leave::Tab, Leave::Esc, Leave::Click};
const char *nameOf(Leave How)
{
    static const char *const names[] = {"Enter", "Tab", "Esc", "a click"};
    return names[int(How)];
}

bool isTextKind(TFieldType Kind)
{
    return Kind == ftString || Kind == ftWideString || Kind == ftWideMemo || Kind == ftFixedChar
        || Kind == ftFixedWideChar || Kind == ftMemo;
}

class HardValues : public ProgramTest {
protected:
    static void SetUpTestSuite()
    {
        // An empty copy of each table, for records pasted into it.
        QString copies;
        for (const char *table : kTables)
            copies += QStringLiteral("CREATE TABLE copy_%1 (LIKE %1 INCLUDING ALL);").arg(QLatin1String(table));
        StartDatabase(QStringLiteral("hardvalues"), hardValues() + copies);
    }
    void SetUp() override
    {
        ProgramTest::SetUp();
        // The work space list below the windows hides the last rows of a table's data
        // page on the test's screen, where a click would miss them.
        ASSERT_TRUE(chooseMenuItem(*frame, QStringLiteral("mnuWorkSpace")));
    }
    // The rows of Table shown, every one of them read, as showRows shows them.
    TfraData *showRows(const char *Table, bool SqlWindow, TktMDIChild *&Window)
    {
        TfraData *data = ProgramTest::showRows(QLatin1String(Table), SqlWindow, Window);
        if (data)
            data->qryData->FetchAll();
        return data;
    }

    // Every row of every table as the server writes it.
    static QString rows()
    {
        QString all;
        for (const char *table : kTables)
            all += db->scalar(QStringLiteral("SELECT string_agg(x::text, E'\\n' ORDER BY id) FROM %1 x").arg(QLatin1String(table)))
                + u'\n';
        return all;
    }
    // The rows of After that differ from Before's, each beside its old form.
    static std::string changed(const QString &Before, const QString &After)
    {
        const QStringList before = Before.split(u'\n');
        const QStringList after = After.split(u'\n');
        QString text;
        for (qsizetype i = 0; i < std::max(before.size(), after.size()); ++i) {
            const QString was = before.value(i), now = after.value(i);
            if (was != now)
                text += QStringLiteral("was %1\nnow %2\n").arg(was.left(300), now.left(300));
        }
        return text.toStdString();
    }
    // The statements of the work that write.
    QStringList writes(const std::function<void()> &Work)
    {
        QStringList found;
        for (const QString &statement : StatementsSent(conn->dbsMain, Work))
            for (const char *verb : {"UPDATE", "INSERT", "DELETE"})
                if (statement.contains(QLatin1String(verb), Qt::CaseInsensitive))
                    found << statement;
        return found;
    }
    // The display position of the field Name in the record grid.
    static int positionOf(TfraData *Data, const QString &Name)
    {
        for (int position = 0; position < Data->grdData1->FieldItemCount(); ++position)
            if (Data->grdData1->ItemAt(position)->Field->FieldName() == Name)
                return position;
        ADD_FAILURE() << "no field " << Name.toStdString();
        return 0;
    }
    // The bytes the server holds in column Column (t: text, b: bytea) of the row Id of
    // texts, as hexadecimal.
    static QString storedHex(const char *Column, int Id)
    {
        const QString column = QLatin1String(Column);
        return db->scalar(QStringLiteral("SELECT coalesce(encode(%1, 'hex'), 'NULL') FROM texts WHERE id = %2")
                              .arg(column == QLatin1String("b") ? column : QStringLiteral("convert_to(%1, 'UTF8')").arg(column))
                              .arg(Id));
    }
    // The cell of record RecNo at display position Position of the record grid. The grid
    // shows rows as they arrive: on a busy machine the record may not be drawn yet.
    static QModelIndex cellOf(TfraData *Data, int RecNo, int Position)
    {
        TktDBGrid *grid = Data->grdData1;
        EXPECT_TRUE(QTest::qWaitFor([&] { return grid->IndexOf(RecNo, Position).isValid(); }, kActiveWaitMs))
            << "record " << RecNo << " never reached the grid (" << grid->model()->rowCount() << " rows, "
            << Data->qryData->RecordCount() << " records, visible " << grid->isVisible() << ", window "
            << (grid->window() ? grid->window()->metaObject()->className() : "") << ")";
        return grid->IndexOf(RecNo, Position);
    }
    // What the grid shows in that cell.
    static QString shownAt(TfraData *Data, int RecNo, int Position)
    {
        return Data->grdData1->model()->data(cellOf(Data, RecNo, Position)).toString();
    }
    // Clicks the cell of record RecNo at display position Position of the record grid.
    static void clickCell(TfraData *Data, int RecNo, int Position)
    {
        TktDBGrid *grid = Data->grdData1;
        const QModelIndex cell = cellOf(Data, RecNo, Position);
        ASSERT_TRUE(cell.isValid());
        grid->scrollTo(cell);
        click(grid->viewport(), grid->GetCellRect(RecNo, Position).center());
        // A click that missed the cell would leave the walk working on another one.
        EXPECT_EQ(Data->qryData->RecNo(), RecNo) << "the click missed the record";
    }
    // Ctrl+Enter on the chosen cell opens its value dialog, which the answer set with
    // whenModalShows works and closes (Answered then set); the frame takes the keys again.
    void runValueDialog(const bool &Answered)
    {
        keyTo(frame.get(), Qt::Key_Return, Qt::ControlModifier);
        ASSERT_TRUE(QTest::qWaitFor([&] { return Answered && !QApplication::activeModalWidget(); }, kActiveWaitMs))
            << "no dialog opened, or it stayed open";
        // A dialog gone, the frame takes the keys again once the window system says so.
        if (QApplication::activeWindow() != frame.get()) {
            ASSERT_TRUE(activateWindow(frame.get()));
        }
    }
    // Leaves the cell's editor How, a click going to another cell of the record.
    void leave(TfraData *Data, Leave How, int RecNo, int Position) const
    {
        switch (How) {
        case Leave::Enter:
            keyInFront(Qt::Key_Return);
            break;
        case Leave::Tab:
            keyInFront(Qt::Key_Tab);
            break;
        case Leave::Esc:
            keyInFront(Qt::Key_Escape);
            break;
        case Leave::Click:
            clickCell(Data, RecNo, Position == 0 ? 1 : 0);
            break;
        }
    }
    // Work is done on the rows of each table, in its data page and then in the SQL
    // window's result of it; the rows are left as they were read, none in edit.
    void forEachTableShown(const std::function<void(TfraData *, int, int)> &Work)
    {
        for (const bool sqlWindow : {false, true}) {
            for (const char *table : kTables) {
                SCOPED_TRACE(std::string(table) + (sqlWindow ? " in the SQL window" : " on the data page"));
                TktMDIChild *window = nullptr;
                TfraData *data = showRows(table, sqlWindow, window);
                ASSERT_NE(data, nullptr);
                Work(data, data->qryData->RecordCount(), data->grdData1->FieldItemCount());
                EXPECT_EQ(data->qryData->State(), dsBrowse);
                closeWindow(window);
            }
        }
    }
    // Work on each cell of each table's data page, every row read: nothing it does may be
    // written, and every value reads back as it was.
    void forEachCellWritingNothing(const std::function<void(TfraData *, int, int)> &Work)
    {
        const QString before = rows();
        for (const char *table : kTables) {
            SCOPED_TRACE(table);
            TktMDIChild *window = nullptr;
            TfraData *data = showRows(table, false, window);
            ASSERT_NE(data, nullptr);
            const int records = data->qryData->RecordCount();
            const int fields = data->grdData1->FieldItemCount();
            const QStringList written = writes([&] {
                for (int recNo = 1; recNo <= records; ++recNo)
                    for (int position = 0; position < fields; ++position) {
                        SCOPED_TRACE(QStringLiteral("record %1, field %2").arg(recNo).arg(position).toStdString());
                        Work(data, recNo, position);
                        if (HasFatalFailure())
                            return;
                    }
                clickCell(data, 1, 0);
            });
            EXPECT_TRUE(written.isEmpty()) << written.join(u'\n').left(2000).toStdString();
            EXPECT_EQ(data->qryData->State(), dsBrowse);
            closeWindow(window);
        }
        const QString after = rows();
        EXPECT_TRUE(after == before) << changed(before, after);
    }
    // The editor the cell's button (Ctrl+Enter) opens, left unchanged How: the date
    // overlay as the cell editor is left; a value dialog by OK (Enter) or by Esc, Cancel
    // where OK is not offered (its Tab and click are those of the dialog's buttons).
    void openAndLeaveButtonEditor(TfraData *Data, Leave How, int RecNo, int Position)
    {
        const TColumn *item = Data->grdData1->ItemAt(Position);
        const TFieldType kind = item->Field->DataType();
        const bool dialog = isTextKind(kind) || IsBlobKind(kind);
        if (dialog && How != Leave::Enter && How != Leave::Esc)
            return;
        const bool ok = How == Leave::Enter;
        const auto answer = [ok](QDialog *dialog, QPushButton *okButton) {
            if (ok && okButton->isEnabled())
                click(okButton);
            else
                keyTo(dialog, Qt::Key_Escape);
        };
        if (isTextKind(kind))
            whenModalShows<TfrmMemo>([answer](TfrmMemo *d) { answer(d, d->btnOk); });
        else if (IsBlobKind(kind))
            whenModalShows<TfrmLob>([answer](TfrmLob *d) { answer(d, d->btnOk); });
        keyInFront(Qt::Key_Return, Qt::ControlModifier);
        if (Data->dtpInputDate->isVisible())
            leave(Data, How, RecNo, Position);
        // A dialog gone, the frame takes the keys again once the window system says so.
        if (QApplication::activeWindow() != frame.get()) {
            ASSERT_TRUE(activateWindow(frame.get()));
        }
    }
};

// A character typed at the end of the dialog's editor and taken back, by BackSpace or
// by Ctrl+Z as Undo says; then a line wider than the editor shows pasted, which the
// dialog refuses and takes back. A read-only editor takes none of it.
void typeAndTakeBack(QWidget *Dialog, TktMemo *Editor, bool ByUndo, testsupport::MessageRecorder &Sink)
{
    click(Editor);
    keyTo(Dialog, Qt::Key_End, Qt::ControlModifier);
    typeTextTo(Dialog, QStringLiteral("x"));
    if (ByUndo)
        keyTo(Dialog, Qt::Key_Z, Qt::ControlModifier);
    else
        keyTo(Dialog, Qt::Key_Backspace);
    const qsizetype asked = Sink.requests().size();
    keyTo(Dialog, Qt::Key_V, Qt::ControlModifier);
    if (!Editor->ReadOnly()) {
        EXPECT_TRUE(QTest::qWaitFor([&] { return Sink.requests().size() > asked; }, kActiveWaitMs))
            << "the paste was not refused";
    }
}

TEST_F(HardValues, EditorsLeftUnchangedWriteNothing)
{
    const QString before = rows();
    ASSERT_TRUE(before.contains(QStringLiteral("infinity")));
    forEachTableShown([&](TfraData *data, int records, int fields) {
        ASSERT_TRUE(data->btnUpdate->isChecked());
        const QStringList written = writes([&] {
            for (int recNo = 1; recNo <= records; ++recNo)
                for (int position = 0; position < fields; ++position)
                    for (const Leave how : kLeaves) {
                        SCOPED_TRACE(QStringLiteral("record %1, field %2, left by %3")
                                         .arg(recNo)
                                         .arg(position)
                                         .arg(QLatin1String(nameOf(how)))
                                         .toStdString());
                        clickCell(data, recNo, position);
                        leave(data, how, recNo, position);
                        if (data->grdData1->ItemAt(position)->ButtonStyle == cbsEllipsis) {
                            clickCell(data, recNo, position);
                            openAndLeaveButtonEditor(data, how, recNo, position);
                        }
                        ASSERT_FALSE(data->dtpInputDate->isVisible());
                    }
            // Off the last record: nothing is left to write.
            clickCell(data, 1, 0);
        });
        EXPECT_TRUE(written.isEmpty()) << written.join(u'\n').left(2000).toStdString();
    });
    const QString after = rows();
    EXPECT_TRUE(after == before) << changed(before, after);
}

TEST_F(HardValues, ACellCopiedAndPastedBackKeepsItsValue)
{
    const QString before = rows();
    forEachTableShown([&](TfraData *data, int records, int fields) {
        for (int recNo = 1; recNo <= records; ++recNo) {
            for (int position = 0; position < fields; ++position) {
                SCOPED_TRACE(QStringLiteral("record %1, field %2").arg(recNo).arg(position).toStdString());
                clickCell(data, recNo, position);
                keyInFront(Qt::Key_C, Qt::ControlModifier);
                keyInFront(Qt::Key_V, Qt::ControlModifier);
            }
            // The record posted as the next is clicked: on its last field, so that the
            // click on its first opens that cell's editor with the value chosen whole (a
            // click into an open editor puts the caret there).
            clickCell(data, recNo == records ? 1 : recNo + 1, fields - 1);
        }
        const QString after = rows();
        EXPECT_TRUE(after == before) << changed(before, after);
    });
}

// Every value dialog a cell opens, on every page it shows: a character typed and taken
// back, and a paste the dialog refuses, then OK: nothing is written, and every value reads
// back as it was, byte for byte, NULL as NULL.
TEST_F(HardValues, ValueDialogsTypedAndTakenBackWriteNothing)
{
    QGuiApplication::clipboard()->setText(QString(20000, u'p'));
    int opened = 0;
    forEachCellWritingNothing([&](TfraData *data, int recNo, int position) {
        const TColumn *item = data->grdData1->ItemAt(position);
        const TFieldType kind = item->Field->DataType();
        if (item->ButtonStyle != cbsEllipsis || !(isTextKind(kind) || IsBlobKind(kind)))
            return;
        const bool byUndo = (recNo + position) % 2 == 0;
        ++opened;
        clickCell(data, recNo, position);
        bool answered = false;
        if (isTextKind(kind)) {
            whenModalShows<TfrmMemo>([this, byUndo, &answered](TfrmMemo *d) {
                answered = true;
                ASSERT_TRUE(activateWindow(d));
                typeAndTakeBack(d, d->txtComment, byUndo, sink);
                if (d->btnOk->isEnabled())
                    click(d->btnOk);
                else
                    keyTo(d, Qt::Key_Escape);
            });
        } else {
            whenModalShows<TfrmLob>([this, byUndo, &answered](TfrmLob *d) {
                answered = true;
                ASSERT_TRUE(activateWindow(d));
                // The text page last, where OK takes what it holds, or before the binary
                // page, which takes it when the text page is left.
                const bool textLast = byUndo;
                const QList<QWidget *> pages = textLast
                    ? QList<QWidget *>{d->tabImage, d->tabOther, d->tabBinary, d->tabText}
                    : QList<QWidget *>{d->tabImage, d->tabOther, d->tabText, d->tabBinary};
                for (QWidget *page : pages) {
                    if (!d->pagData->isTabVisible(d->pagData->indexOf(page)))
                        continue;
                    showPageOf(page);
                    if (page == d->tabText) {
                        typeAndTakeBack(d, d->txtData, byUndo, sink);
                    } else if (page == d->tabBinary) {
                        click(d->txtBinary);
                        typeTextTo(d, QStringLiteral("x"));
                    }
                    // A page may ask (5,000 bytes of hexadecimal); it is answered No.
                    ASSERT_TRUE(d->isVisible());
                }
                click(d->btnOk);
            });
        }
        runValueDialog(answered);
        if (HasFatalFailure())
            return;
    });
    EXPECT_GT(opened, 0);
}

// Each cell's text typed again as its editor shows it, and each date of the date box
// stepped away and back, then Enter: a value typed as it was is no change, and nothing is
// written. A time the display format cannot hold (the end of the day) is drawn as the
// server wrote it, not as another time.
TEST_F(HardValues, ValuesTypedAgainAsShownWriteNothing)
{
    // What keys type one character at a time, as the text stands, and a user would type
    // again.
    const auto typeable = [](const QString &text) {
        return !text.isEmpty() && text.size() <= 100
            && std::all_of(text.begin(), text.end(), [](QChar c) { return c.isPrint() && !c.isSurrogate(); });
    };
    int retyped = 0;
    forEachCellWritingNothing([&](TfraData *data, int recNo, int position) {
        TktDBGrid *grid = data->grdData1;
        TDBField *field = grid->ItemAt(position)->Field;
        const QString server = field->ServerTextAt(recNo);
        if (server.startsWith(QLatin1String("24:00:00"))) {
            EXPECT_EQ(shownAt(data, recNo, position), server);
        }
        clickCell(data, recNo, position);
        auto *editor = qobject_cast<TDBGridInplaceEdit *>(QApplication::focusWidget());
        if (editor && !editor->isReadOnly() && typeable(editor->text())) {
            ++retyped;
            typeInFront(editor->text());
            keyInFront(Qt::Key_Return);
        }
        if (IsDateTimeKind(field->DataType()) && grid->ItemAt(position)->ButtonStyle == cbsEllipsis) {
            clickCell(data, recNo, position);
            keyInFront(Qt::Key_Return, Qt::ControlModifier);
            if (data->dtpInputDate->isVisible()) {
                keyInFront(Qt::Key_Up);
                keyInFront(Qt::Key_Down);
                keyInFront(Qt::Key_Return);
            }
        }
        ASSERT_FALSE(data->dtpInputDate->isVisible());
    });
    EXPECT_GT(retyped, 0);
}

// The user's own road to a value that starts with U+FEFF, in the table's data page and in
// the SQL window: the cell shows it and Ctrl+C copies it; F2, End, Z and Enter, or Z typed
// at the end in 文字列の編集 and OK, give the server the value's bytes with Z after them;
// and what was typed in the cell before 文字列の編集 opened is what it opens on.
TEST_F(HardValues, ALeadingZeroWidthNoBreakSpaceIsKeptByEveryRoad)
{
    const QString mark(QChar(QChar::ByteOrderMark));
    const QString original = mark + u'x';
    ASSERT_EQ(storedHex("t", 18).toStdString(), "efbbbf78");
    // The cell's editor; 文字列の編集; and Q typed in the cell's editor before 文字列の編集
    // opens, which opens on the text as typed.
    enum class Road { CellEditor, TextDialog, Both };
    for (const bool sqlWindow : {false, true}) {
        for (const Road road : {Road::CellEditor, Road::TextDialog, Road::Both}) {
            SCOPED_TRACE(std::string(sqlWindow ? "the SQL window" : "the data page")
                         + (road == Road::CellEditor ? ", the cell's editor"
                            : road == Road::TextDialog ? ", 文字列の編集"
                                                       : ", typed in the cell, then 文字列の編集"));
            const auto restore = qScopeGuard([] { db->exec(QStringLiteral("UPDATE texts SET t = E'\\uFEFFx' WHERE id = 18")); });
            TktMDIChild *window = nullptr;
            TfraData *data = showRows("texts", sqlWindow, window);
            ASSERT_NE(data, nullptr);
            const int recNo = recNoOf(data, 18);
            ASSERT_GT(recNo, 0) << data->qryData->RecordCount() << " records shown";
            const int position = positionOf(data, QStringLiteral("t"));
            EXPECT_EQ(shownAt(data, recNo, position), original);
            clickCell(data, recNo, position);
            QGuiApplication::clipboard()->clear();
            keyTo(frame.get(), Qt::Key_C, Qt::ControlModifier);
            EXPECT_EQ(QGuiApplication::clipboard()->text(), original);
            if (road == Road::CellEditor) {
                keyTo(frame.get(), Qt::Key_F2);
                keyTo(frame.get(), Qt::Key_End);
                typeTextTo(frame.get(), QStringLiteral("Z"));
                keyTo(frame.get(), Qt::Key_Return);
            } else {
                if (road == Road::Both) {
                    keyTo(frame.get(), Qt::Key_F2);
                    keyTo(frame.get(), Qt::Key_End);
                    typeTextTo(frame.get(), QStringLiteral("Q"));
                }
                const QString opened = road == Road::Both ? original + u'Q' : original;
                bool answered = false;
                whenModalShows<TfrmMemo>([&](TfrmMemo *d) {
                    answered = true;
                    ASSERT_TRUE(activateWindow(d));
                    EXPECT_EQ(d->txtComment->GetText(), opened);
                    keyTo(d, Qt::Key_End, Qt::ControlModifier);
                    typeTextTo(d, QStringLiteral("Z"));
                    click(d->btnOk);
                });
                runValueDialog(answered);
                ASSERT_FALSE(HasFatalFailure());
            }
            // Another record: the edited one is written.
            clickCell(data, recNo == 1 ? 2 : 1, 0);
            EXPECT_EQ(data->qryData->State(), dsBrowse);
            EXPECT_EQ(storedHex("t", 18).toStdString(), road == Road::Both ? "efbbbf78515a" : "efbbbf785a");
            closeWindow(window);
        }
    }
}

// Z typed at the end of each text and byte value of texts, in the value dialog its cell
// opens, then OK: the server then holds the value's own bytes with Z's after them. A
// value the dialog cannot show whole or write back unchanged is read-only there, and its
// OK leaves it alone.
TEST_F(HardValues, ZTypedAtTheEndOfAValueIsTheOneChange)
{
    // Bytes no encoding reads whole (NUL and 0xFF; a UTF-16 lone surrogate), a line past
    // what the editor reaches, and Shift_JIS that CP932 writes back with IBM's bytes.
    const QList<int> bytesKept = {10, 12, 19, 21};
    QMap<QString, QString> before;   // "t18" → hexadecimal
    const int ids = db->scalar(QStringLiteral("SELECT max(id) FROM texts")).toInt();
    ASSERT_EQ(ids, 21);
    for (int id = 1; id <= ids; ++id)
        for (const char *column : {"t", "b"})
            before[QLatin1String(column) + QString::number(id)] = storedHex(column, id);
    const auto restore = qScopeGuard([&] {
        for (int id = 1; id <= ids; ++id)
            db->exec(QStringLiteral("UPDATE texts SET t = convert_from(decode('%1', 'hex'), 'UTF8'), b = decode('%2', 'hex') "
                                    "WHERE id = %3")
                         .arg(before.value(u"t"_s + QString::number(id)), before.value(u"b"_s + QString::number(id)))
                         .arg(id));
    });
    TktMDIChild *window = nullptr;
    TfraData *data = showRows("texts", false, window);
    ASSERT_NE(data, nullptr);
    for (int id = 1; id <= ids; ++id) {
        for (const char *column : {"t", "b"}) {
            SCOPED_TRACE(QStringLiteral("id %1, %2").arg(id).arg(QLatin1String(column)).toStdString());
            const int recNo = recNoOf(data, id);
            clickCell(data, recNo, positionOf(data, QLatin1String(column)));
            bool answered = false;
            bool edited = false;
            const auto typeZ = [&](QDialog *d, TktMemo *editor, QPushButton *ok) {
                answered = true;
                ASSERT_TRUE(activateWindow(d));
                showPageOf(editor);
                edited = ok->isEnabled() && !editor->ReadOnly();
                click(editor);
                keyTo(d, Qt::Key_End, Qt::ControlModifier);
                typeTextTo(d, QStringLiteral("Z"));
                if (ok->isEnabled())
                    click(ok);
                else
                    keyTo(d, Qt::Key_Escape);
                // A question that keeps the dialog open would rewrite the value.
                if (d->isVisible()) {
                    ADD_FAILURE() << "OK asked: " << sink.last().Text.toStdString();
                    keyTo(d, Qt::Key_Escape);
                }
            };
            if (*column == 't')
                whenModalShows<TfrmMemo>([&](TfrmMemo *d) { typeZ(d, d->txtComment, d->btnOk); });
            else
                whenModalShows<TfrmLob>([&](TfrmLob *d) { typeZ(d, d->txtData, d->btnOk); });
            runValueDialog(answered);
            ASSERT_FALSE(HasFatalFailure());
            clickCell(data, recNo == 1 ? 2 : 1, 0);
            const QString was = before.value(QLatin1String(column) + QString::number(id));
            const bool kept = *column == 't' ? !edited : bytesKept.contains(id);
            if (*column == 'b') {
                EXPECT_EQ(edited, !kept) << "the text page's editing";
            }
            EXPECT_EQ(storedHex(column, id).toStdString(), (kept ? was : was + u"5a"_s).toStdString());
        }
    }
    EXPECT_EQ(data->qryData->State(), dsBrowse);
    closeWindow(window);
}

// Every record of each table copied (select-all, Ctrl+C) and pasted (Ctrl+V) into an empty
// copy of the table, from the data page or the SQL window's result into another data page
// or a result: every value comes back byte for byte, NULL as NULL, '' as '', each line end
// as it was.
TEST_F(HardValues, RecordsCopiedAndPastedIntoAnEmptyCopyKeepEveryByte)
{
    const struct {
        const char *what;
        bool fromSql, intoSql;
    } roads[] = {
        {"data page to data page", false, false},
        {"SQL window to data page", true, false},
        {"data page to SQL window", false, true},
    };
    for (const auto &road : roads) {
        for (const char *name : kTables) {
            SCOPED_TRACE(std::string(name) + ", " + road.what);
            const QString table = QLatin1String(name);
            const QString copy = QStringLiteral("copy_") + table;
            ASSERT_TRUE(db->exec(QStringLiteral("TRUNCATE ") + copy));
            TktMDIChild *from = nullptr;
            TfraData *source = showRows(name, road.fromSql, from);
            ASSERT_NE(source, nullptr);
            // A cell other than the current one: its editor opens with its text chosen
            // whole, and select-all then takes every record.
            clickCell(source, 1, 1);
            ASSERT_TRUE(chooseMenuItem(*frame, QStringLiteral("actEditSelectAll")));
            ASSERT_EQ(source->grdData1->Selection().Count(), source->qryData->RecordCount());
            keyTo(frame.get(), Qt::Key_C, Qt::ControlModifier);
            closeWindow(from);

            TktMDIChild *into = nullptr;
            TfraData *target = ProgramTest::showRows(copy, road.intoSql, into);
            ASSERT_NE(target, nullptr);
            ASSERT_TRUE(target->btnUpdate->isChecked());
            TktDBGrid *grid = target->grdData1;
            click(grid->viewport(), QPoint(grid->viewport()->width() / 2, 8));
            keyTo(frame.get(), Qt::Key_V, Qt::ControlModifier);
            // Left on one more new record, empty, which Esc gives up.
            keyTo(frame.get(), Qt::Key_Escape);
            EXPECT_EQ(target->qryData->State(), dsBrowse);
            closeWindow(into);
            EXPECT_EQ(db->scalar(QStringLiteral("SELECT count(*) FROM ") + copy), db->scalar(QStringLiteral("SELECT count(*) FROM ") + table));
            const QString differ = QStringLiteral("encode(convert_to(orig::text, 'UTF8'), 'hex')"
                                                  " IS DISTINCT FROM encode(convert_to(pasted::text, 'UTF8'), 'hex')");
            EXPECT_EQ(db->scalar(QStringLiteral("SELECT coalesce(string_agg(id::text, ',' ORDER BY id), '') FROM %1 orig"
                                                " FULL JOIN %2 pasted USING (id) WHERE %3")
                                     .arg(table, copy, differ)),
                      QString())
                << "the ids of the records that differ";
        }
    }
}

// A record's first cell that keys can type again, typed as its editor shows it, then the
// record left by each road that writes a row in turn (+ and its new row given up, the four
// move buttons, a click on another record), in the data page and in the SQL window's
// result, with auto-commit on: a record typed as it was is no change, whatever road leaves
// it, and nothing is written or committed.
TEST_F(HardValues, RecordsTypedAgainAsShownAndLeftByEachRoadWriteNothing)
{
    const auto typeable = [](const QString &text) {
        return !text.isEmpty() && text.size() <= 100
            && std::all_of(text.begin(), text.end(), [](QChar c) { return c.isPrint() && !c.isSurrogate(); });
    };
    const struct {
        const char *name;
        std::function<void(TfraData *, int)> go; // the record left, its number given
    } roads[] = {
        {"+ and Esc", [this](TfraData *d, int) { click(d->btnIns); keyTo(frame.get(), Qt::Key_Escape); }},
        {"|◀", [](TfraData *d, int) { click(d->btnFirst); }},
        {"◀", [](TfraData *d, int) { click(d->btnPrev); }},
        {"▶", [](TfraData *d, int) { click(d->btnNext); }},
        {"▶|", [](TfraData *d, int) { click(d->btnLast); }},
        {"a click on another record", [](TfraData *d, int recNo) { clickCell(d, recNo == 1 ? 2 : 1, 0); }},
    };
    const QString before = rows();
    int left = 0;
    forEachTableShown([&](TfraData *data, int records, int fields) {
        const QStringList written = writes([&] {
            for (int recNo = 1; recNo <= records; ++recNo) {
                for (int position = 0; position < fields; ++position) {
                    clickCell(data, recNo, position);
                    auto *editor = qobject_cast<TDBGridInplaceEdit *>(QApplication::focusWidget());
                    if (!editor || editor->isReadOnly() || !typeable(editor->text()))
                        continue;
                    const auto &road = roads[left++ % std::size(roads)];
                    SCOPED_TRACE(QStringLiteral("record %1, field %2, left by %3")
                                     .arg(recNo)
                                     .arg(position)
                                     .arg(QString::fromUtf8(road.name))
                                     .toStdString());
                    typeTextTo(frame.get(), editor->text());
                    road.go(data, recNo);
                    EXPECT_EQ(data->qryData->State(), dsBrowse);
                    break;
                }
            }
        });
        EXPECT_TRUE(written.isEmpty()) << written.join(u'\n').left(2000).toStdString();
        EXPECT_EQ(db->scalar(QStringLiteral("SELECT state FROM pg_stat_activity WHERE pid = %1").arg(conn->dbsMain.BackendPID())),
                  QStringLiteral("idle"));
    });
    EXPECT_GT(left, int(std::size(roads)));
    const QString after = rows();
    EXPECT_TRUE(after == before) << changed(before, after);
}

} // namespace
