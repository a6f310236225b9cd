// Writing and reading the generator's settings document.
#include "output/datagen/datagenprm.h"

#include "core/ktfiles.h"
#include "core/ktglobals.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <cmath>
#include <limits>

using namespace Qt::StringLiterals;

namespace {

// The version written to new documents and the highest one read. From version 2 on a column is
// found by its NAME attribute, before that by its element's name.
constexpr int DocumentVersion = 2;

// Fifteen significant digits bring back any decimal of up to that length unchanged: 0.1 is written
// as "0.1", where seventeen digits would give 0.10000000000000001.
QString numberText(double v)
{
    return QString::number(v, 'g', 15);
}

// A null date becomes an empty text and midnight is written as the date alone; readDate turns both
// back into the same value.
QString dateText(const QDateTime &v)
{
    if (v.isNull())
        return {};
    if (v.time() == QTime(0, 0))
        return v.date().toString(u"yyyy/MM/dd"_s);
    return v.toString(u"yyyy/MM/dd HH:mm:ss"_s);
}

// Thrown by the value readers below and caught in ReadGeneratorSettings, which adds the line and
// the element to the message.
struct EBadValue {};

// An empty text, which is also what a missing attribute gives, reads as 0 and is not an error.
double readNumber(const QString &t)
{
    if (t.isEmpty())
        return 0;
    bool ok = false;
    double v = t.toDouble(&ok);
    if (!ok && !FormatSettings.DecimalSeparator.isNull())
        v = QString(t).replace(FormatSettings.DecimalSeparator, u'.').toDouble(&ok);
    // "inf" and "nan" read as numbers, and no rule can use them.
    if (!ok || !std::isfinite(v))
        throw EBadValue();
    return v;
}

// A whole number within Limit's range; a fraction is cut as before.
template <typename Limit>
Limit readWhole(const QString &t)
{
    // Cut before the range is tested, so for int 2147483647.9 still reads as 2147483647, while
    // 2147483648 equals the excluded bound 2^31 and is refused.
    const double v = std::trunc(readNumber(t));
    // The upper bound of a 64-bit type is not exact as a double: compare below 2^63.
    if (v < double(std::numeric_limits<Limit>::min()) || v >= -double(std::numeric_limits<Limit>::min()))
        throw EBadValue();
    return Limit(v);
}

int readInt(const QString &t)
{
    return readWhole<int>(t);
}

// Takes words as well as numbers, because SaveGeneratorSettings writes STRFULL as 1 or 0 and
// FLGPREFIX as true or false.
bool readBool(const QString &t)
{
    if (t.compare(u"true"_s, Qt::CaseInsensitive) == 0)
        return true;
    if (t.compare(u"false"_s, Qt::CaseInsensitive) == 0)
        return false;
    return readNumber(t) != 0;
}

// Each format has to fit the whole text, so the forms are tried in turn: date with time, date
// alone, time alone. A blank text is a null date; one that fits no form makes the document
// damaged.
QDateTime readDate(const QString &t)
{
    if (t.trimmed().isEmpty())
        return {};
    for (const QString &f : {u"yyyy/MM/dd HH:mm:ss"_s, u"yyyy-MM-dd HH:mm:ss"_s, u"yyyy/M/d H:mm:ss"_s}) {
        const QDateTime d = QDateTime::fromString(t.trimmed(), f);
        if (d.isValid())
            return d;
    }
    for (const QString &f : {u"yyyy/MM/dd"_s, u"yyyy-MM-dd"_s, u"yyyy/M/d"_s}) {
        const QDate d = QDate::fromString(t.trimmed(), f);
        if (d.isValid())
            return d.startOfDay();
    }
    for (const QString &f : {u"HH:mm:ss"_s, u"H:mm:ss"_s}) {
        const QTime time = QTime::fromString(t.trimmed(), f);
        // A time alone gets today's date, so the result depends on the day of reading; 00:00:00
        // stands for no date.
        if (time.isValid())
            return time == QTime(0, 0) ? QDateTime() : QDateTime(QDate::currentDate(), time);
    }
    throw EBadValue();
}

// Ends every line, the last one too, so that readLines can tell a list of one empty line ("\r\n")
// from an empty list.
QString linesText(const QStringList &Lines)
{
    QString text;
    for (const QString &l : Lines)
        text += l + u"\r\n"_s;
    return text;
}

QStringList readLines(const QString &Text)
{
    if (Text.isEmpty())
        return {};
    QStringList lines = QString(Text).replace(u"\r\n"_s, u"\n"_s).split(u'\n');
    // The break after the last line leaves an empty piece behind, which is not a line: "a\r\n\r\n"
    // splits into "a", "" and "" and gives back "a" and "".
    if (lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

// Overwrites every field it reads: an attribute the element lacks sets its field to 0, false, an
// empty text or a null date instead of keeping the old value.
void readColumn(const QXmlStreamAttributes &a, TColParams &c)
{
    const auto v = [&](const char16_t *name) { return a.value(QString::fromUtf16(name)).toString(); };
    const int type = readInt(v(u"SETTYPE"));
    // An unknown type number is not treated as damage; the column falls back to stNone and its
    // other values are still read.
    c.SetType = type >= 0 && type < SetTypeCount ? TSetType(type) : stNone;
    c.NullPar = readInt(v(u"NULLPAR"));
    c.NumFrom = readNumber(v(u"NUMFROM"));
    c.NumTo = readNumber(v(u"NUMTO"));
    c.Marume = readNumber(v(u"MARUME"));
    c.StrType = readInt(v(u"STRTYPE"));
    c.StrFull = !v(u"STRFULL").isEmpty() && readBool(v(u"STRFULL"));
    c.FlgPrefix = !v(u"FLGPREFIX").isEmpty() && readBool(v(u"FLGPREFIX"));
    c.StrPrefix = v(u"STRPREFIX");
    c.StrDigit = v(u"STRDIGIT");
    c.DateFrom = readDate(v(u"DATEFROM"));
    c.DateTo = readDate(v(u"DATETO"));
    c.Variable = readLines(v(u"VARIABLE"));
    c.TemplateName1 = v(u"TEMP1");
    c.TemplateName2 = v(u"TEMP2");
    c.TemplateSep = v(u"TEMPSEP");
    c.LinkOwner = v(u"LINKOWNER");
    c.LinkTable = v(u"LINKTABLE");
    c.LinkColumn = v(u"LINKCOLUMN");
    // This type keeps no NULLPAR, whatever number the document holds.
    if (c.SetType == stVar)
        c.NullPar = 0;
}

} // namespace

// A quoted table name may hold characters that would lead into another folder or cut the name off;
// "a/b" gives "a_b.prm".
QString GeneratorSettingsFile(const QString &Table)
{
    QString name = Table;
    name.replace(u'/', u'_').replace(u'\\', u'_').replace(QChar(0), u'_');
    return DataDir + ktdir::DataGen + name + u".prm"_s;
}

// Builds the whole document in memory and hands it to the file in one call, so an error of the
// writer leaves an existing settings file untouched. False covers a folder, writer or file failure
// alike.
bool SaveGeneratorSettings(const QString &FileName, const TGenSettings &Settings, const TColParamList &Cols)
{
    if (!QDir().mkpath(QFileInfo(FileName).absolutePath()))
        return false;
    QByteArray text;
    QXmlStreamWriter w(&text);
    w.setAutoFormatting(true);
    w.writeStartDocument();
    w.writeStartElement(u"KTDOC"_s);
    w.writeAttribute(u"KTDOC-VERSION"_s, QString::number(DocumentVersion));
    w.writeStartElement(u"DATAGEN"_s);
    w.writeAttribute(u"MODE"_s, QString::number(int(Settings.Mode)));
    w.writeAttribute(u"COUNT"_s, QString::number(Settings.Count));
    w.writeAttribute(u"MASTOWNER"_s, Settings.MastOwner);
    w.writeAttribute(u"MASTTABLE"_s, Settings.MastTable);
    w.writeAttribute(u"COUNTF"_s, QString::number(Settings.CountFrom));
    w.writeAttribute(u"COUNTT"_s, QString::number(Settings.CountTo));
    // The round trip gives every line the same CR LF ending. The reader joins the lines with LF,
    // so "a\nb\n" comes back as "a\nb".
    w.writeAttribute(u"UPDWHERE"_s, linesText(readLines(Settings.UpdWhere)));
    for (int i = 0; i < Cols.size(); ++i) {
        const TColParams &c = Cols[i];
        // The element is named by position, since a column name need not be a valid XML name; the
        // real name goes into NAME.
        w.writeStartElement(u"COL%1"_s.arg(i));
        w.writeAttribute(u"NAME"_s, c.ColumnName);
        // The enum's number is stored, here and for MODE, so renumbering the enumerators would
        // change the meaning of saved documents.
        w.writeAttribute(u"SETTYPE"_s, QString::number(int(c.SetType)));
        w.writeAttribute(u"NULLPAR"_s, QString::number(c.NullPar));
        w.writeAttribute(u"NUMFROM"_s, numberText(c.NumFrom));
        w.writeAttribute(u"NUMTO"_s, numberText(c.NumTo));
        w.writeAttribute(u"MARUME"_s, numberText(c.Marume));
        w.writeAttribute(u"STRTYPE"_s, QString::number(c.StrType));
        w.writeAttribute(u"STRFULL"_s, c.StrFull ? u"1"_s : u"0"_s);
        w.writeAttribute(u"FLGPREFIX"_s, c.FlgPrefix ? u"true"_s : u"false"_s);
        w.writeAttribute(u"STRPREFIX"_s, c.StrPrefix);
        w.writeAttribute(u"STRDIGIT"_s, c.StrDigit);
        w.writeAttribute(u"DATEFROM"_s, dateText(c.DateFrom));
        w.writeAttribute(u"DATETO"_s, dateText(c.DateTo));
        w.writeAttribute(u"VARIABLE"_s, linesText(c.Variable));
        w.writeAttribute(u"TEMP1"_s, c.TemplateName1);
        w.writeAttribute(u"TEMP2"_s, c.TemplateName2);
        w.writeAttribute(u"TEMPSEP"_s, c.TemplateSep);
        w.writeAttribute(u"LINKOWNER"_s, c.LinkOwner);
        w.writeAttribute(u"LINKTABLE"_s, c.LinkTable);
        w.writeAttribute(u"LINKCOLUMN"_s, c.LinkColumn);
        w.writeEndElement();
    }
    w.writeEndElement();
    w.writeEndElement();
    w.writeEndDocument();
    if (w.hasError())
        return false;
    try {
        SaveBinaryFile(FileName, text);
    } catch (const EFileError &) {
        return false;
    }
    return true;
}

// Assigns values while it reads, so a Damaged result can leave Settings and Cols partly changed. A
// caller that wants to keep the old values has to pass copies. Problem may be null and is filled
// only for Damaged.
TSettingsRead ReadGeneratorSettings(const QString &FileName, TGenSettings &Settings, bool &ModeRead,
                                    TColParamList &Cols, QString *Problem)
{
    ModeRead = false;
    const auto damaged = [Problem](const QString &what) {
        if (Problem)
            *Problem = what;
        return TSettingsRead::Damaged;
    };
    QFile file(FileName);
    if (!file.open(QIODevice::ReadOnly))
        return damaged(file.errorString());
    QXmlStreamReader r(&file);
    const auto where = [&r] { return u"%1 行 %2 桁: %3"_s.arg(r.lineNumber()).arg(r.columnNumber()).arg(r.errorString()); };
    if (!r.readNextStartElement())
        return r.hasError() ? damaged(where()) : TSettingsRead::NotSupported;
    if (r.name() != u"KTDOC"_s)
        return TSettingsRead::NotSupported;
    // Stands for a missing or unreadable version. Being above DocumentVersion, it makes such a
    // document NotSupported.
    double version = 99.9;
    if (r.attributes().hasAttribute(u"KTDOC-VERSION"_s)) {
        bool ok = false;
        version = r.attributes().value(u"KTDOC-VERSION"_s).toDouble(&ok);
        if (!ok || !std::isfinite(version))
            version = 99.9;
    }
    if (version > DocumentVersion)
        return TSettingsRead::NotSupported;
    // Remembers the element being read, so a bad value can be reported with its name.
    QString element;
    try {
        while (r.readNextStartElement()) {
            if (r.name() != u"DATAGEN"_s) {
                r.skipCurrentElement();
                continue;
            }
            element = u"DATAGEN"_s;
            const QXmlStreamAttributes a = r.attributes();
            const auto v = [&](const char16_t *name) { return a.value(QString::fromUtf16(name)).toString(); };
            const int mode = readInt(v(u"MODE"));
            // A missing MODE reads as 0, so its presence is tested too. A missing or unknown mode
            // leaves Settings.Mode alone and ModeRead false.
            if (mode >= gmNormal && mode <= gmUpdate && a.hasAttribute(u"MODE"_s)) {
                Settings.Mode = TGenMode(mode);
                ModeRead = true;
            }
            Settings.Count = readWhole<qint64>(v(u"COUNT"));
            Settings.CountFrom = readInt(v(u"COUNTF"));
            Settings.CountTo = readInt(v(u"COUNTT"));
            Settings.MastOwner = v(u"MASTOWNER");
            Settings.MastTable = v(u"MASTTABLE");
            Settings.UpdWhere = readLines(v(u"UPDWHERE")).join(u'\n');
            // Columns are matched by exact name, so their order in the document does not matter.
            // Elements without a match are ignored, and columns without an element keep their
            // values.
            while (r.readNextStartElement()) {
                element = r.name().toString();
                const QString name = version >= 2 ? r.attributes().value(u"NAME"_s).toString() : r.name().toString();
                for (TColParams &c : Cols)
                    if (c.ColumnName == name) {
                        readColumn(r.attributes(), c);
                        break;
                    }
                // Moves the reader past the end of this element; without it the next call would
                // stop at that end and finish the loop after one column.
                r.skipCurrentElement();
            }
        }
    } catch (const EBadValue &) {
        return damaged(u"%1 行: 要素 %2 に読めない値があります"_s.arg(r.lineNumber()).arg(element));
    }
    // Read from a file, a document cut short may end the loop without an error of its own.
    if (r.hasError() || !r.isEndElement() || r.name() != u"KTDOC"_s)
        return damaged(r.hasError() ? where() : u"%1 行: 文書が途中で終わっています"_s.arg(r.lineNumber()));
    return TSettingsRead::Read;
}
