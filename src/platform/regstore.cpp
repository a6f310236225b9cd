// Settings tree in one file per user. The file reads like a registry export: a header
// line, one "[path]" section per key, one "name"=value line per value, and an end line
// that tells a complete file from a truncated one.
#include "platform/regstore.h"

#include "platform/textcodec.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QLockFile>
#include <QSaveFile>
#include <QStringDecoder>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <type_traits>

namespace {

// Keeps settings as a tree of keys and values in memory and stores it in one text file that
// several processes may share. A TRegistry turns a key name into a path and, under the hive's
// mutex, reads the tree or records a change, which is applied at once and also added to a journal.
// Closing a key outside a batch, or committing the outermost batch, flushes: under a lock file the
// hive reloads a file changed by another process, replays the journal over it and replaces the
// file. A failed write leaves the journal for the next attempt.
const QByteArray kHeader = "TESSALY-SETTINGS 1";
const QByteArray kTrailer = "; end";

// Names are matched in this form, so "Width" and "WIDTH" are one entry; the spelling itself is
// kept in the node or value.
QString fold(const QString &name) { return name.toCaseFolded(); }


} // namespace

// Walks both names together, comparing runs of digits as numbers and other characters by folded
// case, so "Item2" comes before "Item10". The sign gives the order; 0 is returned only for
// identical texts.
int NaturalCompare(const QString &a, const QString &b)
{
    int i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        if (a[i].isDigit() && b[j].isDigit()) {
            int i2 = i, j2 = j;
            while (i2 < a.size() && a[i2].isDigit()) ++i2;
            while (j2 < b.size() && b[j2].isDigit()) ++j2;
            // Compare the runs without their leading zeros, longer run = larger number.
            int s1 = i, s2 = j;
            while (s1 < i2 - 1 && a[s1] == QLatin1Char('0')) ++s1;
            while (s2 < j2 - 1 && b[s2] == QLatin1Char('0')) ++s2;
            // The length decides without converting to a number, so a long run cannot overflow:
            // "007" against "12" is one digit against two.
            if (i2 - s1 != j2 - s2)
                return (i2 - s1) < (j2 - s2) ? -1 : 1;
            for (int k = 0; k < i2 - s1; ++k)
                if (a[s1 + k] != b[s2 + k])
                    return a[s1 + k] < b[s2 + k] ? -1 : 1;
            // Equal numbers such as "01" and "1" may have runs of different length, so each index
            // jumps to the end of its own run.
            i = i2;
            j = j2;
            continue;
        }
        const QChar ca = a[i].toCaseFolded(), cb = b[j].toCaseFolded();
        if (ca != cb)
            return ca < cb ? -1 : 1;
        ++i;
        ++j;
    }
    // The name that ran out first sorts first: "Key" before "Key1".
    if (i < a.size() || j < b.size())
        return i < a.size() ? 1 : -1;
    return QString::compare(a, b);   // a stable order for names that only differ in zeros or case
}

// One key of the tree, owning its values and subkeys. The two indexes must change together with
// the lists they point into, so additions and removals go through the methods below.
struct TRegKeyNode {
    QString Name;
    QList<TRegValue> Values;                       // in the order they were created
    // Nodes are held by pointer so that they keep their address when the vector grows; ChildIndex
    // stores those addresses.
    std::vector<std::unique_ptr<TRegKeyNode>> Children;
    // Folded names to positions, so that a key with many values or subkeys loads and
    // is searched in linear time.
    QHash<QString, qsizetype> ValueIndex;
    QHash<QString, TRegKeyNode *> ChildIndex;

    TRegKeyNode *child(const QString &name) const { return ChildIndex.value(fold(name)); }
    // Finds or creates a subkey and never returns null. An existing one keeps the spelling it was
    // created with.
    TRegKeyNode *ensureChild(const QString &name)
    {
        const QString f = fold(name);
        if (TRegKeyNode *c = ChildIndex.value(f))
            return c;
        auto node = std::make_unique<TRegKeyNode>();
        node->Name = name;
        // The address goes into the index before the move below empties node.
        ChildIndex.insert(f, node.get());
        Children.push_back(std::move(node));
        return Children.back().get();
    }
    // Destroys the subkey with everything under it. For an unknown name take() gives null, which
    // matches no entry of Children.
    void removeChild(const QString &name)
    {
        TRegKeyNode *c = ChildIndex.take(fold(name));
        std::erase_if(Children, [&](const std::unique_ptr<TRegKeyNode> &p) { return p.get() == c; });
    }
    // Gives -1 for an unknown name. A position holds only until the next removeValue.
    int valueIndex(const QString &name) const { return int(ValueIndex.value(fold(name), -1)); }
    // Sets a value; an existing one keeps the first spelling of its name, as the registry does.
    void setValue(const TRegValue &value)
    {
        const QString f = fold(value.Name);
        const auto it = ValueIndex.constFind(f);
        if (it == ValueIndex.cend()) {
            ValueIndex.insert(f, Values.size());
            Values.push_back(value);
            return;
        }
        // Saved first, because the assignment on the next line overwrites the name too. The
        // position stays, so ValueIndex needs no change.
        const QString spelling = Values[*it].Name;
        Values[*it] = value;
        Values[*it].Name = spelling;
    }
    void removeValue(const QString &name)
    {
        const int at = valueIndex(name);
        if (at < 0)
            return;
        Values.removeAt(at);
        // Every value behind the removed one moved down by one, so the positions are built anew.
        ValueIndex.clear();
        for (qsizetype i = 0; i < Values.size(); ++i)
            ValueIndex.insert(fold(Values[i].Name), i);
    }
    // Gives the subkeys in natural order without touching the stored order. The pointers belong to
    // this node and end with the subkey or with a reload of the file.
    QList<TRegKeyNode *> sortedChildren() const
    {
        QList<TRegKeyNode *> list;
        for (const auto &c : Children)
            list.push_back(c.get());
        std::stable_sort(list.begin(), list.end(), [](TRegKeyNode *x, TRegKeyNode *y) {
            return NaturalCompare(x->Name, y->Name) < 0;
        });
        return list;
    }
};

