// The re-creation of a table keeping its rows: the catalog facts it needs and its script.
#include "relations/tablerecreate.h"

#include "connection/carried.h"
#include "connection/catalogtext.h"
#include "core/ktsub.h"
#include "platform/db/dbconnection.h"
#include "platform/db/dbfield.h"
#include "platform/db/dbquery.h"
#include "platform/db/dbsqltext.h"
#include "platform/db/serverfeature.h"
#include "relations/tablecatalog.h"
#include "relations/tableddl.h"
#include "relations/tablesql.h"

#include <QDateTime>
#include <QHash>
#include <QRegularExpression>
#include <QSet>

using namespace Qt::StringLiterals;

namespace {

const QString StatementEnd = u";"_s;

// The rows of a catalog statement on the table (:OID) or its name (:SCHEMA, :TBLNAME).
QList<QStringList> CatalogRows(TDBConnection &Connection, const QString &SQL,
                               const QList<std::pair<QString, QString>> &Params)
{
    TDBQuery Query(&Connection);
    Query.SetReadOnly(true);
    Query.SetSQL(SQL);
    for (const auto &[Name, Value] : Params)
        Query.ParamByName(Name).SetValue(Value);
    Query.Open();
    QList<QStringList> Rows;
    for (Query.First(); !Query.Eof(); Query.Next()) {
        QStringList Row;
        for (int i = 0; i < Query.FieldCount(); ++i)
            Row << Query.Fields(i)->AsString();
        Rows << Row;
    }
    return Rows;
}

// Several catalog statements read as one, so that they cost one round trip: each part's
// rows come back in the part's own order, every value as text, and go to the part's taker.
class TCatalogParts {
public:
    void Add(const QString &SQL, int Columns, std::function<void(const QStringList &)> Take)
    {
        m_parts.append({SQL, Columns, std::move(Take)});
        m_width = std::max(m_width, Columns);
    }
    void Read(TDBConnection &Connection, const QList<std::pair<QString, QString>> &Params) const
    {
        QStringList Selects;
        for (qsizetype i = 0; i < m_parts.size(); ++i) {
            QStringList Values;
            QStringList Names;
            for (int c = 1; c <= m_width; ++c) {
                Values << (c <= m_parts.at(i).Columns ? u"q.c%1::text"_s.arg(c) : u"NULL::text"_s);
                if (c <= m_parts.at(i).Columns)
                    Names << u"c%1"_s.arg(c);
            }
            Selects << u"SELECT %1, row_number() OVER (), %2 FROM (%3) AS q(%4)"_s.arg(
                QString::number(i), Values.join(u", "_s), m_parts.at(i).SQL, Names.join(u", "_s));
        }
        if (Selects.isEmpty())
            return;
        for (const QStringList &Row : CatalogRows(Connection, Selects.join(u" UNION ALL "_s) + u" ORDER BY 1, 2"_s, Params)) {
            const TPart &Part = m_parts.at(Row.at(0).toInt());
            Part.Take(Row.mid(2, Part.Columns));
        }
    }

private:
    struct TPart {
        QString SQL;
        int Columns = 0;
        std::function<void(const QStringList &)> Take;
    };
    QList<TPart> m_parts;
    int m_width = 0;
};

bool IsTrue(const QString &Text)
{
    return Text.compare(u"true"_s, Qt::CaseInsensitive) == 0 || Text == u"t"_s;
}

const QString OidParam = u"CAST(:OID AS oid)"_s;

// Everything that points at the table or its row type, less what the re-creation makes
// again itself: its indexes, own constraints, column defaults, triggers, policies, owned
// sequences and the foreign keys of other tables, which are dropped and made again. Each
// dependant is looked up by its own oid, so that the read costs what the table has, not
// what the database holds.
QString BlockersSQL()
{
    return u"SELECT DISTINCT "_s + DescribedObjectColumn(u"D.classid"_s, u"D.objid"_s, u"0"_s)
           + u"::text FROM pg_depend D "
           "WHERE D.refclassid IN ('pg_class'::regclass, 'pg_type'::regclass) AND D.deptype IN ('n', 'a') "
           // The re-creation gives the table back to its publications itself.
           "AND D.classid <> 'pg_publication_rel'::regclass "
           "AND D.refobjid IN (SELECT %1 UNION ALL SELECT C.reltype FROM pg_class C WHERE C.oid = %1 "
           "UNION ALL SELECT T.typarray FROM pg_class C JOIN pg_type T ON T.oid = C.reltype WHERE C.oid = %1) "
           "AND NOT (D.classid = 'pg_class'::regclass AND EXISTS (SELECT 1 FROM pg_class S "
           "LEFT JOIN pg_index X ON X.indexrelid = S.oid WHERE S.oid = D.objid "
           "AND (X.indrelid = %1 OR (D.deptype = 'a' AND S.relkind = 'S')))) "
           "AND NOT (D.classid = 'pg_constraint'::regclass AND EXISTS (SELECT 1 FROM pg_constraint K "
           "WHERE K.oid = D.objid AND (K.conrelid = %1 OR (K.contype = 'f' AND K.confrelid = %1)))) "
           "AND NOT (D.classid = 'pg_trigger'::regclass AND EXISTS (SELECT 1 FROM pg_trigger G "
           "WHERE G.oid = D.objid AND G.tgrelid = %1)) "
           "AND NOT (D.classid = 'pg_attrdef'::regclass AND EXISTS (SELECT 1 FROM pg_attrdef F "
           "WHERE F.oid = D.objid AND F.adrelid = %1)) "
           "AND NOT (D.classid = 'pg_policy'::regclass AND EXISTS (SELECT 1 FROM pg_policy P "
           "WHERE P.oid = D.objid AND P.polrelid = %1)) "
           "ORDER BY 1"_s.arg(OidParam);
}

// The foreign keys of other tables that point at the table, found through what depends on
// the table rather than by reading every constraint of the database.
QString ReferencingKeysWhere()
{
    return u"K.contype = 'f' AND K.confrelid = %1 AND K.conrelid <> K.confrelid AND K.oid IN (SELECT D.objid "
           "FROM pg_depend D WHERE D.classid = 'pg_constraint'::regclass AND D.refclassid = 'pg_class'::regclass "
           "AND D.refobjid = %1) "_s.arg(OidParam);
}

QString RoleName(const QString &Column)
{
    return u"CASE WHEN %1 = 0 THEN '' ELSE pg_get_userbyid(%1) END"_s.arg(Column);
}

QString GrantsSQL()
{
    const QString Select = u"SELECT pg_get_userbyid(E.grantor), "_s + RoleName(u"E.grantee"_s)
                           + u", E.privilege_type, E.is_grantable, "_s;
    return Select + u"'' FROM pg_class C, aclexplode(C.relacl) E WHERE C.oid = "_s + OidParam + u" UNION ALL "_s
           + Select + u"A.attname FROM pg_attribute A, aclexplode(A.attacl) E WHERE A.attrelid = "_s + OidParam
           + u" AND A.attnum > 0 AND NOT A.attisdropped"_s;
}

QString Qualified(const QString &Schema, const QString &Name)
{
    return QuoteCatalogName(Schema) + u'.' + QuoteCatalogName(Name);
}

// Words that open a table constraint, not a column, in a CREATE TABLE's list.
constexpr const char16_t *TableConstraintWords[] = {u"CONSTRAINT", u"PRIMARY", u"UNIQUE", u"CHECK",
                                                    u"FOREIGN",    u"EXCLUDE", u"LIKE"};

// The old name of every kept column mapped to its new one.
QHash<QString, QString> RenameMap(const TRecreateFacts &Facts, const QList<TTableColumn> &Columns)
{
    QHash<QString, QString> Map;
    for (const TTableColumn &Column : Columns)
        if (Column.Ordinal > 0 && Column.Ordinal <= Facts.Columns.size() && !Column.Cells.Name.isEmpty())
            Map.insert(Facts.Columns.at(Column.Ordinal - 1), Column.Cells.Name);
    return Map;
}

// Whether the script may make the table by CREATE TABLE AS: the rows it copies are the
// table's every column in order, and no setting of theirs written before the rows would
// shape how they are stored.
bool CreateAsTakes(const TRecreateFacts &Facts, const TCreateAs &As, const QList<std::pair<QString, QString>> &Pairs,
                   const std::function<QString(const QString &)> &NewName)
{
    if (Pairs.size() != As.Columns.size())
        return false;
    for (qsizetype i = 0; i < Pairs.size(); ++i)
        if (Pairs.at(i).second != As.Columns.at(i))
            return false;
    return std::none_of(Facts.ColumnSettings.cbegin(), Facts.ColumnSettings.cend(), [&](const TColumnSettings &Setting) {
        return !NewName(Setting.Column).isEmpty() && (!Setting.Storage.isEmpty() || !Setting.Compression.isEmpty());
    });
}

QString IdentitySetting(int Index)
{
    return QuoteLiteral(u"tessaly.identity"_s + QString::number(Index));
}

} // namespace

