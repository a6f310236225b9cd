// The generator's rule kinds, type classes, offered and default rules and input check.
#include "output/datagen/datagenrule.h"

#include <QLocale>

#include <algorithm>
#include <array>
#include <cmath>

using namespace Qt::StringLiterals;

namespace {

// Decides which data rule each table column may have, gives columns their starting rule, renders a
// rule as text and checks a whole setup before a run. The functions keep no state of their own
// beyond constant caption lists; everything travels in the column records and the key lists passed
// in. The type tests feed the offered rules, and normalizing uses that offer to throw out a rule
// that no longer fits. The input check and the run both skip inactive rules through the same test,
// so a column left out of the statement is not checked either.
const std::array<QString, SetTypeCount> &captions()
{
    // The position is the rule's ordinal, so a new kind in TSetType needs its caption at the same
    // place here; otherwise captions and stored ordinals no longer match.
    static const std::array<QString, SetTypeCount> list = {
        u"未指定"_s,       u"連番"_s,         u"連番(日付)"_s,   u"連番(時間)"_s,   u"連番(日時)"_s,
        u"乱数値(数値)"_s, u"乱数値(文字)"_s, u"乱数値(日付)"_s, u"乱数値(時間)"_s, u"乱数値(日時)"_s,
        u"選択値"_s,       u"固定値"_s,       u"テンプレート"_s, u"リンクテーブル値"_s, u"親テーブル値"_s,
    };
    return list;
}

// The comparison is exact and case-sensitive: "integer" matches, while "INTEGER" or "integer[]"
// does not.
bool inList(const QString &Type, std::initializer_list<const char16_t *> Names)
{
    for (const char16_t *n : Names)
        if (Type == QStringView(n))
            return true;
    return false;
}

bool beginsWithTime(const QString &Type)
{
    return Type.startsWith(u"time"_s);
}

} // namespace

// The enum's underlying type holds values up to 255, so an ordinal outside the 15 kinds is shown
// as stNone instead of indexing past the list.
QString SetTypeCaption(TSetType Type)
{
    return captions()[Type < SetTypeCount ? Type : stNone];
}

// Works backwards through the same list as SetTypeCaption, which requires that no two kinds share
// a caption.
TSetType SetTypeOfCaption(const QString &Caption)
{
    for (int i = 0; i < SetTypeCount; ++i)
        if (captions()[size_t(i)] == Caption)
            return TSetType(i);
    return stNone;
}

const QStringList &StrTypeCaptions()
{
    static const QStringList list = {u"英字のみ"_s, u"数字のみ"_s, u"英数字"_s,   u"全角文字"_s,
                                     u"URL"_s,      u"メールアドレス"_s, u"電話番号"_s, u"郵便番号"_s};
    return list;
}

// Starts from a default record and copies the column's own facts over, so rule fields added later
// are cleared without a change here. A new field describing the column itself must be added to the
// copies, or a reset loses it.
void ResetRule(TColParams &Col)
{
    TColParams fresh;
    fresh.ColumnName = Col.ColumnName;
    fresh.DataType = Col.DataType;
    fresh.Length = Col.Length;
    fresh.CharUsed = Col.CharUsed;
    fresh.Scale = Col.Scale;
    fresh.NotNull = Col.NotNull;
    fresh.Default = Col.Default;
    fresh.Identity = Col.Identity;
    fresh.Generated = Col.Generated;
    Col = fresh;
}

// Array types and the types with a time zone are not in the list, so OfferedRules gives them
// stNone alone and ApplyDefaultRules passes over them.
bool IsSupportedType(const QString &Type)
{
    return inList(Type, {u"smallint", u"integer", u"bigint", u"real", u"double precision", u"numeric", u"decimal",
                         u"character", u"char", u"character varying", u"varchar", u"national character", u"nchar",
                         u"national character varying", u"nvarchar", u"text", u"date", u"time without time zone",
                         u"timestamp without time zone"});
}

