// User-command files and their placeholders.
#include "connection/usercmd.h"

#include "core/ktsub.h"

#include <QDomElement>

// Loads a command file and turns its SQL into the text to run for one list item.
// IsPerObjectCommand looks for an ampersand, and ExpandUserCommand walks the SQL once from the
// left, copying plain characters and replacing each placeholder it recognises. The functions share
// no state. A failed load leaves the caller's Command as it was, because the file is read into a
// local first.
bool LoadUserCommand(const QString &FileName, TUserCommand &Command, QString &Reason)
{
    TUserCommand read;
    if (ReadUserCommandFile(FileName, 99.9, read, Reason) != TUserCommandRead::Ok)
        return false;
    Command = read;
    return true;
}

bool IsPerObjectCommand(const QString &SQL)
{
    return SQL.contains(QLatin1Char('&'));
}

QString ExpandUserCommand(const QString &SQL, const QString &Name, const QStringList &SubItems)
{
    // With five sub-items this is 4, so &4 is the last number taken; with none it is -1 and no
    // number matches.
    const qsizetype maxIndex = SubItems.size() - 1;
    auto startsWith = [&SQL](qsizetype At, QLatin1String Word) {
        return SQL.mid(At, Word.size()).compare(Word, Qt::CaseInsensitive) == 0;
    };
    QString out;
    out.reserve(SQL.size());
    for (qsizetype i = 0; i < SQL.size();) {
        if (SQL.at(i) != QLatin1Char('&')) {
            out += SQL.at(i++);
            continue;
        }
        qsizetype at = i + 1;
        // The quoted forms: &Q (identifier) and &L (literal) before a placeholder.
        QChar quote;
        if (at < SQL.size() && (SQL.at(at).toUpper() == QLatin1Char('Q') || SQL.at(at).toUpper() == QLatin1Char('L')))
            quote = SQL.at(at).toUpper();
        QString value;
        qsizetype length = 0;
        // Tries the place after the quote letter first, then the one right after the ampersand.
        // For "&QNAME" at i = 0 the first start is 2, which gives length 2 + 4 = 6.
        for (qsizetype start : {at + (quote.isNull() ? 0 : 1), at}) {
            if (start == at && !quote.isNull())
                quote = QChar();   // "&Q" not followed by a placeholder: try "Q…" as raw
            if (startsWith(start, QLatin1String("NAME"))) {
                value = Name;
                length = start - i + 4;
            } else if (startsWith(start, QLatin1String("OWNER"))) {
                value = SubItems.value(0);
                length = start - i + 5;
            } else if (startsWith(start, QLatin1String("TYPE"))) {
                value = SubItems.value(1);
                length = start - i + 4;
            } else if (start < SQL.size() && SQL.at(start) == QLatin1Char('0')) {
                value = Name;
                length = start - i + 1;
            } else {
                // The longest run of digits that names a sub-item: with five sub-items
                // "&10" is "&1" followed by "0".
                qsizetype digits = 0;
                while (start + digits < SQL.size() && SQL.at(start + digits) >= QLatin1Char('0')
                       && SQL.at(start + digits) <= QLatin1Char('9'))
                    ++digits;
                for (; digits > 0; --digits) {
                    // A run too long for the type converts to 0, fails the range test and is tried
                    // again one digit shorter.
                    const qsizetype k = SQL.mid(start, digits).toLongLong();
                    if (k >= 1 && k <= maxIndex) {
                        value = SubItems.value(k - 1);
                        length = start - i + digits;
                        break;
                    }
                }
            }
            // The length marks a match, not the value, since a sub-item may be empty.
            if (length > 0)
                break;
        }
        if (length == 0) {
            out += SQL.at(i++);
            continue;
        }
        if (quote == QLatin1Char('Q'))
            out += QuoteCatalogName(value);
        else if (quote == QLatin1Char('L'))
            out += QuoteLiteral(value);
        else
            out += value;
        i += length;
    }
    return out;
}
