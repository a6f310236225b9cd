// CREATE, ALTER and DROP of a table from the editor's form, and the table's script output.
#include "relations/tableddl.h"

#include "connection/catalogtext.h"
#include "connection/objscript.h"
#include "core/ktapp.h"
#include "core/ktfiles.h"
#include "core/ktforms.h"
#include "core/ktoptions.h"
#include "core/ktsub.h"
#include "platform/textcodec.h"
#include "relations/frastorage.h"
#include "relations/indexsql.h"
#include "relations/policyscript.h"
#include "relations/sqlname.h"
#include "relations/tablescript.h"
#include "relations/tablesql.h"

#include <QIODevice>
#include <QScopeGuard>

using namespace Qt::StringLiterals;

namespace {

constexpr int NameColumnWidth = 31;
const QString DdlStatementEnd = u";"_s;
const QString UsingIndex = u" USING INDEX "_s;

bool IsNamed(const TTableColumn &Column)
{
    return !Column.Cells.Name.isEmpty();
}

// The table name after a copy's substitution and the prefixes of the two rules.
struct TTableNames {
    QString Schema;
    QString Name;
    QString Prefix;       // CatalogSchemaPrefix(schema, MetaDefSchema)
    QString ShortPrefix;  // CatalogSchemaPrefix(schema, schema)
    QString Table;        // schema.name, always qualified
};

TTableNames NamesOf(const TTableDef &Def, bool ForCopy)
{
    TTableNames N;
    N.Schema = ForCopy ? Def.CopySchema : Def.Schema;
    N.Name = ForCopy ? Def.CopyTable : Def.Name;
    N.Prefix = CatalogSchemaPrefix(Def.SourceMode, Def.ScriptOwner, N.Schema, Def.MetaDefSchema);
    N.ShortPrefix = CatalogSchemaPrefix(Def.SourceMode, Def.ScriptOwner, N.Schema, N.Schema);
    N.Table = QuoteCatalogName(N.Schema) + u'.' + QuoteCatalogName(N.Name);
    return N;
}

// A sequence the table owns, named by the rule of the table's own name.
QString OwnSequenceName(const TTableDef &Def, const QString &Schema, const QString &Name)
{
    return CatalogSchemaPrefix(Def.SourceMode, Def.ScriptOwner, Schema, Def.MetaDefSchema) + QuoteCatalogName(Name);
}

// A foreign key's text (its parameter or definition): a copy of a table that refers to
// itself refers to the copy.
QString CopiedReference(const TTableDef &Def, const TTableConstraint &C, QString Text)
{
    if (Def.IsCopy() && C.SelfReference && !C.References.isEmpty()) {
        const TTableNames N = NamesOf(Def, true);
        Text.replace(u"REFERENCES "_s + C.References + u'(', u"REFERENCES "_s + N.Prefix + QuoteCatalogName(N.Name) + u'(');
    }
    return Text;
}

// A CHECK or foreign key the server holds as NOT VALID: CREATE TABLE would make it valid.
bool IsNotValid(const TTableConstraint &C)
{
    return (C.Kind == u"CHECK" || C.Kind == u"FOREIGN KEY") && C.Definition.endsWith(u" NOT VALID"_s);
}

// A constraint that Def.ForeignKeysApart leaves out of the CREATE script: a foreign key,
// or a check that calls a function of the user's, which may take the table's row and so
// can only be made after the table.
bool IsApartForeignKey(const TTableDef &Def, const QString &Name)
{
    if (!Def.ForeignKeysApart || Def.ForeignConstraints.contains(Name))
        return false;
    for (const TTableConstraint &C : Def.Constraints)
        if (C.Name == Name && (C.Kind == u"FOREIGN KEY" || (C.Kind == u"CHECK" && C.CallsRoutine)))
            return true;
    return false;
}

// A policy that Def.ForeignKeysApart leaves out of the table's script: one that reads
// another object, which a run may make after the table.
bool IsApartPolicy(const TTableDef &Def, const TTablePolicy &P)
{
    return Def.ForeignKeysApart && P.ReadsOthers;
}

// The CREATE POLICY of one of the table's policies, on the table named N.
QStringList PolicyLines(const TTableNames &N, const TTablePolicy &P)
{
    TPolicyCreate Create;
    Create.Schema = N.Schema;
    Create.Table = N.Name;
    Create.Name = P.Name;
    Create.Restrictive = P.Restrictive;
    Create.Command = PolicyCommandWord(P.Command);
    Create.Public = P.Public;
    Create.Roles = P.Roles;
    if (!P.Using.isEmpty())
        Create.Using = QStringList{P.Using};
    if (!P.WithCheck.isEmpty())
        Create.WithCheck = QStringList{P.WithCheck};
    Create.Comment = P.Comment;
    return PolicyCreateLines(Create);
}

// The server writes ONLY for the index of a partitioned table; made anew for a partition
// that is partitioned in turn, it is to reach that table's partitions too.
QString RecursingIndexDefinition(const QString &Definition)
{
    if (!SplitIndexDefinition(Definition).Only)
        return Definition;
    const qsizetype On = FindTopLevelWord(Definition, u"ON", 0);
    const qsizetype Only = On < 0 ? -1 : FindTopLevelWord(Definition, u"ONLY", On + 2);
    return Only < 0 ? Definition : Definition.left(Only) + Definition.mid(Only + 5);
}

// The table's own constraints NOT VALID, by name.
QStringList NotValidNames(const TTableDef &Def)
{
    QStringList Names;
    for (const TTableConstraint &C : Def.Constraints)
        if (IsNotValid(C) && !Def.ForeignConstraints.contains(C.Name))
            Names << C.Name;
    return Names;
}

// The table as the statements after its CREATE name it.
QString ConstraintTable(const TTableDef &Def)
{
    const TTableNames N = NamesOf(Def, Def.IsCopy());
    return (Def.Temporary ? QString() : N.Prefix) + QuoteCatalogName(N.Name);
}

// "ALTER TABLE Table ADD CONSTRAINT" of the server's definition (NOT VALID kept), with the
// constraint's comment (a copy leaves the source's comments alone).
void AddConstraint(const TTableDef &Def, const QString &Table, const TTableConstraint &C, QStringList &Lines)
{
    AddStatement(Lines, {u"ALTER TABLE "_s + Table + u" ADD CONSTRAINT "_s + QuoteCatalogName(C.Name) + u' '
                         + CopiedReference(Def, C, C.Definition)});
    if (Def.IsCopy())
        return;
    for (const auto &[Name, Comment] : Def.Attached.ConstraintComments)
        if (Name == C.Name)
            AddStatement(Lines, {u"COMMENT ON CONSTRAINT "_s + QuoteCatalogName(Name) + u" ON "_s + Table + u" IS "_s
                                 + QuoteLiteral(Comment)});
}

// The kind word of the table's COMMENT and ALTER ... OWNER: the server takes COMMENT ON
// TABLE for a plain or partitioned table alone.
QString TableKindWord(const TTableDef &Def)
{
    return Def.IsForeign() ? u"FOREIGN TABLE"_s : u"TABLE"_s;
}

// " OPTIONS (name 'value', ...)" of a foreign table or of its column; empty without options.
QString OptionsClause(const QList<std::pair<QString, QString>> &Options)
{
    QStringList Items;
    for (const auto &[Name, Value] : Options)
        Items << QuoteCatalogName(Name) + u' ' + QuoteLiteral(Value);
    return Items.isEmpty() ? QString() : u" OPTIONS ("_s + Items.join(u", "_s) + u')';
}

// What the table holds beyond its CREATE TABLE, after it: its constraints' comments, its
// owner, its serial sequences given to their columns. A copy keeps its own owner and leaves
// the source's sequences and comments alone.
void WriteAttached(const TTableDef &Def, const TTableNames &N, const QString &TablePrefix, QStringList &Lines)
{
    const TTableAttached &A = Def.Attached;
    if (Def.IsCopy())
        return;
    const QString Table = TablePrefix + QuoteCatalogName(N.Name);
    for (const auto &[Name, Comment] : A.ConstraintComments)
        if (!Def.ForeignConstraints.contains(Name) && !NotValidNames(Def).contains(Name) && !IsApartForeignKey(Def, Name))
            AddStatement(Lines, {u"COMMENT ON CONSTRAINT "_s + QuoteCatalogName(Name) + u" ON "_s + Table + u" IS "_s
                                 + QuoteLiteral(Comment)});
    for (const auto &[Name, Comment] : A.IndexComments)
        AddStatement(Lines, {u"COMMENT ON INDEX "_s + (Def.Temporary ? QString() : QuoteCatalogName(N.Schema) + u'.')
                             + QuoteCatalogName(Name) + u" IS "_s + QuoteLiteral(Comment)});
    if (Def.Temporary)
        return;
    for (const auto &[Index, Extension] : A.KeyIndexExtensions) {
        TCarried Marks;
        Marks.ExtensionDependences = {Extension};
        Lines << CarriedLines({TCarriedKind::Index, N.Schema, Index, N.Name, {}}, Marks, TCarriedItem::ExtensionDependence);
    }
    Lines << CommentAndOwnerLines(TableKindWord(Def), Table, {QString(), A.Owner, true});
    // A sequence goes to a column only as the column's table's owner's: its own script makes
    // it that owner's, this one (which may have made it) gives it to the owner, so that the
    // two run in either order.
    for (const TTableSequence &S : A.Sequences) {
        const QString Sequence = OwnSequenceName(Def, S.Schema, S.Name);
        if (!A.Owner.isEmpty())
            AddStatement(Lines, {u"ALTER SEQUENCE "_s + Sequence + u" OWNER TO "_s + QuoteCatalogName(A.Owner)});
        AddStatement(Lines, {u"ALTER SEQUENCE "_s + Sequence + u" OWNED BY "_s + Table + u'.' + QuoteCatalogName(S.Column)});
    }
}

const TTableConstraint *PrimaryKeyNode(const TTableDef &Def)
{
    for (const TTableConstraint &C : Def.Constraints)
        if (C.Kind == u"PRIMARY KEY")
            return &C;
    return nullptr;
}

QStringList CheckedKeyNames(const TTableDef &Def)
{
    QStringList Names;
    for (const TTableColumn &Column : Def.Columns)
        if (IsNamed(Column) && Column.Cells.Key)
            Names << QuoteCatalogName(Column.Cells.Name);
    return Names;
}

// The constraint's storage text onto the last line after " USING INDEX "; when nothing
// comes, the clause is taken off again rather than left without its index part.
void AppendStorageText(const TTableDef &Def, const QString &ConstraintName, QStringList &Lines)
{
    Lines.last() += UsingIndex;
    const QString Before = Lines.last();
    const qsizetype Count = Lines.size();
    if (Def.GetStorageScript) {
        try {
            Def.GetStorageScript(ConstraintName, Lines);
        } catch (const EAbort &) {
            // the constraint editor ends its hidden construction this way
        }
    }
    if (Lines.size() == Count && Lines.last() == Before)
        Lines.last().chop(UsingIndex.size());
}

// Where Word first stands in Text outside single and double quotes, or -1.
qsizetype FindOutsideQuotes(const QString &Text, const QString &Word)
{
    QChar Quote;
    for (qsizetype i = 0; i < Text.size(); ++i) {
        const QChar c = Text.at(i);
        if (!Quote.isNull()) {
            if (c == Quote)
                Quote = QChar();
        } else if (c == u'"' || c == u'\'') {
            Quote = c;
        } else if (QStringView(Text).mid(i).startsWith(Word)) {
            return i;
        }
    }
    return -1;
}

// Where the attributes the server writes last in a key's definition (DEFERRABLE, NOT
// DEFERRABLE, INITIALLY ...) begin; the text's size when it has none.
qsizetype AttributesStart(const QString &Parameter)
{
    qsizetype At = Parameter.size();
    for (const QString &Word : {u" NOT DEFERRABLE"_s, u" DEFERRABLE"_s, u" INITIALLY "_s}) {
        const qsizetype Found = FindOutsideQuotes(Parameter, Word);
        if (Found >= 0)
            At = qMin(At, Found);
    }
    return At;
}

// A key or unique line: Head and the parameter, the constraint's storage text after USING
// INDEX (unless the server's definition already names its index storage) ahead of the
// attributes, which the grammar wants last; then ",".
void AddKeyLine(const TTableDef &Def, const QString &Head, const QString &Parameter, const QString &StorageOf,
                QStringList &Lines)
{
    const qsizetype At = AttributesStart(Parameter);
    Lines << Head + Parameter.left(At);
    if (!StorageOf.isEmpty() && FindOutsideQuotes(Parameter, u" USING INDEX "_s) < 0)
        AppendStorageText(Def, StorageOf, Lines);
    Lines.last() += Parameter.mid(At) + u',';
}

// How a column's clauses are written: a typed table's column takes no type, compression
// or collation; a copy's identity gets a sequence of its own name.
struct TClauseUse {
    bool WithDefault = true;
    bool TypedTable = false;
    const TTableDef *Def = nullptr;   // the identity's sequence is named as the table is
};

// A column's clauses after its type: compression, collation, default or generation,
// identity, NOT NULL.
QString ColumnClauses(const TTableColumn &Column, TClauseUse Use = {})
{
    const TTableColumnCells &C = Column.Cells;
    const TTableColumnExtras &X = Column.Extras;
    QString Text;
    if (!X.Compression.isEmpty() && !Use.TypedTable)
        Text += u" COMPRESSION "_s + X.Compression;
    // A collation belongs to the type it was loaded with; a changed type takes its own.
    if (!X.Collation.isEmpty() && C.Type == Column.Saved.Type && !Use.TypedTable)
        Text += u" COLLATE "_s + X.Collation;
    // An inherited column computes what its parent says; the server refuses it a
    // generation expression of its own. A partition, made on its own, needs it to be attached.
    if (X.Generated == 's' && !C.Default.isEmpty()) {
        if (!X.Inherited || !Use.Def || !Use.Def->PartitionOfName.isEmpty())
            Text += u" GENERATED ALWAYS AS ("_s + C.Default + u") STORED"_s;
    } else if (Use.WithDefault && !C.Default.isEmpty()) {
        Text += u" DEFAULT "_s + C.Default;
    }
    if (X.Identity == 'a' || X.Identity == 'd') {
        Text += X.Identity == 'a' ? u" GENERATED ALWAYS AS IDENTITY"_s : u" GENERATED BY DEFAULT AS IDENTITY"_s;
        QString Options = X.IdentityOptions;
        if (!X.IdentitySequence.isEmpty() && Use.Def && !Use.Def->IsCopy())
            Options = u"SEQUENCE NAME "_s + OwnSequenceName(*Use.Def, X.IdentitySchema, X.IdentitySequence)
                      + (Options.isEmpty() ? QString() : u" "_s + Options);
        if (!Options.isEmpty())
            Text += u" ("_s + Options + u')';
    }
    if (C.NotNull)
        Text += u" NOT NULL"_s;
    return Text;
}

// A column the table has from its parents alone: INHERITS brings it (a partition, made
// on its own and attached, defines every column itself).
bool IsInheritedOnly(const TTableDef &Def, const TTableColumn &Column)
{
    return Column.Extras.InheritedOnly && Def.PartitionOfName.isEmpty() && Def.OfType.isEmpty();
}

QString Padded(const QString &QuotedName)
{
    // At least one blank, so that a long unquoted name never runs into the type.
    return QuotedName.size() >= NameColumnWidth ? QuotedName + u' ' : QuotedName.leftJustified(NameColumnWidth);
}

// The text of the first parenthesised list, split at commas outside quotes.
QStringList KeyListNames(const QString &Columns)
{
    const qsizetype Open = Columns.indexOf(u'(');
    if (Open < 0)
        return {};
    int Depth = 0;
    bool Quoted = false;
    qsizetype Close = -1;
    for (qsizetype i = Open; i < Columns.size() && Close < 0; ++i) {
        const QChar c = Columns.at(i);
        if (c == u'"')
            Quoted = !Quoted;
        else if (!Quoted && c == u'(')
            ++Depth;
        else if (!Quoted && c == u')' && --Depth == 0)
            Close = i;
    }
    const QString Inner = Columns.mid(Open + 1, (Close < 0 ? Columns.size() : Close) - Open - 1);
    QStringList Names;
    for (const QString &Item : SplitTopLevel(Inner))
        Names << UnquoteIdent(Item.trimmed());
    return Names;
}

} // namespace