bool IsNumericType(const QString &Type)
{
    // An array counts by its element type: "integer[]" is tested as "integer".
    QString base = Type;
    if (base.endsWith(u"[]"_s))
        base.chop(2);
    return inList(base,
                  {u"bigint", u"bigserial", u"double precision", u"integer", u"numeric", u"real", u"smallint", u"serial"});
}

bool IsDecimalType(const QString &Type)
{
    return Type == u"numeric"_s || Type == u"numeric[]"_s;
}

bool IsDateTimeType(const QString &Type)
{
    return Type == u"date"_s || beginsWithTime(Type);
}

bool IsCharType(const QString &Type)
{
    return inList(Type, {u"character", u"char", u"character varying", u"varchar", u"text", u"national character",
                         u"nchar", u"national character varying", u"nvarchar"});
}

QList<TSetType> OfferedRules(const TColParams &Col, bool KeyOrUnique, bool ParentMode)
{
    const QString &t = Col.DataType;
    if (!IsSupportedType(t) || Col.Generated)
        return {stNone};
    QList<TSetType> rules;
    // No rule is possible only where the column can go without a value from the generator: it
    // accepts NULL, or the server numbers it.
    if (!Col.NotNull || Col.Identity == u'a')
        rules << stNone;
    // "timestamp..." also begins with "time", so it has to be tested before the plain time types;
    // the same order is needed for the random kinds below.
    if (t == u"date"_s)
        rules << stSeqDate;
    else if (t.startsWith(u"timestamp"_s))
        rules << stSeqDtTm;
    else if (beginsWithTime(t))
        rules << stSeqTime;
    else
        rules << stSeqNum;
    rules << stVar;
    // Random, chosen and template values can repeat, so a column that has to be unique is not
    // offered them.
    if (!KeyOrUnique) {
        if (IsNumericType(t))
            rules << stRandNum;
        else if (t == u"date"_s)
            rules << stRandDate;
        else if (t.startsWith(u"timestamp"_s))
            rules << stRandDtTm;
        else if (beginsWithTime(t))
            rules << stRandTime;
        else
            rules << stRandStr;
        rules << stIn << stTemplate;
    }
    rules << stLink;
    if (ParentMode)
        rules << stMaster;
    return rules;
}

// A fixed value has no NULL share because its expression is the same for every row; NormalizeRule
// clears the ratio for the cases excluded here.
bool NullRatioAllowed(const TColParams &Col, bool Unique)
{
    return !Col.NotNull && !Unique && Col.SetType != stNone && Col.SetType != stVar;
}

// A key counts only when all its columns are sequences: with key (a, b) both are returned if both
// count up, but none if b takes a link value. A key column missing from Cols counts as no
// sequence. The mode is not looked at, so the result has meaning only for a parent-dependent run.
QStringList RepeatingKeyColumns(const TColParamList &Cols, const TTableKeys &Keys)
{
    const auto isSequence = [&Cols](const QString &Column) {
        for (const TColParams &c : Cols)
            if (c.ColumnName == Column)
                return c.SetType == stSeqNum || c.SetType == stSeqDate || c.SetType == stSeqTime
                    || c.SetType == stSeqDtTm;
        return false;
    };
    QStringList repeating;
    // An empty key must be left out first, since all_of is true for an empty range. A column in
    // both keys is listed once.
    for (const QStringList &key : {Keys.Primary, Keys.Unique})
        if (!key.isEmpty() && std::all_of(key.begin(), key.end(), isSequence))
            for (const QString &column : key)
                if (!repeating.contains(column))
                    repeating << column;
    return repeating;
}

