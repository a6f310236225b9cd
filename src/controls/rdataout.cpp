// The result frame's commands on the whole result: the copy to the clipboard, the
// spreadsheet output and the aggregates of one column. The copy and the output write the
// same fields under the same titles; both stop on Esc and then say how far they came.
#include "controls/rdata.h"

#include "controls/fxlssql.h"
#include "controls/gridclip.h"
#include "controls/ktgrid.h"
#include "controls/ktstdctl.h"
#include "controls/rdatautil.h"
#include "core/fmain.h"
#include "core/ktdbform.h"
#include "core/ktenv.h"
#include "core/ktfiles.h"
#include "core/ktglobals.h"
#include "core/ktmdichild.h"
#include "core/ktmsg.h"
#include "core/ktsub.h"
#include "platform/db/dbconnection.h"
#include "platform/db/dbvalue.h"
#include "platform/xlsxtemplate.h"
#include "platform/xlsxwriter.h"

#include <QClipboard>
#include <QHeaderView>
#include <QPointer>
#include <QRegularExpression>
#include <QScopeGuard>

#include <cmath>
#include <optional>

using rdata::defMessage;
using rdata::loopMessage;
using rdata::WaitCursor;

namespace {

// Records between two looks at the Esc key.
constexpr int EscPollRecords = 1000;
// Above this many cells a new workbook is written row by row in constant memory.
constexpr qint64 ConstantMemoryCells = 100000;

// The most significant decimal digits a double keeps exactly: a number of more digits
// would show as another number in its cell, so its exact text is written instead.
constexpr int ExactDigits = 15;

// A whole number or a decimal fraction as the server writes numeric values ("-12.50"):
// its count of decimals, or nothing for another text (NaN, Infinity, huge values).
std::optional<int> exactDecimals(const QString &text)
{
    static const QRegularExpression plain(QStringLiteral("^-?([0-9]+)(?:\\.([0-9]+))?$"));
    const QRegularExpressionMatch m = plain.match(text);
    if (!m.hasMatch())
        return std::nullopt;
    QString digits = m.captured(1) + m.captured(2);
    while (digits.size() > 1 && digits.startsWith(u'0'))
        digits.remove(0, 1);
    if (digits.size() > ExactDigits)
        return std::nullopt;
    return int(m.capturedLength(2));
}

// The cell a value of the field's type becomes: numbers and dates as numbers in the
// format the grid shows them in, anything else (and a value no cell holds exactly) as text.
struct TNumberCell {
    double value = 0;
    QString format;
};
std::optional<TNumberCell> numberCell(TFieldType kind, const QString &text)
{
    switch (kind) {
    case ftSmallint:
    case ftInteger:
    case ftLargeint:
    case ftWord:
    case ftLongWord:
    case ftAutoInc:
    case ftShortint:
    case ftByte:
    case ftBCD:
    case ftFMTBcd: {
        const std::optional<int> decimals = exactDecimals(text);
        if (!decimals)
            return std::nullopt;
        // "12.50" keeps its two decimals in the cell as in the grid.
        return TNumberCell{text.toDouble(),
                           *decimals == 0 ? QStringLiteral("0") : QStringLiteral("0.") + QString(*decimals, u'0')};
    }
    case ftFloat:
    case ftSingle:
    case ftExtended: {
        // The server writes the shortest text that reads back as the same number. A
        // workbook has no negative zero: its cell would read 0.
        bool ok = false;
        const double value = text.toDouble(&ok);
        if (!ok || !std::isfinite(value) || (value == 0 && std::signbit(value)))
            return std::nullopt;
        return TNumberCell{value, QString()};
    }
    case ftDate:
        if (const auto serial = XlsxDateSerial(dbvalue::ParseDate(text)))
            return TNumberCell{*serial, XlsxDateFormat(DisplayDateFormat())};
        return std::nullopt;
    case ftDateTime:
    case ftTimeStamp:
    case ftTimeStampOffset: {
        // A time stamp with a zone is shown, and written, in the session's zone.
        const QDateTime at = dbvalue::ParseDateTime(text);
        if (const auto serial = XlsxDateSerial(at.date(), at.time()))
            return TNumberCell{*serial,
                               XlsxDateFormat(DisplayDateFormat() + QLatin1Char(' ') + DisplayTimeFormat())};
        return std::nullopt;
    }
    case ftTime: {
        const QTime time = dbvalue::ParseTime(text);
        if (!time.isValid())
            return std::nullopt;
        return TNumberCell{time.msecsSinceStartOfDay() / 86400000.0, XlsxDateFormat(DisplayTimeFormat())};
    }
    default:
        return std::nullopt;
    }
}

// A NULL leaves its cell out; an empty text is a cell holding the empty string, so that
// the two stay apart in the workbook as they are in the result.
void writeValue(TXlsxCells &sheet, int row, int col, const TDBField &field, int recNo)
{
    if (field.IsNullAt(recNo))
        return;
    const QString text = FieldValueText(field, recNo);
    if (text.isEmpty()) {
        sheet.SetEmptyText(row, col);
        return;
    }
    if (const std::optional<TNumberCell> cell = numberCell(field.DataType(), text))
        sheet.SetFormattedNumber(row, col, cell->value, cell->format);
    else
        sheet.SetText(row, col, text);
}

bool isTextOutputKind(TFieldType kind)
{
    switch (kind) {
    case ftString:
    case ftBytes:
    case ftVarBytes:
    case ftBlob: // written as its hexadecimal text
    case ftMemo:
    case ftFixedChar:
    case ftWideString:
    case ftFixedWideChar:
    case ftWideMemo:
        return true;
    default:
        return false;
    }
}

} // namespace