namespace {

// ---- The file's text form --------------------------------------------------------

const char kHexDigits[] = "0123456789abcdef";

// Writes exactly `digits` digits, highest first and padded with zeros: 0x1f with 4 digits gives
// "001f". Bits above that width are dropped.
void appendHex(QString &out, uint value, int digits)
{
    for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4)
        out += QLatin1Char(kHexDigits[(value >> shift) & 0xF]);
}

// The values of the hex digits by their character; -1 for any other.
constexpr std::array<qint8, 128> kHexValues = [] {
    std::array<qint8, 128> t{};
    for (auto &v : t)
        v = -1;
    for (int i = 0; i < 10; ++i)
        t['0' + i] = qint8(i);
    // Reading accepts capitals as well, although appendHex writes small letters only.
    for (int i = 0; i < 6; ++i)
        t['a' + i] = t['A' + i] = qint8(10 + i);
    return t;
}();

int hexValue(char16_t c)
{
    // The comparison also guards the table, which has entries for the first 128 characters only.
    return c < 128 ? kHexValues[c] : -1;
}

// The value of `digits` hex digits at text[pos], or -1 (QStringView or QByteArrayView).
template <class View>
int readHex(View text, qsizetype pos, int digits)
{
    // A text that ends too early is an error like a wrong digit, so callers need no length check
    // of their own.
    if (pos + digits > text.size())
        return -1;
    int value = 0;
    for (int k = 0; k < digits; ++k) {
        int d;
        if constexpr (std::is_same_v<View, QByteArrayView>)
            d = hexValue(uchar(text[pos + k]));
        else
            d = hexValue(text[pos + k].unicode());
        if (d < 0)
            return -1;
        value = value * 16 + d;
    }
    return value;
}

// Key names in a section line: the path separator, "%", control characters and
// surrogates without their partner are percent-encoded ("%5c", "%u d800" without the
// blank), so every name survives a round trip.
QString encodeKeyName(const QString &name)
{
    QString out;
    out.reserve(name.size());
    for (qsizetype i = 0; i < name.size(); ++i) {
        const QChar c = name[i];
        if (IsLoneSurrogate(name, i)) {
            out += QLatin1String("%u");
            appendHex(out, c.unicode(), 4);
        } else if (c == QLatin1Char('%') || c == QLatin1Char('\\') || c.unicode() < 0x20 || c.unicode() == 0x7f) {
            out += QLatin1Char('%');
            appendHex(out, c.unicode(), 2);
        } else {
            out += c;
        }
    }
    return out;
}

// Reverses encodeKeyName: "A%5cB" becomes "A\B". A "%" without enough hex digits after it makes
// the name invalid.
bool decodeKeyName(QStringView text, QString &name)
{
    name.clear();
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] != QLatin1Char('%')) {
            name += text[i];
            continue;
        }
        // "u" is no hex digit, so "%u" cannot be confused with the two-digit form.
        const bool wide = i + 1 < text.size() && text[i + 1] == QLatin1Char('u');
        const int code = readHex(text, i + (wide ? 2 : 1), wide ? 4 : 2);
        if (code < 0)
            return false;
        name += QChar(char16_t(code));
        // Skips "u" and four digits, or two digits; the loop's own step passes the "%".
        i += wide ? 5 : 2;
    }
    return true;
}

// A text in quotes, as UTF-8: quotes, backslashes, control characters and surrogates
// without their partner are escaped.
void appendQuoted(QByteArray &out, QStringView text)
{
    out += '"';
    // Plain characters are copied as whole runs between escapes, so the two halves of a surrogate
    // pair reach toUtf8 together.
    qsizetype run = 0;   // start of the characters not yet copied
    auto copyRun = [&](qsizetype end) {
        if (end > run)
            out += text.mid(run, end - run).toUtf8();
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        // The quick isSurrogate test comes first, so the neighbours are looked at only for
        // surrogates.
        const bool plain = c >= 0x20 && c != 0x7f && c != '\\' && c != '"'
            && !(QChar::isSurrogate(c) && IsLoneSurrogate(text, i));
        if (plain)
            continue;
        copyRun(i);
        run = i + 1;
        switch (c) {
        case '\\': out += "\\\\"; break;
        case '"': out += "\\\""; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default: {
            QString code = QStringLiteral("\\u");
            appendHex(code, c, 4);
            out += code.toLatin1();
            break;
        }
        }
    }
    copyRun(text.size());
    out += '"';
}

// Reads a quoted text starting at pos (on the opening quote) of a line of the file's
// UTF-8; pos ends after the closing quote. Quotes and backslashes are single bytes in
// UTF-8, so the line is scanned as bytes and only the runs between escapes decoded.
bool unquoteText(QByteArrayView line, qsizetype &pos, QString &text)
{
    // Each run is whole UTF-8 on its own; Qt's decoder would otherwise drop a U+FEFF at
    // the start of a run.
    QStringDecoder decoder(QStringDecoder::Utf8,
                           QStringConverter::Flag::ConvertInitialBom | QStringConverter::Flag::Stateless);
    text.clear();
    if (pos >= line.size() || line[pos] != '"')
        return false;
    // Steps over the opening quote; from here run marks the first byte not yet decoded.
    qsizetype run = ++pos;
    auto copyRun = [&] {
        if (pos > run)
            text += decoder.decode(line.sliced(run, pos - run));
        return !decoder.hasError();
    };
    for (; pos < line.size(); ++pos) {
        const char c = line[pos];
        if (c == '"') {
            const bool decoded = copyRun();
            ++pos;
            return decoded;
        }
        if (c != '\\')
            continue;
        // The text before the backslash is decoded first to keep the order. A backslash at the end
        // of the line has nothing to escape and fails.
        if (!copyRun() || ++pos >= line.size())
            return false;
        switch (line[pos]) {
        case '\\': text += QLatin1Char('\\'); break;
        case '"': text += QLatin1Char('"'); break;
        case 'n': text += QLatin1Char('\n'); break;
        case 'r': text += QLatin1Char('\r'); break;
        case 't': text += QLatin1Char('\t'); break;
        case 'u': {
            const int code = readHex(line, pos + 1, 4);
            if (code < 0)
                return false;
            // Appended as a single UTF-16 unit, which is how a lone surrogate written by
            // appendQuoted comes back.
            text += QChar(char16_t(code));
            pos += 4;
            break;
        }
        default:
            return false;
        }
        run = pos + 1;
    }
    // The line ended before a closing quote.
    return false;
}

