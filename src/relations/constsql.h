// The constraint editor's catalog statements and the ADD and DROP CONSTRAINT text it
// writes, as plain functions over plain values, so tests check them without a window.
#pragma once

#include <QString>
#include <QStringList>

// The kinds of the type list, by item index.
enum TConstKind { ckPrimary = 0, ckUnique = 1, ckForeign = 2, ckCheck = 3, ckExclude = 4 };
// The item texts of the type list, in the order of TConstKind.
QString ConstKindText(int Kind);
// The kind of a pg_constraint.contype letter; -1 for any other letter.
int ConstKindOfType(const QString &ConType);

// Columns of ConstraintDefinitionSQL, named once for the statement and its reader.
enum TConstDefCol {
    cdcTable,            // the constrained table
    cdcType,             // contype
    cdcCheck,            // the CHECK expression (pg_get_expr of conbin)
    cdcRefSchema,        // the schema of the index a foreign key references (its conindid)
    cdcRefIndex,         // ...and its name
    cdcDelType,          // confdeltype
    cdcUpdType,          // confupdtype
    cdcTablespace,       // the tablespace of the constraint's own index (PRIMARY KEY, UNIQUE, EXCLUDE)
    cdcRefTable,         // the referenced table
    cdcTableOid,
    cdcRefTableOid,
    cdcOid,              // the constraint's oid
    cdcDefinition,       // pg_get_constraintdef
    cdcDeferrable,
    cdcDeferred,
    cdcValidated,
    cdcNoInherit,
    cdcMatchType,        // confmatchtype: f FULL, p PARTIAL, s SIMPLE
    cdcDeleteSetColumns, // ON DELETE SET NULL/DEFAULT (columns), server-quoted, from 15
    cdcIndexName,        // the constraint's own index (PRIMARY KEY, UNIQUE, EXCLUDE)
    cdcIndexOid,
    cdcTablespaceOid,    // its reltablespace, 0 for the database's default
    cdcIndexOptions,     // its reloptions joined by ","
    cdcMethod,           // its access method
    cdcTableKind,        // the table's relkind
    cdcName,             // conname
    cdcCount
};

// The constraint by :SCHEMA (the table's schema), :TBLNAME and :CONNAME.
QString ConstraintDefinitionSQL(int DBVer);
// The same for the constraints of the tables of :SCHEMA named in the text array :CONNAMES.
QString ConstraintDefinitionsSQL(int DBVer);
// The columns of the foreign key :CONOID in key order: own name, referenced name.
QString ForeignKeyColumnsSQL();

// Columns of ExcludeElementsSQL.
enum TExcludeCol {
    xcColumn,     // pg_get_indexdef(index, n, false)
    xcOpClass,    // the operator class
    xcOperator,   // the exclusion operator
    xcDesc,       // the key is DESC
    xcNullsFirst, // its NULLS FIRST
    xcDefaultOpClass, // the operator class is the type's default one
    xcOwnForm,    // an expression, or a collation other than the column's: no plain column
    xcCount
};
// The key elements of the index :INDOID of an EXCLUDE constraint, in key order.
QString ExcludeElementsSQL(int DBVer);
// The B-tree and hash indexes without predicate of :TBLNAME in :SCHEMANAME.
QString ReferencedIndexesSQL();
// The access methods an EXCLUDE constraint can use, upper case.
QString ExcludeAccessMethodsSQL(int DBVer);
// The operator classes of the access method :AMNAME.
QString OperatorClassesSQL();
QString OperatorNamesSQL();

// A referential action of the update or delete group from its item, and the item of a
// confupdtype/confdeltype letter (-1 for another letter).
QString ReferentialActionText(bool Update, int Item);
int ReferentialActionItem(const QString &Letter);
// " MATCH FULL" / " MATCH PARTIAL" for confmatchtype f / p, empty otherwise.
QString MatchClause(const QString &MatchType);

// "CHECK " + the text when it is enclosed in parentheses, else "CHECK (" + text + ")",
// line breaks turned into blanks so that the expression is one line.
QString CheckBody(const QString &Text);
// Word + " (" + the columns through QuoteCatalogName, joined by ", " + ")".
QString KeyBody(const QString &Word, const QStringList &Columns);

