// Names and literals written into SQL: quoting any name and reading it back gives the
// name (a name already written as one quoted identifier stays as it is), a name left
// unquoted is one the server reads back unchanged, and a quoted literal reads back as
// its text whatever standard_conforming_strings is.
#include "fuzzcheck.h"

#include "core/ktsub.h"

namespace {

// The whole name is one quoted identifier: enclosed in double quotes, and without its
// doubled inner quotes no quote is left inside.
bool WellFormedQuoted(const QString &name)
{
    if (name.size() < 2 || !name.startsWith(QLatin1Char('"')) || !name.endsWith(QLatin1Char('"')))
        return false;
    return !name.mid(1, name.size() - 2).remove(QStringLiteral("\"\"")).contains(QLatin1Char('"'));
}

// What the server folds to itself: lower-case letters of any script, digits, "_" and
// "$", not starting with a digit or "$".
bool SafeUnquoted(const QString &name)
{
    if (name.isEmpty() || name[0].isDigit() || name[0] == QLatin1Char('$'))
        return false;
    for (QChar c : name)
        if (!(c.isLetter() && c.isLower()) && !c.isDigit() && c != QLatin1Char('_')
            && c != QLatin1Char('$') && !(c.isLetter() && c.toUpper() == c && c.toLower() == c))
            return false;
    return true;
}

void CheckIdent(const QString &name, bool quoteAll)
{
    const QString quoted = QuoteIdent(name, quoteAll);
    if (WellFormedQuoted(name)) {
        FUZZ_CHECK(quoted == name);
        return;
    }
    FUZZ_CHECK(UnquoteIdent(quoted) == name);
    if (quoted == name)
        FUZZ_CHECK(!quoteAll && SafeUnquoted(name));
    else
        FUZZ_CHECK(WellFormedQuoted(quoted));
}

// The text of a literal as the server reads it, with backslash escapes only in E'...'.
bool ReadLiteral(const QString &literal, QString &text)
{
    const bool escapes = literal.startsWith(QLatin1String("E'"));
    qsizetype i = escapes ? 2 : 1;
    if (!escapes && !literal.startsWith(QLatin1Char('\'')))
        return false;
    text.clear();
    for (; i < literal.size(); ++i) {
        const QChar c = literal[i];
        if (c == QLatin1Char('\'')) {
            if (i + 1 < literal.size() && literal[i + 1] == QLatin1Char('\'')) {
                text += c;
                ++i;
                continue;
            }
            return i == literal.size() - 1;
        }
        if (c == QLatin1Char('\\')) {
            // Without E the server reads a backslash literally only under
            // standard_conforming_strings on; a safe literal never depends on it.
            if (!escapes || i + 1 >= literal.size() || literal[i + 1] != QLatin1Char('\\'))
                return false;
            ++i;
        }
        text += c;
    }
    return false;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    const QString text = data[0] & 1 ? fuzz::Utf16Text(data + 1, size - 1) : fuzz::Text(data + 1, size - 1);
    CheckIdent(text, false);
    CheckIdent(text, true);
    QString read;
    FUZZ_CHECK(ReadLiteral(QuoteLiteral(text), read) && read == text);
    return 0;
}