void AddStatement(QStringList &Lines, const QStringList &Statement)
{
    Lines << Statement << DdlStatementEnd;
}

QString ColumnTypeText(const TTableColumnCells &Cells, const TTableColumnExtras &Extras)
{
    QString Type = Cells.Type.trimmed();
    const bool IsArray = Type.endsWith(u"[]"_s);
    if (IsArray)
        Type.chop(2);
    // The server's own spellings ("character varying", "timestamp(3) without time zone") stay
    // as they are; a qualified name is quoted part by part.
    if (Type.contains(u'.'))
        Type = QuoteQualifiedName(Type, false, u"."_s);
    if (!Cells.Length.trimmed().isEmpty())
        Type += u'(' + Cells.Length.trimmed() + u')';
    if (IsArray)
        Type += u"[]"_s.repeated(qMax(1, Extras.ArrayDims));
    return Type;
}

bool HasCheckedKeyColumn(const TTableDef &Def, const QString &Columns)
{
    const QStringList Names = KeyListNames(Columns);
    for (const TTableColumn &Column : Def.Columns)
        if (IsNamed(Column) && Column.Cells.Key && Names.contains(Column.Cells.Name))
            return true;
    return false;
}

void GetCreateScript(TTableDef &Def, QStringList &Lines)
{
    const bool Copy = Def.IsCopy();
    const TTableNames N = NamesOf(Def, Copy);
    const bool TextOrStorage = Def.ShowStorageSource || Def.SourceMode == smText;
    int UniqueCounter = 1;
    // The key is written once per script: what an earlier script or compile left in PKCol
    // must not keep this one from writing it.
    Def.PKCol.clear();
    // A copy shares the source's serial sequences and keeps its owner the copier.
    const bool Attached = !Copy && !Def.Temporary;
    const bool Typed = !Def.OfType.isEmpty();

    // The table's defaults draw from its serial sequences, which must be there first; a
    // sequence made already by its own script is left as it is.
    if (Attached)
        for (const TTableSequence &S : Def.Attached.Sequences)
            AddStatement(Lines, {(S.Unlogged ? u"CREATE UNLOGGED SEQUENCE IF NOT EXISTS "_s : u"CREATE SEQUENCE IF NOT EXISTS "_s)
                                 + OwnSequenceName(Def, S.Schema, S.Name) + u' ' + S.Options});
    // The server is no object of the lists, and no script makes it: the user makes it first.
    if (Def.IsForeign())
        Lines << u"-- 外部サーバー "_s + QuoteCatalogName(Def.ForeignServer) + u" が必要です。"_s;
    const qsizetype First = Lines.size();

    if (Def.IsForeign())
        Lines << u"CREATE FOREIGN TABLE "_s + N.Prefix + QuoteCatalogName(N.Name);
    else if (Def.Temporary)
        Lines << u"CREATE TEMPORARY TABLE "_s + QuoteCatalogName(N.Name);
    else
        Lines << u"CREATE"_s + (Def.Unlogged ? u" UNLOGGED"_s : QString()) + u" TABLE "_s + N.Prefix + QuoteCatalogName(N.Name);
    if (Typed)
        Lines.last() += u" OF "_s + Def.OfType;
    Lines << u"("_s;

    for (const TTableColumn &Column : Def.Columns) {
        if (!IsNamed(Column) || IsInheritedOnly(Def, Column))
            continue;
        const QString Name = QuoteCatalogName(Column.Cells.Name);
        if (Typed) {
            // The type gives the column; the table gives only what it adds.
            const QString Clauses = ColumnClauses(Column, {true, true, &Def});
            if (!Clauses.isEmpty())
                Lines << u"    "_s + Name + u" WITH OPTIONS"_s + Clauses + u',';
            continue;
        }
        Lines << u"    "_s + Name + QString(qMax(0, NameColumnWidth - GetDisplayWidth(Name)), u' ') + u' '
                     + ColumnTypeText(Column.Cells, Column.Extras) + OptionsClause(Column.Extras.FdwOptions)
                     + ColumnClauses(Column, {true, false, &Def}) + u',';
    }

    // Elements of the list KeysApart takes out of it, each as its lines.
    QList<QStringList> KeyElements;
    QList<QStringList> ForeignKeyElements;
    const auto setApart = [&](qsizetype From, QList<QStringList> &Into) {
        if (!Def.KeysApart || From >= Lines.size())
            return;
        Into << Lines.mid(From);
        Lines.remove(From, Lines.size() - From);
    };

    // CREATE TABLE keeps one index of several alike (same columns, same kind of index), so a
    // key, unique or exclusion constraint alike an earlier one is added after it.
    QStringList IndexesSeen;
    QStringList AlikeKeys;
    const auto alike = [&](const TTableConstraint &C) {
        if (Copy || Def.KeysApart || (C.Kind != u"PRIMARY KEY" && C.Kind != u"UNIQUE" && C.Kind != u"EXCLUDE"))
            return false;
        const QString Index = (C.Kind == u"EXCLUDE" ? u"x "_s : u"k "_s) + C.Parameter;
        if (!IndexesSeen.contains(Index)) {
            IndexesSeen << Index;
            return false;
        }
        AddStatement(AlikeKeys, {u"ALTER TABLE "_s + ConstraintTable(Def) + u" ADD CONSTRAINT "_s
                                 + QuoteCatalogName(C.Name) + u' ' + C.Definition});
        return true;
    };
    const TTableConstraint *ExistingKey = PrimaryKeyNode(Def);
    const qsizetype GridKey = Lines.size();
    if (!Copy && (Def.IsNew || Def.Recreate)) {
        const QStringList Keys = CheckedKeyNames(Def);
        Def.PKCol = Keys.isEmpty() ? QString() : u'(' + Keys.join(u", "_s) + u')';
        if (!Def.PKCol.isEmpty()) {
            const bool Existing = ExistingKey && !Def.IsNew;
            const QString KeyName = Existing ? ExistingKey->Name : FoldName(u"PK_"_s) + N.Name;
            const QString Head = u"    CONSTRAINT "_s + QuoteCatalogName(KeyName) + u" PRIMARY KEY "_s;
            if (Existing) {
                // The same columns keep what the server's definition says beyond them
                // (INCLUDE, WITH, DEFERRABLE).
                QStringList Unquoted;
                for (const TTableColumn &Column : Def.Columns)
                    if (IsNamed(Column) && Column.Cells.Key)
                        Unquoted << Column.Cells.Name;
                const QString Parameter = KeyListNames(ExistingKey->Parameter) == Unquoted ? ExistingKey->Parameter : Def.PKCol;
                AddKeyLine(Def, Head, Parameter, Def.ShowStorageSource ? ExistingKey->Name : QString(), Lines);
            } else {
                Lines << Head + Def.PKCol;
                if (Def.ShowStorageSource)
                    Lines.last() += u" USING INDEX TABLESPACE "_s
                                    + (Def.Tablespace.isEmpty() ? u"\"pg_default\""_s : QuoteCatalogName(Def.Tablespace));
                Lines.last() += u',';
            }
        }
    }
    setApart(GridKey, KeyElements);

    for (const TTableConstraint &C : Def.Constraints) {
        // A copy keeps its checks and foreign keys: their names belong to the table alone and
        // the rows must still pass them. An exclusion constraint's index name belongs to the
        // schema.
        if ((Copy && C.Kind == u"EXCLUDE") || Def.ForeignConstraints.contains(C.Name) || IsNotValid(C)
            || IsApartForeignKey(Def, C.Name))
            continue;
        if (C.Kind != u"PRIMARY KEY" && alike(C))
            continue;
        const bool Renamed = Copy && !Def.CopyIndex;
        const qsizetype Element = Lines.size();
        auto apart = qScopeGuard([&] { setApart(Element, C.Kind == u"FOREIGN KEY" ? ForeignKeyElements : KeyElements); });
        if (C.Kind == u"PRIMARY KEY") {
            if (!Def.PKCol.isEmpty() || !HasCheckedKeyColumn(Def, C.Parameter) || alike(C))
                continue;
            if (TextOrStorage) {
                Def.PKCol = C.Parameter;
                const QString Name = QuoteCatalogName(Renamed ? FoldName(u"PK_"_s) + Def.CopyTable : C.Name);
                AddKeyLine(Def, u"    CONSTRAINT "_s + Name + u" PRIMARY KEY "_s, C.Parameter,
                           Def.ScriptStorage ? C.Name : QString(), Lines);
            } else {
                Lines << u"    CONSTRAINT "_s + QuoteCatalogName(C.Name) + u" PRIMARY KEY "_s + C.Parameter + u',';
            }
        } else if (C.Kind == u"UNIQUE") {
            if (TextOrStorage) {
                const QString Name = QuoteCatalogName(Renamed ? FoldName(u"UK_"_s) + Def.CopyTable + QString::number(UniqueCounter++)
                                                        : C.Name);
                AddKeyLine(Def, u"    CONSTRAINT "_s + Name + u" UNIQUE "_s, C.Parameter,
                           Def.SourceMode == smShow || Def.ScriptStorage ? C.Name : QString(), Lines);
            } else {
                Lines << u"    CONSTRAINT "_s + QuoteCatalogName(C.Name) + u" UNIQUE "_s + C.Parameter + u',';
            }
        } else if (C.Kind == u"FOREIGN KEY") {
            Lines << u"    CONSTRAINT "_s + QuoteCatalogName(C.Name) + u" FOREIGN KEY "_s + CopiedReference(Def, C, C.Parameter) + u',';
        } else if (C.Kind == u"EXCLUDE") {
            Lines << u"    CONSTRAINT "_s + QuoteCatalogName(C.Name) + u" EXCLUDE USING "_s + C.Parameter + u',';
        } else if (C.Kind == u"CHECK") {
            // The expression alone loses NO INHERIT, which the server's definition keeps.
            const QString Tail = C.Definition.endsWith(u" NO INHERIT"_s) ? u"NO INHERIT "_s : QString();
            Lines << u"    CONSTRAINT "_s + QuoteCatalogName(C.Name) + u" CHECK ( "_s + C.Parameter + u" ) "_s + Tail + u',';
            apart.dismiss();   // checked as each row comes in, which costs less than a scan after
        }
    }
    Def.ApartKeys.clear();
    for (const QList<QStringList> *Group : {&KeyElements, &ForeignKeyElements})
        for (QStringList Element : *Group) {
            Element.first() = u"ALTER TABLE "_s + ConstraintTable(Def) + u" ADD "_s + Element.first().trimmed();
            if (Element.last().endsWith(u','))
                Element.last().chop(1);
            AddStatement(Def.ApartKeys, Element);
        }

    if (Lines.size() - First > 1 && Lines.last().endsWith(u','))
        Lines.last().chop(1);
    if (Typed && Lines.size() - First == 2)
        Lines.removeLast();   // nothing of its own: no list at all
    else
        Lines << u")"_s;
    // A partitioned table cannot inherit, so its key stands first after the columns.
    if (!Def.PartitionKey.isEmpty())
        Lines << u"PARTITION BY "_s + Def.PartitionKey;
    if (Def.IsForeign()) {
        // A foreign table keeps no rows here: of the storage clauses only its parents apply.
        if (Def.CatalogStorage && (Def.SourceMode != smShow || Def.ShowStorageSource))
            if (const QString Inherits = StorageInheritsClause(Def.CatalogStorage->Parents); !Inherits.isEmpty())
                Lines << Inherits;
        Lines << u"SERVER "_s + QuoteCatalogName(Def.ForeignServer) + OptionsClause(Def.ForeignOptions);
    } else if (Def.Storage)
        Def.Storage->GetSourceCreate(Lines);
    else if (Def.CatalogStorage && (Def.SourceMode != smShow || Def.ShowStorageSource))
        Lines << StorageCreateClauses(*Def.CatalogStorage, Def.SourceMode == smShow || Def.ScriptStorage);
    Lines << DdlStatementEnd;
    Lines << AlikeKeys;
    // A partition is made as a table of its own and attached; a copy stays on its own, as
    // its bound would overlap the source's.
    if (!Def.PartitionOfName.isEmpty() && !Copy) {
        for (const QString &Index : Def.Attached.PartitionIndexes)
            AddStatement(Lines, {RecursingIndexDefinition(Index)});
        if (!Def.ForeignKeysApart)
            for (const QString &Index : Def.Attached.PartitionOnlyIndexes)
                AddStatement(Lines, {Index});
    }
    if (!Def.PartitionOfName.isEmpty() && !Copy)
        AddStatement(Lines, {u"ALTER TABLE "_s
                             + CatalogSchemaPrefix(Def.SourceMode, Def.ScriptOwner, Def.PartitionOfSchema, Def.MetaDefSchema)
                             + QuoteCatalogName(Def.PartitionOfName) + u" ATTACH PARTITION "_s + N.Prefix + QuoteCatalogName(N.Name)
                             + u' ' + Def.PartitionBound});

    const QString CommentPrefix = Def.Temporary ? QString() : N.Prefix;
    const QString AlterTable = u"ALTER TABLE "_s + CommentPrefix + QuoteCatalogName(N.Name);
    for (const TTableColumn &Column : Def.Columns) {
        if (!IsNamed(Column))
            continue;
        const QString AlterColumn = AlterTable + u" ALTER COLUMN "_s + QuoteCatalogName(Column.Cells.Name);
        // What an inherited column has of its own beyond its parents' definition.
        if (IsInheritedOnly(Def, Column)) {
            if (Column.Extras.Generated == 0 && !Column.Cells.Default.isEmpty())
                AddStatement(Lines, {AlterColumn + u" SET DEFAULT "_s + Column.Cells.Default});
            if (Column.Cells.NotNull)
                AddStatement(Lines, {AlterColumn + u" SET NOT NULL"_s});
        }
        // Before PostgreSQL 16 CREATE TABLE takes no STORAGE.
        if (!Column.Extras.Storage.isEmpty())
            AddStatement(Lines, {AlterColumn + u" SET STORAGE "_s + Column.Extras.Storage});
        if (const QStringList Options = SettableColumnOptions(Column.Extras.Options);
            Def.ColumnOptions && !Options.isEmpty())
            AddStatement(Lines, {AlterColumn + u" SET ("_s + Options.join(u", "_s) + u')'});
    }
    if (!Def.Comment.isEmpty())
        AddStatement(Lines, {u"COMMENT ON "_s + TableKindWord(Def) + u' ' + CommentPrefix + QuoteCatalogName(N.Name)
                             + u" IS "_s + QuoteLiteral(Def.Comment)});
    for (const TTableColumn &Column : Def.Columns) {
        if (IsNamed(Column) && !Column.Cells.Comment.isEmpty())
            AddStatement(Lines, {u"COMMENT ON COLUMN "_s + CommentPrefix + QuoteCatalogName(N.Name) + u'.'
                                 + QuoteCatalogName(Column.Cells.Name) + u" IS "_s + QuoteLiteral(Column.Cells.Comment)});
    }
    WriteAttached(Def, N, CommentPrefix, Lines);
    if (!Def.AfterRowsApart)
        AfterRowsScript(Def, Lines);
}