// Writes a key and then its subkeys, depth first. path holds the names from the root to this node
// and is the same on return as on entry. The root has an empty path and gets no section line.
void writeKey(QByteArray &out, const TRegKeyNode &node, QStringList &path)
{
    if (!path.isEmpty()) {
        QString section = QStringLiteral("[");
        for (qsizetype i = 0; i < path.size(); ++i) {
            if (i > 0)
                section += QLatin1Char('\\');
            section += encodeKeyName(path[i]);
        }
        out += section.toUtf8() + "]\n";
        // The section line above is written even for a key without values, so empty keys survive a
        // reload.
        for (const TRegValue &v : node.Values) {
            // "@" stands for the value with the empty name; a value really named "@" is written in
            // quotes and stays distinct.
            if (v.Name.isEmpty())
                out += '@';
            else
                appendQuoted(out, v.Name);
            out += '=';
            switch (v.Type) {
            case TRegDataType::rdString:
                appendQuoted(out, v.Text);
                break;
            case TRegDataType::rdInteger: {
                QString digits;
                appendHex(digits, v.DWord, 8);
                out += "dword:" + digits.toLatin1();
                break;
            }
            // Types other than string and integer are written as bytes, and parseValueLine reads
            // them back as rdBinary.
            default: {
                out += "hex:";
                // Must leave before the size calculation, which would give -1 for no bytes and
                // shorten the output.
                if (v.Bytes.isEmpty())
                    break;
                // "xx" and ",xx" for every further byte, written in place.
                const qsizetype at = out.size();
                // n bytes take 3n - 1 characters: three bytes give the eight of "01,02,ff". The
                // pointer is taken after the resize, which may move the buffer.
                out.resize(at + v.Bytes.size() * 3 - 1);
                char *p = out.data() + at;
                for (qsizetype i = 0; i < v.Bytes.size(); ++i) {
                    if (i > 0)
                        *p++ = ',';
                    *p++ = kHexDigits[uchar(v.Bytes[i]) >> 4];
                    *p++ = kHexDigits[uchar(v.Bytes[i]) & 0xF];
                }
                break;
            }
            }
            out += '\n';
        }
        out += '\n';
    }
    // Sorted, so the layout of the file does not depend on the order in which keys were created.
    for (TRegKeyNode *child : node.sortedChildren()) {
        path.push_back(child->Name);
        writeKey(out, *child, path);
        path.pop_back();
    }
}

// The header and end line written here are the ones parse insists on; the line between them starts
// with ";" and is skipped as a comment.
QByteArray serialize(const TRegKeyNode &root)
{
    QByteArray out = kHeader + "\n; Settings of Tessaly for Postgres. Edit only while the program is closed.\n\n";
    QStringList path;
    writeKey(out, root, path);
    out += kTrailer + '\n';
    return out;
}

// Reads one line as writeKey wrote it: a name, "=", then a quoted text, "dword:" or "hex:". On
// false, value may be partly filled and must not be used.
bool parseValueLine(QByteArrayView line, TRegValue &value)
{
    qsizetype pos = 0;
    if (line.startsWith('@')) {
        value.Name.clear();
        pos = 1;
    } else if (!unquoteText(line, pos, value.Name)) {
        return false;
    }
    if (pos >= line.size() || line[pos] != '=')
        return false;
    const QByteArrayView rest = line.sliced(pos + 1);
    if (rest.startsWith('"')) {
        qsizetype p = 0;
        value.Type = TRegDataType::rdString;
        // The closing quote must also end the line; characters after it make the line invalid.
        return unquoteText(rest, p, value.Text) && p == rest.size();
    }
    if (rest.startsWith("dword:")) {
        const QByteArrayView digits = rest.sliced(6);
        value.Type = TRegDataType::rdInteger;
        if (digits.size() != 8)
            return false;
        value.DWord = 0;
        // Read two digits at a time, because readHex returns an int and uses -1 for errors, so
        // eight digits such as "ffffffff" would not fit. "0000001f" gives 0, 0, 0, 31 and so 31.
        for (qsizetype i = 0; i < 8; i += 2) {
            const int byte = readHex(digits, i, 2);
            if (byte < 0)
                return false;
            value.DWord = value.DWord << 8 | uint(byte);
        }
        return true;
    }
    if (rest.startsWith("hex:")) {
        value.Type = TRegDataType::rdBinary;
        value.Bytes.clear();
        const QByteArrayView list = rest.sliced(4);
        if (list.isEmpty())
            return true;
        // "xx" then ",xx" for every further byte.
        if ((list.size() + 1) % 3 != 0)
            return false;
        // The reverse of the length rule in writeKey: "01,ff" has 5 characters, and (5 + 1) / 3
        // gives 2 bytes.
        value.Bytes.resize((list.size() + 1) / 3);
        char *out = value.Bytes.data();
        for (qsizetype i = 0; i < list.size(); i += 3) {
            const int byte = readHex(list, i, 2);
            // The comma is checked only when something follows the two digits, as the last byte
            // has none.
            if (byte < 0 || (i + 2 < list.size() && list[i + 2] != ','))
                return false;
            *out++ = char(byte);
        }
        return true;
    }
    return false;
}

// An empty line counts as blank too, since all_of is true for no characters.
bool isBlank(QByteArrayView line)
{
    return std::all_of(line.begin(), line.end(), [](char c) { return c == ' ' || c == '\t' || c == '\r'; });
}