TRecreateFacts ReadRecreateFacts(TDBConnection &Connection, const QString &Schema, const QString &Table)
{
    TRecreateFacts F;
    const int Ver = Connection.ServerVersion();
    const QList<QStringList> Head = CatalogRows(
        Connection,
        u"SELECT C.oid, pg_get_userbyid(C.relowner), current_user, C.relacl IS NULL, "_s
            + (ServerHas(TServerFeature::RowSecurity, Ver) ? u"C.relrowsecurity, C.relforcerowsecurity, "_s : u"false, false, "_s)
            + u"CASE WHEN C.reloftype = 0 THEN '' ELSE format_type(C.reloftype, NULL) END "_s
            + u"FROM pg_class C JOIN pg_namespace N ON N.oid = C.relnamespace "
              "WHERE N.nspname = :SCHEMA AND C.relname = :TBLNAME AND C.relkind IN ('r', 'p')"_s,
        {{u"SCHEMA"_s, Schema}, {u"TBLNAME"_s, Table}});
    if (Head.isEmpty())
        return F;
    const QStringList &H = Head.first();
    F.Oid = H.at(0).toLongLong();
    F.Owner = H.at(1);
    F.CurrentUser = H.at(2);
    F.AclNull = IsTrue(H.at(3));
    F.RowSecurity = IsTrue(H.at(4));
    F.ForceRowSecurity = IsTrue(H.at(5));
    F.OfType = H.at(6);
    const QList<std::pair<QString, QString>> Oid = {{u"OID"_s, QString::number(F.Oid)}};
    // Everything else comes in one statement, part by part.
    TCatalogParts Parts;
    const auto Part = [&](const QString &SQL, int Columns, std::function<void(const QStringList &)> Take) {
        Parts.Add(SQL, Columns, std::move(Take));
    };

    Part(u"SELECT A.attname, "_s
         + (ServerHas(TServerFeature::IdentityColumns, Ver) ? u"CASE WHEN A.attidentity <> '' THEN pg_get_serial_sequence(%1::regclass::text, "
                            "A.attname) ELSE '' END "_s.arg(OidParam)
                          : u"'' "_s)
         + u"FROM pg_attribute A WHERE A.attrelid = "_s + OidParam
         + u" AND A.attnum > 0 AND NOT A.attisdropped ORDER BY A.attnum"_s, 2, [&](const QStringList &R) {
        F.Columns << R.at(0);
        if (!R.at(1).isEmpty())
            F.Identities.append({R.at(0), R.at(1)});
    });
    const QString NotPartition = ServerHas(TServerFeature::PartitionedTables, Ver) ? u" AND NOT C.relispartition"_s : QString();
    Part(u"SELECT A.attname, A.attislocal FROM pg_attribute A JOIN pg_class C ON C.oid = A.attrelid "
         "WHERE A.attrelid = %1 AND A.attnum > 0 AND NOT A.attisdropped AND A.attinhcount > 0"_s.arg(OidParam)
         + NotPartition + u" ORDER BY A.attnum"_s, 2, [&](const QStringList &R) {
        F.InheritedColumns << R.at(0);
        if (!IsTrue(R.at(1)))
            F.InheritedOnlyColumns << R.at(0);
    });
    Part(u"SELECT K.conname FROM pg_constraint K JOIN pg_class C ON C.oid = K.conrelid WHERE K.conrelid = %1 "
         "AND K.contype = 'c' AND NOT K.conislocal"_s.arg(OidParam)
         + NotPartition + u" ORDER BY 1"_s, 1, [&](const QStringList &R) {
        F.InheritedOnlyChecks << R.at(0);
    });
    Part(u"SELECT SN.nspname, S.relname, A.attname FROM pg_depend D "
         "JOIN pg_class S ON S.oid = D.objid AND S.relkind = 'S' JOIN pg_namespace SN ON SN.oid = S.relnamespace "
         "JOIN pg_attribute A ON A.attrelid = D.refobjid AND A.attnum = D.refobjsubid "
         "WHERE D.classid = 'pg_class'::regclass AND D.refclassid = 'pg_class'::regclass AND D.deptype = 'a' "
         "AND D.refobjid = %1 ORDER BY A.attnum, S.relname"_s.arg(OidParam), 3, [&](const QStringList &R) {
        F.OwnedSequences.append({R.at(0), R.at(1), R.at(2)});
    });
    Part(u"SELECT N.nspname, R.relname, K.conname FROM pg_constraint K JOIN pg_class R ON R.oid = K.conrelid "
         "JOIN pg_namespace N ON N.oid = R.relnamespace WHERE "_s + ReferencingKeysWhere()
         + (ServerHas(TServerFeature::ConstraintParents, Ver) ? u"AND K.conparentid = 0 "_s : QString()) + u"ORDER BY 1, 2, 3"_s, 3, [&](const QStringList &R) {
        F.ReferencingKeys.append({R.at(0), R.at(1), R.at(2)});
    });
    Part(BlockersSQL(), 1, [&](const QStringList &R) {
        F.Blockers << DescribedObject(R.at(0));
    });

    Part(u"SELECT I.relname FROM pg_index X JOIN pg_class I ON I.oid = X.indexrelid WHERE X.indrelid = %1 "
         "AND NOT EXISTS (SELECT 1 FROM pg_constraint K WHERE K.conindid = X.indexrelid AND K.conrelid = X.indrelid "
         "AND K.contype IN ('p', 'u', 'x')) "_s.arg(OidParam)
         + (ServerHas(TServerFeature::PartitionedIndexes, Ver) ? u"AND NOT I.relispartition "_s : QString()) + u"ORDER BY 1"_s, 1, [&](const QStringList &R) {
        F.Indexes.append({46, Schema, R.at(0), Table});
    });
    Part(u"SELECT tgname FROM pg_trigger WHERE tgrelid = %1 AND NOT tgisinternal "_s.arg(OidParam)
         + (ServerHas(TServerFeature::TriggerParents, Ver) ? u"AND tgparentid = 0 "_s : QString()) + u"ORDER BY 1"_s, 1, [&](const QStringList &R) {
        F.Triggers.append({57, Schema, R.at(0), Table});
    });
    if (ServerHas(TServerFeature::RowSecurity, Ver))
        Part(u"SELECT polname FROM pg_policy WHERE polrelid = %1 ORDER BY 1"_s.arg(OidParam), 1, [&](const QStringList &R) {
            F.Policies.append({129, Schema, R.at(0), Table});
        });

    Part(GrantsSQL(), 5, [&](const QStringList &R) {
        F.Grants.append({R.at(0), R.at(1), R.at(2), IsTrue(R.at(3)), R.at(4)});
    });
    if (ServerHas(TServerFeature::IdentityColumns, Ver))
        Part(u"SELECT pg_get_userbyid(E.grantor), "_s + RoleName(u"E.grantee"_s)
                 + u", E.privilege_type, E.is_grantable, A.attname, SN.nspname, S.relname FROM pg_depend D "
                   "JOIN pg_class S ON S.oid = D.objid AND S.relkind = 'S' "
                   "JOIN pg_namespace SN ON SN.oid = S.relnamespace "
                   "JOIN pg_attribute A ON A.attrelid = D.refobjid AND A.attnum = D.refobjsubid "
                   "CROSS JOIN LATERAL aclexplode(S.relacl) E "
                   "WHERE D.classid = 'pg_class'::regclass AND D.refclassid = 'pg_class'::regclass AND D.deptype = 'i' "
                   "AND D.refobjid = "_s
                 + OidParam + u" ORDER BY A.attnum"_s,
             7, [&](const QStringList &R) {
                 F.Grants.append({R.at(0), R.at(1), R.at(2), IsTrue(R.at(3)), R.at(4), Qualified(R.at(5), R.at(6))});
             });
    Part(u"SELECT DISTINCT "_s + RoleName(u"E.grantee"_s)
         + u" FROM pg_class C, pg_default_acl DA, aclexplode(DA.defaclacl) E WHERE C.oid = %1 "
           "AND DA.defaclobjtype = 'r' AND DA.defaclnamespace IN (0, C.relnamespace) "
           "AND DA.defaclrole IN (C.relowner, (SELECT oid FROM pg_roles WHERE rolname = current_user)) "
           "ORDER BY 1"_s.arg(OidParam), 1, [&](const QStringList &R) {
        F.DefaultGrantees << R.at(0);
    });
    // acldefault is the server's from 9.2 on.
    if (Ver >= 90200)
        Part(u"SELECT E.privilege_type FROM pg_class C, aclexplode(acldefault('r', C.relowner)) E WHERE C.oid = %1 "
             "AND E.grantee = C.relowner"_s.arg(OidParam), 1, [&](const QStringList &R) {
            F.OwnerPrivileges << R.at(0);
        });
    Part(u"SELECT coalesce(array_to_string(C.reloptions, E'\\n'), ''), C.relreplident::text, "
         "coalesce((SELECT I.relname FROM pg_index X JOIN pg_class I ON I.oid = X.indexrelid "
         "WHERE X.indrelid = C.oid AND X.indisreplident), ''), "
         "coalesce((SELECT I.relname FROM pg_index X JOIN pg_class I ON I.oid = X.indexrelid "
         "WHERE X.indrelid = C.oid AND X.indisclustered), '') FROM pg_class C WHERE C.oid = %1"_s.arg(OidParam), 4, [&](const QStringList &R) {
        F.RelOptions = R.at(0).isEmpty() ? QStringList() : R.at(0).split(u'\n');
        F.ReplicaIdentity = R.at(1).isEmpty() ? 'd' : R.at(1).at(0).toLatin1();
        F.ReplicaIndex = R.at(2);
        F.ClusterIndex = R.at(3);
    });
    Part(u"SELECT A.attname, A.attstattarget, "_s + ColumnStorageSQL() + u", "_s + ColumnCompressionSQL(Ver)
         + u", coalesce(array_to_string(A.attoptions, E'\\n'), '') FROM pg_attribute A JOIN pg_type T ON T.oid = A.atttypid "
           "WHERE A.attrelid = %1 AND A.attnum > 0 AND NOT A.attisdropped AND (A.attstattarget >= 0 "
           "OR A.attstorage <> T.typstorage OR %2"_s.arg(OidParam, SettableColumnOptionsCondition(u"A.attoptions"_s))
         + (ServerHas(TServerFeature::ColumnCompression, Ver) ? u" OR A.attcompression <> ''"_s : QString()) + u") ORDER BY A.attnum"_s, 5, [&](const QStringList &R) {
        TColumnSettings C;
        C.Column = R.at(0);
        C.Statistics = R.at(1).toInt();
        C.Storage = R.at(2);
        C.Compression = R.at(3);
        C.Options = SettableColumnOptions(R.at(4).isEmpty() ? QStringList() : R.at(4).split(u'\n'));
        F.ColumnSettings.append(C);
    });
    const QString Own = Qualified(Schema, Table);
    Part(u"SELECT K.conname, D.description FROM pg_constraint K JOIN pg_description D ON D.objoid = K.oid "
         "AND D.classoid = 'pg_constraint'::regclass WHERE K.conrelid = %1 ORDER BY 1"_s.arg(OidParam), 2, [&](const QStringList &R) {
        F.Comments.append({u"CONSTRAINT "_s + QuoteCatalogName(R.at(0)) + u" ON "_s + Own, R.at(1)});
    });
    Part(u"SELECT I.relname, D.description FROM pg_index X JOIN pg_class I ON I.oid = X.indexrelid "
         "JOIN pg_description D ON D.objoid = I.oid AND D.classoid = 'pg_class'::regclass AND D.objsubid = 0 "
         "WHERE X.indrelid = %1 ORDER BY 1"_s.arg(OidParam), 2, [&](const QStringList &R) {
        F.Comments.append({u"INDEX "_s + Qualified(Schema, R.at(0)), R.at(1)});
    });
    if (ServerHas(TServerFeature::RowSecurity, Ver))
        Part(u"SELECT P.polname, D.description FROM pg_policy P JOIN pg_description D ON D.objoid = P.oid "
             "AND D.classoid = 'pg_policy'::regclass WHERE P.polrelid = %1 ORDER BY 1"_s.arg(OidParam), 2, [&](const QStringList &R) {
            F.Comments.append({u"POLICY "_s + QuoteCatalogName(R.at(0)) + u" ON "_s + Own, R.at(1)});
        });
    Part(u"SELECT N.nspname, R.relname, K.conname, D.description FROM pg_constraint K "
         "JOIN pg_class R ON R.oid = K.conrelid JOIN pg_namespace N ON N.oid = R.relnamespace "
         "JOIN pg_description D ON D.objoid = K.oid AND D.classoid = 'pg_constraint'::regclass "
         "WHERE "_s + ReferencingKeysWhere() + u"ORDER BY 1, 2, 3"_s, 4, [&](const QStringList &R) {
        F.Comments.append({u"CONSTRAINT "_s + QuoteCatalogName(R.at(2)) + u" ON "_s + Qualified(R.at(0), R.at(1)), R.at(3)});
    });
    Part(u"SELECT I.relname, E.extname FROM pg_constraint K JOIN pg_class I ON I.oid = K.conindid "
         "JOIN pg_depend D ON D.classid = 'pg_class'::regclass AND D.objid = I.oid AND D.deptype = 'x' "
         "AND D.refclassid = 'pg_extension'::regclass JOIN pg_extension E ON E.oid = D.refobjid "
         "WHERE K.conrelid = %1 AND K.contype IN ('p', 'u', 'x') ORDER BY 1, 2"_s.arg(OidParam), 2, [&](const QStringList &R) {
        F.KeyIndexExtensions.append({R.at(0), R.at(1)});
    });
    Parts.Read(Connection, Oid);
    return F;
}

