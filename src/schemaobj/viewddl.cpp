// The DDL of views and materialized views as text.
#include "schemaobj/viewddl.h"

#include "core/ktsub.h"
#include "relations/storagesql.h"

using namespace Qt::StringLiterals;

namespace {

// Types whose modifier belongs inside the type name: the grid shows the full text.
const QStringList FullTextTypes = {
    u"time with time zone"_s,       u"time with time zone[]"_s,       u"time without time zone"_s,
    u"time without time zone[]"_s,  u"timestamp with time zone"_s,    u"timestamp with time zone[]"_s,
    u"timestamp without time zone"_s, u"timestamp without time zone[]"_s,
};

// The ";" is an entry of its own, so a Text that ends in a line comment cannot swallow it.
void statement(QStringList &Lines, const QString &Text)
{
    Lines << Text << u";"_s;
}

// Prefix comes in already quoted and with its dot, so only Name is quoted here; with an empty
// Prefix the server finds the name by its search_path.
QString qualified(const TViewText &View)
{
    return View.Prefix + QuoteCatalogName(View.Name);
}

void columnListInto(QStringList &Lines, const TViewText &View)
{
    if (!View.ColumnList)
        return;
    // Blank names are dropped first. If none is left nothing is written, because
    // ViewColumnListLines would turn an empty list into a lone ")".
    QStringList names;
    for (const TViewColumnComment &c : View.Columns)
        if (!c.Name.trimmed().isEmpty())
            names << c.Name;
    if (!names.isEmpty())
        Lines << ViewColumnListLines(names);
}

// A part a full text says after its CREATE: the statement that gives it and the one that
// takes it away.
TPagePart part(const QString &Gives, const QString &Takes)
{
    // Lines and Reset each get two entries, the statement and its ";", so either can be appended
    // to a script as it stands.
    TPagePart part;
    statement(part.Lines, Gives);
    statement(part.Reset, Takes);
    return part;
}

// The comments of a full text: the object's when not blank, each column's with a name and
// a comment.
QList<TPagePart> commentParts(const TViewText &View, const QString &Kind)
{
    QList<TPagePart> parts;
    // The text up to IS serves both statements: a literal after it sets the comment, NULL after it
    // removes the comment.
    const QString object = u"COMMENT ON "_s + Kind + u" "_s + qualified(View) + u" IS "_s;
    if (!View.Comment.trimmed().isEmpty())
        parts << part(object + QuoteLiteral(View.Comment), object + u"NULL"_s);
    for (const TViewColumnComment &c : View.Columns)
        if (!c.Name.trimmed().isEmpty() && !c.Comment.trimmed().isEmpty()) {
            const QString column = u"COMMENT ON COLUMN "_s + qualified(View) + u"."_s + QuoteCatalogName(c.Name) + u" IS "_s;
            parts << part(column + QuoteLiteral(c.Comment), column + u"NULL"_s);
        }
    return parts;
}

// A view's column has a default only by ALTER VIEW, once the view is there.
QList<TPagePart> defaultParts(const TViewText &View)
{
    QList<TPagePart> parts;
    for (const TViewColumnComment &c : View.Columns)
        if (!c.Name.trimmed().isEmpty() && !c.Default.isEmpty()) {
            // The default is an SQL expression and goes in unquoted; quoting it would turn a call
            // such as now() into a string.
            const QString column = u"ALTER VIEW "_s + qualified(View) + u" ALTER COLUMN "_s + QuoteCatalogName(c.Name);
            parts << part(column + u" SET DEFAULT "_s + c.Default, column + u" DROP DEFAULT"_s);
        }
    return parts;
}

void changedColumnCommentsInto(QStringList &Lines, const TViewText &View)
{
    // The comparison is exact, so a change in blanks alone counts. An emptied comment is written
    // as an empty literal, which the server takes as removing the comment.
    for (const TViewColumnComment &c : View.Columns)
        if (!c.Name.trimmed().isEmpty() && c.Comment != c.SavedComment)
            statement(Lines, u"COMMENT ON COLUMN "_s + qualified(View) + u"."_s + QuoteCatalogName(c.Name) + u" IS "_s
                                 + QuoteLiteral(c.Comment));
}

QString valueAfterEquals(const QString &Line)
{
    // Only the first "=" divides, so a value may hold more of them: "a=b=c" gives "b=c". A line
    // without "=" gives a null string.
    const qsizetype at = Line.indexOf(u'=');
    return at < 0 ? QString() : Line.mid(at + 1).trimmed();
}

} // namespace

