// The texts of the table and column browser: its catalog queries and the names and
// SELECT, INSERT and UPDATE statements it copies, as plain functions of plain values.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// The kinds the table list can show, one toggle button each.
struct TFieldKinds {
    bool Table = true;
    bool View = true;
    bool MView = true;
    bool Synonym = true;
};

// The table list: the part of each kind shown, joined by " UNION "; parameter SCHEMA.
// Rows: name, kind name ("TABLE", "VIEW", "MATERIALIZED VIEW", "SYNONYM").
QString FieldTableListSQL(const TFieldKinds &Kinds);
// The columns of one relation in column order; parameters SCHEMA and TBLNAME. Rows:
// name, type name, atttypmod, col_length, small_length, comment.
QString FieldColumnSQL(int DBVer);
// The primary-key columns of one table as the server writes them (quoted where needed);
// parameters SCHEMA and TBLNAME.
QString FieldKeySQL();
// The schema and relation an Advanced Server synonym stands for (links not followed);
// parameters SCHEMA and SYNNAME.
QString FieldSynonymSQL(int DBVer);

// Whether a name passes a search field: an empty (blank) search passes everything,
// otherwise the name must contain it, case ignored.
bool FieldNameMatches(const QString &Name, const QString &Find);
// The position of Name in Names: the entry written exactly so, else the first that
// differs only in case; -1 when there is none.
int FieldFindName(const QStringList &Names, const QString &Name);
// A name as the user may have written it into SQL: a whole quoted identifier stands for
// the name inside it; any other text is taken as it is.
QString FieldUserName(const QString &Text);

// "<schema>." when the chosen schema is not the session's own, else nothing.
QString FieldSchemaPrefix(const QString &Schema, const QString &SessionSchema);

// A selected column of the column list: the selected table it belongs to (its index
// among the selected tables) and its name.
struct TFieldColumn {
    int Table = 0;
    QString Name;
};

// The selected tables (catalog names), each through QuoteCatalogName, joined by ",".
QString FieldTableNamesText(const QStringList &Tables);
// The selected columns joined by ",". Aliases holds one alias per selected table when
// more than one is selected (an empty alias qualifies nothing), and is empty otherwise.
QString FieldColumnNamesText(const QList<TFieldColumn> &Columns, const QStringList &Aliases);
// "SELECT <columns or *> FROM <tables>": one table stands alone, several each carry
// their alias after a blank.
QString FieldSelectSQL(const QString &Prefix, const QStringList &Tables, const QStringList &Aliases,
                       const QList<TFieldColumn> &Columns);
// "INSERT INTO <table> (<columns>) VALUES()", the list left out without columns.
QString FieldInsertSQL(const QString &Prefix, const QString &Table, const QStringList &Columns);
// "UPDATE <table> SET" and one "<column>= " line per column.
QString FieldUpdateSQL(const QString &Prefix, const QString &Table, const QStringList &Columns);
