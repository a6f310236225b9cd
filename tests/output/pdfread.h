// Reading a printed PDF back with poppler's tools, and pointing the printer at a PDF file.
#pragma once

#include "core/ktoptions.h"
#include "output/ktprinter.h"

#include <QProcess>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

namespace pdfread {

inline QString run(const QString &Program, const QStringList &Args)
{
    QProcess p;
    p.start(Program, Args);
    if (!p.waitForFinished(60000) || p.exitCode() != 0)
        ADD_FAILURE() << Program.toStdString() << " failed: " << p.readAllStandardError().toStdString();
    return QString::fromUtf8(p.readAllStandardOutput());
}

// The text of one page (1-based), or of every page when Page is 0; Layout keeps the
// horizontal spacing.
inline QString text(const QString &File, int Page = 0, bool Layout = false)
{
    QStringList args;
    if (Layout)
        args << QStringLiteral("-layout");
    if (Page > 0)
        args << QStringLiteral("-f") << QString::number(Page) << QStringLiteral("-l") << QString::number(Page);
    args << File << QStringLiteral("-");
    return run(QStringLiteral("pdftotext"), args);
}

// The non-blank lines of one page, trimmed.
inline QStringList lines(const QString &File, int Page)
{
    QStringList result;
    for (const QString &line : text(File, Page).split(u'\n')) {
        const QString trimmed = QString(line).remove(u'\f').trimmed();
        if (!trimmed.isEmpty())
            result.append(trimmed);
    }
    return result;
}

// One field of pdfinfo ("Pages", "Title", ...).
inline QString info(const QString &File, const QString &Field)
{
    const QString out = run(QStringLiteral("pdfinfo"), {File});
    const QRegularExpression re(QStringLiteral("^%1:\\s*(.*)$").arg(QRegularExpression::escape(Field)),
                                QRegularExpression::MultilineOption);
    return re.match(out).captured(1).trimmed();
}

inline int pages(const QString &File)
{
    return info(File, QStringLiteral("Pages")).toInt();
}

// The printer writes File; the print options are the stored defaults.
inline void printToPdf(const QString &File)
{
    TktPrinter &printer = GlobalPrinter();
    printer.SetPrinterIndex(int(TktPrinter::PrinterNames().size()) - 1);
    printer.SetOrientation(0);
    printer.OutputFileName = File;
    printer.Refresh();
    PrintOption = TktPrintOption();
}

} // namespace pdfread
