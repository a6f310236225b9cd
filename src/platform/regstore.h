// The settings tree of the current user: registry-style keys and typed values kept in
// one human-readable file, read once and written back atomically, and an accessor with
// one current key on top of it.
#pragma once

#include "platform/errors.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QMutex>
#include <QString>
#include <QStringList>

#include <memory>

class QLockFile;

// A failure of the settings store that the caller must hear about (a write without an
// open key, a file that cannot be written).
class ERegistryError : public EktError {
public:
    using EktError::EktError;
};

enum class TRegDataType { rdUnknown, rdString, rdInteger, rdBinary };

struct TRegValue {
    QString Name;
    TRegDataType Type = TRegDataType::rdUnknown;
    QString Text;        // rdString
    quint32 DWord = 0;   // rdInteger
    QByteArray Bytes;    // rdBinary
};

struct TRegKeyNode;

// Natural order without regard to case: digit runs compare by their number ("9" before
// "15"). Negative, zero or positive as for QString::compare; zero only for equal texts.
int NaturalCompare(const QString &a, const QString &b);

// One tree of keys with the file it lives in. Key and value names compare without
// regard to case; subkeys enumerate in natural order (numeric names numerically).
// Changes are kept in memory and in a journal until Flush(), which merges them into
// what another process may have written meanwhile and rewrites the file atomically
// with mode 0600. A damaged file is renamed aside, reported once on standard error,
// and the tree starts empty.
class SettingsHive {
public:
    explicit SettingsHive(const QString &filePath);
    ~SettingsHive();
    SettingsHive(const SettingsHive &) = delete;
    SettingsHive &operator=(const SettingsHive &) = delete;

    // The current user's tree: $TESSALY_CONFIG_HOME, else $XDG_CONFIG_HOME, else
    // ~/.config, followed by "Tannerfield/KVQ22R.reg".
    static SettingsHive &user();
    static QString userFilePath();
    // Forgets the current user's tree, so the next user() looks up the file anew (tests
    // point TESSALY_CONFIG_HOME elsewhere and start over).
    static void resetUser();

    QString filePath() const { return m_filePath; }
    // Where a damaged file was put aside during this run, or empty.
    QString damagedCopy() const { return m_damagedCopy; }
    bool hasPendingChanges() const;
    // Writes pending changes to the file; throws ERegistryError when that fails. The
    // changes then stay pending, for the next write.
    void flush();
    // The same without the throw; false when the file could not be written.
    bool flushQuietly();
    // Why the last write failed, or empty when it succeeded (or none was tried).
    QString writeError() const;
    // Whether the file can be written now: pending changes are written, else every step
    // of a write is taken but the last, so the file stays as it is. Empty when it can,
    // else why not (writeError() then says the same).
    QString checkWritable();
    // How often this tree has written its file.
    int writeCount() const;

private:
    friend class TRegistry;
    friend class TRegistryBatch;
    enum class OpKind { SetValue, DeleteValue, CreateKey, DeleteKey };
    struct Op {
        OpKind Kind;
        QStringList Path;
        TRegValue Value;   // SetValue; DeleteValue uses Value.Name
    };
    struct FileStamp {
        bool Exists = false;
        qint64 Size = 0;
        qint64 MTimeNs = 0;
        quint64 Inode = 0;
        bool operator==(const FileStamp &) const = default;
    };

    void ensureLoaded();
    void write();
    void prepareFolder() const;
    void takeLock(QLockFile &Lock) const;
    void refreshFromDisk();
    FileStamp currentStamp() const;
    void loadFile(const FileStamp &stamp);
    void apply(const Op &op);
    void record(Op op);
    TRegKeyNode *find(const QStringList &path) const;

    QString m_filePath;
    QString m_damagedCopy;
    QString m_writeError;
    std::unique_ptr<TRegKeyNode> m_root;
    QList<Op> m_journal;
    FileStamp m_stamp;
    bool m_loaded = false;
    bool m_unreadable = false;
    int m_batchDepth = 0;
    int m_writeCount = 0;
    mutable QRecursiveMutex m_mutex;
};

// Holds back the writes that closing keys would make, so that a sequence of keys is
// written as one file: Commit() writes once (and throws ERegistryError when that fails).
// Left without Commit(), as when an exception passes, the changes stay pending for the
// next write. Batches nest; only the outermost one writes.
class TRegistryBatch {
public:
    explicit TRegistryBatch(SettingsHive &hive);
    ~TRegistryBatch();
    TRegistryBatch(const TRegistryBatch &) = delete;
    TRegistryBatch &operator=(const TRegistryBatch &) = delete;
    void Commit();

private:
    SettingsHive &m_hive;
    bool m_open = true;
};

// Access to a settings tree through one current key, opened by its path ("\A\B" from the
// root, "B" below the current key) and closed again. Reads of the Read* family throw
// ERegistryError for a missing value or one of another type; writes throw when no key
// is open for writing. Closing the key writes the file when anything changed, unless a
// TRegistryBatch holds the writes back; a file that cannot be written keeps the changes
// pending (SettingsHive::writeError() says why) and closing never throws.
class TRegistry {
public:
    explicit TRegistry(SettingsHive *hive = nullptr);   // nullptr: the current user's tree
    virtual ~TRegistry();
    TRegistry(const TRegistry &) = delete;
    TRegistry &operator=(const TRegistry &) = delete;

    bool OpenKey(const QString &Key, bool CanCreate);
    bool OpenKeyReadOnly(const QString &Key);
    void CloseKey();
    bool HasCurrentKey() const { return m_open; }
    QString CurrentPath() const;

    bool KeyExists(const QString &Key);
    bool ValueExists(const QString &Name);
    bool DeleteKey(const QString &Key);
    bool DeleteValue(const QString &Name);
    QStringList GetKeyNames();
    QStringList GetValueNames();
    bool HasSubKeys();
    TRegDataType GetDataType(const QString &Name);
    // The raw value; false when it does not exist or no key is open. Never throws.
    bool TryReadValue(const QString &Name, TRegValue &Value);

    int ReadInteger(const QString &Name);
    bool ReadBool(const QString &Name);
    QString ReadString(const QString &Name);   // empty when the value is missing
    QByteArray ReadBinaryData(const QString &Name);
    double ReadFloat(const QString &Name);
    double ReadCurrency(const QString &Name);
    QDateTime ReadDateTime(const QString &Name);

    void WriteInteger(const QString &Name, int Value);
    void WriteBool(const QString &Name, bool Value);
    void WriteString(const QString &Name, const QString &Value);
    void WriteBinaryData(const QString &Name, const QByteArray &Value);
    void WriteFloat(const QString &Name, double Value);
    void WriteCurrency(const QString &Name, double Value);
    void WriteDateTime(const QString &Name, const QDateTime &Value);

    SettingsHive &hive() const;

private:
    QStringList resolve(const QString &Key) const;
    void writeValue(const TRegValue &value);
    TRegValue readTyped(const QString &Name, TRegDataType type, int size = -1);

    SettingsHive *m_hive;
    QStringList m_path;
    bool m_open = false;
    bool m_readOnly = false;
};

// Date-times are stored as the 8-byte count of days since 30 December 1899.
double DateTimeToDays(const QDateTime &Value);
QDateTime DaysToDateTime(double Days);