// Parses the whole file; false when it is not a complete settings file. Only key
// names and quoted texts are decoded (and must be UTF-8); the bulk of a large binary
// value is read as bytes.
bool parse(QByteArrayView text, TRegKeyNode &root)
{
    if (text.startsWith("\xEF\xBB\xBF"))
        text = text.sliced(3);   // a mark an editor may have added
    QList<QByteArrayView> lines;
    // Runs up to and including the end of the text, so a last line without a line break is kept;
    // after a final break this adds one empty line, dropped below.
    for (qsizetype from = 0; from <= text.size();) {
        qsizetype end = text.indexOf('\n', from);
        if (end < 0)
            end = text.size();
        QByteArrayView line = text.sliced(from, end - from);
        if (line.endsWith('\r'))
            line.chop(1);
        lines.append(line);
        from = end + 1;
    }
    while (!lines.isEmpty() && isBlank(lines.last()))
        lines.removeLast();
    // The end line must be the last one with content. An empty file fails here as well.
    if (lines.size() < 2 || lines.first() != kHeader || lines.last() != kTrailer)
        return false;
    // Stays null until the first section, so a value line before any section is an error.
    TRegKeyNode *current = nullptr;
    for (qsizetype i = 1; i < lines.size() - 1; ++i) {
        const QByteArrayView line = lines[i];
        if (isBlank(line) || line.startsWith(';'))
            continue;
        if (line.startsWith('[')) {
            // Only the last character is tested, so a "]" inside a key name does no harm.
            if (!line.endsWith(']') || line.size() < 3)
                return false;
            current = &root;
            QStringDecoder decoder(QStringDecoder::Utf8, QStringConverter::Flag::ConvertInitialBom);
            const QString path = decoder.decode(line.sliced(1, line.size() - 2));
            if (decoder.hasError())
                return false;
            // Split before decoding: a backslash that belongs to a name is still "%5c" here and
            // does not divide it.
            for (QStringView part : QStringView(path).split(QLatin1Char('\\'))) {
                QString name;
                if (part.isEmpty() || !decodeKeyName(part, name))
                    return false;
                // Creates missing parents on the way, so sections may come in a different order,
                // and a repeated section adds to the same key.
                current = current->ensureChild(name);
            }
            continue;
        }
        TRegValue value;
        if (!current || !parseValueLine(line, value))
            return false;
        // When a name appears twice in a section, the later line wins.
        current->setValue(value);
    }
    return true;
}

// Builds a name not yet taken: the time to the second, then "-1", "-2" and so on if a file of that
// name exists.
QString damagedName(const QString &filePath)
{
    const QString base = filePath + QStringLiteral(".damaged-")
        + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString name = base;
    for (int n = 1; QFileInfo::exists(name); ++n)
        name = base + QStringLiteral("-%1").arg(n);
    return name;
}

// Never destroyed: accessors living in other globals may still close their keys at exit.
SettingsHive *g_userHive = nullptr;
// Guards the pointer only; the tree behind it has its own mutex. QBasicMutex needs no constructor
// at run time, so it can be used while other globals are being set up.
QBasicMutex g_userHiveMutex;

} // namespace

// ---- SettingsHive ----------------------------------------------------------------

SettingsHive::SettingsHive(const QString &filePath)
    : m_filePath(filePath), m_root(std::make_unique<TRegKeyNode>())
{
}

// The last chance to save pending changes. A destructor must not throw, so a failure is only
// reported on stderr.
SettingsHive::~SettingsHive()
{
    try {
        flush();
    } catch (const ERegistryError &e) {
        std::fprintf(stderr, "%s\n", e.message().toLocal8Bit().constData());
    }
}

// The first variable that is set and not empty decides; without either, the file lies under
// ~/.config.
QString SettingsHive::userFilePath()
{
    QString base = qEnvironmentVariable("TESSALY_CONFIG_HOME");
    if (base.isEmpty())
        base = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (base.isEmpty())
        base = QDir::homePath() + QStringLiteral("/.config");
    return QDir::cleanPath(base) + QStringLiteral("/Tannerfield/KVQ22R.reg");
}

// Creates the hive on first use, but reads no file yet; that waits for the first access to a key.
// The reference is valid until resetUser.
SettingsHive &SettingsHive::user()
{
    QMutexLocker lock(&g_userHiveMutex);
    if (!g_userHive)
        g_userHive = new SettingsHive(userFilePath());
    return *g_userHive;
}

// Deleting the hive flushes it first. The next call of user() works out the path again and starts
// with a new tree.
void SettingsHive::resetUser()
{
    QMutexLocker lock(&g_userHiveMutex);
    delete g_userHive;
    g_userHive = nullptr;
}

bool SettingsHive::hasPendingChanges() const
{
    QMutexLocker lock(&m_mutex);
    return !m_journal.isEmpty();
}

// Describes the file well enough to notice a change by another process. When stat fails, the stamp
// stays as constructed, and loadFile then starts with an empty tree.
SettingsHive::FileStamp SettingsHive::currentStamp() const
{
    FileStamp stamp;
    struct stat st;
    if (::stat(QFile::encodeName(m_filePath).constData(), &st) != 0)
        return stamp;
    stamp.Exists = true;
    stamp.Size = st.st_size;
    stamp.MTimeNs = qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    // A file replaced by renaming another over it has a new inode, so the change shows even if
    // size and time are equal.
    stamp.Inode = st.st_ino;
    return stamp;
}