// The first matching case wins: a foreign key to the parent, a column named like one of the
// parent's, the column's default, then a rule by type and key membership. A nullable non-key
// column that is not a character type keeps the rule it came with, so the entries should arrive
// without rules.
void ApplyDefaultRules(TColParamList &Cols, const TTableKeys &Keys, bool ParentMode, const QDateTime &Now)
{
    for (TColParams &c : Cols) {
        // The server fills these itself: an INSERT that names them fails.
        if (!IsSupportedType(c.DataType) || c.Generated || c.Identity == u'a')
            continue;
        // Foreign1 and Foreign2 run in parallel: the position found in one picks the parent's
        // column in the other.
        const qsizetype fk = Keys.Foreign1.indexOf(c.ColumnName);
        if (ParentMode && fk >= 0) {
            c.SetType = stMaster;
            c.LinkColumn = Keys.Foreign2.value(fk);
        } else if (ParentMode && Keys.ParentColumns.contains(c.ColumnName)) {
            c.SetType = stMaster;
            c.LinkColumn = c.ColumnName;
        } else if (!c.Default.trimmed().isEmpty()) {
            // The default's SQL text becomes a fixed expression, so a serial column goes on
            // drawing from its sequence through nextval().
            c.SetType = stVar;
            c.Variable = QStringList{c.Default};
        } else if (!Keys.IsKeyOrUnique(c.ColumnName)) {
            if (c.NotNull) {
                if (IsNumericType(c.DataType))
                    c.SetType = stRandNum;
                else if (IsDateTimeType(c.DataType))
                    c.SetType = stRandDate;
                else
                    c.SetType = stRandStr;
            } else if (IsCharType(c.DataType)) {
                c.SetType = stRandStr;
            }
        } else if (!IsDateTimeType(c.DataType)) {
            c.SetType = stSeqNum;
            c.NumFrom = 1;
            c.Marume = 1;
            c.StrFull = !IsNumericType(c.DataType);
        } else {
            c.SetType = stSeqDate;
            c.DateFrom = Now;
        }
    }
}

// Run this after the column facts, the keys or the mode have changed. For example, stMaster is
// dropped once ParentMode is false, because it is then no longer offered.
void NormalizeRule(TColParams &Col, const TTableKeys &Keys, bool ParentMode, const QDate &Today)
{
    // stNone is exempt from the test because a NOT NULL column is not offered it, yet may stand
    // without a rule.
    if (Col.SetType != stNone && !OfferedRules(Col, Keys.IsKeyOrUnique(Col.ColumnName), ParentMode).contains(Col.SetType)) {
        ResetRule(Col);
        return;
    }
    switch (Col.SetType) {
    case stSeqDate:
    case stSeqTime:
    case stSeqDtTm:
    case stRandDate:
    case stRandTime:
    case stRandDtTm:
        if (Col.DateFrom.isNull())
            Col.DateFrom = Today.startOfDay();
        if (Col.DateTo.isNull())
            Col.DateTo = Today.startOfDay();
        break;
    case stVar:
        Col.NullPar = 0;
        break;
    default:
        break;
    }
    // A ratio left from an earlier rule must not put NULLs into a column that refuses them: 30
    // percent on a NOT NULL column becomes 0.
    if (Col.SetType == stNone || Col.NotNull || Keys.Unique.contains(Col.ColumnName))
        Col.NullPar = 0;
}

QString RuleNumberText(double Value)
{
    return Value == 0 ? QString() : QString::number(Value, 'g', QLocale::FloatingPointShortest);
}

// Trimming comes before the comma test, so the lines "now()," and "" give "now()". A lone ","
// becomes empty, which CheckGeneratorInput then reports as a missing value.
QString FixedExpressionText(const QStringList &Lines)
{
    QString text = Lines.join(u' ').trimmed();
    if (text.endsWith(u','))
        text.chop(1);
    return text;
}

namespace {

QString shownDateText(TSetType Type, const QDateTime &Value)
{
    switch (Type) {
    case stSeqDate:
    case stRandDate: return Value.date().toString(u"yyyy/MM/dd"_s);
    case stSeqTime:
    case stRandTime: return Value.time().toString(u"HH:mm:ss"_s);
    default: return Value.toString(u"yyyy/MM/dd HH:mm:ss"_s);
    }
}

} // namespace

