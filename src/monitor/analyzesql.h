// The statements of the ANALYZE dialog: the columns of a table, whether a table exists,
// and the ANALYZE statement itself with every name quoted as the catalog holds it.
#pragma once

#include <QString>
#include <QStringList>

// The columns of :TBLNAME in :SCHEMA in column order (materialized views from 9.3 on).
QString AnalyzeColumnListSQL(int DBVer);
// The table or materialized view :TBL_NAME of :SCHEMA_NAME.
QString AnalyzeTableExistsSQL(int DBVer);
// "ANALYZE schema.table" and, when Columns is not empty, " (col,col)".
QString AnalyzeSQL(const QString &Schema, const QString &Table, const QStringList &Columns = {});