TViewTypeCells ViewColumnTypeCells(const QString &PlainType, const QString &FullType, int TypMod)
{
    // These types carry the precision in the middle, as in "timestamp(3) without time zone". The
    // type cell therefore takes the full text and the length cell stays empty, or the 3 would show
    // twice.
    if (FullTextTypes.contains(PlainType))
        return {FullType, QString()};
    // An interval's modifier can hold a field range as well as a precision, so its type text is
    // built from TypMod too, and not taken over from PlainType.
    if (PlainType == u"interval" || PlainType == u"interval[]")
        return {FormatIntervalType(PlainType, TypMod), GetTypeModifierText(PlainType, TypMod)};
    return {PlainType, GetTypeModifierText(PlainType, TypMod)};
}

TViewOptions ReadViewOptions(const QString &Text, bool Enable)
{
    TViewOptions options;
    options.bEnable = Enable;
    // The boxes' flags stay false and Others stays empty, so ViewCreateLines writes no WITH clause
    // from this result.
    if (!Enable)
        return options;
    // The CR LF here must match the separator that ViewOptionsSQL and ViewsAheadSQL put between
    // the options.
    for (const QString &raw : Text.split(u"\r\n"_s, Qt::SkipEmptyParts)) {
        // The lower-case copy serves the two options that have a box; the others are cut from raw,
        // so their values keep their case.
        const QString line = raw.toLower();
        if (line.contains(u"security_barrier"_s)) {
            options.bUseSecurityBarrier = true;
            options.SecurityBarrier = valueAfterEquals(line);
            // A spelling such as "on" becomes "true" so that it equals an entry of the box; text
            // that does not parse as a boolean stays as it was read.
            if (const std::optional<bool> on = ParseRelOptionBool(options.SecurityBarrier))
                options.SecurityBarrier = *on ? u"true"_s : u"false"_s;
        } else if (line.contains(u"check_option"_s)) {
            options.bUseCheckOption = true;
            options.CheckOption = valueAfterEquals(line);
        } else if (const qsizetype at = raw.indexOf(u'='); at > 0) {
            // A line without "=" or with nothing before it has no option name and is skipped.
            options.Others.append({raw.left(at).trimmed(), raw.mid(at + 1).trimmed()});
        }
    }
    return options;
}

QStringList ViewColumnListLines(const QStringList &Columns)
{
    QStringList lines;
    QString buffer = u"    ("_s;
    for (qsizetype i = 0; i < Columns.size(); ++i) {
        buffer += QuoteCatalogName(Columns[i]) + u","_s;
        // The length counts the indent, the "(" and the commas. With quoted names of 20 characters
        // the buffer grows 26, 47, 68, 89, so the line ends after the fourth name. The last name
        // never ends a line here, because its comma must still be in the buffer for the chop
        // below.
        if (buffer.size() > 70 && i < Columns.size() - 1) {
            lines << buffer;
            buffer = u"    "_s;
        }
    }
    // Removes the comma after the last name.
    buffer.chop(1);
    lines << buffer + u")"_s;
    return lines;
}