std::optional<QStringList> CreatedColumns(const QStringList &Script)
{
    const QString Text = Script.join(u'\n');
    // Keywords, brackets and commas are looked for in the code alone; names are then read
    // from the text itself.
    const QString Code = MaskNonCode(Text);
    static const QRegularExpression Create(
        u"\\bCREATE\\s+(?:(?:GLOBAL|LOCAL)\\s+)?(?:(?:TEMPORARY|TEMP|UNLOGGED)\\s+)?TABLE\\b"_s,
        QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch Found = Create.match(Code);
    if (!Found.hasMatch())
        return std::nullopt;
    qsizetype Open = Found.capturedEnd();
    while (Open < Code.size() && Code.at(Open) != u'(' && Code.at(Open) != u';')
        ++Open;
    if (Open >= Code.size() || Code.at(Open) != u'(')
        return std::nullopt;
    // A partition or a typed table takes its columns from its parent or its type.
    static const QRegularExpression Of(u"\\bOF\\b"_s, QRegularExpression::CaseInsensitiveOption);
    if (Of.match(QStringView(Code).mid(Found.capturedEnd(), Open - Found.capturedEnd())).hasMatch())
        return std::nullopt;

    QStringList Names;
    const auto readElement = [&](qsizetype From, qsizetype To) {
        // Blanks and comments before the element's first word.
        for (;;) {
            while (From < To && Text.at(From).isSpace())
                ++From;
            if (From >= To)
                return;
            if (Text.at(From) == u'"')
                break;
            const TSQLSkip Comment = SkipNonCode(Text, From);
            if (Comment.end == From)
                break;
            From = Comment.end;
        }
        if (Text.at(From) == u'"') {
            const TSQLSkip Quoted = SkipNonCode(Text, From);
            Names << UnquoteIdent(Text.mid(From, Quoted.end - From));
            return;
        }
        qsizetype End = From;
        while (End < To && (Text.at(End).isLetterOrNumber() || Text.at(End) == u'_' || Text.at(End) == u'$'))
            ++End;
        const QString Word = Text.mid(From, End - From);
        if (Word.isEmpty()
            || std::any_of(std::begin(TableConstraintWords), std::end(TableConstraintWords),
                           [&](const char16_t *Keyword) { return Word.compare(QStringView(Keyword), Qt::CaseInsensitive) == 0; }))
            return;
        // The server folds an unquoted name's ASCII letters to lower case, and only those.
        QString Folded = Word;
        for (QChar &Ch : Folded)
            if (Ch >= u'A' && Ch <= u'Z')
                Ch = QChar(Ch.unicode() + (u'a' - u'A'));
        Names << Folded;
    };
    int Depth = 0;
    qsizetype Start = Open + 1;
    for (qsizetype i = Open + 1; i < Code.size(); ++i) {
        const QChar Ch = Code.at(i);
        if (Ch == u'(') {
            ++Depth;
        } else if (Ch == u')' && Depth > 0) {
            --Depth;
        } else if ((Ch == u',' && Depth == 0) || Ch == u')') {
            readElement(Start, i);
            Start = i + 1;
            if (Ch == u')')
                return Names;
        }
    }
    return std::nullopt; // the list never closes
}

QString BackupTableName(const QString &Table, const QDateTime &Now)
{
    QString Base = Table.left(19);
    // A character made of two UTF-16 units is never cut in half.
    if (Base.size() == 19 && Base.back().isHighSurrogate())
        Base.chop(1);
    return Base + u'_' + Now.toString(u"MMddhhmmss"_s);
}

QString RecreateBlockedMessage(const TRecreateFacts &Facts)
{
    if (Facts.Blockers.isEmpty())
        return {};
    return u"次のオブジェクトがこのテーブルに依存している為、テーブルを再作成できません。\n"_s
           + Facts.Blockers.join(u'\n')
           + u"\n依存するオブジェクトを削除するか、変更を分けて ALTER で行える形にして下さい。"_s;
}

QString FixedColumnsMessage(const TRecreateFacts &Facts, const QList<TTableColumn> &Columns)
{
    // Every column of a typed table is its type's; an inheriting table's first ones are its
    // parents'.
    const bool Typed = !Facts.OfType.isEmpty();
    const QStringList &Fixed = Typed ? Facts.Columns : Facts.InheritedColumns;
    if (Fixed.isEmpty())
        return {};
    QStringList Kept;      // the fixed columns in the grid's order
    bool LocalSeen = false;
    bool LocalFirst = false;
    for (const TTableColumn &Column : Columns) {
        if (Column.Cells.Name.trimmed().isEmpty())
            continue;
        const QString Old = Column.Ordinal > 0 && Column.Ordinal <= Facts.Columns.size()
                                ? Facts.Columns.at(Column.Ordinal - 1) : QString();
        if (Fixed.contains(Old)) {
            Kept << Old;
            LocalFirst = LocalFirst || LocalSeen;
        } else {
            LocalSeen = true;
        }
    }
    if (Kept == Fixed && !LocalFirst && !(Typed && LocalSeen))
        return {};
    if (Typed)
        return u"型 "_s + Facts.OfType + u" から作られたテーブルの列 ("_s + Fixed.join(u", "_s)
               + u") は、型の属性の順に置かれる為、削除・移動したり、列を加えたりできません。"_s;
    return u"親テーブルから継承した列 ("_s + Fixed.join(u", "_s)
           + u") は、親テーブルの列の順に先頭に置かれる為、削除・移動したり、その前に列を置いたりできません。"_s;
}

TTableDef WithoutInheritedOnly(const TRecreateFacts &Facts, TTableDef Def)
{
    Def.Columns.removeIf([&](const TTableColumn &Column) {
        return Column.Ordinal > 0 && Column.Ordinal <= Facts.Columns.size()
               && Facts.InheritedOnlyColumns.contains(Facts.Columns.at(Column.Ordinal - 1));
    });
    Def.Constraints.removeIf([&](const TTableConstraint &Constraint) {
        return Constraint.Kind == u"CHECK" && Facts.InheritedOnlyChecks.contains(Constraint.Name);
    });
    return Def;
}

QStringList InheritedColumnsScript(const TRecreateFacts &Facts, const QString &Schema, const QString &Name,
                                   const QList<TTableColumn> &Columns)
{
    QStringList Lines;
    const QString Table = Qualified(Schema, Name);
    for (const TTableColumn &Column : Columns) {
        if (Column.Ordinal <= 0 || Column.Ordinal > Facts.Columns.size()
            || !Facts.InheritedOnlyColumns.contains(Facts.Columns.at(Column.Ordinal - 1)))
            continue;
        const QString Alter = u"ALTER TABLE "_s + Table + u" ALTER COLUMN "_s + QuoteCatalogName(Column.Cells.Name);
        // A generated column computes what its parent says.
        if (Column.Extras.Generated == 0)
            AddStatement(Lines, {Alter + (Column.Cells.Default.isEmpty() ? u" DROP DEFAULT"_s
                                                                         : u" SET DEFAULT "_s + Column.Cells.Default)});
        if (Column.Cells.NotNull)
            AddStatement(Lines, {Alter + u" SET NOT NULL"_s});
        if (!Column.Cells.Comment.isEmpty())
            AddStatement(Lines, {u"COMMENT ON COLUMN "_s + Table + u'.' + QuoteCatalogName(Column.Cells.Name) + u" IS "_s
                                 + QuoteLiteral(Column.Cells.Comment)});
    }
    return Lines;
}

QList<std::pair<QString, QString>> CopyBackPairs(const TRecreateFacts &Facts, const QList<TTableColumn> &Columns)
{
    QList<std::pair<QString, QString>> Pairs;
    for (const TTableColumn &Column : Columns) {
        if (Column.Ordinal <= 0 || Column.Ordinal > Facts.Columns.size() || Column.Cells.Name.trimmed().isEmpty())
            continue;
        if (Column.Extras.Generated != 0)
            continue;
        Pairs.append({Facts.Columns.at(Column.Ordinal - 1), Column.Cells.Name});
    }
    return Pairs;
}

QStringList GrantReplayScript(const TRecreateFacts &Facts, const QString &Table,
                              const std::function<QString(const QString &)> &Renamed)
{
    QStringList Lines;
    QList<TTableGrant> Pending;
    QStringList Sequences;
    // An owner that holds on the table just what every owner holds is not named: its rights
    // then go with the owner the script gives the table, as ALTER TABLE ... OWNER TO carries
    // them.
    QStringList OwnerHolds;
    bool OwnerAsEvery = !Facts.OwnerPrivileges.isEmpty() && !Facts.DefaultGrantees.contains(Facts.Owner);
    for (const TTableGrant &G : Facts.Grants)
        if (G.Grantee == Facts.Owner && G.Sequence.isEmpty()) {
            OwnerAsEvery = OwnerAsEvery && G.Column.isEmpty() && G.Grantor == Facts.Owner && !G.Grantable;
            OwnerHolds << G.Privilege;
        }
    OwnerHolds.sort();
    QStringList EveryOwnerHolds = Facts.OwnerPrivileges;
    EveryOwnerHolds.sort();
    OwnerAsEvery = OwnerAsEvery && OwnerHolds == EveryOwnerHolds;
    for (TTableGrant G : Facts.Grants) {
        if (OwnerAsEvery && G.Grantee == Facts.Owner && G.Sequence.isEmpty())
            continue;
        if (!G.Sequence.isEmpty()) {
            // The sequence's own privileges; its column is only what it goes with.
            if (Renamed(G.Column).isEmpty())
                continue;
            G.Column.clear();
            if (!Sequences.contains(G.Sequence))
                Sequences << G.Sequence;
        } else if (!G.Column.isEmpty()) {
            G.Column = Renamed(G.Column);
            if (G.Column.isEmpty())
                continue;
        } else if (Facts.AclNull) {
            continue;
        }
        Pending << G;
    }
    const auto Grantee = [](const QString &Role) { return Role.isEmpty() ? u"PUBLIC"_s : QuoteCatalogName(Role); };
    if (!Facts.AclNull) {
        // The new table starts from the privileges it was given at its creation (the owner's,
        // and those of default privileges); they are taken away so that exactly the old
        // ones can be granted again.
        QStringList Roles{u"PUBLIC"_s};
        if (!OwnerAsEvery)
            Roles.prepend(Grantee(Facts.Owner));
        for (const TTableGrant &G : std::as_const(Pending))
            if (G.Column.isEmpty() && G.Sequence.isEmpty() && !Roles.contains(Grantee(G.Grantee)))
                Roles << Grantee(G.Grantee);
        for (const QString &Role : Facts.DefaultGrantees)
            if (!Roles.contains(Grantee(Role)))
                Roles << Grantee(Role);
        AddStatement(Lines, {u"REVOKE ALL ON "_s + Table + u" FROM "_s + Roles.join(u", "_s)});
    }
    // A new identity sequence holds its owner's privileges, which the old one may have lost.
    for (const QString &Sequence : std::as_const(Sequences))
        AddStatement(Lines,
                     {u"REVOKE ALL ON SEQUENCE "_s + Sequence + u" FROM "_s + Grantee(Facts.Owner) + u", PUBLIC"_s});
    // A grantor other than the owner grants once it holds the grant option itself.
    QSet<QString> Holds;
    const auto Key = [](const QString &Role, const QString &Privilege, const QString &Column) {
        return Role + u'\x1f' + Privilege + u'\x1f' + Column;
    };
    const auto CanGrant = [&](const TTableGrant &G) {
        return G.Grantor == Facts.Owner
               || (G.Sequence.isEmpty() && Holds.contains(Key(G.Grantor, G.Privilege, QString())))
               || Holds.contains(Key(G.Grantor, G.Privilege, G.Sequence.isEmpty() ? G.Column : G.Sequence));
    };
    QList<TGrantorStatement> Grants;
    while (!Pending.isEmpty()) {
        qsizetype Next = -1;
        for (qsizetype i = 0; i < Pending.size() && Next < 0; ++i)
            if (CanGrant(Pending.at(i)))
                Next = i;
        // A chain the catalog no longer closes is granted as it stands; the server says
        // what it cannot grant.
        if (Next < 0)
            Next = 0;
        const TTableGrant First = Pending.takeAt(Next);
        QStringList Privileges{First.Privilege};
        for (qsizetype i = 0; i < Pending.size();) {
            const TTableGrant &G = Pending.at(i);
            if (G.Grantor == First.Grantor && G.Grantee == First.Grantee && G.Grantable == First.Grantable
                && G.Column == First.Column && G.Sequence == First.Sequence) {
                Privileges << G.Privilege;
                Pending.removeAt(i);
            } else {
                ++i;
            }
        }
        Privileges.sort();
        const QString Columns = First.Column.isEmpty() ? QString() : u" ("_s + QuoteCatalogName(First.Column) + u')';
        QStringList Statement;
        for (const QString &Privilege : std::as_const(Privileges)) {
            Statement << Privilege + Columns;
            if (First.Grantable)
                Holds.insert(Key(First.Grantee, Privilege, First.Sequence.isEmpty() ? First.Column : First.Sequence));
        }
        const QString Target = First.Sequence.isEmpty() ? Table : u"SEQUENCE "_s + First.Sequence;
        Grants.append({First.Grantor, u"GRANT "_s + Statement.join(u", "_s) + u" ON "_s + Target + u" TO "_s
                                          + Grantee(First.Grantee)
                                          + (First.Grantable ? u" WITH GRANT OPTION"_s : QString())});
    }
    return Lines + CarriedByGrantors(Facts.Owner, Grants);
}

QList<std::pair<QString, QString>> RenamedColumns(const QList<TTableColumn> &Columns)
{
    QList<std::pair<QString, QString>> Renames;
    for (const TTableColumn &Column : Columns)
        if (Column.Ordinal > 0 && !Column.Cells.Name.isEmpty() && Column.Cells.Name != Column.Saved.Name)
            Renames.append({Column.Saved.Name, Column.Cells.Name});
    return Renames;
}

QStringList RenameScript(const QString &Schema, const QString &Name, const QList<std::pair<QString, QString>> &Renames)
{
    QStringList Lines;
    for (const auto &[Old, New] : Renames)
        AddStatement(Lines, {u"ALTER TABLE "_s + Qualified(Schema, Name) + u" RENAME COLUMN "_s + QuoteCatalogName(Old)
                             + u" TO "_s + QuoteCatalogName(New)});
    return Lines;
}

namespace {

// What the whole re-creation writes, in the parts a source page shows apart: the columns'
// names and the texts each part is written from.
class TRecreateWriter {
public:
    TRecreateWriter(const TRecreateFacts &Facts, const TRecreateRequest &Request)
        : F(Facts), R(Request), Table(Qualified(Request.Schema, Request.Name)),
          Columns(Request.CopyBack), Renames(RenameMap(Facts, Request.Columns)),
          // A column's own settings and grants go to its new name; from the source page's
          // text, to the column of the same name when the CREATE still defines one (a column
          // the text renamed or left out has nothing to take them).
          Written(Columns ? std::nullopt : CreatedColumns(Request.CreateScript)),
          Created(Request.CreateScript.join(u'\n'))
    {
        // What the CREATE does not write: storage parameters it does not name (it names those
        // the user changed on the storage page).
        for (const QString &Option : F.RelOptions)
            if (!Created.contains(Option.section(u'=', 0, 0)))
                Options << Option;
    }

    QString NewName(const QString &Old) const
    {
        if (Columns)
            return Renames.value(Old);
        return !Written || Written->contains(Old) ? Old : QString();
    }

    // Its owner, the storage parameters and the columns' own settings: before the rows come
    // back, which they shape.
    void Settings(QStringList &Lines) const
    {
        for (const QString &Statement :
             StatementsOf(CommentAndOwnerLines(u"TABLE"_s, Table, {QString(), F.Owner, F.Owner != F.CurrentUser})))
            AddOnce(Lines, Statement);
        if (!Options.isEmpty())
            AddOnce(Lines, u"ALTER TABLE "_s + Table + u" SET ("_s + Options.join(u", "_s) + u')');
        for (const TColumnSettings &Setting : F.ColumnSettings) {
            const QString Name = NewName(Setting.Column);
            if (Name.isEmpty())
                continue;
            QStringList Actions;
            const QString Alter = u"ALTER COLUMN "_s + QuoteCatalogName(Name);
            if (Setting.Statistics >= 0)
                Actions << Alter + u" SET STATISTICS "_s + QString::number(Setting.Statistics);
            // The page's CREATE writes the storage it shows (the user may have changed it).
            if (!Setting.Storage.isEmpty() && !Created.contains(Alter + u" SET STORAGE "_s))
                Actions << Alter + u" SET STORAGE "_s + Setting.Storage;
            if (!Setting.Compression.isEmpty())
                Actions << Alter + u" SET COMPRESSION "_s + Setting.Compression;
            if (const QStringList Options = SettableColumnOptions(Setting.Options); !Options.isEmpty())
                Actions << Alter + u" SET ("_s + Options.join(u", "_s) + u')';
            if (!Actions.isEmpty())
                AddOnce(Lines, u"ALTER TABLE "_s + Table + u' ' + Actions.join(u", "_s));
        }
    }

    // What hung on the old table and the marks, privileges and comments it had, once the new
    // one has its rows and keys.
    void Restore(QStringList &Lines) const
    {
        Lines << R.Dependants;
        // Both name an index, which exists from here on. An index's own DDL among the
        // dependants may have marked the table already.
        if (F.ReplicaIdentity == 'f' || F.ReplicaIdentity == 'n')
            AddOnce(Lines, u"ALTER TABLE "_s + Table + u" REPLICA IDENTITY "_s + (F.ReplicaIdentity == 'f' ? u"FULL"_s : u"NOTHING"_s));
        else if (F.ReplicaIdentity == 'i' && !F.ReplicaIndex.isEmpty())
            AddOnce(Lines, u"ALTER TABLE "_s + Table + u" REPLICA IDENTITY USING INDEX "_s + QuoteCatalogName(F.ReplicaIndex));
        if (!F.ClusterIndex.isEmpty() && !Created.contains(u"CLUSTER ON"_s))
            AddOnce(Lines, u"ALTER TABLE "_s + Table + u" CLUSTER ON "_s + QuoteCatalogName(F.ClusterIndex));
        if (F.RowSecurity)
            AddOnce(Lines, u"ALTER TABLE "_s + Table + u" ENABLE ROW LEVEL SECURITY"_s);
        if (F.ForceRowSecurity)
            AddOnce(Lines, u"ALTER TABLE "_s + Table + u" FORCE ROW LEVEL SECURITY"_s);
        // An identity's sequence is made anew only while its column stays an identity; from
        // the source page's own text, while the text makes one.
        const auto staysIdentity = [&](const QString &Old) {
            if (!Columns)
                return Created.contains(u"IDENTITY"_s, Qt::CaseInsensitive);
            const QString New = Renames.value(Old);
            return std::any_of(R.Columns.cbegin(), R.Columns.cend(), [&](const TTableColumn &Column) {
                return !New.isEmpty() && Column.Cells.Name == New && Column.Extras.Identity != 0;
            });
        };
        TRecreateFacts Granted = F;
        Granted.Grants.removeIf([&](const TTableGrant &G) { return !G.Sequence.isEmpty() && !staysIdentity(G.Column); });
        Lines << GrantReplayScript(Granted, Table, [this](const QString &Old) { return NewName(Old); });
        for (const auto &[Index, Extension] : F.KeyIndexExtensions) {
            TCarried Marks;
            Marks.ExtensionDependences = {Extension};
            for (const QString &Statement : StatementsOf(CarriedLines({TCarriedKind::Index, R.Schema, Index, R.Name, {}},
                                                                      Marks, TCarriedItem::ExtensionDependence)))
                AddOnce(Lines, Statement);
        }
        // A dependant's own DDL may have given it its comment already.
        for (const auto &[Object, Comment] : F.Comments)
            AddOnce(Lines, u"COMMENT ON "_s + Object + u" IS "_s + QuoteLiteral(Comment));
    }

    const TRecreateFacts &F;
    const TRecreateRequest &R;
    const QString Table;
    // The new table's columns are known (not the source page's own text): the rows are
    // copied back when they were saved, and the sequences follow their columns.
    const bool Columns;
    const QHash<QString, QString> Renames;
    const std::optional<QStringList> Written;
    const QString Created;
    QStringList Options;

private:
    // The single-line statements of Lines (each followed by its line ";").
    static QStringList StatementsOf(const QStringList &Lines)
    {
        QStringList Statements;
        for (const QString &Line : Lines)
            if (Line != StatementEnd)
                Statements << Line;
        return Statements;
    }
    // Statement, unless the script has it already.
    static void AddOnce(QStringList &Lines, const QString &Statement)
    {
        if (!Lines.contains(Statement))
            AddStatement(Lines, {Statement});
    }
};

} // namespace

QStringList RecreateCarriedLines(const TRecreateFacts &Facts, const TRecreateRequest &Request)
{
    const TRecreateWriter W(Facts, Request);
    // What the CREATE text says already is not said again.
    QStringList Lines = Request.CreateScript;
    W.Settings(Lines);
    W.Restore(Lines);
    return Lines.mid(Request.CreateScript.size());
}

QStringList RecreateScript(const TRecreateFacts &Facts, const TRecreateRequest &Request)
{
    QStringList Lines;
    const TRecreateWriter W(Facts, Request);
    const QString &Table = W.Table;
    const QString Backup = Request.BackupName.isEmpty() ? QString() : Qualified(Request.Schema, Request.BackupName);
    const bool Columns = W.Columns;
    const bool CopyBack = Columns && !Backup.isEmpty();
    const bool Move = CopyBack && Request.MoveToBackup;
    const QHash<QString, QString> &Renames = W.Renames;
    const auto newName = [&W](const QString &Old) { return W.NewName(Old); };

    // No other session writes between the backup and the drop: rows it added then would
    // be in neither table.
    AddStatement(Lines, {u"LOCK TABLE "_s + Table + u" IN ACCESS EXCLUSIVE MODE"_s});
    Lines << RenameScript(Request.Schema, Request.Name, Request.Renames);
    // An identity column's sequence goes with the table; its position is kept for the new
    // one in a setting that lives as long as this transaction.
    for (qsizetype i = 0; Columns && i < Facts.Identities.size(); ++i)
        AddStatement(Lines, {u"SELECT set_config("_s + IdentitySetting(int(i) + 1) + u", (SELECT last_value || ' ' || "
                             "is_called FROM "_s + Facts.Identities.at(i).second + u"), true)"_s});
    for (const TReferencingKey &Key : Facts.ReferencingKeys)
        AddStatement(Lines, {u"ALTER TABLE "_s + Qualified(Key.Schema, Key.Table) + u" DROP CONSTRAINT "_s
                             + QuoteCatalogName(Key.Name)});
    for (const TOwnedSequence &Sequence : Facts.OwnedSequences)
        AddStatement(Lines, {u"ALTER SEQUENCE "_s + Qualified(Sequence.Schema, Sequence.Name) + u" OWNED BY NONE"_s});
    // Forced row security would let the owner read only the rows its policies show into the copy.
    if (Facts.ForceRowSecurity && !Backup.isEmpty())
        AddStatement(Lines, {u"ALTER TABLE "_s + Table + u" NO FORCE ROW LEVEL SECURITY"_s});
    if (Move) {
        AddStatement(Lines, {u"ALTER TABLE "_s + Table + u" RENAME TO "_s + QuoteCatalogName(Request.BackupName)});
        // Its sequence's name is the new identity's.
        for (const auto &[Column, Sequence] : Facts.Identities)
            AddStatement(Lines, {u"ALTER TABLE "_s + Backup + u" ALTER COLUMN "_s + QuoteCatalogName(Column) + u" DROP IDENTITY"_s});
    } else {
        if (!Backup.isEmpty())
            AddStatement(Lines, {u"CREATE TABLE "_s + Backup, u"  AS SELECT * FROM "_s + Table});
        AddStatement(Lines, {DropTableStatement(Request.Schema, Request.Name, false)});
    }

    const QStringList &Options = W.Options;
    const QList<std::pair<QString, QString>> Pairs = CopyBack ? CopyBackPairs(Facts, Request.Columns) : QList<std::pair<QString, QString>>();
    const bool CreateAs = Move && Request.CreateAs && Facts.Identities.isEmpty() && Facts.InheritedColumns.isEmpty()
                          && Options.isEmpty() && CreateAsTakes(Facts, *Request.CreateAs, Pairs, newName);
    if (CreateAs) {
        const TCreateAs &As = *Request.CreateAs;
        QStringList New;
        QStringList Old;
        for (const auto &[OldName, NewName] : Pairs) {
            Old << QuoteCatalogName(OldName);
            New << QuoteCatalogName(NewName);
        }
        Lines << As.Before;
        AddStatement(Lines, QStringList{As.Head, u"  ("_s + New.join(u", "_s) + u')'} + As.Clauses
                                + QStringList{u"  AS SELECT "_s + Old.join(u", "_s) + u" FROM "_s + Backup});
        Lines << As.After;
    } else {
        Lines << Request.CreateScript;
    }
    // The source page shows what follows the CREATE in its own text (RecreateCarriedLines).
    if (!Request.CarriedOnPage)
        W.Settings(Lines);

    if (CopyBack && !CreateAs) {
        if (!Pairs.isEmpty()) {
            QStringList New;
            QStringList Old;
            bool Overriding = false;
            for (const auto &[OldName, NewName] : Pairs) {
                Old << QuoteCatalogName(OldName);
                New << QuoteCatalogName(NewName);
                for (const TTableColumn &Column : Request.Columns)
                    if (Column.Cells.Name == NewName && Column.Extras.Identity == 'a')
                        Overriding = true;
            }
            QStringList Insert{u"INSERT INTO "_s + Table, u"  ("_s + New.join(u", "_s) + u')'};
            if (Overriding)
                Insert << u"  OVERRIDING SYSTEM VALUE"_s;
            Insert << u"  SELECT "_s + Old.join(u", "_s) + u" FROM "_s + Backup;
            AddStatement(Lines, Insert);
        }
    }
    if (Move)
        AddStatement(Lines, {u"DROP TABLE "_s + Backup});
    Lines << Request.Keys;
    for (qsizetype i = 0; Columns && i < Facts.Identities.size(); ++i) {
        const QString NewName = Renames.value(Facts.Identities.at(i).first);
        if (NewName.isEmpty())
            continue;
        const QString Setting = u"current_setting("_s + IdentitySetting(int(i) + 1) + u')';
        AddStatement(Lines, {u"SELECT setval(pg_get_serial_sequence("_s + QuoteLiteral(Table) + u", "_s
                             + QuoteLiteral(NewName) + u"), split_part("_s + Setting + u", ' ', 1)::bigint, "_s
                             + u"split_part("_s + Setting + u", ' ', 2)::boolean)"_s});
    }
    // From the source page's own text the columns are not known: the sequence stays as it is.
    for (const TOwnedSequence &Sequence : Facts.OwnedSequences) {
        if (!Columns)
            continue;
        const QString Name = Qualified(Sequence.Schema, Sequence.Name);
        const QString NewName = Renames.value(Sequence.Column);
        if (NewName.isEmpty())
            AddStatement(Lines, {u"DROP SEQUENCE "_s + Name});   // as dropping its column would
        else
            AddStatement(Lines, {u"ALTER SEQUENCE "_s + Name + u" OWNED BY "_s + Table + u'.' + QuoteCatalogName(NewName)});
    }

    if (!Request.CarriedOnPage)
        W.Restore(Lines);
    if (CopyBack && !Move)
        AddStatement(Lines, {u"DROP TABLE "_s + Backup});
    return Lines;
}