// ---------------------------------------------------------------- fields and titles

QList<TDBField *> TfraData::OutputFields() const
{
    const TktDBGrid *grid = VisibleGrid();
    QList<TDBField *> fields;
    for (int pos = 0; pos < grid->FieldItemCount(); ++pos)
        if (grid->ItemShown(pos))
            fields << grid->ItemAt(pos)->Field;
    return fields;
}

QString TfraData::FieldTitle(const TDBField &field, TTitleMode mode) const
{
    const QString name = field.DisplayName();
    if (mode != tmComment || !parentWidget())
        return name;
    const QString comment = host().ColumnComment(name);
    return comment.isEmpty() ? name : comment;
}

QString ColumnListComment(const TktStringGrid &list, int nameCol, int commentCol, const QString &name)
{
    for (int row = list.RowCount() - 1; row >= 1; --row)
        if (list.Cells(nameCol, row) == name)
            return list.Cells(commentCol, row);
    return {};
}

bool TfraData::fetchWhole(int *total)
{
    const bool cutBefore = qryData->FetchStopped();
    // Read to the end without moving the current record: the grid stays where the user is.
    qryData->FetchAll();
    *total = qryData->RecordCount();
    // Esc (or the memory bound) stopped reading now: the result cannot be written whole.
    return cutBefore || !qryData->FetchStopped();
}

// ---------------------------------------------------------------- clipboard

QString TfraData::ResultText(TTitleMode titles, QChar separator, bool *interrupted, int *done, int *total)
{
    *interrupted = false;
    *done = 0;
    const QList<TDBField *> fields = OutputFields();
    qryData->DisableControls();
    const auto enable = qScopeGuard([this] { qryData->EnableControls(); });
    loopMessage(0, 0);
    if (!fetchWhole(total)) {
        *interrupted = true;
        return {};
    }
    QStringList titleTexts;
    if (titles != tmNone)
        for (TDBField *f : fields)
            titleTexts << FieldTitle(*f, titles);
    // Measured first, then written into one buffer.
    qsizetype length = 0;
    for (const QString &t : titleTexts)
        length += t.size() + 1;
    // Each value as the server wrote it, which it reads back as the same value.
    for (int r = 1; r <= *total; ++r)
        for (TDBField *f : fields)
            length += f->ServerTextAt(r).size() + 3;
    length += 2 * qsizetype(*total) + 2;
    QString text;
    text.reserve(length);
    if (!titleTexts.isEmpty()) {
        for (qsizetype k = 0; k < titleTexts.size(); ++k)
            text += (k > 0 ? QString(separator) : QString()) + QuoteClipValue(titleTexts[k], separator, false);
        text += QStringLiteral("\r\n");
    }
    for (int r = 1; r <= *total; ++r) {
        if (r % EscPollRecords == 0) {
            loopMessage(r, *total);
            if (IsEscapePressed()) {
                *interrupted = true;
                break;
            }
        }
        for (qsizetype k = 0; k < fields.size(); ++k) {
            if (k > 0)
                text += separator;
            text += QuoteClipValue(fields[k]->ServerTextAt(r), separator, fields[k]->IsNullAt(r));
        }
        text += QStringLiteral("\r\n");
        *done = r;
    }
    return text;
}

