// The settings-file reader: any file content is read without a crash or a hang, and
// what it accepts survives writing and reading back unchanged. Every typed read of a
// value either succeeds or throws the store's own error.
#include "fuzzcheck.h"

#include "platform/regstore.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <map>

namespace {

using Tree = std::map<QString, QList<TRegValue>>;   // key path -> values in order

bool SameValues(const QList<TRegValue> &a, const QList<TRegValue> &b)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i)
        if (a[i].Name != b[i].Name || a[i].Type != b[i].Type || a[i].Text != b[i].Text
            || a[i].DWord != b[i].DWord || a[i].Bytes != b[i].Bytes)
            return false;
    return true;
}

bool SameTree(const Tree &a, const Tree &b)
{
    if (a.size() != b.size())
        return false;
    for (auto i = a.begin(), j = b.begin(); i != a.end(); ++i, ++j)
        if (i->first != j->first || !SameValues(i->second, j->second))
            return false;
    return true;
}

// Every typed reader on every value: a value of another type throws ERegistryError.
void ReadEveryWay(TRegistry &reg, const QString &name)
{
    const auto attempt = [](auto read) {
        try {
            read();
        } catch (const ERegistryError &) {
        }
    };
    attempt([&] { reg.ReadInteger(name); });
    attempt([&] { reg.ReadString(name); });
    attempt([&] { reg.ReadBinaryData(name); });
    attempt([&] { reg.ReadFloat(name); });
    attempt([&] { reg.ReadCurrency(name); });
    attempt([&] { reg.ReadDateTime(name); });
}

// The whole tree through the accessor; false when a key name holds the path separator,
// which no path can reach.
bool Walk(TRegistry &reg, const QString &path, Tree &tree, bool readEveryWay)
{
    FUZZ_CHECK(reg.OpenKeyReadOnly(path.isEmpty() ? QStringLiteral("\\") : path));
    QList<TRegValue> &values = tree[path];
    for (const QString &name : reg.GetValueNames()) {
        TRegValue value;
        FUZZ_CHECK(reg.TryReadValue(name, value));
        values << value;
        if (readEveryWay)
            ReadEveryWay(reg, name);
    }
    const QStringList keys = reg.GetKeyNames();
    for (const QString &key : keys) {
        if (key.contains(QLatin1Char('\\')) || key.isEmpty())
            return false;
        if (!Walk(reg, path + QLatin1Char('\\') + key, tree, readEveryWay))
            return false;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/tessaly-fuzz-settings-XXXXXX"));
    const QString source = dir.filePath(QStringLiteral("in.reg"));
    const QString copy = dir.filePath(QStringLiteral("out.reg"));
    for (const QString &name : QDir(dir.path()).entryList(QDir::Files | QDir::Hidden))
        QFile::remove(dir.filePath(name));
    {
        QFile file(source);
        FUZZ_CHECK(file.open(QIODevice::WriteOnly));
        FUZZ_CHECK(file.write(reinterpret_cast<const char *>(data), qint64(size)) == qint64(size));
    }

    Tree tree;
    bool reachable = false;
    bool damaged = false;
    {
        SettingsHive hive(source);
        TRegistry reg(&hive);
        reachable = Walk(reg, QString(), tree, true);
        reg.CloseKey();
        damaged = !hive.damagedCopy().isEmpty();
        FUZZ_CHECK(!hive.hasPendingChanges());
    }
    if (damaged) {
        // A refused file is put aside untouched and the tree starts empty.
        FUZZ_CHECK(tree.size() == 1 && tree.begin()->second.isEmpty());
        return 0;
    }
    if (!reachable)
        return 0;

    // Write what was read into a new file, then read that back.
    {
        SettingsHive hive(copy);
        TRegistry reg(&hive);
        for (const auto &[path, values] : tree) {
            FUZZ_CHECK(reg.OpenKey(path.isEmpty() ? QStringLiteral("\\") : path, true));
            for (const TRegValue &value : values) {
                switch (value.Type) {
                case TRegDataType::rdString: reg.WriteString(value.Name, value.Text); break;
                case TRegDataType::rdInteger: reg.WriteInteger(value.Name, int(value.DWord)); break;
                default: reg.WriteBinaryData(value.Name, value.Bytes); break;
                }
            }
        }
        reg.CloseKey();
    }
    Tree back;
    {
        SettingsHive hive(copy);
        TRegistry reg(&hive);
        FUZZ_CHECK(Walk(reg, QString(), back, false));
        reg.CloseKey();
        FUZZ_CHECK(hive.damagedCopy().isEmpty());
    }
    FUZZ_CHECK(SameTree(back, tree));
    return 0;
}
