// Names, plan lines and WHERE tokens as the index adviser reads them.
#include "monitor/indexadviser.h"

#include "core/ktglobals.h"
#include "core/ktsub.h"
#include "platform/db/serverfeature.h"
#include "platform/errors.h"

using namespace Qt::StringLiterals;

QString ExtractDQuote(const QString &S)
{
    if (!S.startsWith(u'"'))
        return S;
    QString out;
    for (qsizetype i = 1; i < S.size(); ++i) {
        if (S[i] == u'"') {
            if (i + 1 < S.size() && S[i + 1] == u'"') {
                out += u'"';
                ++i;
                continue;
            }
            break;
        }
        out += S[i];
    }
    return out;
}

QString EraseStr(const QString &S)
{
    QString s = S;
    if (s.endsWith(u';'))
        s.chop(1);
    return s.startsWith(u'"') ? ExtractDQuote(s) : s.toLower();
}

int FindKeyword(const QString &Word, const QString &Text)
{
    QString t = u' ' + Text;
    t.replace(u"\r\n"_s, u" "_s);
    t.replace(u'\t', u' ');
    t.replace(u"/*"_s, u" "_s);
    t.replace(u"*/"_s, u" "_s);
    t.replace(u"*"_s, u" * "_s);
    const qsizetype at = t.toUpper().indexOf(u' ' + Word.toUpper() + u' ');
    return at < 0 ? 0 : int(at) + 1;
}

QStringList UsedIndexNames(const QStringList &PlanLines)
{
    static const QString kIndexScan = u"Index Scan using "_s;
    static const QString kBitmapScan = u"Bitmap Index Scan on "_s;
    QStringList names;
    for (const QString &line : PlanLines) {
        if (const qsizetype at = line.indexOf(kIndexScan); at >= 0) {
            const QString rest = line.mid(at + kIndexScan.size());
            names.append(ExtractDQuote(rest.left(rest.indexOf(u" on "_s)).trimmed()));
        } else if (const qsizetype bm = line.indexOf(kBitmapScan); bm >= 0) {
            const QString rest = line.mid(bm + kBitmapScan.size());
            names.append(ExtractDQuote(rest.left(rest.indexOf(u"(cost"_s)).trimmed()));
        }
    }
    return names;
}

QList<TktNewIndexList> ConditionColumnsOf(const QStringList &WhereTokens, int &Groups)
{
    QList<TktNewIndexList> entries;
    Groups = 0;
    for (const QString &w : WhereTokens) {
        TktNewIndexList e;
        // Split at the dots outside quotes: a quoted table or column may hold one.
        const QStringList parts = SplitTypedNames(w, u'.');
        if (parts.size() >= 2) {
            e.TableName = EraseStr(parts.at(parts.size() - 2));
            e.ColumnName = EraseStr(parts.last());
        } else
            e.ColumnName = EraseStr(w);
        if (w.compare(u"OR"_s, Qt::CaseInsensitive) == 0)
            ++Groups;
        e.IndexNo = Groups;
        entries.append(e);
    }
    return entries;
}

QList<QStringList> CandidateColumns(const QStringList &Columns, int Limit)
{
    QList<QStringList> lists;
    const int n = int(Columns.size());
    const int width = std::min(Limit, n);
    for (int k = 0; k < n; ++k) {
        QStringList picked;
        for (int j = 0; j < width; ++j)
            picked.append(Columns[(k + j) % n]);
        lists.append(picked);
    }
    return lists;
}

QString QuoteColumnList(const QStringList &Columns)
{
    QStringList parts;
    for (const QString &column : Columns)
        parts.append(QuoteCatalogName(column));
    return parts.join(u',');
}

namespace {

void runTime(const QStringList &Plan, const QString &Key, QString &Number, QString &Unit)
{
    for (qsizetype i = Plan.size() - 1; i >= 0; --i) {
        if (!Plan[i].toUpper().contains(Key.toUpper()))
            continue;
        const QString rest = Plan[i].mid(Plan[i].toUpper().indexOf(Key.toUpper()) + Key.size());
        const qsizetype blank = rest.indexOf(u' ');
        Number = blank < 0 ? rest : rest.left(blank + 1);
        Unit = blank < 0 ? QString() : rest.mid(blank);
        return;
    }
    throw EktError(u"実行時間が実行計画にありません。"_s);
}

double readNumber(const QString &Text)
{
    QString t = Text.trimmed();
    if (FormatSettings.DecimalSeparator != QChar() && FormatSettings.DecimalSeparator != u'.')
        t.replace(FormatSettings.DecimalSeparator, u'.');
    bool ok = false;
    const double value = t.toDouble(&ok);
    if (!ok)
        throw EktError(u"'%1' は浮動小数点数値ではありません。"_s.arg(Text));
    return value;
}

QString numberText(double Value)
{
    QString text = QString::number(Value, 'g', 15);
    if (FormatSettings.DecimalSeparator != QChar() && FormatSettings.DecimalSeparator != u'.')
        text.replace(u'.', FormatSettings.DecimalSeparator);
    return text;
}

} // namespace

