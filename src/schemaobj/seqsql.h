// The sequence editor's statements without a window: the definition read, the CREATE,
// ALTER and DROP texts of the form, the setval that puts the counter where the form says,
// the NoMinValue / NoMaxValue reading of loaded bounds, and the checks of typed numbers.
#pragma once

#include <QString>
#include <QStringList>

// The columns of SequenceDefinitionSQL, both server forms.
enum TSequenceDefCol {
    sdcLastValue,
    sdcMin,
    sdcMax,
    sdcIncrement,
    sdcCycle,
    sdcCache,
    sdcDataType, // "smallint", "integer" or "bigint"
    sdcStart,
    sdcCalled, // the counter has handed out its last value
    sdcComment, // NULL without one
    sdcOwner, // the owner's name and whether it is another role than the session's (OwnerColumns)
    sdcOtherOwner,
    sdcUnlogged, // relpersistence 'u' (false before server version 15)
    // Only in SequenceDefinitionsSQL: the sequence's name and its owning table and column
    // (NULL when no column owns it).
    sdcName,
    sdcOwnerTable,
    sdcOwnerColumn,
};

// The definition of one sequence: before server version 10 from the sequence relation
// itself, from then on from pg_sequences (whose last value is NULL until a first nextval), or
// with OwnRow from the catalogs and the sequence relation (SequenceRowLastValue), which asks
// for SELECT on it.
QString SequenceDefinitionSQL(int DBVer, const QString &Schema, const QString &Name, bool OwnRow = true);
// The definitions and owning columns of the sequences :SEQNAMES (a text array literal) of
// :SCHEMA in one statement, from server version 10 on (pg_sequence).
QString SequenceDefinitionsSQL();
// The table of the sequence's schema and its column that own the sequence (OWNED BY):
// :SCHEMA, :SEQNAME (the sequence's name).
QString SequenceOwnerSQL();
// The tables of :SCHEMA, and the columns of :SCHEMA.:TABLE.
QString SequenceTablesSQL();
QString SequenceColumnsSQL();

// What the form holds; numbers are kept as typed.
struct TSequenceForm {
    QString Schema;
    QString Name;
    // What CREATE writes before the name ("s." or nothing, by the script option).
    QString Prefix;
    // The integer type of the counter; empty or "bigint" writes no AS clause.
    QString DataType;
    QString LastNo;
    // The start an existing sequence was created with: CREATE keeps it, and a setval puts
    // the counter back (a new sequence starts at LastNo).
    QString Start;
    QString Min;
    QString Max;
    QString Inc;
    QString Cache;
    bool NoMin = true;
    bool NoMax = true;
    bool Cycle = false;
    bool Unlogged = false;
    bool IfNotExists = false;   // CREATE leaves a sequence of the name that is there already
    bool OwnedNone = true;
    QString Table;
    QString Column;
    bool HasComment = false;
    QString Comment;
};

// "s.n" as a text literal for the sequence functions (nextval, currval, setval).
QString SequenceRegclassLiteral(const QString &Schema, const QString &Name);
// "SELECT setval('s.n', Value, Called)" for the sequence QualifiedName (already quoted
// names): Called false makes Value the next value drawn.
QString SequenceSetvalStatement(const QString &QualifiedName, const QString &Value, bool Called);

// CREATE SEQUENCE of the form, one clause a line, then ";"; its comment follows.
QStringList SequenceCreateLines(const TSequenceForm &Form);
// The ALTER SEQUENCE of what differs between Saved (as loaded) and Now, then ";"; nothing
// when nothing differs. A changed last value is set by setval after it, not by re-creating
// the sequence: its privileges, dependants and column defaults stay.
QStringList SequenceAlterLines(const TSequenceForm &Saved, const TSequenceForm &Now);
QString SequenceDropStatement(const QString &Schema, const QString &Name);

// Whether loaded bounds are the defaults for the increment and type.
bool SequenceIsNoMax(const QString &Inc, const QString &Max, const QString &DataType);
bool SequenceIsNoMin(const QString &Inc, const QString &Min, const QString &DataType);

// The first number of the form that is not a whole number within the type's range, as
// the label of its box ("増　　分") with the range; empty when all are fine.
struct TSequenceRangeError {
    QString Field; // "LastNo", "Min", "Max", "Inc", "Cache"; empty when all are fine
    QString Message;
};
TSequenceRangeError CheckSequenceNumbers(const TSequenceForm &Form);

// "ALTER SEQUENCE s.q OWNED BY s.t.c" of the form's column, then ";": a sequence made again
// is linked to its column last, once its owner is the table's.
QStringList SequenceOwnedByLines(const TSequenceForm &Form);