// A zero bound is shown as nothing: a sequence from 1 with step 1 and prefix "A" reads "A +
// 1～(1)", and a NULL ratio of 10 adds " NULL10%".
QString RuleParameterText(const TColParams &Col)
{
    QString text;
    switch (Col.SetType) {
    case stSeqNum:
    case stRandNum:
        if (Col.FlgPrefix && !Col.StrPrefix.isEmpty())
            text = Col.StrPrefix + u" + "_s;
        if (Col.NumFrom != 0 || Col.NumTo != 0)
            text += RuleNumberText(Col.NumFrom) + u"～"_s + RuleNumberText(Col.NumTo);
        if (Col.Marume != 0)
            text += u"("_s + RuleNumberText(Col.Marume) + u")"_s;
        break;
    // An index outside the list gives an empty text, not a failure.
    case stRandStr: text = StrTypeCaptions().value(Col.StrType); break;
    case stSeqDate:
    case stSeqTime:
    case stSeqDtTm: text = shownDateText(Col.SetType, Col.DateFrom) + u"～"_s; break;
    case stRandDate:
    case stRandTime:
    case stRandDtTm:
        text = shownDateText(Col.SetType, Col.DateFrom) + u"～"_s + shownDateText(Col.SetType, Col.DateTo);
        break;
    case stIn: {
        QStringList values;
        // The pair "\r\n" goes first so that it leaves one blank and no stray "\r"; the copy keeps
        // the stored value intact.
        for (const QString &v : Col.Variable)
            values << QString(v).replace(u"\r\n"_s, u" "_s).replace(u'\n', u' ');
        text = values.join(u',').trimmed();
        // Empty entries at the end leave commas behind: "a", "b", "", "" join to "a,b,," and are
        // shown as "a,b".
        while (text.endsWith(u','))
            text.chop(1);
        break;
    }
    case stVar: text = FixedExpressionText(Col.Variable); break;
    case stTemplate: text = Col.TemplateName1 + u" "_s + Col.TemplateName2; break;
    case stMaster: text = Col.LinkColumn; break;
    case stLink: {
        QStringList parts;
        for (const QString &p : {Col.LinkOwner, Col.LinkTable, Col.LinkColumn})
            if (!p.isEmpty())
                parts << p;
        text = parts.join(u'.');
        break;
    }
    case stNone: break;
    }
    if (Col.NullPar != 0)
        text += u" NULL%1%"_s.arg(Col.NullPar);
    return text;
}

// The run uses this to decide which columns enter the statement, so a change here alters the
// generated SQL as well as the check.
bool RuleActive(const TColParams &Col, TGenMode Mode, const TTableKeys &Keys)
{
    if (Col.SetType == stNone || (Col.SetType == stMaster && Mode != gmParent))
        return false;
    return !(Mode == gmUpdate && (Keys.IsKey(Col.ColumnName) || Col.Identity == u'a'));
}

bool OverridesIdentity(const TColParamList &Cols, TGenMode Mode, const TTableKeys &Keys)
{
    return Mode != gmUpdate && std::any_of(Cols.begin(), Cols.end(), [&](const TColParams &c) {
               return c.Identity == u'a' && RuleActive(c, Mode, Keys);
           });
}

