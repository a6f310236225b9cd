// The test-data generator's column rules: the rule kinds and their captions, the rule
// record of a column, the type classes the rules depend on, the rules a column is
// offered, the default rules, the parameter text of the column list and the input check.
#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

// The rule of a column (stored as its ordinal in the settings file).
enum TSetType : quint8 {
    stNone,
    stSeqNum,
    stSeqDate,
    stSeqTime,
    stSeqDtTm,
    stRandNum,
    stRandStr,
    stRandDate,
    stRandTime,
    stRandDtTm,
    stIn,
    stVar,
    stTemplate,
    stLink,
    stMaster,
};
constexpr int SetTypeCount = stMaster + 1;

// "未指定", "連番", ... by ordinal; the rule combo and the column list show these.
QString SetTypeCaption(TSetType Type);
// The rule of a caption; stNone for an unknown text.
TSetType SetTypeOfCaption(const QString &Caption);
// The kinds of random string, index = StrType: "英字のみ" ... "郵便番号".
const QStringList &StrTypeCaptions();
enum TStrType { strLetters, strDigits, strAlnum, strFullWidth, strURL, strMail, strPhone, strPostal };

struct TColParams {
    QString ColumnName;
    QString DataType;     // format_type without modifier
    int Length = 0;       // declared length, precision, or the modifier's first number
    bool CharUsed = false;
    int Scale = 0;
    bool NotNull = false;
    QString Default;
    // The server fills the column: 'a' GENERATED ALWAYS AS IDENTITY, which takes a value
    // only with OVERRIDING SYSTEM VALUE; 'd' BY DEFAULT, whose Default is its nextval.
    QChar Identity;
    bool Generated = false;  // a generated column, which takes no value at all
    TSetType SetType = stNone;
    int NullPar = 0;      // percent
    double NumFrom = 0;
    double NumTo = 0;
    double Marume = 0;    // increment of a sequence, rounding unit of a random number
    int StrType = 0;
    bool StrFull = false;
    QString StrDigit;
    QString StrPrefix;
    bool FlgPrefix = false;
    QDateTime DateFrom;   // null: none given
    QDateTime DateTo;
    QStringList Variable;
    QString TemplateName1;
    QStringList Template1;
    QString TemplateName2;
    QStringList Template2;
    QString TemplateSep;
    QString LinkOwner;
    QString LinkTable;
    QString LinkColumn;
    int LinkQueryTabPos = -1;
    int LinkQueryColPos = -1;
};
using TColParamList = QList<TColParams>;

// Clears every rule field of an entry (the column's own fields stay).
void ResetRule(TColParams &Col);

// ---- Type classes (type names as format_type gives them)
bool IsSupportedType(const QString &Type);   // the 19 types that take rules
bool IsNumericType(const QString &Type);
bool IsDecimalType(const QString &Type);     // numeric, numeric[]
bool IsDateTimeType(const QString &Type);    // date and every "time..." type
bool IsCharType(const QString &Type);

// The rules a column is offered, in the order of the rule combo. KeyOrUnique: the column
// belongs to the primary key or to the unique constraint taken over. A generated column
// takes none; an always-identity column may also be left to the server.
QList<TSetType> OfferedRules(const TColParams &Col, bool KeyOrUnique, bool ParentMode);
// Whether the NULL ratio can be set for the column under its rule.
bool NullRatioAllowed(const TColParams &Col, bool Unique);

// The constraint facts the default rules and the checks depend on.
struct TTableKeys {
    QStringList Primary;
    QStringList Unique;
    QStringList Foreign1;        // referencing columns of the parent link
    QStringList Foreign2;        // the parent's columns they reference
    QStringList ParentColumns;   // the parent table's columns
    bool IsKey(const QString &Column) const { return Primary.contains(Column); }
    bool IsKeyOrUnique(const QString &Column) const { return Primary.contains(Column) || Unique.contains(Column); }
};

// Gives every supported column its default rule; Now is the start of date sequences.
void ApplyDefaultRules(TColParamList &Cols, const TTableKeys &Keys, bool ParentMode, const QDateTime &Now);
// The columns of the primary key, and of the unique key read, that a parent-dependent run
// fills with repeated values: every column of the key has a sequence rule, and sequences
// start again for every parent row. Empty when no key repeats.
QStringList RepeatingKeyColumns(const TColParamList &Cols, const TTableKeys &Keys);
// A rule the column is not offered becomes no rule; date bounds of 0 become Today.
void NormalizeRule(TColParams &Col, const TTableKeys &Keys, bool ParentMode, const QDate &Today);

// A number as the rule controls show it: shortest form, empty for 0.
QString RuleNumberText(double Value);
// The fixed expression the INSERT receives: the lines joined by blanks, trimmed, one
// trailing "," removed.
QString FixedExpressionText(const QStringList &Lines);
// The text of the list's "パラメータ" cell for an entry.
QString RuleParameterText(const TColParams &Col);

// ---- Input check
enum TGenMode { gmNormal, gmParent, gmUpdate };

struct TGenSettings {
    TGenMode Mode = gmNormal;
    qint64 Count = 0;
    QString MastOwner;
    QString MastTable;
    int CountFrom = 0;
    int CountTo = 0;
    QString UpdWhere;
};

// Whether a column's rule takes part in a run of Mode: a parent-table value only in the
// parent-dependent mode (elsewhere the column is left out), primary-key and
// always-identity columns never in an update.
bool RuleActive(const TColParams &Col, TGenMode Mode, const TTableKeys &Keys);
// An INSERT of Mode gives an always-identity column a value: it needs OVERRIDING SYSTEM VALUE.
bool OverridesIdentity(const TColParamList &Cols, TGenMode Mode, const TTableKeys &Keys);

// Where a failed check sends the user: the control's name, or the column's index.
struct TInputError {
    QString Message;
    QString Control;
    int Column = -1;
    bool Failed() const { return !Message.isEmpty(); }
};
// Whether "SELECT " + Lines runs on the server (the fixed-expression test).
using TFixedValueTest = std::function<bool(const QStringList &Lines)>;
TInputError CheckGeneratorInput(const TGenSettings &Settings, const TColParamList &Cols, const TTableKeys &Keys,
                                const TFixedValueTest &FixedValueRuns);
