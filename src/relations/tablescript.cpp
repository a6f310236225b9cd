// INSERT statements of a table's rows for script output, streamed through a cursor.
#include "relations/tablescript.h"

#include "core/ktapp.h"
#include "core/ktenv.h"
#include "core/ktfiles.h"
#include "core/ktsub.h"
#include "platform/db/dbconnection.h"
#include "platform/db/dbquery.h"
#include "platform/db/serverfeature.h"
#include "platform/safeoutput.h"
#include "platform/textcodec.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QIODevice>
#include <QRegularExpression>
#include <QScopeGuard>

#include <memory>

namespace {

// Turns the rows of one table into INSERT statements and sends them to the caller's stream or to a
// data file. WriteInsertScript hands WriteInsertRows a sink. WriteInsertRows reads the columns
// from the catalog, pulls the rows as text through a cursor, batch by batch, and passes the lines
// of each row to the sink. The column list fixes the order of the SELECT, so field i of a row
// belongs to Columns[i], and InsertValueText relies on that pairing. InsertDataTarget settles
// beforehand where the text goes.
constexpr int InsertLineWidth = 70;

// The text of a number that is one as SQL too: NaN, Infinity, money and reg* names are not.
bool IsPlainNumber(const QString &Text)
{
    // Anchored at both ends: "12.5" and "-3e+10" match, while "NaN", ".5" and "$1.00" do not and
    // end up quoted.
    static const QRegularExpression Number(QStringLiteral("^-?[0-9]+(\\.[0-9]+)?([eE][-+]?[0-9]+)?$"));
    return Number.match(Text).hasMatch();
}

QString QualifiedTable(const QString &Schema, const QString &Table)
{
    return QuoteCatalogName(Schema) + u'.' + QuoteCatalogName(Table);
}

// Writes text in the stream's encoding without a byte-order mark; a short write is an error.
void WriteText(QIODevice &Device, const QString &Text, TTextEncoding Encoding)
{
    // The comparison is in encoded bytes, not characters; a write that fails outright returns -1
    // and so is caught as well.
    const QByteArray Bytes = EncodeText(Text, Encoding);
    if (Device.write(Bytes) != Bytes.size())
        throw EFileError(Device.errorString());
}

// A name as one part of a path: no separators, and never "." or "..".
QString PathPart(const QString &Name)
{
    // The dot count equals the size just for names made wholly of dots: ".." gives 2 of 2 and
    // becomes "_", "a.b" gives 1 of 3 and stays.
    const QString Part = StripFileNameChars(Name);
    return Part.isEmpty() || Part.count(u'.') == Part.size() ? QStringLiteral("_") : Part;
}

} // namespace

QList<TInsertColumn> ReadInsertColumns(TDBConnection &Connection, const QString &Schema, const QString &Table)
{
    // Built-in date, time and binary types carry their type with the text; other texts are
    // read by the column they are assigned to.
    const bool HasGenerated = ServerHas(TServerFeature::GeneratedColumns, Connection.ServerVersion());
    // Older servers lack attgenerated and attidentity, and naming them there would fail the query.
    // A constant false takes their place, so fields 3 and 4 keep their positions.
    const bool HasIdentity = ServerHas(TServerFeature::IdentityColumns, Connection.ServerVersion());
    const QString SQL =
        QStringLiteral("SELECT A.attname, T.typcategory, "
                       "CASE WHEN T.typnamespace = 'pg_catalog'::regnamespace AND "
                       "(T.typcategory IN ('D', 'T') OR T.typname = 'bytea') "
                       "THEN format_type(A.atttypid, NULL) ELSE '' END, ") +
        (HasGenerated ? QStringLiteral("A.attgenerated <> '', ") : QStringLiteral("false, ")) +
        (HasIdentity ? QStringLiteral("A.attidentity = 'a' ") : QStringLiteral("false ")) +
        QStringLiteral("FROM pg_attribute A JOIN pg_type T ON T.oid = A.atttypid "
                       "WHERE A.attrelid = (SELECT C.oid FROM pg_class C JOIN pg_namespace N ON N.oid = C.relnamespace "
                       "WHERE N.nspname = :SCHEMA AND C.relname = :TBLNAME) "
                       "AND A.attnum > 0 AND NOT A.attisdropped ORDER BY A.attnum");
    TDBQuery Query(&Connection);
    Query.SetSQL(SQL);
    Query.ParamByName(QStringLiteral("SCHEMA")).SetValue(Schema);
    Query.ParamByName(QStringLiteral("TBLNAME")).SetValue(Table);
    Query.Open();
    QList<TInsertColumn> Columns;
    for (Query.First(); !Query.Eof(); Query.Next()) {
        TInsertColumn Column;
        Column.Name = Query.Fields(0)->AsString();
        const QString Category = Query.Fields(1)->AsString();
        // Only 'N' and 'B' are treated apart later, so the fallback 'U' leads to a quoted literal.
        Column.Category = Category.isEmpty() ? 'U' : Category.at(0).toLatin1();
        const QString Cast = Query.Fields(2)->AsString();
        // A date column gets "::date", which makes the literal '2024-01-31'::date; an integer
        // column gets no cast.
        Column.Cast = Cast.isEmpty() ? QString() : QStringLiteral("::") + Cast;
        Column.Generated = Query.Fields(3)->AsBoolean();
        Column.IdentityAlways = Query.Fields(4)->AsBoolean();
        Columns << Column;
    }
    return Columns;
}