// Stops at the first problem, with the mode's own fields before the columns in list order. A
// result with an empty message means the input passed.
TInputError CheckGeneratorInput(const TGenSettings &Settings, const TColParamList &Cols, const TTableKeys &Keys,
                                const TFixedValueTest &FixedValueRuns)
{
    const auto fail = [](const QString &Message, const QString &Control, int Column = -1) {
        return TInputError{Message, Control, Column};
    };
    switch (Settings.Mode) {
    case gmNormal:
        if (Settings.Count < 1)
            return fail(u"作成件数を入力して下さい。"_s, u"txtCount"_s);
        break;
    case gmParent:
        if (Settings.MastOwner.trimmed().isEmpty())
            return fail(u"親テーブルを指定して下さい。"_s, u"cmbMasterSchema"_s);
        if (Settings.MastTable.trimmed().isEmpty())
            return fail(u"親テーブルを指定して下さい。"_s, u"cmbMasterTable"_s);
        if (Settings.CountFrom < 1)
            return fail(u"作成件数を入力して下さい。"_s, u"txtCountFrom"_s);
        if (Settings.CountTo < 1)
            return fail(u"作成件数を入力して下さい。"_s, u"txtCountTo"_s);
        break;
    case gmUpdate:
        // An update finds each row again by its primary key values, so it cannot work without
        // them.
        if (Keys.Primary.isEmpty())
            return fail(u"主キーのないテーブルのUPDATEは行えません。"_s, u"rdoUpdate"_s);
        break;
    }
    bool anyRule = false;
    for (int i = 0; i < Cols.size(); ++i) {
        const TColParams &c = Cols[i];
        if (!RuleActive(c, Settings.Mode, Keys))
            continue;
        anyRule = true;
        const double limit = std::pow(10.0, c.Length - c.Scale);
        switch (c.SetType) {
        case stSeqNum:
        case stRandNum:
            // Length 0 means no declared size; without that test the limit would be 10^0 = 1 and a
            // start of 5 would be refused.
            if (c.Length > 0 && c.NumFrom > limit)
                return fail(u"開始値の値が大きすぎます。"_s, u"txtNumFrom"_s, i);
            if (c.SetType == stRandNum && c.Length > 0 && c.NumTo > limit)
                return fail(u"終了値の値が大きすぎます。"_s, u"txtNumTo"_s, i);
            // A step of 0 would repeat one value in every row; for random numbers Marume is a
            // rounding unit and may stay 0.
            if (c.SetType == stSeqNum && c.Marume == 0)
                return fail(u"増分値が指定されていません。"_s, u"txtMarume"_s, i);
            if (c.FlgPrefix && c.StrPrefix.isEmpty())
                return fail(u"接頭句が指定されていません。"_s, u"txtPrefix"_s, i);
            break;
        case stRandStr:
            if (c.StrType < 0)
                return fail(u"設定内容が指定されていません。"_s, u"cmbStrType"_s, i);
            // An empty or non-numeric entry converts to 0 and so passes here.
            if (c.StrDigit.trimmed().toLongLong() > c.Length && c.DataType != u"text"_s)
                return fail(u"指定した長さが列の長さを超えています。"_s, u"txtStrDigit"_s, i);
            break;
        case stRandDate:
        case stRandTime:
        case stRandDtTm:
            // Equal bounds are accepted. No control is named, so only the column index leads the
            // user to the place.
            if (c.DateFrom > c.DateTo)
                return fail(u"From ＞ To の指定はできません。"_s, QString(), i);
            break;
        case stIn: {
            bool any = false;
            // One non-empty value is enough; empty ones beside it are accepted.
            for (const QString &v : c.Variable)
                any = any || !v.isEmpty();
            if (!any)
                return fail(u"選択値が指定されていません。"_s, u"grdIn"_s, i);
            break;
        }
        case stVar:
            if (c.Variable.isEmpty() || FixedExpressionText(c.Variable).isEmpty())
                return fail(u"固定値が指定されていません。"_s, u"txtVariable"_s, i);
            // The server test comes after the check for empty text and is skipped when the caller
            // passes no function.
            if (FixedValueRuns && !FixedValueRuns(c.Variable))
                return fail(u"固定値として設定された値が無効です。"_s, u"txtVariable"_s, i);
            break;
        case stTemplate:
            if (c.TemplateName1.isEmpty() && c.TemplateName2.isEmpty())
                return fail(u"テンプレートファイルが指定されていません。"_s, u"cmbTemplate1"_s, i);
            break;
        case stLink:
            // The owner is not required: PrepareLinkQueries then uses the table name without a
            // schema.
            if (c.LinkTable.isEmpty())
                return fail(u"リンクテーブルが指定されていません。"_s, u"cmbLinkTable"_s, i);
            if (c.LinkColumn.isEmpty())
                return fail(u"リンクテーブル列が指定されていません。"_s, u"cmbLinkColumn"_s, i);
            break;
        case stMaster:
            if (c.LinkColumn.isEmpty())
                return fail(u"マスターテーブル列が指定されていません。"_s, u"cmbColumn"_s, i);
            break;
        default:
            break;
        }
    }
    // Only active rules count, so a normal run whose sole rules are parent-table values ends here.
    if (!anyRule)
        return fail(u"いずれかの項目に設定値を指定して下さい。"_s, u"lstColumn"_s);
    return {};
}
