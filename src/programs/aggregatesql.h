// The aggregate editor's statements without a window: the catalog read of one aggregate,
// its CREATE AGGREGATE and DROP texts and the template of a new one.
#pragma once

#include "core/ktcatalog.h"

#include <QString>
#include <QStringList>

// The columns of AggregateSQL by position; the reader and the query share them.
enum TAggregateColumn {
    acObjectName,
    acSchema,
    acOid,
    acKind,
    acSortArgNum,
    acSFuncName,
    acSFuncSchema,
    acFinalFuncName,
    acFinalFuncSchema,
    acMSFuncName,
    acMSFuncSchema,
    acMinVFuncName,
    acMinVFuncSchema,
    acMFinalFuncName,
    acMFinalFuncSchema,
    acFinalFuncExtra,
    acMFinalFuncExtra,
    acSortOp,
    acSType,
    acSSpace,
    acMSType,
    acMSSpace,
    acInitCond,
    acMInitCond,
    acComment,
    // What a re-created aggregate would otherwise lose: an empty initial condition is
    // not a missing one, and the parallel-aggregation and final-modify options.
    acInitCondSet,
    acMInitCondSet,
    acCombineFuncName,
    acCombineFuncSchema,
    acSerialFuncName,
    acSerialFuncSchema,
    acDeserialFuncName,
    acDeserialFuncSchema,
    acParallel,
    acFinalModify,
    acMFinalModify,
    acColumnCount,
    // After the table's columns: the owner's name and whether it is another role than the
    // session's (OwnerColumns).
    acOwner = acColumnCount,
    acOtherOwner
};

// The loaded definition of an aggregate; strings are empty where the catalog has no value.
struct TRecAgrInf {
    QString Kind;            // "n" normal, "o" ordered-set, "h" hypothetical-set
    int SortArgNum = 0;      // direct arguments of an ordered-set aggregate
    QString SfuncNm, SfuncSchema;
    QString FinalFuncNm, FinalFuncSchema;
    QString MsFuncNm, MsFuncSchema;
    QString MinVFuncNm, MinVFuncSchema;
    QString MFinalFuncNm, MFinalFuncSchema;
    bool FinalFuncExtra = false;
    bool MFinalFuncExtra = false;
    QString SortOption;
    QString SType;
    int SSpace = 0;
    QString MSType;
    int MSSpace = 0;
    QString InitCond, MInitCond;
    QString Comment;
    bool InitCondSet = false;
    bool MInitCondSet = false;
    QString CombineFuncNm, CombineFuncSchema;
    QString SerialFuncNm, SerialFuncSchema;
    QString DeserialFuncNm, DeserialFuncSchema;
    QString Parallel;        // proparallel: "s", "r" or "u" (the default)
    QString FinalModify;     // "r", "s" or "w"; empty before server version 11
    QString MFinalModify;
    QString Owner;
    bool OtherOwner = false;
};

// The statement that reads one aggregate by its pg_proc oid (:OID), columns as above.
QString AggregateSQL(int DBVer);
// The same columns for every aggregate whose oid is in the oid array :OIDS.
QString AggregatesAheadSQL(int DBVer);

// The argument list of the CREATE AGGREGATE header, parentheses included: the direct
// arguments, then " ORDER BY " and the aggregated ones where GetFunctionArgs marks them,
// "(*)" for an aggregate without arguments.
QString AggregateArgumentText(const FncArgArray &Args, const QString &Kind);

// The CREATE AGGREGATE script of a loaded aggregate, its last line ";". SchemaPrefix is
// QuoteCatalogName(schema) + "." or empty; names are the catalog's.
QStringList AggregateCreateLines(const QString &SchemaPrefix, const QString &Name, const FncArgArray &Args,
                                 const TRecAgrInf &Info);

// " DROP AGGREGATE schema.name(signature)" (AggregateSignature of the argument list of
// GetFunctionArgsText, aggregated arguments after " ORDER BY "), without CASCADE and separator.
QString AggregateDropStatement(const QString &Schema, const QString &Name, const QString &TypLst);

// The guidance template of a new aggregate: S and N are the quoted schema and name.
QStringList AggregateTemplateLines(const QString &S, const QString &N);

// Follows a change of the schema or name box in the text's CREATE AGGREGATE lines:
// every line holding "CREATE AGGREGATE" and From gets its first From (any case) replaced
// by To. True when a line changed.
bool ReplaceInCreateLines(QStringList &Lines, const QString &From, const QString &To);