std::optional<TCreateAs> CreateAsScript(const TTableDef &Def, const QStringList &Script)
{
    if (!Def.KeysApart || Def.IsCopy() || Def.Temporary || !Def.OfType.isEmpty() || !Def.PartitionKey.isEmpty()
        || !Def.PartitionOfName.isEmpty())
        return std::nullopt;
    const qsizetype Create = std::find_if(Script.cbegin(), Script.cend(), [](const QString &Line) {
        return Line.startsWith(u"CREATE TABLE "_s) || Line.startsWith(u"CREATE UNLOGGED TABLE "_s);
    }) - Script.cbegin();
    const qsizetype Close = Script.indexOf(u")"_s, Create);
    const qsizetype End = Script.indexOf(DdlStatementEnd, Create);
    if (Create >= Script.size() || Create + 1 >= Script.size() || Script.at(Create + 1) != u"("_s || Close < 0 || End < Close)
        return std::nullopt;
    TCreateAs As;
    As.Before = Script.mid(0, Create);
    As.Head = Script.at(Create);
    As.Clauses = Script.mid(Close + 1, End - Close - 1);
    // What only a CREATE TABLE can say.
    for (const QString &Clause : std::as_const(As.Clauses))
        if (Clause.startsWith(u"INHERITS"_s) || Clause.startsWith(u"PARTITION BY"_s) || Clause.startsWith(u"ON COMMIT"_s))
            return std::nullopt;

    QStringList Actions;
    for (const TTableColumn &Column : Def.Columns) {
        if (!IsNamed(Column))
            continue;
        const TTableColumnExtras &X = Column.Extras;
        // A column the rows do not have as it is, or whose values a copy into the made table
        // would store otherwise (storage and compression shape each value as it comes in).
        if (Column.Ordinal <= 0 || Column.Cells.Type != Column.Saved.Type || Column.Cells.Length != Column.Saved.Length
            || X.Identity != 0 || X.Generated != 0 || X.Inherited || !X.Storage.isEmpty() || !X.Compression.isEmpty())
            return std::nullopt;
        As.Columns << Column.Cells.Name;
        const QString Alter = u"ALTER COLUMN "_s + QuoteCatalogName(Column.Cells.Name);
        // CREATE TABLE AS declares an array without its dimensions; the same type again
        // declares them, without touching a row.
        const QString Type = ColumnTypeText(Column.Cells, X);
        if (Type.endsWith(u"[]"_s))
            Actions << Alter + u" TYPE "_s + Type + (X.Collation.isEmpty() ? QString() : u" COLLATE "_s + X.Collation);
        if (Column.Cells.NotNull)
            Actions << Alter + u" SET NOT NULL"_s;
        if (!Column.Cells.Default.isEmpty())
            Actions << Alter + u" SET DEFAULT "_s + Column.Cells.Default;
    }
    for (const TTableConstraint &C : Def.Constraints) {
        if (C.Kind != u"CHECK" || Def.ForeignConstraints.contains(C.Name) || IsNotValid(C))
            continue;
        const QString Tail = C.Definition.endsWith(u" NO INHERIT"_s) ? u" NO INHERIT"_s : QString();
        Actions << u"ADD CONSTRAINT "_s + QuoteCatalogName(C.Name) + u" CHECK ( "_s + C.Parameter + u" )"_s + Tail;
    }
    if (As.Columns.isEmpty())
        return std::nullopt;
    // One statement, so that the server checks the rows against NOT NULL and the checks in one scan.
    if (!Actions.isEmpty()) {
        QStringList Statement{u"ALTER TABLE "_s + ConstraintTable(Def)};
        for (qsizetype i = 0; i < Actions.size(); ++i)
            Statement << u"  "_s + Actions.at(i) + (i + 1 < Actions.size() ? u","_s : QString());
        AddStatement(As.After, Statement);
    }
    As.After << Script.mid(End + 1);
    return As;
}

