// The parameter scanner: any text is read without a crash or a hang, the markers it
// reports are exactly what it replaced, and error positions map back into the text.
#include "fuzzcheck.h"

#include "platform/db/dberror.h"
#include "platform/db/dbsqltext.h"

#include <QSet>

namespace {

int CodePoints(const QString &text)
{
    return int(text.toUcs4().size());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    const bool allowDots = data[0] & 1;
    const QString sql = data[0] & 2 ? fuzz::Utf16Text(data + 1, size - 1) : fuzz::Text(data + 1, size - 1);
    TDBStatementText text;
    try {
        text = ParseParams(sql, allowDots);
    } catch (const EDBError &) {
        return 0;   // a name over the length limit
    }
    FUZZ_CHECK(text.original == sql);

    // Replaying the reported edits on the original gives the server text.
    QString rebuilt;
    qsizetype copied = 0;
    for (const TDBStatementText::Edit &e : text.edits) {
        FUZZ_CHECK(e.originalStart >= copied && e.originalLength >= 2);
        FUZZ_CHECK(e.originalStart + e.originalLength <= sql.size());
        FUZZ_CHECK(sql[e.originalStart] == QLatin1Char(':'));
        rebuilt += QStringView(sql).mid(copied, e.originalStart - copied);
        FUZZ_CHECK(e.serverStart == rebuilt.size());
        FUZZ_CHECK(e.serverStart + e.serverLength <= text.server.size());
        const QString marker = text.server.mid(e.serverStart, e.serverLength);
        bool ok = false;
        FUZZ_CHECK(marker.startsWith(QLatin1Char('$')) && marker.mid(1).toInt(&ok) >= 1 && ok);
        rebuilt += marker;
        copied = e.originalStart + e.originalLength;
    }
    rebuilt += QStringView(sql).mid(copied);
    FUZZ_CHECK(rebuilt == text.server);

    QSet<QString> names;
    for (const QString &name : text.paramNames) {
        FUZZ_CHECK(!name.isEmpty() && name.size() <= MaxParamNameLength);
        FUZZ_CHECK(!names.contains(name));
        names.insert(name);
    }
    FUZZ_CHECK(text.paramNames.size() <= text.edits.size());

    // Markers are numbered by the name's first appearance, after a common base.
    int base = 0, highest = 0;
    for (const TDBStatementText::Edit &e : text.edits) {
        const int number = text.server.mid(e.serverStart + 1, e.serverLength - 1).toInt();
        if (base == 0)
            highest = base = number;
        FUZZ_CHECK(number >= base && number <= highest + 1);
        highest = qMax(highest, number);
    }
    FUZZ_CHECK(text.edits.isEmpty() || highest - base + 1 == text.paramNames.size());

    // Every position the server can report lands in the original text, in order.
    const int last = CodePoints(text.server) + 1;
    int previous = 0;
    for (int p = 0; p <= last + 1; ++p) {
        const int original = text.OriginalPosition(p);
        FUZZ_CHECK(original >= previous && original <= sql.size() + 1);
        FUZZ_CHECK(p > 0 || original == 0);
        previous = original;
    }
    return 0;
}
