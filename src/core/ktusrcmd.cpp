// The user-defined command files: reading, writing, listing and the rule for names.
#include "core/ktusrcmd.h"

#include "core/ktdoc.h"
#include "core/ktfiles.h"
#include "core/ktglobals.h"

#include <QDir>
#include <QXmlStreamWriter>

// Keeps each user command as an XML file of its own, with the command's fields as attributes of
// one element. Writing and listing both build paths through the folder and file name functions,
// while the reader takes a full path. The writer checks the name before it touches the disk. The
// list passes each file through the reader, keeps an entry even when the reading fails, and then
// orders the entries by number.
QString UserCommandFolder()
{
    return DataDir + ktdir::UserCmd;
}

QString UserCommandFileName(const QString &Name)
{
    return UserCommandFolder() + Name + QStringLiteral(".cmd");
}

// The name is judged as given, not trimmed: the trim serves only to catch names made of blanks
// alone, which get their own message.
QString UserCommandNameError(const QString &Name)
{
    const QString refused = QStringLiteral("コマンド名 ") + Name
                            + QStringLiteral(" はファイル名に使用できません。\r\n"
                                             "/ \\ : * ? \" < > | と制御文字は使えず、. で始める事もできません。");
    if (Name.trimmed().isEmpty())
        return QStringLiteral("名前を入力して下さい。");
    // The leading dot also covers "." and "..". Comparing with the stripped name refuses a bad
    // character instead of silently saving under a different name.
    if (Name.startsWith(QLatin1Char('.')) || StripFileNameChars(Name) != Name)
        return refused;
    for (const QChar c : Name)
        if (c.category() == QChar::Other_Control)
            return refused;
    return {};
}

namespace {

// A flag as this program writes it (0 or 1), or as earlier versions did (True, False).
// Missing is off; anything else makes the file damaged.
bool readFlag(const QDomElement &Element, const char *Name, bool &Value, QString &Reason)
{
    const QString attribute = QString::fromLatin1(Name);
    // Cleared first, so a missing attribute and an unreadable one both leave the flag off.
    Value = false;
    if (!Element.hasAttribute(attribute))
        return true;
    const QString text = Element.attribute(attribute).trimmed();
    // Any number other than 0 is on, so "2" reads as true. An attribute that is present but empty
    // is neither a number nor a word and counts as damage, unlike a missing one.
    bool numeric = false;
    const int number = text.toInt(&numeric);
    if (numeric)
        Value = number != 0;
    else if (text.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0)
        Value = true;
    else if (text.compare(QLatin1String("false"), Qt::CaseInsensitive) != 0) {
        Reason = attribute + QStringLiteral(" 属性の値 ") + text + QStringLiteral(" は真偽値ではありません。");
        return false;
    }
    return true;
}

// toInt gives 0 on failure, so "12x" reads as 0 just as a missing attribute does, and no reason is
// reported.
int readNumber(const QDomElement &Element, const char *Name)
{
    return Element.attribute(QString::fromLatin1(Name)).trimmed().toInt();
}

} // namespace

TUserCommandRead ReadUserCommandFile(const QString &FileName, double MissingVersion, TUserCommand &Command,
                                     QString &Reason)
{
    TKtDocFailure failure = TKtDocFailure::None;
    // A null element covers every failure to get at the content; only the failure code tells a
    // refused version from the rest. Command is left untouched on that return.
    const QDomElement element = KtDocElement(FileName, QStringLiteral("USERCMD"), MissingVersion, &Reason, &failure);
    if (element.isNull())
        return failure == TKtDocFailure::Version ? TUserCommandRead::Refused : TUserCommandRead::Unrecognised;
    TUserCommand read;
    read.Seq = readNumber(element, "SEQ");
    read.Name = element.attribute(QStringLiteral("NAME"));
    read.ShortCut = readNumber(element, "SHORTCUT");
    read.SQL = element.attribute(QStringLiteral("SQL"));
    // The chain stops at the first bad flag: Reason names that one, and the flags after it keep
    // their default of false.
    const bool flagsRead = readFlag(element, "DIALOG", read.Dialog, Reason)
                           && readFlag(element, "SQLWINDOW", read.SQLWindow, Reason)
                           && readFlag(element, "ERROR", read.Error, Reason);
    // Copied even when a flag was bad, because ListUserCommands still takes the number and
    // shortcut of a damaged file.
    Command = read;
    return flagsRead ? TUserCommandRead::Ok : TUserCommandRead::Damaged;
}