// Replaces the tree by the file's content, or by an empty one when the file is absent, unreadable
// or damaged. stamp must have been taken before reading, so a change during the read is noticed by
// the next refresh.
void SettingsHive::loadFile(const FileStamp &stamp)
{
    // Frees the old nodes, so pointers obtained from find() do not survive a reload.
    m_root = std::make_unique<TRegKeyNode>();
    m_stamp = stamp;
    m_unreadable = false;
    if (!stamp.Exists)
        return;
    QFile file(m_filePath);
    if (!file.open(QIODevice::ReadOnly)) {
        // Not damaged, only unreadable: keep it untouched and never write over it.
        m_unreadable = true;
        std::fprintf(stderr, "Tessaly: the settings file %s cannot be read (%s); "
                             "the program starts with default settings and will not save them.\n",
                     QFile::encodeName(m_filePath).constData(), file.errorString().toLocal8Bit().constData());
        return;
    }
    // Mapped rather than copied: a file with a large value is read once, by the parse.
    QByteArray copy;
    QByteArrayView data;
    if (const qint64 size = file.size(); size > 0) {
        if (const uchar *mapped = file.map(0, size))
            data = QByteArrayView(mapped, size);
        else
            data = copy = file.readAll();
    }
    // Parsed into a separate tree, because parse can fail halfway; m_root receives a complete file
    // or stays empty.
    auto root = std::make_unique<TRegKeyNode>();
    const bool sound = parse(data, *root);
    file.close();
    if (sound) {
        m_root = std::move(root);
        return;
    }
    const QString aside = damagedName(m_filePath);
    // Moving the damaged file away frees its name, so later saves can write a new file without
    // losing the old content.
    if (QFile::rename(m_filePath, aside)) {
        m_damagedCopy = aside;
        std::fprintf(stderr, "Tessaly: the settings file %s is damaged; it was kept as %s and the "
                             "program starts with default settings.\n",
                     QFile::encodeName(m_filePath).constData(), QFile::encodeName(aside).constData());
    } else {
        m_unreadable = true;
        std::fprintf(stderr, "Tessaly: the settings file %s is damaged and could not be renamed; "
                             "the program starts with default settings and will not save them.\n",
                     QFile::encodeName(m_filePath).constData());
    }
    // The rename changed what is on disk; without a new stamp the next refresh would take that for
    // another process's write.
    m_stamp = currentStamp();
}

void SettingsHive::ensureLoaded()
{
    if (m_loaded)
        return;
    // Set before loading, so an absent or damaged file is not tried again on every access; later
    // changes are found through the stamp.
    m_loaded = true;
    loadFile(currentStamp());
}

// Brings the tree up to date with the file. The caller must hold m_mutex, since this may replace
// the whole tree.
void SettingsHive::refreshFromDisk()
{
    ensureLoaded();
    const FileStamp stamp = currentStamp();
    // An unreadable file is not tried again: the hive goes on with what it has in memory.
    if (stamp == m_stamp || m_unreadable)
        return;
    // Another process wrote the file: take its tree and lay our own pending changes over it.
    loadFile(stamp);
    for (const Op &op : std::as_const(m_journal))
        apply(op);
}

// Follows the path from the root and gives null at the first missing part. An empty path gives the
// root itself.
TRegKeyNode *SettingsHive::find(const QStringList &path) const
{
    TRegKeyNode *node = m_root.get();
    for (const QString &part : path) {
        node = node->child(part);
        if (!node)
            return nullptr;
    }
    return node;
}

// Carries out one change on the tree. It must also work on a tree just reloaded from another
// process's file, so setting creates missing keys and deleting something absent does nothing.
void SettingsHive::apply(const Op &op)
{
    TRegKeyNode *node = m_root.get();
    switch (op.Kind) {
    case OpKind::CreateKey:
    case OpKind::SetValue:
        for (const QString &part : op.Path)
            node = node->ensureChild(part);
        if (op.Kind == OpKind::SetValue)
            node->setValue(op.Value);
        break;
    case OpKind::DeleteValue:
        if ((node = find(op.Path)))
            node->removeValue(op.Value.Name);
        break;
    case OpKind::DeleteKey:
        // The root has no parent to be removed from, so an empty path is ignored.
        if (!op.Path.isEmpty())
            if (TRegKeyNode *parent = find(op.Path.mid(0, op.Path.size() - 1)))
                parent->removeChild(op.Path.last());
        break;
    }
}

// The way in for every change by a TRegistry. The tree shows it at once, while the journal keeps
// it, in order, until a write succeeds. The caller holds m_mutex.
void SettingsHive::record(Op op)
{
    apply(op);
    m_journal.push_back(std::move(op));
}

namespace {

QString systemError(int code)
{
    return QString::fromLocal8Bit(std::strerror(code));
}

} // namespace

// Has to run before takeLock, because the lock file lies in the same folder.
void SettingsHive::prepareFolder() const
{
    const QString folder = QFileInfo(m_filePath).absolutePath();
    if (!QFileInfo(folder).isDir()) {
        std::error_code error;
        std::filesystem::create_directories(QFile::encodeName(folder).toStdString(), error);
        if (error)
            throw ERegistryError(QStringLiteral("設定フォルダ %1 を作成できません: %2").arg(folder, systemError(error.value())));
    }
    // The settings hold the saved logons' passwords: the folder is the owner's alone,
    // whoever made it, and the owner keeps the rights it had.
    constexpr QFileDevice::Permissions owner = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;
    constexpr QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::WriteGroup
        | QFileDevice::ExeGroup | QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;
    // Rights are changed only if group or others have some: a folder with 0755 becomes 0700, one
    // with 0700 is left alone.
    if (const QFileDevice::Permissions given = QFile::permissions(folder); given & others)
        QFile::setPermissions(folder, given & owner);
}

void SettingsHive::takeLock(QLockFile &Lock) const
{
    // A lock older than 30 seconds counts as left behind; otherwise the call waits up to 10
    // seconds for the other process.
    Lock.setStaleLockTime(30000);
    if (Lock.tryLock(10000))
        return;
    if (Lock.error() == QLockFile::LockFailedError)
        throw ERegistryError(QStringLiteral("設定ファイル %1 は他のプロセスが使用中です。").arg(m_filePath));
    // The lock file could not be made: the folder is not writable.
    const QString folder = QFileInfo(m_filePath).absolutePath();
    // access() supplies the system's reason. If it finds the folder writable after all, the
    // message falls back to "permission denied".
    const int code = ::access(QFile::encodeName(folder).constData(), W_OK) != 0 ? errno : EACCES;
    throw ERegistryError(QStringLiteral("設定フォルダ %1 に書き込めません: %2").arg(folder, systemError(code)));
}