QStringList ViewCreateLines(const TViewText &View, const TViewOptionEdit &Options)
{
    QStringList lines{u"CREATE OR REPLACE VIEW "_s + qualified(View)};
    columnListInto(lines, View);
    // An option emptied in its box is left out: an empty value is no value the server takes.
    const bool barrier = Options.Loaded.bUseSecurityBarrier && !Options.SecurityBarrier.trimmed().isEmpty();
    const bool check = Options.Loaded.bUseCheckOption && !Options.CheckOption.trimmed().isEmpty();
    // The clause is left out as a whole when no option would be written, since the server does not
    // accept an empty WITH ().
    if (Options.Loaded.bEnable && (barrier || check || !Options.Loaded.Others.isEmpty())) {
        lines << u"WITH("_s;
        bool first = true;
        // The first option opens the list and each later one brings its own comma in front, so it
        // does not matter which of them are present.
        const auto option = [&](const QString &Name, const QString &Value) {
            lines << (first ? u" "_s : u" ,  "_s) + Name + u" = "_s + QuoteLiteral(Value);
            first = false;
        };
        if (barrier)
            option(u"security_barrier"_s, Options.SecurityBarrier.trimmed());
        if (check)
            option(u"check_option"_s, Options.CheckOption.trimmed());
        // CREATE OR REPLACE sets the options it names and drops the rest: a view that
        // runs with the caller's rights would otherwise run with its owner's.
        for (const TViewOptions::TOther &o : Options.Loaded.Others)
            option(QuoteCatalogName(o.Name), o.Value);
        lines << u")"_s;
    }
    lines << u"AS"_s;
    lines << View.Definition.split(u'\n');
    lines << u";"_s;
    // These statements need the view to exist, so they follow the ";" that ends the CREATE.
    lines << PagePartLines(ViewPageParts(View));
    return lines;
}

QList<TPagePart> ViewPageParts(const TViewText &View)
{
    return commentParts(View, u"VIEW"_s) + defaultParts(View);
}

QStringList ViewChangeLines(const TViewText &View, const TViewOptionEdit &Options)
{
    QStringList lines;
    // Only differences from the loaded values give a statement; an unchanged page returns an empty
    // list.
    if (View.Comment != View.SavedComment)
        statement(lines, u"COMMENT ON VIEW "_s + qualified(View) + u" IS "_s + QuoteLiteral(View.Comment));
    if (Options.Loaded.bEnable) {
        // Value and Saved are references into Options, which outlives this array.
        const struct {
            const QString &Value;
            const QString &Saved;
            QString Option;
        } opts[] = {{Options.SecurityBarrier, Options.SavedSecurityBarrier, u"security_barrier"_s},
                    {Options.CheckOption, Options.SavedCheckOption, u"check_option"_s}};
        for (const auto &o : opts) {
            if (o.Value == o.Saved)
                continue;
            const QString value = o.Value.trimmed();
            // An emptied box takes the option off the view: a saved "local" and an empty box give
            // RESET ( check_option ). Any other change sets the trimmed value.
            statement(lines, value.isEmpty()
                                 ? u"ALTER VIEW "_s + qualified(View) + u" RESET ( "_s + o.Option + u" )"_s
                                 : u"ALTER VIEW "_s + qualified(View) + u" SET ( "_s + o.Option + u" = "_s
                                       + QuoteLiteral(value) + u" )"_s);
        }
    }
    changedColumnCommentsInto(lines, View);
    return lines;
}

QString ViewDropStatement(const QString &Schema, const QString &Name)
{
    // The schema is written in every case here, and no ";" is added.
    return u"DROP VIEW "_s + QuoteCatalogName(Schema) + u"."_s + QuoteCatalogName(Name);
}