void TfraData::btnCopyClick()
{
    if (!qryData->Active())
        return;
    bool comma = Option.PasteColumn == 1;
    bool titles = Option.PasteTitle < tmNone;
    const auto reset = qScopeGuard([] { defMessage(); });
    if (Option.PasteDialog) {
        const int answer = ShowCheckMessageBox(QStringLiteral("結果をクリップボードにコピーしますか？"),
                                               MB_YESNO | MB_ICONQUESTION,
                                               {{QStringLiteral("見出しを出力する"), &titles},
                                                {QStringLiteral("カンマ区切りにする(非チェック時はタブ区切り)"), &comma}});
        if (answer != IDYES)
            return;
    }
    WaitCursor wait;
    Option.PasteColumn = comma ? 1 : 0;
    // Titles asked for in the question are display names unless comments are the setting.
    const TTitleMode titleMode = !titles ? tmNone : Option.PasteTitle == tmComment ? tmComment : tmColumnName;
    bool interrupted = false;
    int done = 0;
    int total = 0;
    try {
        const QString text = ResultText(titleMode, comma ? u',' : u'\t', &interrupted, &done, &total);
        if (interrupted) {
            // What was read so far is not offered as the result.
            ShowMessageBox(QStringLiteral("クリップボードへの出力を中断しました。(%1 / %2)").arg(done).arg(total),
                           MB_OK | MB_ICONWARNING);
            return;
        }
        QGuiApplication::clipboard()->setText(text);
    } catch (const std::exception &e) {
        VisibleGrid()->showError(e);
        return;
    }
    ShowMessageBox(QStringLiteral("クリップボードに出力しました。"), MB_OK | MB_ICONINFORMATION);
}

// ---------------------------------------------------------------- spreadsheet

bool TfraData::askOutput(TXlsOutputChoice &choice)
{
    choice = {};
    const QString defaultName
        = MakeUniqueFileName(Option.ExcelDir + StripFileNameChars(FTableName) + Option.ExcelExt);
    if (Option.ExcelDialog) {
        choice.FileName
            = AskOutputFileName(this, defaultName, ExcelFilter + QStringLiteral("|すべてのファイル(*.*)|*.*"));
        return !choice.FileName.isEmpty();
    }
    TfrmXlsSQL dialog(this);
    dialog.chkRefresh->setEnabled(qryData->Active());
    dialog.txtSaveFile->setText(defaultName);
    if (ExecModal(dialog) != 1)
        return false;
    choice.FileName = dialog.txtSaveFile->text();
    choice.SheetName = dialog.txtSheet->text();
    choice.FormFile = dialog.txtFormFile->text();
    choice.Column = dialog.cmbColumn->currentIndex();
    choice.Row = dialog.txtRow->ValueInt() - 1;
    return true;
}

void TfraData::rereadResult()
{
    if (TResultHost *reader = FindResultHost(this); reader && reader->RereadResult(*this))
        return;
    for (QWidget *w = parentWidget(); w; w = w->parentWidget())
        if (auto *child = qobject_cast<TktMDIChild *>(w)) {
            child->WMKtReload();
            return;
        }
}

void TfraData::btnExcelClick()
{
    TXlsOutputChoice choice;
    if (!askOutput(choice))
        return;
    const auto reset = qScopeGuard([] { defMessage(); });
    if (!qryData->Active() || Option.ExcelRefresh) {
        // The host may free this frame while it reads its results again.
        QPointer<TfraData> self(this);
        rereadResult();
        if (!self) {
            ShowMessageBox(QStringLiteral("結果が読み直されたため、出力を中止しました。"), MB_OK | MB_ICONWARNING);
            return;
        }
    }
    if (!qryData->Active()) {
        ShowMessageBox(QStringLiteral("SQL が結果を返しませんでした。"), MB_OK | MB_ICONWARNING);
        return;
    }
    int done = 0;
    int total = 0;
    try {
        WaitCursor wait;
        if (!WriteSpreadsheet(choice, &done, &total)) {
            ShowMessageBox(QStringLiteral("ファイルへの出力を中断しました。(%1 / %2)").arg(done).arg(total),
                           MB_OK | MB_ICONWARNING);
            return;
        }
    } catch (const EXlsxError &e) {
        ShowMessageBox(e.message(), MB_OK | MB_ICONWARNING);
        return;
    } catch (const std::exception &e) {
        VisibleGrid()->showError(e);
        return;
    }
    ShowMessageBox(QStringLiteral("ファイルに出力しました。"), MB_OK | MB_ICONINFORMATION);
}

