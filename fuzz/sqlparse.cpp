// The statement splitter and its text preparation: any text is read without a crash, a
// hang or a read outside it, whether strict or lenient; cutting at the terminator only
// ever shortens the prepared text; nothing empty or untrimmed reaches the lists; and the
// table list read alone equals the one the whole parse fills.
#include "fuzzcheck.h"

#include "core/ktparse.h"
#include "core/ktsub.h"

#include <QStringList>

namespace {

void CheckList(const TktParseList &list)
{
    for (int i = 0; i < list.Count(); ++i) {
        const QString name = list.ObjectName(i);
        const QString alias = list.Alias(i);
        FUZZ_CHECK(name == TrimBlanks(name));
        FUZZ_CHECK(alias == TrimBlanks(alias));
    }
}

void CheckTexts(const QStringList &texts)
{
    for (const QString &text : texts) {
        FUZZ_CHECK(!text.isEmpty());
        FUZZ_CHECK(text == TrimBlanks(text));
    }
}

void CheckParse(const QString &text, const QString &message)
{
    TktParseList selectItems, tables, orderBy;
    QStringList where, groupBy, having;
    QString viewName = QStringLiteral("x");
    TktSQLType kind = sqltNone;
    bool failed = false;
    try {
        kind = ParseSQL(text, selectItems, tables, orderBy, where, groupBy, having, message,
                        viewName);
    } catch (const ESQLParseError &e) {
        FUZZ_CHECK(e.message() == message);
        failed = true;
    }
    if (!failed && kind == sqltNone) {
        FUZZ_CHECK(selectItems.Count() == 0 && tables.Count() == 0 && orderBy.Count() == 0);
        FUZZ_CHECK(where.isEmpty() && groupBy.isEmpty() && having.isEmpty());
    }
    // The table list alone is the same list, ended by the same error.
    TktParseList tablesOnly;
    bool tablesFailed = false;
    TktSQLType tablesKind = sqltNone;
    try {
        tablesKind = ParseSQLTables(text, tablesOnly, message);
    } catch (const ESQLParseError &e) {
        FUZZ_CHECK(e.message() == message);
        tablesFailed = true;
    }
    FUZZ_CHECK(tablesFailed == failed);
    FUZZ_CHECK(failed || tablesKind == kind);
    FUZZ_CHECK(tablesOnly.Count() == tables.Count());
    for (int i = 0; i < tables.Count() && i < tablesOnly.Count(); ++i)
        FUZZ_CHECK(tablesOnly.ObjectName(i) == tables.ObjectName(i) && tablesOnly.Alias(i) == tables.Alias(i));
    CheckList(selectItems);
    CheckList(tables);
    CheckList(orderBy);
    CheckTexts(where);
    CheckTexts(groupBy);
    CheckTexts(having);
}

void CheckTrim(const QStringList &lines)
{
    QStringList whole = lines;
    TrimStatementText(whole, false);
    FUZZ_CHECK(whole.size() <= lines.size());
    QStringList cut = lines;
    TrimStatementText(cut, true);
    FUZZ_CHECK(cut.size() <= whole.size());
    for (qsizetype i = 0; i < cut.size(); ++i) {
        if (i + 1 < cut.size())
            FUZZ_CHECK(cut[i] == whole[i]);
        else
            FUZZ_CHECK(whole[i].startsWith(cut[i]));
    }
    CheckParse(cut.join(u'\n'), QStringLiteral("e"));
    CheckParse(whole.join(u'\n'), QString());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    const QString text = data[0] & 1 ? fuzz::Utf16Text(data + 1, size - 1) : fuzz::Text(data + 1, size - 1);
    CheckParse(text, QStringLiteral("e"));
    CheckParse(text, QString());
    CheckTrim(text.split(u'\n'));
    return 0;
}