QStringList ViewStandInLines(const TViewText &View, const QList<TViewStandInColumn> &Columns)
{
    // A column becomes, for example, NULL::integer AS id. The cast matters: CREATE OR REPLACE VIEW
    // refuses to change the name or type of a column that is already there.
    QStringList select;
    for (const TViewStandInColumn &c : Columns)
        select << u"NULL::"_s + c.Type
                      + (c.Collation.isEmpty() ? QString()
                                               : u" COLLATE "_s + QuoteCatalogName(c.CollationSchema, c.Collation))
                      + u" AS "_s + QuoteCatalogName(c.Name);
    QStringList lines{u"CREATE VIEW "_s + qualified(View) + u" AS"_s, u"SELECT "_s + select.join(u", "_s)};
    lines << u";"_s;
    return lines;
}

QStringList MViewCreateLines(const TViewText &View, const QStringList &StorageLines, bool Populated,
                             const QStringList &Replay)
{
    QStringList lines{u"CREATE MATERIALIZED VIEW "_s + qualified(View)};
    columnListInto(lines, View);
    lines << StorageLines;
    lines << u"AS"_s;
    // The server closes the query with ";", which would end the statement before WITH NO
    // DATA; a ";" inside the query (a literal) stays.
    QString definition = View.Definition;
    // Trailing white space goes first, since the test for ";" looks at the last character alone:
    // "SELECT 1;" with a line break after it becomes "SELECT 1".
    while (!definition.isEmpty() && definition.back().isSpace())
        definition.chop(1);
    if (definition.endsWith(u';'))
        definition.chop(1);
    lines << definition.split(u'\n');
    // The clause belongs to the CREATE, so it stands between the query and the ";".
    if (!Populated)
        lines << u"WITH NO DATA"_s;
    lines << u";"_s;
    lines << PagePartLines(commentParts(View, u"MATERIALIZED VIEW"_s));
    // Replay comes last because its statements work on the finished view.
    lines << Replay;
    return lines;
}

QStringList MViewChangeLines(const TViewText &View, const QStringList &StorageAlters, const QString &Tablespace,
                             const QString &SavedTablespace)
{
    // The storage changes come first, then the tablespace, then the comments.
    QStringList lines = StorageAlters;
    // An emptied box names no tablespace to move to.
    if (Tablespace != SavedTablespace && !Tablespace.trimmed().isEmpty())
        statement(lines, u"ALTER MATERIALIZED VIEW "_s + qualified(View) + u" SET TABLESPACE "_s + QuoteCatalogName(Tablespace));
    if (View.Comment != View.SavedComment)
        statement(lines, u"COMMENT ON MATERIALIZED VIEW "_s + qualified(View) + u" IS "_s + QuoteLiteral(View.Comment));
    changedColumnCommentsInto(lines, View);
    return lines;
}

QString MViewDropStatement(const QString &Prefix, const QString &Name)
{
    return u" DROP MATERIALIZED VIEW "_s + Prefix + QuoteCatalogName(Name);
}

QString MViewRefreshStatement(const QString &Prefix, const QString &Name, bool NoData)
{
    return u"REFRESH MATERIALIZED VIEW "_s + Prefix + QuoteCatalogName(Name) + (NoData ? u" WITH NO DATA"_s : QString());
}

QStringList NewViewSourceLines(const QString &Kind, const QString &Schema, const QString &Name)
{
    // The names are as typed, so they go through QuoteIdent and not through QuoteCatalogName,
    // which the other statements use for names from the catalog.
    const QString head = u"CREATE "_s + Kind + u" "_s + QuoteIdent(Schema) + u"."_s + QuoteIdent(Name);
    if (Kind == u"VIEW")
        return {head + u" AS"_s, u"SELECT"_s};
    return {head, u"AS SELECT"_s};
}

bool ReplaceFirstOccurrence(QStringList &Lines, const QString &Old, const QString &New)
{
    for (QString &line : Lines) {
        // The search ignores case but the match is as long as Old, so replacing Old.size()
        // characters removes exactly what was found. The line is changed in place and later lines
        // stay untouched.
        const qsizetype at = line.indexOf(Old, 0, Qt::CaseInsensitive);
        if (at >= 0) {
            line.replace(at, Old.size(), New);
            return true;
        }
    }
    return false;
}