void AfterRowsScript(const TTableDef &Def, QStringList &Lines)
{
    const TTableNames N = NamesOf(Def, Def.IsCopy());
    const QString Table = ConstraintTable(Def);
    const TTableAttached &A = Def.Attached;
    for (const TTableConstraint &C : Def.Constraints)
        if (IsNotValid(C) && !Def.ForeignConstraints.contains(C.Name) && !IsApartForeignKey(Def, C.Name))
            AddConstraint(Def, Table, C, Lines);
    if (A.RowSecurity)
        AddStatement(Lines, {u"ALTER TABLE "_s + Table + u" ENABLE ROW LEVEL SECURITY"_s});
    if (A.ForceRowSecurity)
        AddStatement(Lines, {u"ALTER TABLE "_s + Table + u" FORCE ROW LEVEL SECURITY"_s});
    for (const TTablePolicy &P : A.Policies)
        if (!IsApartPolicy(Def, P))
            Lines << PolicyLines(N, P);
}

// The DROP of a primary key took what it and its index carried: given back to the key made
// again under its name, as the table's read (Def.Attached) holds it.
QStringList RemadeKeyCarriedLines(const TTableDef &Def, const TTableNames &N, const QString &Key)
{
    const TTableAttached &A = Def.Attached;
    const auto commentOf = [&Key](const QList<std::pair<QString, QString>> &Comments) {
        for (const auto &[Name, Comment] : Comments)
            if (Name == Key)
                return Comment;
        return QString();
    };
    TCarried Carried;
    Carried.Comment = commentOf(A.ConstraintComments);
    Carried.IndexComment = commentOf(A.IndexComments);
    Carried.Clustered = A.Carried.ClusterIndex == Key;
    Carried.ReplicaIdentity = A.Carried.ReplicaKind == 'i' && A.Carried.ReplicaIndex == Key;
    for (const auto &[Index, Extension] : A.KeyIndexExtensions)
        if (Index == Key)
            Carried.ExtensionDependences << Extension;
    return CarriedLines({TCarriedKind::Constraint, N.ShortPrefix.isEmpty() ? QString() : N.Schema, Key, N.Name, {}}, Carried);
}