TTestTimes CompareRunTimes(const QStringList &Before, const QStringList &After, int DBVer)
{
    const QString key =
        !ServerHas(TServerFeature::ExplainExecutionTime, DBVer) ? u"Total runtime: "_s : u"Execution time: "_s;
    TTestTimes t;
    runTime(Before, key, t.N1, t.U1);
    runTime(After, key, t.N2, t.U2);
    const double b = readNumber(t.N1);
    const double a = readNumber(t.N2);
    t.R = b > a ? u"-"_s + numberText(b - a) : a > b ? u"+"_s + numberText(a - b) : u" ±0"_s;
    return t;
}

bool TypeNameToFieldType(const QString &TypeName, TFieldType &FieldType)
{
    QString name = TypeName;
    if (name.contains(u"[]"_s))
        name.chop(2);
    static const QList<QPair<QStringList, TFieldType>> kTypes = {
        {{u"smallint"_s}, ftSmallint},
        {{u"integer"_s}, ftInteger},
        {{u"bigint"_s}, ftLargeint},
        {{u"numeric"_s, u"real"_s, u"double precision"_s}, ftFloat},
        {{u"smallserial"_s, u"serial"_s, u"bigserial"_s}, ftLongWord},
        {{u"char"_s, u"varchar"_s, u"character"_s, u"character varying"_s, u"text"_s}, ftString},
        {{u"time(6) without time zone"_s}, ftTime},
        {{u"timestamp(6) without time zone"_s}, ftTimeStamp},
        {{u"date"_s}, ftDate},
        {{u"boolean"_s}, ftBoolean},
    };
    FieldType = ftString;
    for (const auto &[names, type] : kTypes)
        if (names.contains(name)) {
            FieldType = type;
            return true;
        }
    return false;
}

void BindParamValue(TDBParam &Param, TFieldType FieldType, const QString &Value)
{
    bool ok = true;
    const auto fail = [&](const char *Kind) {
        throw EktError(u"'%1' は%2ではありません。"_s.arg(Value, QString::fromUtf8(Kind)));
    };
    switch (FieldType) {
    case ftSmallint:
    case ftInteger: {
        const qint32 v = Value.trimmed().toInt(&ok);
        if (!ok)
            fail("整数値");
        Param.SetAsInteger(v);
        break;
    }
    case ftLargeint:
    case ftLongWord: {
        const qint64 v = Value.trimmed().toLongLong(&ok);
        if (!ok)
            fail("整数値");
        Param.SetAsLargeInt(v);
        break;
    }
    case ftFloat:
        Param.SetAsFloat(readNumber(Value));
        break;
    case ftDate: {
        QDate d = QDate::fromString(Value.trimmed(), Qt::ISODate);
        if (!d.isValid())
            d = QDate::fromString(Value.trimmed(), FormatSettings.ShortDateFormat);
        if (!d.isValid())
            fail("正しい日付");
        Param.SetAsDate(d);
        break;
    }
    case ftTime: {
        const QTime t = QTime::fromString(Value.trimmed(), Qt::ISODate);
        if (!t.isValid())
            fail("正しい時刻");
        Param.SetAsTime(t);
        break;
    }
    case ftTimeStamp: {
        const QDateTime t = QDateTime::fromString(Value.trimmed(), Qt::ISODate);
        if (!t.isValid())
            fail("正しい日付時刻");
        Param.SetAsDateTime(t);
        break;
    }
    case ftBoolean: {
        const QString v = Value.trimmed().toLower();
        if (v != u"true" && v != u"false")
            fail("正しいブール値");
        Param.SetAsBoolean(v == u"true");
        break;
    }
    default:
        Param.SetAsString(Value);
        break;
    }
}