// Writes the pending changes and throws ERegistryError on failure. Without pending changes it
// returns before touching the disk.
void SettingsHive::flush()
{
    QMutexLocker lock(&m_mutex);
    if (m_journal.isEmpty())
        return;
    try {
        write();
        // The outcome is kept for writeError(), because callers such as CloseKey drop the
        // exception.
        m_writeError.clear();
    } catch (const ERegistryError &e) {
        m_writeError = e.message();
        throw;
    }
}

// Read, merge and replace as one step under the lock file, so two processes saving at the same
// time do not undo each other's changes. The caller holds m_mutex.
void SettingsHive::write()
{
    if (m_unreadable)
        throw ERegistryError(QStringLiteral("設定ファイル %1 を読み込めなかった為、設定を保存できません。").arg(m_filePath));
    prepareFolder();
    QLockFile fileLock(m_filePath + QStringLiteral(".lock"));
    takeLock(fileLock);
    // Only after the lock is held: a refresh before it could miss a file written while waiting,
    // and the save would overwrite that.
    refreshFromDisk();
    // Checked again, because the refresh may just have met a file that can be neither read nor
    // moved aside.
    if (m_unreadable)
        throw ERegistryError(QStringLiteral("設定ファイル %1 を読み込めなかった為、設定を保存できません。").arg(m_filePath));

    // QSaveFile writes to a temporary file and puts it in place at commit, so a failure before
    // that leaves the old settings as they were.
    QSaveFile out(m_filePath);
    if (!out.open(QIODevice::WriteOnly))
        throw ERegistryError(QStringLiteral("設定ファイル %1 を書き込めません: %2").arg(m_filePath, out.errorString()));
    // Set before the data goes in, since the settings include passwords.
    out.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    const QByteArray data = serialize(*m_root);
    if (out.write(data) != data.size() || !out.commit())
        throw ERegistryError(QStringLiteral("設定ファイル %1 を書き込めません: %2").arg(m_filePath, out.errorString()));
    // Not before the commit: after an error the journal must still hold every change for the next
    // write.
    m_journal.clear();
    // Taken while the lock is still held, so the hive's own write is not mistaken for a foreign
    // one.
    m_stamp = currentStamp();
    ++m_writeCount;
}

// For callers that cannot handle an exception; the reason stays in writeError(). flush locks
// m_mutex again on the same thread, so the mutex must be recursive.
bool SettingsHive::flushQuietly()
{
    QMutexLocker lock(&m_mutex);
    try {
        flush();
        return true;
    } catch (const ERegistryError &) {
        return false;
    }
}

// Tells beforehand whether settings can be saved: an empty text means yes, otherwise it is the
// message for the user.
QString SettingsHive::checkWritable()
{
    QMutexLocker lock(&m_mutex);
    try {
        // With changes pending, a real write is the test, and it saves them too.
        if (!m_journal.isEmpty()) {
            flush();
            return {};
        }
        // Every step of a write but the last: the file itself is left as it is.
        ensureLoaded();
        if (m_unreadable)
            throw ERegistryError(QStringLiteral("設定ファイル %1 を読み込めなかった為、設定を保存できません。").arg(m_filePath));
        prepareFolder();
        QLockFile fileLock(m_filePath + QStringLiteral(".lock"));
        takeLock(fileLock);
        QSaveFile out(m_filePath);
        if (!out.open(QIODevice::WriteOnly))
            throw ERegistryError(QStringLiteral("設定ファイル %1 を書き込めません: %2").arg(m_filePath, out.errorString()));
        // Drops the temporary file, so the check leaves the settings file unchanged.
        out.cancelWriting();
        m_writeError.clear();
        return {};
    } catch (const ERegistryError &e) {
        m_writeError = e.message();
        return m_writeError;
    }
}

QString SettingsHive::writeError() const
{
    QMutexLocker lock(&m_mutex);
    return m_writeError;
}

int SettingsHive::writeCount() const
{
    QMutexLocker lock(&m_mutex);
    return m_writeCount;
}

// ---- TRegistryBatch --------------------------------------------------------------

TRegistryBatch::TRegistryBatch(SettingsHive &hive)
    : m_hive(hive)
{
    // While the depth is above 0, CloseKey does not write, so changes to many keys reach the disk
    // in one write.
    QMutexLocker lock(&m_hive.m_mutex);
    ++m_hive.m_batchDepth;
}

// Without Commit the batch ends without writing. Its changes are not undone: they stay in the tree
// and the journal, and a later flush saves them.
TRegistryBatch::~TRegistryBatch()
{
    if (!m_open)
        return;
    QMutexLocker lock(&m_hive.m_mutex);
    --m_hive.m_batchDepth;
}

void TRegistryBatch::Commit()
{
    if (!m_open)
        return;
    QMutexLocker lock(&m_hive.m_mutex);
    // Cleared before flush, which may throw; the destructor would otherwise lower the depth a
    // second time.
    m_open = false;
    // Only the outermost of nested batches writes: with two open, the inner Commit takes the depth
    // from 2 to 1 and leaves the write to the outer one.
    if (--m_hive.m_batchDepth == 0)
        m_hive.flush();
}

// ---- TRegistry -------------------------------------------------------------------

TRegistry::TRegistry(SettingsHive *hive) : m_hive(hive) {}

TRegistry::~TRegistry()
{
    CloseKey();
}

// Looked up on each call rather than stored, so an object without a hive of its own follows
// resetUser to the new one.
SettingsHive &TRegistry::hive() const
{
    return m_hive ? *m_hive : SettingsHive::user();
}

// Turns a key name into a path from the root. With A\B open, "C" gives A, B, C and "\C" gives just
// C; an empty name gives the open key, or the root if none is open.
QStringList TRegistry::resolve(const QString &Key) const
{
    QStringList path = Key.startsWith(QLatin1Char('\\')) || !m_open ? QStringList() : m_path;
    for (const QString &part : Key.split(QLatin1Char('\\'), Qt::SkipEmptyParts))
        path << part;
    return path;
}

