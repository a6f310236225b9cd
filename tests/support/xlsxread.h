// Reads a workbook back with openpyxl, cell by cell, for tests of what our spreadsheet
// layers and outputs write.
#pragma once

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QString>

#include <gtest/gtest.h>

namespace testsupport {

// One entry per sheet: its name, whether the workbook opens on it, its cells (type code,
// value as text, number format, bold) by address, its column widths and its merged
// ranges (sorted).
inline QJsonArray ReadXlsx(const QString &fileName)
{
    static const char *script = R"PY(
import json, sys, openpyxl
wb = openpyxl.load_workbook(sys.argv[1])
out = []
for ws in wb.worksheets:
    cells = {}
    for row in ws.iter_rows():
        for c in row:
            if c.value is None:
                continue
            v = c.value
            if hasattr(v, 'isoformat'):
                v = v.isoformat()
            cells[c.coordinate] = [c.data_type, v if isinstance(v, str) else json.dumps(v), c.number_format,
                                   bool(c.font and c.font.b)]
    widths = {k: d.width for k, d in ws.column_dimensions.items() if d.width}
    merges = sorted(str(r) for r in ws.merged_cells.ranges)
    out.append({'name': ws.title, 'active': ws.title == wb.active.title, 'cells': cells, 'widths': widths,
                'merges': merges})
print(json.dumps(out))
)PY";
    QProcess python;
    python.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), QString::fromUtf8(script), fileName});
    EXPECT_TRUE(python.waitForFinished(120000));
    EXPECT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
    return QJsonDocument::fromJson(python.readAllStandardOutput()).array();
}

// The cells of the sheet of that name (of the first sheet when the name is empty).
inline QJsonObject XlsxCells(const QJsonArray &sheets, const QString &name = QString())
{
    for (const auto &s : sheets) {
        const QJsonObject sheet = s.toObject();
        if (name.isEmpty() || sheet[QStringLiteral("name")].toString() == name)
            return sheet[QStringLiteral("cells")].toObject();
    }
    return {};
}

} // namespace testsupport
