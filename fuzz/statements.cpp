// The statement readers: the kind of a statement and its leading keyword, and the
// splitting of a script at lines that hold only ";". Any text is read without a crash
// or a hang, and neither blanks nor a comment in front of a statement change its kind.
#include "fuzzcheck.h"

#include "connection/fobjectsql.h"
#include "core/ktsub.h"
#include "platform/db/dbsqltext.h"

#include <QStringList>

namespace {

void CheckKind(const QString &sql)
{
    const TDBCommandKind kind = ClassifyStatement(sql);
    const QString keyword = LeadingKeyword(sql);
    FUZZ_CHECK(keyword == keyword.toUpper());
    for (const QString &prefix : {QStringLiteral(" \t\r\n"), QStringLiteral("/* c */"),
                                  QStringLiteral("-- c\n")}) {
        FUZZ_CHECK(ClassifyStatement(prefix + sql) == kind);
        FUZZ_CHECK(LeadingKeyword(prefix + sql) == keyword);
    }
    if (ReturnsRows(kind))
        FUZZ_CHECK(!keyword.isEmpty());
}

// The lines of the statements, without the blank ones.
QStringList CodeLines(const QStringList &lines)
{
    QStringList out;
    for (const QString &line : lines)
        if (!TrimText(line).isEmpty() && TrimText(line) != QLatin1String(";"))
            out << line;
    return out;
}

void CheckSplit(const QString &script)
{
    const QStringList lines = script.split(QLatin1Char('\n'));
    const QStringList statements = SplitSQLScript(lines);
    QStringList statementLines;
    for (const QString &statement : statements) {
        FUZZ_CHECK(!TrimText(statement).isEmpty());
        FUZZ_CHECK(statement.endsWith(QLatin1String("\r\n")));
        const QStringList own = statement.chopped(2).split(QStringLiteral("\r\n"));
        for (const QString &line : own)
            FUZZ_CHECK(TrimText(line) != QLatin1String(";"));
        statementLines << own;
    }
    // Nothing is lost, nothing is added, and the order stays.
    FUZZ_CHECK(CodeLines(statementLines) == CodeLines(lines));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    const QString text = data[0] & 1 ? fuzz::Utf16Text(data + 1, size - 1) : fuzz::Text(data + 1, size - 1);
    CheckKind(text);
    CheckSplit(text);
    return 0;
}