QString TRegistry::CurrentPath() const
{
    return m_open ? m_path.join(QLatin1Char('\\')) : QString();
}

// Opens a key relative to the current one and replaces it. On false the key opened before stays
// open. Changes made so far are not written here, but by CloseKey or a batch.
bool TRegistry::OpenKey(const QString &Key, bool CanCreate)
{
    SettingsHive &h = hive();
    QMutexLocker lock(&h.m_mutex);
    // Opening is where another process's changes come in; reading values later uses the tree as it
    // then stands.
    h.refreshFromDisk();
    const QStringList path = resolve(Key);
    if (!h.find(path)) {
        if (!CanCreate)
            return false;
        // The new key goes through the journal too, so it is saved even if no value follows.
        h.record({SettingsHive::OpKind::CreateKey, path, {}});
    }
    m_path = path;
    m_open = true;
    m_readOnly = false;
    return true;
}

bool TRegistry::OpenKeyReadOnly(const QString &Key)
{
    if (!OpenKey(Key, false))
        return false;
    // Set afterwards, because OpenKey clears the flag on success.
    m_readOnly = true;
    return true;
}

void TRegistry::CloseKey()
{
    // Leaving before hive() also means that destroying an object that opened nothing does not
    // create the user's hive.
    if (!m_open)
        return;
    m_open = false;
    m_readOnly = false;
    m_path.clear();
    SettingsHive &h = hive();
    QMutexLocker lock(&h.m_mutex);
    // A file that cannot be written keeps the changes pending for the next write, and
    // the hive knows why; closing a key is no place to fail (it runs in destructors).
    if (h.m_batchDepth == 0 && !h.m_journal.isEmpty())
        h.flushQuietly();
}

bool TRegistry::KeyExists(const QString &Key)
{
    SettingsHive &h = hive();
    QMutexLocker lock(&h.m_mutex);
    h.refreshFromDisk();
    return h.find(resolve(Key)) != nullptr;
}

bool TRegistry::ValueExists(const QString &Name)
{
    TRegValue v;
    return TryReadValue(Name, v);
}

// Returns false, without an error, when no key is open or the key or value is gone. Value is
// assigned only on success.
bool TRegistry::TryReadValue(const QString &Name, TRegValue &Value)
{
    if (!m_open)
        return false;
    SettingsHive &h = hive();
    QMutexLocker lock(&h.m_mutex);
    // The key is looked up by path each time; a kept node pointer could dangle after a reload or a
    // deletion through another TRegistry.
    const TRegKeyNode *node = h.find(m_path);
    if (!node)
        return false;
    const int at = node->valueIndex(Name);
    if (at < 0)
        return false;
    Value = node->Values[at];
    return true;
}

// Removes a key with all its subkeys. An empty path, which is the root, is refused, and a missing
// key gives false.
bool TRegistry::DeleteKey(const QString &Key)
{
    SettingsHive &h = hive();
    QMutexLocker lock(&h.m_mutex);
    h.refreshFromDisk();
    const QStringList path = resolve(Key);
    if (path.isEmpty() || !h.find(path))
        return false;
    h.record({SettingsHive::OpKind::DeleteKey, path, {}});
    if (m_open && m_path.size() >= path.size() && m_path.mid(0, path.size()) == path)
        m_open = false;   // the current key went away with it
    return true;
}

// A missing value gives false even for a key opened read-only; only an existing one leads to the
// exception.
bool TRegistry::DeleteValue(const QString &Name)
{
    if (!ValueExists(Name))
        return false;
    if (m_readOnly)
        throw ERegistryError(QStringLiteral("読み取り専用で開いたキーの値 %1 は削除できません。").arg(Name));
    SettingsHive &h = hive();
    QMutexLocker lock(&h.m_mutex);
    TRegValue v;
    v.Name = Name;
    // Only the name matters for a deletion; the value's other fields are ignored by apply.
    h.record({SettingsHive::OpKind::DeleteValue, m_path, v});
    return true;
}

// Subkeys come in natural order, "Item2" before "Item10", whereas GetValueNames keeps the order of
// creation.
QStringList TRegistry::GetKeyNames()
{
    QStringList names;
    if (!m_open)
        return names;
    SettingsHive &h = hive();
    QMutexLocker lock(&h.m_mutex);
    if (const TRegKeyNode *node = h.find(m_path))
        for (const TRegKeyNode *child : node->sortedChildren())
            names << child->Name;
    return names;
}

QStringList TRegistry::GetValueNames()
{
    QStringList names;
    if (!m_open)
        return names;
    SettingsHive &h = hive();
    QMutexLocker lock(&h.m_mutex);
    if (const TRegKeyNode *node = h.find(m_path))
        for (const TRegValue &v : node->Values)
            names << v.Name;
    return names;
}

bool TRegistry::HasSubKeys()
{
    return !GetKeyNames().isEmpty();
}

// rdUnknown also stands for a missing value or no open key.
TRegDataType TRegistry::GetDataType(const QString &Name)
{
    TRegValue v;
    return TryReadValue(Name, v) ? v.Type : TRegDataType::rdUnknown;
}

// Shared by the typed reads that insist on a value: missing or of another type, it throws. A size
// of 0 or more also demands that many bytes; a negative one accepts every length.
TRegValue TRegistry::readTyped(const QString &Name, TRegDataType type, int size)
{
    TRegValue v;
    if (!TryReadValue(Name, v))
        throw ERegistryError(QStringLiteral("値 %1 がありません。").arg(Name));
    if (v.Type != type || (size >= 0 && v.Bytes.size() != size))
        throw ERegistryError(QStringLiteral("値 %1 のデータ型が正しくありません。").arg(Name));
    return v;
}

int TRegistry::ReadInteger(const QString &Name)
{
    // The stored 32 bits are taken as signed, so a written -1, kept as ffffffff, reads as -1
    // again.
    return int(readTyped(Name, TRegDataType::rdInteger).DWord);
}

