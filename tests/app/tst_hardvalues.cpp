// The values widgets find hardest (hardvalues.sql: infinities, BC, far years,
// microseconds, NaN, -0, huge numerics, every kind of line end, astral characters, long
// texts, odd enum labels, empty ranges) in the table's data page and in the SQL window's
// editable result, driven by real keys and clicks: every editor a cell opens, left
// unchanged by Enter, Tab, Esc or a click, writes nothing; a cell copied and pasted back
// into itself keeps its value.
#include "programfixture.h"
#include "support/trace.h"

#include "controls/flob.h"
#include "controls/fmemo.h"
#include "platform/db/dbtypes.h"

#include <QClipboard>
#include <QDateTimeEdit>
#include <QFile>
#include <QPushButton>

namespace {

using namespace testsupport;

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

void hit(Qt::Key Key, Qt::KeyboardModifiers Modifiers = {})
{
    pressKeys(QKeySequence(Key | Modifiers));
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
    return Kind == ftString || Kind == ftWideString || Kind == ftWideMemo;
}

class HardValues : public ProgramTest {
protected:
    static void SetUpTestSuite() { StartDatabase(QStringLiteral("hardvalues"), hardValues()); }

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
    // Clicks the cell of record RecNo at display position Position of the record grid.
    static void clickCell(TfraData *Data, int RecNo, int Position)
    {
        TktDBGrid *grid = Data->grdData1;
        grid->scrollTo(grid->IndexOf(RecNo, Position));
        click(grid->viewport(), grid->GetCellRect(RecNo, Position).center());
    }
    // Leaves the cell's editor How, a click going to another cell of the record.
    static void leave(TfraData *Data, Leave How, int RecNo, int Position)
    {
        switch (How) {
        case Leave::Enter:
            hit(Qt::Key_Return);
            break;
        case Leave::Tab:
            hit(Qt::Key_Tab);
            break;
        case Leave::Esc:
            hit(Qt::Key_Escape);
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
                TfraData *data = showRows(QLatin1String(table), sqlWindow, window);
                ASSERT_NE(data, nullptr);
                Work(data, data->qryData->RecordCount(), data->grdData1->FieldItemCount());
                EXPECT_EQ(data->qryData->State(), dsBrowse);
                closeWindow(window);
            }
        }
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
        hit(Qt::Key_Return, Qt::ControlModifier);
        if (Data->dtpInputDate->isVisible())
            leave(Data, How, RecNo, Position);
        // A dialog gone, the frame takes the keys again once the window system says so.
        if (QApplication::activeWindow() != frame.get()) {
            ASSERT_TRUE(activateWindow(frame.get()));
        }
    }
};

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
                hit(Qt::Key_C, Qt::ControlModifier);
                hit(Qt::Key_V, Qt::ControlModifier);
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

} // namespace
