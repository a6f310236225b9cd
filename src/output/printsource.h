// Lays texts out onto the recorded print job: each source line wrapped into the text
// block's width with its tabs expanded, the rows filled into pages under a centred
// title and above a centred page number.
#pragma once

#include <QFont>
#include <QFontMetricsF>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

// One printed row: its pieces between tabs, each at its x offset in the block.
struct TPrintRow {
    struct TPiece {
        double X = 0;
        QString Text;
    };
    QList<TPiece> Pieces;
    // The row's text with its tabs as blanks up to their stops (for a reader of the job).
    QString Text;
};

// Measures text in a font and wraps source lines: a row breaks after its last blank or
// beside a wide (CJK) character that still fits, else at the character that does not;
// every row holds at least one character. Tab stops are every TabChars widths of "0". Each line costs time in proportion to its length.
class TPrintWrapper {
public:
    TPrintWrapper(const QFont &Font, double Width, int TabChars);
    QList<TPrintRow> Wrap(const QString &Line);
    double LineSpacing() const { return FMetrics.lineSpacing(); }
    double Ascent() const { return FMetrics.ascent(); }
    double TextHeight() const { return FMetrics.height(); }
    double TabStop() const { return FTabStop; }
    // The characters Wrap has looked at so far: each once, and those after a row's last
    // break once more at the start of the next row, so about the length of the text.
    qsizetype Steps() const { return FSteps; }

private:
    double Advance(char32_t Code, QStringView Text);
    QFontMetricsF FMetrics;
    double FWidth;
    double FCharWidth;
    double FTabStop;
    QHash<char32_t, double> FAdvances;
    qsizetype FSteps = 0;
};

// The print procedure's three steps (see TfrmPrint): BeginPrint starts the job,
// PrintSource lays out one text with its title (its pages numbered from 1 with
// ResetPageNumber, else on from the job's start), EndPrint ends the job. The font and
// margins are PrintOption's; an empty source adds no page.
void BeginPrint();
void PrintSource(const QString &Title, const QStringList &Source, bool ResetPageNumber);
void EndPrint();
// The tab width of printed text: the shared editor's, else the stored editor setting.
int PrintTabWidth();
