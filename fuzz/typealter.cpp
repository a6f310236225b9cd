// The type editor's reading of an edited enum: labels written in any spelling the server
// reads as the same text (escapes of E'', U&'' with UESCAPE, dollar quotes, parts over
// line ends) are the same labels, so no statement is made; and any edited text is read
// without a crash, a hang or a read outside it.
#include "fuzzcheck.h"

#include "core/ktsub.h"
#include "programs/typealter.h"

#include <QSet>

namespace {

QString hex(char32_t Code, int Digits)
{
    return QString::number(Code, 16).rightJustified(Digits, QLatin1Char('0'));
}

// Label written in the spelling Form picks; every spelling stands for Label.
QString spelled(const QString &Label, uint8_t Form)
{
    switch (Form % 4) {
    case 0:
        return QuoteLiteral(Label);
    case 1:
    case 2: {
        // Every character as an escape where one can name it: \u, \U for a pair, and
        // with Form 2 U&'' with its own escape character.
        const bool unicode = Form % 4 == 2;
        QString out = unicode ? QStringLiteral("U&'") : QStringLiteral("E'");
        const QChar escape = unicode ? QLatin1Char('!') : QLatin1Char('\\');
        for (qsizetype i = 0; i < Label.size(); ++i) {
            const QChar c = Label[i];
            if (c.isHighSurrogate() && i + 1 < Label.size() && Label[i + 1].isLowSurrogate()) {
                const char32_t code = QChar::surrogateToUcs4(c, Label[i + 1]);
                out += unicode ? QString(escape) + QLatin1Char('+') + hex(code, 6) : QStringLiteral("\\U") + hex(code, 8);
                ++i;
            } else if (c.isSurrogate() || c.isNull()) {
                out += c;
            } else {
                out += QString(escape) + (unicode ? QString() : QStringLiteral("u")) + hex(c.unicode(), 4);
            }
        }
        return out + (unicode ? QStringLiteral("' UESCAPE '!'") : QStringLiteral("'"));
    }
    default: {
        // Two parts over a line end; the second reads as the first does.
        const bool escapes = Label.contains(QLatin1Char('\\'));
        const auto body = [escapes](QString Part) {
            if (escapes)
                Part.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
            return Part.replace(QLatin1Char('\''), QStringLiteral("''"));
        };
        return (escapes ? QStringLiteral("E'") : QStringLiteral("'")) + body(Label.left(Label.size() / 2))
               + QStringLiteral("'\n  '") + body(Label.mid(Label.size() / 2)) + QLatin1Char('\'');
    }
    }
}

QStringList enumText(const QStringList &Spelled)
{
    return {QStringLiteral("CREATE TYPE s.t AS ENUM ("), Spelled.join(QStringLiteral(",\n")), QStringLiteral(");")};
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    const QString text = data[0] & 1 ? fuzz::Utf16Text(data + 1, size - 1) : fuzz::Text(data + 1, size - 1);
    // Any text as the edit.
    (void)TypeAlterScript({QStringLiteral("CREATE TYPE s.t AS ENUM ('a');")}, text.split(QLatin1Char('\n')),
                          QStringLiteral("s"), QStringLiteral("t"), TSQLLiteralRules{bool(data[0] & 2), bool(data[0] & 4)});
    // The text's lines as labels, each spelled another way in the edit: nothing to do.
    QStringList labels;
    QSet<QString> seen;
    for (const QString &line : text.split(QLatin1Char('\n')))
        if (!seen.contains(line)) {
            seen.insert(line);
            labels << line;
        }
    QStringList plain, other;
    for (qsizetype i = 0; i < labels.size(); ++i) {
        plain << QuoteLiteral(labels[i]);
        other << spelled(labels[i], uint8_t(data[(size_t(i) + 1) % size] >> 3));
    }
    const TTypeAlter alter = TypeAlterScript(enumText(plain), enumText(other), QStringLiteral("s"),
                                             QStringLiteral("t"));
    FUZZ_CHECK(alter.InPlace && alter.Script.isEmpty());
    return 0;
}
