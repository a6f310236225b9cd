// The SQL window's parameters and its error locator: the grid of values bound to a
// statement's :NAME markers, and the selection that shows the user what failed.
#include "sqlwork/fsql.h"

#include "controls/ktgrid.h"
#include "editor/edtstrings.h"
#include "editor/ktmemo.h"
#include "platform/db/dbquery.h"
#include "sqlwork/fsqltext.h"

#include <QSplitter>

bool TfrmSQL::BindParameters(TDBQuery *Query)
{
    const int count = Query->ParamCount();
    if (count == 0) {
        grdParam->hide();
        return true;
    }
    bool input = false;
    if (grdParam->isHidden()) {
        const int total = splParam->width();
        const int width = std::max(total / 3, 30);
        splParam->setSizes({std::max(total - width, 1), width});
        for (int col = 0; col < 3; ++col)
            grdParam->SetColWidths(col, width / 3 - 2);
        input = true;
    }
    if (grdParam->RowCount() != count + 1) {
        grdParam->SetRowCount(count + 1);
        input = true;
    }
    grdParam->SetHeader({QStringLiteral("バインド変数名"), QStringLiteral("値"), QStringLiteral("型")});
    grdParam->SetEditStyles(2, gePickList);
    for (int i = 0; i < count; ++i) {
        const QString name = Query->Params(i).Name();
        if (grdParam->Cells(0, i + 1) != name) {
            input = true;
            grdParam->SetCells(1, i + 1, QString());
        }
        grdParam->SetCells(0, i + 1, name);
    }
    grdParam->SetFixedRows(1);
    grdParam->show();
    grdParam->FocusCell(1, 1);
    // A value left empty is a value not given yet: nothing is sent until every
    // parameter has one.
    for (int i = 0; i < count && !input; ++i)
        if (grdParam->Cells(1, i + 1).isEmpty())
            input = true;
    if (input) {
        setStatusText(QStringLiteral("バインド変数値を入力して下さい。"));
        return false;
    }
    for (int i = 0; i < count; ++i) {
        TDBParam &param = Query->Params(i);
        const QString value = grdParam->Cells(1, i + 1);
        // The value goes as the text the user typed, typed by the chosen name, so the
        // server reads it exactly (a numeric keeps every digit).
        param.SetDataType(FieldTypeOfTypeName(grdParam->Cells(2, i + 1)));
        param.SetParamType(ptInputOutput);
        param.SetSize(value.size() >= 254 ? int(value.size()) + 1 : 255);
        param.SetAsString(value);
    }
    return true;
}

void TfrmSQL::LocateError(const QString &ErrorText, int EndLine, int StartLine, const QStringList &RunLines)
{
    const auto selectLines = [this, StartLine, EndLine] {
        TEditorStrings *lines = txtSQL->Lines();
        const int first = lines->LineToRow(StartLine);
        const int last = EndLine + 1 < lines->Count() ? lines->LineToRow(EndLine + 1) - 1 : txtSQL->ListCount() - 1;
        txtSQL->MultiLineSelect(first, std::max(first, last));
    };
    // The text of the statement's lines as the editor counts offsets.
    const auto statementRange = [&](int &offset) {
        offset = 0;
        for (int i = 0; i < StartLine && i < RunLines.size(); ++i)
            offset += int(RunLines.at(i).size()) + 2;
        return StatementText(RunLines.mid(StartLine, EndLine - StartLine + 1));
    };
    const auto selectWord = [&](const QString &word) {
        int offset = 0;
        const QString text = statementRange(offset);
        const int at = FindWholeWord(text, word);
        if (at < 0)
            return false;
        txtSQL->SetSelStart(offset + at);
        txtSQL->SetSelLength(int(word.size()));
        return true;
    };

    if (ErrorText.contains(QLatin1String("ORA-00904"))) {
        if (!selectWord(ErrorColumnName(ErrorText)))
            selectLines();
        return;
    }
    if (ErrorText.contains(QLatin1String("ORA-00942"))) {
        LocateMissingTable(StartLine, EndLine, RunLines);
        return;
    }
    if (txtSQL->SelText().isEmpty())
        selectLines();
}

void TfrmSQL::LocateMissingTable(int StartLine, int EndLine, const QStringList &RunLines)
{
    Q_UNUSED(RunLines);
    if (txtSQL->SelText().isEmpty()) {
        TEditorStrings *lines = txtSQL->Lines();
        const int first = lines->LineToRow(StartLine);
        const int last = EndLine + 1 < lines->Count() ? lines->LineToRow(EndLine + 1) - 1 : txtSQL->ListCount() - 1;
        txtSQL->MultiLineSelect(first, std::max(first, last));
    }
}
