// The SQL window's parameters and its error locator: the grid of values bound to a
// statement's :NAME markers, and the selection that shows the user what failed.
#include "sqlwork/fsql.h"

#include "controls/ktgrid.h"
#include "editor/edtstrings.h"
#include "editor/ktmemo.h"
#include "core/ktparse.h"
#include "platform/db/dbquery.h"
#include "sqlwork/fsqltext.h"

#include <QSplitter>

#include <algorithm>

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

void TfrmSQL::selectRunLines(int StartLine, int EndLine)
{
    // The editor selects screen rows; a wrapped line spans several.
    TEditorStrings *lines = txtSQL->Lines();
    const int first = lines->LineToRow(StartLine);
    const int last = EndLine + 1 < lines->Count() ? lines->LineToRow(EndLine + 1) - 1 : txtSQL->ListCount() - 1;
    txtSQL->MultiLineSelect(first, std::max(first, last));
}

bool TfrmSQL::selectWordInLines(const QString &Word, int StartLine, int EndLine, const QStringList &RunLines)
{
    // Offsets count every earlier line with its CR LF.
    int offset = 0;
    for (int line = 0; line < StartLine && line < RunLines.size(); ++line)
        offset += int(RunLines.at(line).size()) + 2;
    const int at = FindWholeWord(StatementText(RunLines.mid(StartLine, EndLine - StartLine + 1)), Word);
    if (at < 0)
        return false;
    txtSQL->SetSelStart(offset + at);
    txtSQL->SetSelLength(int(Word.size()));
    return true;
}

void TfrmSQL::selectTokenAt(int At)
{
    const QString text = txtSQL->Lines()->Text();
    const qsizetype at = std::clamp<qsizetype>(At, 0, text.size());
    qsizetype end = at;
    if (at < text.size()) {
        const TSQLSkip quoted = SkipNonCode(text, at);
        if (quoted.end > at) {
            end = quoted.end;
        } else {
            while (end < text.size() && (text[end].isLetterOrNumber() || text[end] == u'_' || text[end] == u'$'))
                ++end;
            if (end == at && !text[at].isSpace())
                ++end;
        }
    }
    // Only the line the token starts on: an unterminated literal runs to the text's end.
    const qsizetype lineEnd = text.indexOf(u'\r', at);
    if (lineEnd >= 0)
        end = std::min(end, lineEnd);
    txtSQL->SetSelStart(int(at));
    txtSQL->SetSelLength(int(end - at));
}

void TfrmSQL::LocateError(const QString &ErrorText, int EndLine, int StartLine, const QStringList &RunLines,
                          int ErrorAt)
{
    if (ErrorText.contains(QLatin1String("ORA-00904"))) {
        if (!selectWordInLines(ErrorColumnName(ErrorText), StartLine, EndLine, RunLines))
            selectRunLines(StartLine, EndLine);
        return;
    }
    if (ErrorText.contains(QLatin1String("ORA-00942"))) {
        LocateMissingTable(StartLine, EndLine, RunLines);
        return;
    }
    if (!txtSQL->SelText().isEmpty())
        return;
    if (ErrorAt >= 0)
        selectTokenAt(ErrorAt);
    else
        selectRunLines(StartLine, EndLine);
}

void TfrmSQL::LocateMissingTable(int StartLine, int EndLine, const QStringList &RunLines)
{
    TktParseList tables;
    // What the lenient parse found before it stopped is still checked.
    if (!ParseStatementTables(RunLines.mid(StartLine, EndLine - StartLine + 1), true, tables))
        selectRunLines(StartLine, EndLine);
    const QString user = OwnerForm() ? OwnerForm()->ConnectionParam(QStringLiteral("User_Name")) : QString();
    for (int i = 0; i < tables.Count(); ++i) {
        const QString name = tables.ObjectName(i);
        const qsizetype dot = name.indexOf(u'.');
        const QString owner = dot < 0 ? user : name.left(dot);
        const QString table = dot < 0 ? name : name.mid(dot + 1);
        bool missing = false;
        try {
            qrySQL->Close();
            qrySQL->SetParamCreate(true);
            qrySQL->SetSQL(QStringLiteral(
                "SELECT TABLE_NAME FROM ALL_TABLES WHERE OWNER = :OWNER AND TABLE_NAME = :TABLE_NAME"));
            qrySQL->ParamByName(QStringLiteral("OWNER")).SetAsString(NormaliseTableName(owner));
            qrySQL->ParamByName(QStringLiteral("TABLE_NAME")).SetAsString(NormaliseTableName(table));
            qrySQL->Open();
            missing = qrySQL->IsEmpty();
            qrySQL->Close();
        } catch (const std::exception &) {
            // A catalog that cannot be asked names no table.
            qrySQL->Close();
            return;
        }
        if (missing && selectWordInLines(name, StartLine, EndLine, RunLines))
            return;
    }
}