bool TfraData::WriteSpreadsheet(const TXlsOutputChoice &choice, int *done, int *total)
{
    *done = 0;
    *total = 0;
    CheckXlsxOutputName(choice.FileName);
    const QList<TDBField *> fields = OutputFields();
    qryData->DisableControls();
    const auto enable = qScopeGuard([this] { qryData->EnableControls(); });
    loopMessage(0, 0);
    if (!fetchWhole(total))
        return false;
    const bool byRow = Option.ExcelMode != 1;
    const TTitleMode titleMode = Option.ExcelTitle;
    const int titled = titleMode == tmNone ? 0 : 1;
    const int r0 = choice.Row;
    const int c0 = choice.Column;
    const qint64 records = *total;
    const qint64 rows = byRow ? r0 + titled + records : r0 + fields.size();
    const qint64 columns = byRow ? c0 + fields.size() : c0 + titled + records;
    // Refused before anything is written rather than halfway through.
    if (columns > XlsxMaxColumns)
        throw EXlsxError(QStringLiteral("Excelの最大列数を超えているため、出力できません。"));
    if (rows > XlsxMaxRows)
        throw EXlsxError(QStringLiteral("Excelの最大行数を超えているため、出力できません。"));

    std::optional<TXlsxTemplate> form;
    std::optional<TXlsxWorkbook> book;
    TXlsxCells *sheet = nullptr;
    if (!choice.FormFile.isEmpty() && QFileInfo::exists(choice.FormFile)) {
        form.emplace(choice.FormFile);
        TXlsxTemplateSheet *found = choice.SheetName.isEmpty() ? &form->ActiveSheet() : form->Sheet(choice.SheetName);
        if (!found)
            found = &form->AddSheet(choice.SheetName);
        form->Activate(*found);
        sheet = found;
    } else {
        book.emplace(choice.FileName, records * fields.size() > ConstantMemoryCells);
        sheet = &book->AddSheet(choice.SheetName);
    }

    // Widths and formats first; then strictly row by row, since in constant memory a
    // row is final once a later one is touched.
    if (byRow) {
        for (qsizetype i = 0; i < fields.size(); ++i) {
            const TDBField &f = *fields[i];
            sheet->SetColumnWidth(c0 + int(i), std::clamp(f.DisplayWidth(), 1, 255));
            if (isTextOutputKind(f.DataType()))
                sheet->SetColumnText(c0 + int(i));
        }
    } else {
        sheet->SetColumnWidth(c0, 20);
    }
    if (byRow && titled)
        for (qsizetype i = 0; i < fields.size(); ++i)
            sheet->SetText(r0, c0 + int(i), FieldTitle(*fields[i], titleMode));

    const auto poll = [&](int step) {
        if (step % EscPollRecords != 0)
            return true;
        loopMessage(step, *total);
        return !IsEscapePressed();
    };
    if (byRow) {
        for (int r = 1; r <= *total; ++r) {
            if (!poll(r))
                return false;
            for (qsizetype i = 0; i < fields.size(); ++i)
                writeValue(*sheet, r0 + titled + r - 1, c0 + int(i), *fields[i], r);
            *done = r;
        }
    } else {
        // One record per column, written a row (a field) at a time.
        int step = 0;
        for (qsizetype i = 0; i < fields.size(); ++i) {
            const int row = r0 + int(i);
            if (isTextOutputKind(fields[i]->DataType()))
                sheet->SetRowText(row);
            if (titled)
                sheet->SetText(row, c0, FieldTitle(*fields[i], titleMode));
            for (int r = 1; r <= *total; ++r) {
                if (!poll(++step))
                    return false;
                writeValue(*sheet, row, c0 + titled + r - 1, *fields[i], r);
            }
        }
        *done = *total;
    }
    loopMessage(*done, *total);
    if (form)
        form->SaveAs(choice.FileName);
    else
        book->Save();
    return true;
}

// ---------------------------------------------------------------- aggregates

void TfraData::Aggregate(TAggregate kind)
{
    if (!qryData->Active() || !m_connection)
        return;
    TColumn *item = GridType() ? SelectedColumn : SelectedRow;
    if (!item && VisibleGrid()->FieldItemCount() > 0)
        item = VisibleGrid()->FieldItems().first();
    if (!item)
        return;
    // The aggregate is the server's over the statement, which it runs again.
    if (frmMain && !frmMain->RunAgainConfirmed({qryData}))
        return;
    TDBQuery query(m_connection, this);
    query.SetParamCreate(false);
    QString value;
    bool isNull = false;
    try {
        // Inside the user's transaction a failing aggregate must not abort it.
        TktDBForm::RunOwnUnit(m_connection, [&] {
            const auto close = qScopeGuard([&] {
                try {
                    query.Close();
                } catch (...) {
                    // the unit's end reports what went wrong
                }
            });
            query.Open(AggregateStatement(kind, item->FieldName, FSQL));
            isNull = query.Fields(0)->IsNull();
            value = query.Fields(0)->AsString();
        });
    } catch (const std::exception &) {
        ShowMessageBox(QStringLiteral("集計情報を求めることができません。"), MB_OK | MB_ICONWARNING);
        return;
    }
    if (isNull) {
        ShowMessageBox(QStringLiteral("レコードがありません"), MB_OK | MB_ICONWARNING);
        return;
    }
    ShowMessageBox(AggregateMessage(kind, item->FieldName, value), MB_OK);
}