void GetAlterScript(TTableDef &Def, QStringList &Lines)
{
    const TTableNames N = NamesOf(Def, false);
    const QString AlterTable = u"ALTER TABLE "_s + N.Table;

    bool KeyChange = false;
    for (const TTableColumn &Column : Def.Columns) {
        if (IsNamed(Column) && (Column.Ordinal > 0 ? Column.Cells.Key != Column.Saved.Key : Column.Cells.Key))
            KeyChange = true;
    }
    const TTableConstraint *KeyNode = PrimaryKeyNode(Def);
    if (KeyChange) {
        for (const TTableConstraint &C : Def.Constraints)
            if (C.Kind == u"PRIMARY KEY")
                AddStatement(Lines, {u"ALTER TABLE "_s + N.ShortPrefix + QuoteCatalogName(N.Name) + u" DROP CONSTRAINT "_s
                                     + QuoteCatalogName(C.Name)});
    }

    QStringList Actions;
    for (const TTableColumn &Column : Def.Columns) {
        if (!IsNamed(Column))
            continue;
        const TTableColumnCells &C = Column.Cells;
        const TTableColumnCells &S = Column.Saved;
        if (Column.Ordinal == 0) {
            Actions << u"ADD COLUMN "_s + Padded(QuoteCatalogName(C.Name)) + ColumnTypeText(C, Column.Extras)
                           + ColumnClauses(Column);
            continue;
        }
        const QString Target = u"    ALTER COLUMN "_s + QuoteCatalogName(S.Name).leftJustified(NameColumnWidth);
        if (C.Type != S.Type || C.Length != S.Length) {
            // Without COLLATE a new length would also reset the column's collation.
            const QString Collate = !Column.Extras.Collation.isEmpty() && C.Type == S.Type
                                        ? u" COLLATE "_s + Column.Extras.Collation
                                        : QString();
            AddStatement(Lines, {AlterTable, Target + u" TYPE "_s + ColumnTypeText(C, Column.Extras) + Collate});
        }
        if (C.NotNull != S.NotNull)
            AddStatement(Lines, {AlterTable, Target + (C.NotNull ? u" SET NOT NULL"_s : u" DROP NOT NULL"_s)});
        if (C.Default != S.Default) {
            QString Action;
            if (Column.Extras.Generated == 's' && C.Default.isEmpty())
                Action = u" DROP EXPRESSION"_s;
            else
                Action = C.Default.isEmpty() ? u" DROP DEFAULT "_s : u" SET DEFAULT "_s + C.Default;
            AddStatement(Lines, {AlterTable, Target + Action});
        }
    }
    if (Def.Storage)
        Def.Storage->GetSourceAlterN(Actions);
    if (!Actions.isEmpty()) {
        Lines << AlterTable;
        for (qsizetype i = 0; i < Actions.size(); ++i)
            Lines << Actions.at(i) + (i + 1 < Actions.size() ? u","_s : QString());
        Lines << DdlStatementEnd;
    }

    for (const TTableColumn &Column : Def.Columns) {
        if (IsNamed(Column) && Column.Ordinal > 0 && Column.Cells.Name != Column.Saved.Name)
            AddStatement(Lines, {AlterTable + u" RENAME COLUMN "_s + QuoteCatalogName(Column.Saved.Name) + u" TO "_s
                                 + QuoteCatalogName(Column.Cells.Name)});
    }

    if (Def.Storage) {
        Def.Storage->GetSourceAlterV(Lines);
        Def.Storage->GetSourceAlterP(Lines);
    }

    if (KeyChange) {
        const QStringList Keys = CheckedKeyNames(Def);
        const QString KeyName = KeyNode ? KeyNode->Name : FoldName(u"PK_"_s) + N.Name;
        if (!Keys.isEmpty()) {
            Def.PKCol = u'(' + Keys.join(u", "_s) + u')';
            AddStatement(Lines, {u"ALTER TABLE "_s + N.ShortPrefix + QuoteCatalogName(N.Name) + u" ADD CONSTRAINT "_s
                                     + QuoteCatalogName(KeyName),
                                 u"PRIMARY KEY "_s + Def.PKCol});
            if (KeyNode)
                Lines << RemadeKeyCarriedLines(Def, N, KeyNode->Name);
        }
    }

    if (Def.Comment != Def.SavedComment)
        AddStatement(Lines, {u"COMMENT ON "_s + TableKindWord(Def) + u' ' + N.ShortPrefix + QuoteCatalogName(N.Name)
                             + u" IS "_s + QuoteLiteral(Def.Comment)});
    for (const TTableColumn &Column : Def.Columns) {
        if (IsNamed(Column) && Column.Cells.Comment != Column.Saved.Comment)
            AddStatement(Lines, {u"COMMENT ON COLUMN "_s + N.ShortPrefix + QuoteCatalogName(N.Name) + u'.'
                                 + QuoteCatalogName(Column.Cells.Name) + u" IS "_s + QuoteLiteral(Column.Cells.Comment)});
    }
}