bool TRegistry::ReadBool(const QString &Name)
{
    return ReadInteger(Name) != 0;
}

QString TRegistry::ReadString(const QString &Name)
{
    TRegValue v;
    // Unlike the integer and binary reads, a missing text is no error and gives a null string; a
    // value of another type still throws.
    if (!TryReadValue(Name, v))
        return QString();
    if (v.Type != TRegDataType::rdString)
        throw ERegistryError(QStringLiteral("値 %1 のデータ型が正しくありません。").arg(Name));
    return v.Text;
}

QByteArray TRegistry::ReadBinaryData(const QString &Name)
{
    return readTyped(Name, TRegDataType::rdBinary).Bytes;
}

double TRegistry::ReadFloat(const QString &Name)
{
    const QByteArray b = readTyped(Name, TRegDataType::rdBinary, 8).Bytes;
    double d;
    // The 8 bytes are the double as it lies in memory; readTyped has made sure that there are
    // exactly 8.
    std::memcpy(&d, b.constData(), 8);
    return d;
}

double TRegistry::ReadCurrency(const QString &Name)
{
    const QByteArray b = readTyped(Name, TRegDataType::rdBinary, 8).Bytes;
    qint64 scaled;
    std::memcpy(&scaled, b.constData(), 8);
    // Amounts are stored as whole ten-thousandths: 123400 gives 12.34.
    return double(scaled) / 10000.0;
}

QDateTime TRegistry::ReadDateTime(const QString &Name)
{
    return DaysToDateTime(ReadFloat(Name));
}

// All typed writes end here. The change is in the tree at once, but reaches the file only at the
// next flush; a key deleted in the meantime is created again by apply.
void TRegistry::writeValue(const TRegValue &value)
{
    if (!m_open)
        throw ERegistryError(QStringLiteral("キーが開かれていない為、値 %1 を書き込めません。").arg(value.Name));
    if (m_readOnly)
        throw ERegistryError(QStringLiteral("読み取り専用で開いたキーに値 %1 は書き込めません。").arg(value.Name));
    SettingsHive &h = hive();
    QMutexLocker lock(&h.m_mutex);
    h.record({SettingsHive::OpKind::SetValue, m_path, value});
}

void TRegistry::WriteInteger(const QString &Name, int Value)
{
    TRegValue v;
    v.Name = Name;
    v.Type = TRegDataType::rdInteger;
    v.DWord = quint32(Value);
    writeValue(v);
}

void TRegistry::WriteBool(const QString &Name, bool Value)
{
    WriteInteger(Name, Value ? 1 : 0);
}

void TRegistry::WriteString(const QString &Name, const QString &Value)
{
    TRegValue v;
    v.Name = Name;
    v.Type = TRegDataType::rdString;
    v.Text = Value;
    writeValue(v);
}

void TRegistry::WriteBinaryData(const QString &Name, const QByteArray &Value)
{
    TRegValue v;
    v.Name = Name;
    v.Type = TRegDataType::rdBinary;
    v.Bytes = Value;
    writeValue(v);
}

// The counterpart of ReadFloat; both copy the raw 8 bytes, so the double comes back bit for bit.
void TRegistry::WriteFloat(const QString &Name, double Value)
{
    QByteArray b(8, '\0');
    std::memcpy(b.data(), &Value, 8);
    WriteBinaryData(Name, b);
}

void TRegistry::WriteCurrency(const QString &Name, double Value)
{
    // Rounded rather than cut, so a product that falls just short of a whole number does not lose
    // a ten-thousandth. 12.34 becomes 123400.
    const qint64 scaled = qint64(std::llround(Value * 10000.0));
    QByteArray b(8, '\0');
    std::memcpy(b.data(), &scaled, 8);
    WriteBinaryData(Name, b);
}

void TRegistry::WriteDateTime(const QString &Name, const QDateTime &Value)
{
    WriteFloat(Name, DateTimeToDays(Value));
}

// ---- Date-times ------------------------------------------------------------------

namespace {
// Day 0 of the stored date-times, also returned for numbers that are no date.
const QDateTime &epoch()
{
    static const QDateTime e(QDate(1899, 12, 30), QTime(0, 0), Qt::LocalTime);
    return e;
}
} // namespace

// Gives whole days since the epoch plus the time as a part of a day: 1 January 1900, 06:00 is
// 2.25. An invalid date-time gives 0, which reads back as the epoch.
double DateTimeToDays(const QDateTime &Value)
{
    if (!Value.isValid())
        return 0.0;
    // Days and the time of day separately, so daylight-saving shifts do not leak in.
    const qint64 days = epoch().date().daysTo(Value.date());
    const double dayFraction = Value.time().msecsSinceStartOfDay() / 86400000.0;
    // Before the epoch the time of day is subtracted, so it always lies in the digits behind the
    // point: 29 December 1899, 06:00 is -1.25, not -0.75.
    return days >= 0 ? days + dayFraction : days - dayFraction;
}

QDateTime DaysToDateTime(double Days)
{
    // 1 January 0001 to 31 December 9999: a stored number outside that span is no date,
    // and converting it to a day count would overflow.
    constexpr double kFirstDay = -693593.0, kDayAfterLast = 2958466.0;
    // The lower limit is one less than the first day, because a number such as -693593.5 still
    // means noon of that day. The finite test comes first, as comparisons with NaN are all false.
    if (!std::isfinite(Days) || Days <= kFirstDay - 1 || Days >= kDayAfterLast)
        return epoch();
    // trunc goes towards zero, matching DateTimeToDays: -1.25 splits into day -1 and 0.25, which
    // is 06:00 on 29 December 1899. floor would give day -2.
    const double whole = std::trunc(Days);
    const double fraction = std::fabs(Days - whole);
    const QDate date = epoch().date().addDays(qint64(whole));
    const QTime time = QTime::fromMSecsSinceStartOfDay(int(std::llround(fraction * 86400000.0)) % 86400000);
    return QDateTime(date, time, Qt::LocalTime);
}