QString UserCommandReadMessage(TUserCommandRead Result)
{
    switch (Result) {
    case TUserCommandRead::Ok:
        return {};
    case TUserCommandRead::Refused:
        return QStringLiteral("このバージョンのファイルには対応していません。");
    case TUserCommandRead::Unrecognised:
    case TUserCommandRead::Damaged:
        break;
    }
    return QStringLiteral("指定されたファイルの形式を認識できません。");
}

void WriteUserCommandFile(const QString &Name, const TUserCommand &Command)
{
    // The rule applies to Name, which becomes the file name; Command.Name is stored as it is,
    // unchecked.
    if (const QString error = UserCommandNameError(Name); !error.isEmpty())
        throw EFileError(error);
    // The document is completed in memory before the folder is created or the file written.
    QByteArray data;
    QXmlStreamWriter xml(&data);
    xml.setAutoFormatting(true);
    xml.writeStartDocument();
    xml.writeStartElement(QStringLiteral("KTDOC"));
    xml.writeAttribute(QStringLiteral("KTDOC-VERSION"), QStringLiteral("2"));
    xml.writeStartElement(QStringLiteral("USERCMD"));
    // The writer escapes CR and LF in attribute values, so the line ends of the text
    // come back as they were.
    const auto flag = [](bool On) { return On ? QStringLiteral("1") : QStringLiteral("0"); };
    xml.writeAttribute(QStringLiteral("SEQ"), QString::number(Command.Seq));
    xml.writeAttribute(QStringLiteral("NAME"), Command.Name);
    xml.writeAttribute(QStringLiteral("SHORTCUT"), QString::number(Command.ShortCut));
    xml.writeAttribute(QStringLiteral("DIALOG"), flag(Command.Dialog));
    xml.writeAttribute(QStringLiteral("SQLWINDOW"), flag(Command.SQLWindow));
    xml.writeAttribute(QStringLiteral("ERROR"), flag(Command.Error));
    xml.writeAttribute(QStringLiteral("SQL"), Command.SQL);
    xml.writeEndElement();
    xml.writeEndElement();
    xml.writeEndDocument();
    // mkpath also succeeds when the folder already exists.
    if (!QDir().mkpath(UserCommandFolder()))
        throw EFileError(UserCommandFolder() + QStringLiteral(" を作成できません。"));
    SaveBinaryFile(UserCommandFileName(Name), data);
}

// Equal numbers are never swapped with each other, yet a swap with a smaller one can reverse them:
// a(2), b(2), c(1) becomes c(1), b(2), a(2).
void SortUserCommands(QList<TUserCommandEntry> &Entries)
{
    for (qsizetype i = 0; i + 1 < Entries.size(); ++i)
        for (qsizetype j = i + 1; j < Entries.size(); ++j)
            if (Entries[j].Seq < Entries[i].Seq)
                Entries.swapItemsAt(i, j);
}

QList<TUserCommandEntry> ListUserCommands(double MissingVersion)
{
    QList<TUserCommandEntry> entries;
    for (const QString &name : KtDocFileNames(UserCommandFolder(), QStringLiteral("cmd"))) {
        TUserCommand command;
        QString reason;
        // The zeros stand for a file that could not be read, which therefore sorts ahead of
        // commands with positive numbers.
        TUserCommandEntry entry{name, 0, 0};
        const TUserCommandRead read = ReadUserCommandFile(UserCommandFileName(name), MissingVersion, command, reason);
        if (read == TUserCommandRead::Ok || read == TUserCommandRead::Damaged) {
            entry.Seq = command.Seq;
            entry.ShortCut = command.ShortCut;
        }
        entries.append(entry);
    }
    SortUserCommands(entries);
    return entries;
}