void GetDropScript(TTableDef &Def, QStringList &Lines, bool Cascade)
{
    Def.PKCol.clear();
    AddStatement(Lines, {DropTableStatement(Def.Schema, Def.Name, Cascade)});
}

// ---- Script output -----------------------------------------------------------------------

void WriteTableScript(TTableDef &Def, TDBConnection &Connection, QIODevice &Stream, bool MemoryStream,
                      bool SchemaFirst, const std::function<void(const TTableIndex &)> &IndexScript)
{
    const auto Write = [&](QStringList Lines) {
        RemoveEmptyLines(Lines);
        const QByteArray Bytes = EncodeText(LinesToText(Lines, u"\r\n"_s), MemoryStream ? TTextEncoding::UTF16LE : GetFileEncoding());
        if (Stream.write(Bytes) != Bytes.size())
            throw EFileError(Stream.errorString());
    };
    const TInsertTarget Target = InsertDataTarget(ScriptOption.InsertMode, ScriptOption.OneScript, ScriptOption.Dir,
                                                  SchemaFirst, ScriptOption.Path, Def.Schema, Def.Name);
    // Rows that follow in the script come before the constraints NOT VALID and the
    // row-level security, which must not check them.
    // A foreign table's rows are its server's: a script neither reads nor writes them.
    const bool Rows = ScriptOption.Insert && !Def.IsForeign();
    Def.AfterRowsApart = Rows && Target.FileName.isEmpty();
    Def.ForeignKeysApart = TScriptTail::Collecting(&Connection);
    Def.ColumnOptions = ScriptOption.ColumnOptions;
    QStringList Lines;
    GetCreateScript(Def, Lines);
    Write(Lines);

    if (Rows) {
        const bool Copy = Def.IsCopy();
        const QString TargetName =
            CatalogSchemaPrefix(smText, ScriptOption.Owner, Copy ? Def.CopySchema : Def.Schema, Def.MetaDefSchema)
            + QuoteCatalogName(Copy ? Def.CopyTable : Def.Name);
        WriteInsertScript(Connection, Def.Schema, Def.Name, TargetName, Target, Stream, MemoryStream);
    }
    if (Def.AfterRowsApart) {
        QStringList After;
        AfterRowsScript(Def, After);
        Write(After);
    }
    for (const TTableConstraint &C : Def.Constraints)
        if (IsApartForeignKey(Def, C.Name)) {
            QStringList Key;
            AddConstraint(Def, ConstraintTable(Def), C, Key);
            TScriptTail::Add(&Connection, {Def.Schema, C.Name, Key});
        }
    // Policies are named within their table: the file of one is named after both.
    const TTableNames Names = NamesOf(Def, Def.IsCopy());
    for (const TTablePolicy &P : Def.Attached.Policies)
        if (IsApartPolicy(Def, P))
            TScriptTail::Add(&Connection, {Def.Schema, Def.Name + u'.' + P.Name, PolicyLines(Names, P), otPolicy});

    if (ScriptOption.Index && IndexScript) {
        for (const TTableIndex &Index : Def.Indexes) {
            try {
                IndexScript(Index);
            } catch (const EAbort &) {
                // the index editor ends its hidden construction this way
            } catch (const std::exception &) {
                // an index whose script fails is left out; the others are written
            }
        }
    }
    Write(CarriedTableScript(Def));
    Option.flgCallFromTbl = false;
}