QString InsertValueText(const TInsertColumn &Column, const QString &Text, bool IsNull)
{
    // Tested before null, because a generated column accepts nothing but DEFAULT in an INSERT.
    if (Column.Generated)
        return QStringLiteral("DEFAULT");
    if (IsNull)
        return QStringLiteral("null");
    if (Column.Category == 'N' && IsPlainNumber(Text))
        return Text;
    if (Column.Category == 'B' && (Text == QStringLiteral("true") || Text == QStringLiteral("false")))
        return Text;
    return QuoteLiteral(Text) + Column.Cast;
}

// The statement names no columns, so Values needs one entry for each column, in table order.
// OVERRIDING SYSTEM VALUE is what lets explicit values into a GENERATED ALWAYS identity column.
QStringList InsertRowLines(const QString &Target, const QStringList &Values, bool OverridingSystemValue)
{
    QStringList Lines;
    QString Line = QStringLiteral("INSERT INTO ") + Target +
                   (OverridingSystemValue ? QStringLiteral(" OVERRIDING SYSTEM VALUE") : QString()) +
                   QStringLiteral(" VALUES(");
    for (int i = 0; i < Values.size(); ++i) {
        Line += Values[i];
        if (i + 1 < Values.size()) {
            Line += u',';
            // A line breaks only after a comma, never inside a value, so it can run past the
            // width. At 68 characters it goes on; a further value of 20 and its comma make 89, and
            // the next value starts a new line.
            if (Line.size() > InsertLineWidth) {
                Lines << Line;
                Line.clear();
            }
        }
    }
    Lines << Line + u')' << QStringLiteral(";");
    return Lines;
}

qint64 WriteInsertRows(TDBConnection &Connection, const QString &Schema, const QString &Table,
                       const QString &Target, const std::function<void(const QStringList &)> &Sink, int BatchSize)
{
    const QList<TInsertColumn> Columns = ReadInsertColumns(Connection, Schema, Table);
    if (Columns.isEmpty())
        return 0;
    QStringList Select;
    bool Overriding = false;
    for (const TInsertColumn &Column : Columns) {
        // The cast makes the server format each value, which is why the settings below shape the
        // text.
        Select << QuoteCatalogName(Column.Name) + QStringLiteral("::text");
        Overriding = Overriding || Column.IdentityAlways;
    }

    // A cursor lives in a transaction: the unit is a transaction of its own or a savepoint
    // in the user's open one, and rolling it back also ends the SET LOCALs and the cursor.
    Connection.StartTransaction();
    // Runs on success too: the unit only reads, so there is nothing to commit. Exceptions stop
    // here because one leaving a scope guard's destructor would end the program.
    auto End = qScopeGuard([&] {
        try {
            Connection.Rollback();
        } catch (...) {
        }
    });
    // Set before the first fetch, so that dates come out in one unambiguous order and
    // floating-point values with enough digits to read back unchanged.
    for (const char *Setting : {"SET LOCAL DateStyle = 'ISO, YMD'", "SET LOCAL IntervalStyle = 'postgres'",
                                "SET LOCAL extra_float_digits = 3", "SET LOCAL bytea_output = 'hex'"})
        Connection.ExecSQL(QString::fromLatin1(Setting));
    Connection.ExecSQL(QStringLiteral("DECLARE tessaly_insert_rows NO SCROLL CURSOR FOR SELECT ") +
                       Select.join(QStringLiteral(", ")) + QStringLiteral(" FROM ") + QualifiedTable(Schema, Table));

    TDBQuery Query(&Connection);
    Query.SetParamCreate(false);
    // A size of 0 or less becomes 1, since FETCH FORWARD 0 would not move the cursor.
    const QString Fetch = QStringLiteral("FETCH FORWARD %1 FROM tessaly_insert_rows").arg(std::max(BatchSize, 1));
    qint64 Rows = 0;
    QStringList Values;
    for (;;) {
        Query.Open(Fetch);
        // An empty batch marks the end: 250 rows in batches of 100 arrive as 100, 100, 50 and 0.
        if (Query.IsEmpty())
            break;
        for (Query.First(); !Query.Eof(); Query.Next()) {
            Values.clear();
            for (int i = 0; i < Columns.size(); ++i) {
                const TDBField *Field = Query.Fields(i);
                Values << InsertValueText(Columns[i], Field->IsNull() ? QString() : Field->AsString(), Field->IsNull());
            }
            Sink(InsertRowLines(Target, Values, Overriding));
            ++Rows;
        }
        Query.Close();
        // Looked at between batches, so the rows of the current batch have already reached the
        // sink.
        if (IsEscapePressed())
            Abort();
    }
    return Rows;
}

