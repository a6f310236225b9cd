// The registered connections in the settings store.
#include "connection/connlist.h"

#include "core/ktreg.h"

// The values are filled by position, and their order differs from that of the entry's fields: host
// and port come first, the user fifth. A reordering on either side must be followed here.
TLogonValues EntryLogonValues(const TConnectionEntry &Entry)
{
    return {Entry.Host, Entry.Port, Entry.Database, Entry.Schema, Entry.UserID, Entry.Password};
}

QString ConnectionListKey()
{
    return RegRoot + QStringLiteral("\\DATABASE");
}

QString VersionConnectionListKey(const QString &Version)
{
    return QStringLiteral("\\Software\\Tannerfield\\") + Version + QStringLiteral("\\DATABASE");
}

bool EntryMatches(const TConnectionEntry &Entry, const TLogonValues &Values)
{
    // The password takes no part, so an entry still matches when only its password differs.
    return Entry.UserID == Values.UserID && Entry.Database == Values.DBName
           && Entry.Host.compare(Values.Host, Qt::CaseInsensitive) == 0 && Entry.Schema == Values.Schema
           && Entry.Port.compare(Values.Port, Qt::CaseInsensitive) == 0;
}

QStringList OrderedEntryKeys(const QStringList &Sort, const QStringList &SubKeys)
{
    // Sort is walked from its end and each hit is put in front, so the last mention of a name
    // decides its place. Sort A, B, A with subkeys A, B, C gives B, A, C.
    QStringList rest = SubKeys;
    QStringList ordered;
    for (auto it = Sort.crbegin(); it != Sort.crend(); ++it) {
        // Key names compare without regard to case.
        const auto at = std::find_if(rest.cbegin(), rest.cend(),
                                     [&](const QString &key) { return key.compare(*it, Qt::CaseInsensitive) == 0; });
        if (at == rest.cend())
            continue;
        // Taking the name out of rest makes an earlier mention of it find nothing, and what
        // remains at the end is what Sort does not name. The result carries the subkey's spelling,
        // not that of Sort.
        ordered.prepend(rest.takeAt(at - rest.cbegin()));
    }
    return ordered + rest;
}

QString SortText(const QStringList &Keys)
{
    QString text;
    for (const QString &key : Keys)
        text += key + QStringLiteral("\r\n");
    return text;
}

QStringList SortLines(const QString &Text)
{
    // Lines ending in a bare LF are split too. The CR LF after the last name leaves an empty line,
    // which is removed with any other blank one.
    QStringList lines = QString(Text).replace(QStringLiteral("\r\n"), QStringLiteral("\n")).split(QLatin1Char('\n'));
    lines.removeAll(QString());
    return lines;
}

QList<TConnectionEntry> LoadConnectionEntries(const QString &ListKey)
{
    QList<TConnectionEntry> entries;
    TktRegistry reg;
    if (!reg.OpenKeyReadOnly(ListKey))
        return entries;
    const QStringList subKeys = reg.GetKeyNames();
    const QStringList keys = OrderedEntryKeys(SortLines(reg.GetString(QStringLiteral("Sort"), QString())), subKeys);
    reg.CloseKey();
    for (const QString &key : keys) {
        TktRegistry entry;
        if (!entry.OpenKeyReadOnly(ListKey + QLatin1Char('\\') + key))
            continue;
        auto value = [&entry](const char *name) { return entry.GetString(QLatin1String(name), QString()); };
        // The values must stand in the order of TConnectionEntry's fields, as they are filled by
        // position.
        entries.append({key, value("UserID"), value("Host"), value("Database"), value("Schema"), value("Port"),
                        UnscramblePassword(value("Password"))});
    }
    return entries;
}

QString NewEntryKeyName(const QStringList &Taken)
{
    for (int n = 0;; ++n) {
        // Three digits are the minimum width, so DB999 is followed by DB1000. Gaps are filled
        // first: with DB000 and DB002 taken, the result is DB001.
        const QString name = QStringLiteral("DB%1").arg(n, 3, 10, QLatin1Char('0'));
        if (!Taken.contains(name, Qt::CaseInsensitive))
            return name;
    }
}

void WriteConnectionEntry(TktRegistry &Reg, const TConnectionEntry &Entry)
{
    // Key is not written as a value, since it is the name of the subkey that the caller has
    // opened.
    Reg.WriteString(QStringLiteral("UserID"), Entry.UserID);
    Reg.WriteString(QStringLiteral("Database"), Entry.Database);
    Reg.WriteString(QStringLiteral("Password"), ScramblePassword(Entry.Password));
    Reg.WriteString(QStringLiteral("Host"), Entry.Host);
    Reg.WriteString(QStringLiteral("Port"), Entry.Port);
    Reg.WriteString(QStringLiteral("Schema"), Entry.Schema);
}
