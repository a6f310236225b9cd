// Spreadsheet and clipboard output of the monitors' lists and grids.
#include "monitor/gridoutput.h"

#include "controls/ktcomctrls.h"
#include "controls/rdatautil.h"
#include "core/fmain.h"
#include "core/ktapp.h"
#include "core/ktenv.h"
#include "core/ktfiles.h"
#include "core/ktglobals.h"
#include "core/ktmsg.h"
#include "core/ktoptions.h"
#include "platform/xlsxwriter.h"

#include <QClipboard>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QScopeGuard>

using namespace Qt::StringLiterals;

TOutputTable ListViewTable(const TktListView &List)
{
    TOutputTable table;
    const int columns = List.columnCount();
    const QTreeWidgetItem *header = List.headerItem();
    for (int c = 0; c < columns; ++c)
        table.Header << header->text(c);
    table.Rows.reserve(List.topLevelItemCount());
    for (int r = 0; r < List.topLevelItemCount(); ++r) {
        const QTreeWidgetItem *item = List.topLevelItem(r);
        QStringList cells;
        cells.reserve(columns);
        for (int c = 0; c < columns; ++c)
            cells << item->text(c);
        table.Rows << cells;
    }
    return table;
}

QString JoinLines(const QString &Value)
{
    QString text = Value;
    return text.replace(u"\r\n"_s, u" "_s);
}

void WriteOutputWorkbook(const QString &FileName, const TOutputTable &Table, const TColumnWidths &Widths)
{
    QDir().mkpath(QFileInfo(FileName).absolutePath());
    TXlsxWorkbook book(FileName, true);
    TXlsxSheet &sheet = book.AddSheet(u"Sheet1"_s);
    for (int c = 0; c < Table.Header.size(); ++c)
        sheet.SetText(0, c, Table.Header[c]);
    for (int r = 0; r < Table.Rows.size(); ++r) {
        const QStringList &cells = Table.Rows[r];
        for (int c = 0; c < cells.size(); ++c)
            sheet.SetText(r + 1, c, c == 0 ? cells[c] : JoinLines(cells[c]));
    }
    for (const auto &[column, width] : Widths)
        sheet.SetColumnWidth(column, width);
    book.Save();
}

namespace {

QString clipCell(const QString &Value, QChar Separator, bool JoinBreaks)
{
    QString text = JoinBreaks ? JoinLines(Value) : Value;
    if (Separator != u',')
        return text;
    if (!text.contains(u',') && !text.contains(u'"') && !text.contains(u'\r') && !text.contains(u'\n'))
        return text;
    return u'"' + text.replace(u"\""_s, u"\"\""_s) + u'"';
}

} // namespace

QString OutputClipboardText(const TOutputTable &Table, QChar Separator, bool JoinBreaks,
                            const std::function<bool(int Row)> &Stop)
{
    QString text;
    const int count = int(Table.Rows.size());
    for (int r = 0; r < count; ++r) {
        const QStringList &cells = Table.Rows[r];
        for (int c = 0; c < cells.size(); ++c) {
            if (c > 0)
                text += Separator;
            text += clipCell(cells[c], Separator, JoinBreaks);
        }
        text += u"\r\n"_s;
        if (Stop && Stop(r + 1))
            break;
    }
    return text;
}

bool OutputTableToExcel(QWidget *Parent, const QString &BaseName, const TOutputTable &Table, bool StoreFolder,
                        const TColumnWidths &Widths)
{
    return OutputWorkbookToExcel(
        Parent, BaseName, [&](const QString &FileName) { WriteOutputWorkbook(FileName, Table, Widths); }, StoreFolder,
        u"ファイルに出力しました。"_s);
}

bool OutputWorkbookToExcel(QWidget *Parent, const QString &BaseName, const std::function<void(const QString &)> &Write,
                           bool StoreFolder, const QString &Done)
{
    const QString proposed = MakeUniqueFileName(Option.ExcelDir + BaseName + Option.ExcelExt);
    const QString fileName
        = AskOutputFileName(Parent, proposed, ExcelFilter + u"|すべてのファイル(*.*)|*.*"_s);
    if (fileName.isEmpty())
        return false;
    const auto idle = qScopeGuard([] {
        if (frmMain)
            frmMain->SetDefMessage();
    });
    try {
        const rdata::WaitCursor wait;
        Write(fileName);
    } catch (const EXlsxError &e) {
        ShowMessageBox(e.message(), MB_OK | MB_ICONWARNING);
        return false;
    } catch (...) {
        ShowCurrentException();
        return false;
    }
    ShowMessageBox(Done, MB_OK | MB_ICONINFORMATION);
    if (StoreFolder)
        Option.ExcelDir = QFileInfo(fileName).absolutePath() + u'/';
    return true;
}

bool OutputTableToClipboard(const TOutputTable &Table, bool JoinBreaks)
{
    bool comma = Option.PasteColumn == 1;
    if (Option.PasteDialog) {
        const int answer = ShowCheckMessageBox(u"結果をクリップボードにコピーしますか？"_s, MB_YESNO | MB_ICONQUESTION,
                                               {{u"カンマ区切りにする(非チェック時はタブ区切り)"_s, &comma}});
        if (answer != IDYES)
            return false;
    }
    Option.PasteColumn = comma ? 1 : 0;
    const auto idle = qScopeGuard([] {
        if (frmMain)
            frmMain->SetDefMessage();
    });
    QGuiApplication::clipboard()->clear();
    const int total = int(Table.Rows.size());
    const QString text = OutputClipboardText(Table, comma ? u',' : u'\t', JoinBreaks, [total](int row) {
        if (frmMain)
            frmMain->SetLoopMessage(row, total);
        return IsEscapePressed();
    });
    QGuiApplication::clipboard()->setText(text);
    ShowMessageBox(u"クリップボードに出力しました。"_s, MB_OK | MB_ICONINFORMATION);
    return true;
}