// Every name in the structures below is exact (sqlname.h).
struct TForeignKey {
    QStringList Columns;    // own columns, in key order
    QString RefSchema;
    QString RefTable;
    QStringList RefColumns; // referenced columns, in key order
    int UpdateAction = 0;   // item of the update group
    int DeleteAction = 0;   // item of the delete group
    QString Match;          // confmatchtype
    QString DeleteSetColumns; // "(a, b)" of ON DELETE SET NULL/DEFAULT, empty for all
};
QString ForeignKeyBody(const TForeignKey &Key);

// One row of the EXCLUDE grid.
struct TExcludeElement {
    QString Column;
    QString Order;    // ASC, DESC or empty
    QString Nulls;    // FIRST, LAST or empty
    QString OpClass;
    QString Operator;
};
// An element as written: for BTREE the column, operator class, order, NULLS and WITH as
// far as they are given; for other methods the column and WITH, with the operator class
// only when KeepOpClass (a loaded class that is not the type's default).
QString ExcludeElementText(const QString &Method, const TExcludeElement &Element, bool KeepOpClass);

// pg_get_constraintdef taken apart. The attributes the catalog flags say it ends with
// (DEFERRABLE, INITIALLY DEFERRED, NOT VALID, and NO INHERIT of a CHECK) are cut off; for
// PRIMARY KEY, UNIQUE and EXCLUDE the key list is found. Ok is false when the text does
// not end or open as expected.
struct TConstDefParts {
    bool Ok = false;
    QString Core;  // the definition without the cut attributes
    QString Head;  // PRIMARY KEY, UNIQUE [NULLS NOT DISTINCT], EXCLUDE USING method
    QString Keys;  // inside the key list's parentheses
    QString Tail;  // INCLUDE and WITH as the server wrote them
    QString Where; // "WHERE (...)" of an EXCLUDE constraint
};
TConstDefParts SplitConstraintDefinition(const QString &Definition, const QString &ConType, bool Deferrable,
                                         bool Deferred, bool NotValid, bool NoInherit);
// The constraint attributes after the body: "DEFERRABLE", "INITIALLY DEFERRED", "NOT VALID".
QString ConstraintAttributes(bool Deferrable, bool Deferred, bool NotValid);
// "WITH (name='value', ...)" from an index's reloptions joined by ","; empty without any.
QString IndexWithClause(const QString &JoinedRelOptions);

// What an ADD CONSTRAINT is made of.
struct TConstraintAdd {
    QString TablePrefix;  // "" or QuoteCatalogName(schema) + "."
    QString Table;
    QString Name;
    QString Body;         // one line
    QString With;         // the index's storage parameters, may be empty
    QStringList Storage;  // the clauses after USING INDEX ("TABLESPACE ..."), may be empty
    QString Where;        // may be empty
    QString Attributes;   // may be empty
};
// "ALTER TABLE prefix table ADD CONSTRAINT name", the body, the WITH line, "USING INDEX"
// with the storage clauses (the line only when a clause follows it: the server refuses
// it alone), the WHERE line, the attributes, then ";".
QStringList ConstraintAddLines(const TConstraintAdd &Add);
// What a constraint loaded from the catalog is written from.
struct TConstraintFacts {
    int Kind = -1;           // TConstKind
    TConstDefParts Parts;    // of the server's definition
    QString Definition;      // pg_get_constraintdef
    QString With;            // IndexWithClause of its index
    bool NoInherit = false;
    bool Deferrable = false;
    bool Deferred = false;
    bool NotValid = false;
};
// The ADD of a loaded constraint as the server holds it (its source page, script output),
// all but the storage clauses of its index, which its writer adds to a key or exclusion
// constraint whose definition came apart (Parts.Ok).
TConstraintAdd ServerConstraintAdd(const TConstraintFacts &Facts, const QString &TablePrefix, const QString &Table,
                                   const QString &Name);
// What the table editor appends after " USING INDEX " of its constraint line: the storage
// clauses joined by blanks; empty when there is none.
QString ConstraintStorageText(const TConstraintAdd &Add);

// The DROP always names the schema; the names are the catalog's.
QString ConstraintDropStatement(const QString &Schema, const QString &Table, const QString &Name);
QStringList ConstraintDropLines(const QString &Schema, const QString &Table, const QString &Name);