// An empty FileName in the result tells WriteInsertScript to use its stream. Path is joined on as
// a bare prefix, so a directory must end with its separator.
TInsertTarget InsertDataTarget(int InsertMode, bool OneScript, bool Dir, bool SchemaFirst, const QString &Path,
                               const QString &Schema, const QString &Table)
{
    TInsertTarget Target;
    if (OneScript || (InsertMode != 1 && InsertMode != 2))
        return Target;
    const QString S = PathPart(Schema), T = PathPart(Table);
    // Mode 1 gives each table its own file: with Path "out/", "public" and "t" lead to
    // "out/public/DATA/t.SQL", or "out/DATA/public/t.SQL" when the schema does not come first.
    if (InsertMode == 1) {
        Target.FileName = SchemaFirst ? Path + S + QStringLiteral("/DATA/") + T + QStringLiteral(".SQL")
                                      : Path + QStringLiteral("DATA/") + S + u'/' + T + QStringLiteral(".SQL");
    } else {
        // Mode 2 collects several tables in one file, hence Append. Without Dir the suffix joins
        // the prefix directly: "out/db" gives "out/db_DATA.SQL".
        Target.Append = true;
        if (!Dir)
            Target.FileName = Path + QStringLiteral("_DATA.SQL");
        else
            Target.FileName = SchemaFirst ? Path + S + QStringLiteral("/_DATA.SQL")
                                          : Path + QStringLiteral("TABLE/_DATA.SQL");
    }
    return Target;
}

qint64 WriteInsertScript(TDBConnection &Connection, const QString &Schema, const QString &Table,
                         const QString &TargetName, const TInsertTarget &Target, QIODevice &Stream,
                         bool MemoryStream)
{
    // A data file of its own takes the place of the old one only once every row is in it.
    std::unique_ptr<TSafeOutput> Output;
    // Declared after Output so that it is destroyed first: on an exception the temporary file is
    // closed before Output goes.
    QFile File;
    const TTextEncoding StreamEncoding = MemoryStream ? TTextEncoding::UTF16LE : GetFileEncoding();
    const TTextEncoding FileEncoding = GetFileEncoding();
    const qint64 Rows = WriteInsertRows(Connection, Schema, Table, TargetName, [&](const QStringList &Lines) {
        const QString Text = LinesToText(Lines, QStringLiteral("\r\n"));
        if (Target.FileName.isEmpty()) {
            WriteText(Stream, Text, StreamEncoding);
            return;
        }
        // Opened at the first row, so a table without rows creates no file and leaves an existing
        // one alone.
        if (!Output) {
            QDir().mkpath(QFileInfo(Target.FileName).absolutePath());
            Output = std::make_unique<TSafeOutput>(Target.FileName);
            // The earlier content must be in the temporary file before it is opened for appending,
            // or Commit would replace the target with this table's rows alone.
            if (Target.Append)
                Output->CopyTarget();
            File.setFileName(Output->TempName());
            if (!File.open(QIODevice::WriteOnly | QIODevice::Append))
                throw EFileError(Target.FileName + QStringLiteral(": ") + File.errorString());
        }
        WriteText(File, Text, FileEncoding);
    });
    if (Output) {
        // Buffered data may fail only when flushed, so this is checked before Commit; a throw here
        // leaves Commit uncalled.
        if (!File.flush())
            throw EFileError(Target.FileName + QStringLiteral(": ") + File.errorString());
        File.close();
        Output->Commit();
    }
    return Rows;
}
