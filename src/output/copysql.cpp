// COPY statement lines of the load window.
#include "output/copysql.h"

#include "core/ktfiles.h"
#include "core/ktsub.h"
#include "platform/db/serverfeature.h"

using namespace Qt::StringLiterals;

namespace {

// Works on one name at a time, so the dot UnloadFileName puts between schema and table is not
// affected. "a..b" becomes "a_b", and a name with nothing left, or only a dot, becomes "_".
QString SafeNamePart(const QString &Name)
{
    QString part = StripFileNameChars(Name);
    while (part.contains(u".."_s))
        part.replace(u".."_s, u"_"_s);
    return part.isEmpty() || part == u"."_s ? u"_"_s : part;
}

} // namespace

QStringList CopyOptionLines(const TCopyFormat &F, bool Unload, bool QueryMode, const QStringList &ForceColumns,
                            int DBVer)
{
    QStringList lines;
    const bool csv = F.Format == 1;
    if (csv)
        lines << u"CSV"_s;
    else if (F.Format == 2)
        lines << u"BINARY"_s;
    // The encoding is trimmed, but the delimiter below is not, since a blank or a tab can be the
    // delimiter itself.
    if (ServerHas(TServerFeature::CopyEncoding, DBVer) && !F.Encoding.trimmed().isEmpty())
        lines << u"ENCODING "_s + QuoteLiteral(F.Encoding.trimmed());
    if (!F.Delimiter.isEmpty() && F.Format != 2)
        lines << u"DELIMITER "_s + QuoteLiteral(F.Delimiter);
    if (!F.Null.isEmpty())
        lines << u"NULL "_s + QuoteLiteral(F.Null);
    // A query's result has no OIDs to unload, and servers without table OIDs do not know the
    // option.
    if (!ServerHas(TServerFeature::TableOidsRemoved, DBVer) && F.Oid && !(Unload && QueryMode))
        lines << u"OIDS"_s;
    // The server accepts the options in this block only with the CSV format.
    if (csv) {
        if (F.Header)
            lines << u"HEADER"_s;
        if (!F.Quote.isEmpty())
            lines << u"QUOTE "_s + QuoteLiteral(F.Quote);
        if (!F.Escape.isEmpty())
            lines << u"ESCAPE "_s + QuoteLiteral(F.Escape);
        if (F.Force && Unload)
            lines << u"FORCE QUOTE *"_s;
        // Force means a different clause in each direction. Without columns the load's clause
        // would end after its keywords, so it is left out.
        if (F.Force && !Unload && !ForceColumns.isEmpty()) {
            QStringList quoted;
            for (const QString &c : ForceColumns)
                quoted << QuoteCatalogName(c, true);
            lines << u"FORCE NOT NULL "_s + quoted.join(u',');
        }
    }
    return lines;
}

namespace {

QString quotedColumns(const QStringList &Columns)
{
    QStringList quoted;
    for (const QString &c : Columns)
        quoted << QuoteCatalogName(c, true);
    return quoted.join(u',');
}

QString quotedTable(const QString &Schema, const QString &Table)
{
    return QuoteCatalogName(Schema, true) + u'.' + QuoteCatalogName(Table, true);
}

} // namespace

QString CopyTargetLine(const QString &Schema, const QString &Table, const QStringList &Columns)
{
    QString line = u"COPY "_s + quotedTable(Schema, Table);
    if (!Columns.isEmpty())
        line += u'(' + quotedColumns(Columns) + u')';
    return line;
}

QStringList LoadStatement(const TCopyFormat &Format, const QString &Schema, const QString &Table,
                          const QStringList &Columns, const QStringList &ForceColumns, const QString &DataFile,
                          int DBVer)
{
    // Without standard-conforming strings a backslash in a literal begins an escape, so the "\n"
    // in C:\new.dat would be read as a line break. Windows accepts C:/new.dat as well.
    QString file = DataFile;
    if (!ServerHas(TServerFeature::StandardConformingStrings, DBVer))
        file.replace(u'\\', u'/');
    QStringList lines{CopyTargetLine(Schema, Table, Columns), u"FROM "_s + QuoteLiteral(file)};
    lines << CopyOptionLines(Format, false, false, ForceColumns, DBVer) << u";"_s;
    return lines;
}

QStringList UnloadTableStatement(const TCopyFormat &Format, const QString &Schema, const QString &Table,
                                 const QStringList &Columns, const QString &File, int DBVer, bool Partitioned)
{
    // The query form also leaves out OIDS, because it asks for the options in query mode. An empty
    // column list becomes "*" here, while COPY of a table simply omits the list.
    if (Partitioned)
        return UnloadQueryStatement(Format,
                                    u"SELECT "_s + (Columns.isEmpty() ? u"*"_s : quotedColumns(Columns)) +
                                        u" FROM "_s + quotedTable(Schema, Table),
                                    File, DBVer);
    QStringList lines{CopyTargetLine(Schema, Table, Columns), u"TO "_s + QuoteLiteral(File)};
    lines << CopyOptionLines(Format, true, false, {}, DBVer) << u";"_s;
    return lines;
}

QStringList UnloadQueryStatement(const TCopyFormat &Format, const QString &Query, const QString &File, int DBVer)
{
    // A semicolon inside the parentheses would end the statement early. Trimming after each one
    // also removes those set apart by blanks: "SELECT 1 ; ;" becomes "SELECT 1".
    QString query = Query.trimmed();
    while (query.endsWith(u';'))
        query = query.chopped(1).trimmed();
    QStringList lines{u"COPY ("_s};
    // The closing parenthesis gets its own line, so a query that ends in a "--" comment does not
    // swallow it.
    lines << query.split(u'\n') << u")"_s << u"TO "_s + QuoteLiteral(File);
    lines << CopyOptionLines(Format, true, true, {}, DBVer) << u";"_s;
    return lines;
}

QString ServerFolder(const QString &Folder, bool LinuxServer, int DBVer)
{
    QString f = Folder.trimmed();
    if (!EndsWithFolderSeparator(f, LinuxServer))
        f += LinuxServer ? u'/' : u'\\';
    if (!LinuxServer && !ServerHas(TServerFeature::StandardConformingStrings, DBVer))
        f.replace(u'\\', u'/');
    return f;
}

// On Linux a backslash is an ordinary character of a name, so it does not count there.
bool EndsWithFolderSeparator(const QString &Path, bool LinuxServer)
{
    const QString t = Path.trimmed();
    return t.endsWith(u'/') || (!LinuxServer && t.endsWith(u'\\'));
}

bool NamesAFile(const QString &Path)
{
    QString t = Path.trimmed();
    t.replace(u'\\', u'/');
    const QString last = t.section(u'/', -1);
    // A dot at the start does not make an extension: "out.csv" has its dot at 3 and passes,
    // ".profile" at 0 does not. A path ending in a separator has an empty last part and fails.
    return last.lastIndexOf(u'.') > 0;
}

// Adds no separator after Folder, which must already end in one, as ServerFolder's result does.
QString UnloadFileName(const QString &Folder, const QString &Schema, const QString &Table)
{
    return Folder + SafeNamePart(Schema) + u'.' + SafeNamePart(Table) + u".dat"_s;
}

bool IsSingleByteText(const QString &Text)
{
    // Compares bytes with UTF-16 units: "é" is one unit but two bytes in UTF-8, so it fails there.
    // An empty text passes.
    return Text.toLocal8Bit().size() == Text.size();
}