QStringList CarriedTableScript(const TTableDef &Def)
{
    const bool Copy = Def.IsCopy();
    const TTableNames N = NamesOf(Def, Copy);
    TCarried Carried = Def.Attached.Carried;
    TCarriedItems Items = TCarriedItem::Statistics;
    // A copy's indexes have names of their own, and a copy joins no publication of its source.
    // A foreign table has no rows here to order or identify (the server marks it NOTHING).
    if (!Copy && !Def.IsForeign()) {
        Items |= TCarriedItem::Cluster | TCarriedItem::ReplicaIdentity | TCarriedItem::Publication;
        // A key's index comes with the table; another index's script writes the marks it
        // holds itself, after its CREATE, whether or not it is written with the table.
        const auto made = [&](const QString &Index) {
            return std::any_of(Def.Constraints.cbegin(), Def.Constraints.cend(),
                               [&](const TTableConstraint &C) { return C.Name == Index; });
        };
        if (!made(Carried.ClusterIndex))
            Carried.ClusterIndex.clear();
        if (Carried.ReplicaKind == 'i' && !made(Carried.ReplicaIndex))
            Carried.ReplicaKind = 'd';
    }
    // The prefix the script writes the table with, or none.
    const TCarriedObject Object{TCarriedKind::Table, N.Prefix.isEmpty() || Def.Temporary ? QString() : N.Schema, N.Name, {}, {}};
    return CarriedLines(Object, Carried, Items);
}
