// How the generator's rules become values and statements: the random source (one per
// process, seedable for tests), the value of a column for one row, and the INSERT and
// UPDATE texts with one parameter per generated column.
#pragma once

#include "output/datagen/datagenrule.h"
#include "platform/errors.h"

#include <QVariant>

// A value that cannot be produced (a list, linked or parent value that is not a number
// or date, a rounding unit that comes to 0): the run stops.
class EDataGenValue : public EktError {
public:
    using EktError::EktError;
};

namespace datagen {
// The generator draws from one pseudo-random sequence, seeded from the clock on first
// use; Seed restarts it (tests and reproducible runs).
void Seed(quint64 Value);
// A whole number in 0 .. N - 1; 0 when N < 1.
qint64 Random(qint64 N);
}

// A date-time between From and To drawn part by part; Kind "DATE", "TIME" or "DATETIME".
// Date and time values come as the wall clock reads them (in UTC form, no zone applied).
QDateTime RandomDateTime(const QString &Kind, const QDateTime &From, const QDateTime &To);
// A random string of the column's kind and length.
QString RandomString(const TColParams &Col);
// A value given as text (list, linked and parent values) as the column's type takes it.
QVariant ConvertByType(const TColParams &Col, const QString &Text);
// The value of a column under its rule for row RowNo (0-based, sequences count from it);
// Source is the linked or parent value (null: none or NULL). A null QVariant is NULL.
// Columns without a parameter (no rule, fixed value) are not asked for.
QVariant GenerateColumnValue(const TColParams &Col, qint64 RowNo, const QString *Source);
// Whether the column takes a parameter in the statements of Mode.
bool HasParameter(const TColParams &Col, TGenMode Mode, const TTableKeys &Keys);

// "INSERT INTO Target(cols) VALUES (...)" with Rows value lists; parameters named
// ":COL" + list index (":COL<i>_<row>" for the rows after the first), fixed values written
// into the text. Target is the schema-qualified, quoted table name.
QString BuildInsertSQL(const TColParamList &Cols, TGenMode Mode, const TTableKeys &Keys, const QString &Target,
                       int Rows = 1);
// The INSERT of many rows at once: "INSERT INTO Target(cols) SELECT ... FROM unnest(:A0::type[],
// ...)" with one array parameter per generated column (ArrayLiteral of its values).
QString BuildInsertArraySQL(const TColParamList &Cols, TGenMode Mode, const TTableKeys &Keys, const QString &Target);
// A generated value as the server reads it; a null string for NULL.
QString ValueText(const QVariant &Value);
// ValueText's text appended to Out; false, with nothing appended, for NULL.
bool AppendValueText(QString &Out, const QVariant &Value);
// A row of values (GenerateValues) appended to Out as a line of COPY's text format.
void AppendCopyRow(QString &Out, const QVariantList &Values);
// A server array's text form of values (NULL for null ones).
QString ArrayLiteral(const QVariantList &Values);
// "COPY Target(cols) FROM STDIN" of the generated columns, taking the values in the
// order of GenerateValues; empty when the rows cannot go by COPY (updates, fixed values).
QString BuildCopySQL(const TColParamList &Cols, TGenMode Mode, const TTableKeys &Keys, const QString &Target);
// "UPDATE Target SET col = :COLi, ..." over the non-key columns with a rule.
QString BuildUpdateSQL(const TColParamList &Cols, const TTableKeys &Keys, const QString &Target);
// "WHERE k1 = 'v1' AND k2 = 'v2'" for an update's row.
QString KeyCondition(const QStringList &KeyColumns, const QStringList &Values);
// Loads the word lists of the template columns from Folder ("<name>.txt", the name's case
// ignored); a list that cannot be read stays as it was.
void LoadTemplates(TColParamList &Cols, const QString &Folder);
// The word-list names in Folder (file names without ".txt", in upper case).
QStringList TemplateNames(const QString &Folder);
