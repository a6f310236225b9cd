// The report item table and the report definition files.
#include "output/ktxls.h"

#include "core/ktfiles.h"
#include "core/ktglobals.h"
#include "platform/xlsxwriter.h"

#include <QDir>
#include <QDomDocument>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <array>
#include <cmath>

namespace {

// The keys that are joined from two words, as the files have always spelt them.
QString joined(const char *First, const char *Second)
{
    // For example, "OBJECT" and "TYPE" give "OBJECTTYPE", with no separator.
    return QLatin1String(First) + QLatin1String(Second);
}

const std::array<TReportItem, ReportItemCount> &table()
{
    // The lambda runs once, on the first use. Codes without a set() line, such as 8, 9 and 34,
    // keep an empty label and key, so the position in the array is always the item code stored in
    // a placement.
    static const std::array<TReportItem, ReportItemCount> items = [] {
        std::array<TReportItem, ReportItemCount> t;
        auto set = [&t](int index, const char *label, const QString &key) {
            t[size_t(index)] = {QString::fromUtf8(label), key};
        };
        set(riObject, "オブジェクト一覧", QStringLiteral("OBJECT"));
        set(riTable, "テーブル定義", QStringLiteral("TABLE"));
        set(riView, "ビュー定義", QStringLiteral("VIEW"));
        set(riIndex, "インデックス定義", QStringLiteral("INDEX"));
        set(riObjectType, "オブジェクトタイプ", joined("OBJECT", "TYPE"));
        set(riSeq, "連番", QStringLiteral("SEQ"));
        set(riObjectName, "オブジェクト名", joined("OBJECT", "NAME"));
        set(riSchema, "スキーマ", QStringLiteral("SCHEMA"));
        set(riMaker, "作成者", QStringLiteral("MAKER"));
        set(riComment, "コメント", QStringLiteral("COMMENT"));
        set(riTableName, "テーブル名", joined("TABLE", "NAME"));
        set(riStorageType, "格納タイプ", joined("STORAGE", "TYPE"));
        set(riStorage, "表領域名", QStringLiteral("STORAGE"));
        set(riCross, "参照", QStringLiteral("CROSS"));
        set(riCoverCross, "被参照", QStringLiteral("COVERCROSS"));
        set(riViewName, "ビュー名", joined("VIEW", "NAME"));
        set(riDDL, "DDL文", QStringLiteral("DDL"));
        set(riIndexName, "インデックス名", joined("INDEX", "NAME"));
        set(riIndexType, "インデックスタイプ", joined("INDEX", "TYPE"));
        set(riColumnName, "カラム名", joined("COLUMN", "NAME"));
        set(riDType, "データ型", QStringLiteral("DTYPE"));
        set(riLength, "長さ", QStringLiteral("LENGTH"));
        set(riScale, "精度", QStringLiteral("SCALE"));
        set(riNotNull, "必須", QStringLiteral("NOTNULL"));
        set(riDefault, "デフォルト値", QStringLiteral("DEFAULT"));
        set(riPK, "主キー", QStringLiteral("PK"));
        set(riConstName, "制約・索引名", joined("CONST", "NAME"));
        set(riConstValue, "制約・索引情報", joined("CONST", "VALUE"));
        return t;
    }();
    return items;
}

// The newest file version the program reads.
constexpr double kMaxVersion = 2;

// A number of the file: what is no whole number counts as 0; a whole number beyond the
// sheet (Limit) is a damaged file, since the positions are added and multiplied when the
// sheet is filled.
int intAttribute(const QDomElement &Element, const QString &Name, int Limit = XlsxMaxRows)
{
    const QString text = Element.attribute(Name).trimmed();
    const qsizetype sign = text.startsWith(u'-') || text.startsWith(u'+') ? 1 : 0;
    // Accepts an optional sign and then ASCII digits only. "", "+", "1.5" and "3a" all end here
    // with 0, while "-5" goes on and is returned as -5.
    if (text.size() <= sign
        || !std::all_of(text.begin() + sign, text.end(), [](QChar c) { return c >= u'0' && c <= u'9'; }))
        return 0;
    bool ok = false;
    const qint64 value = text.toLongLong(&ok);
    // Only digits get this far, so a failed conversion means a number too long for 64 bits; it is
    // refused like one past Limit instead of turning into 0. The check also makes the cast to int
    // below lossless.
    if (!ok || value > Limit || value < -Limit)
        throw EReportDefinition(ReportFormatUnknownText());
    return int(value);
}

void readPlacements(const QDomElement &Area, QList<TReportPlacement> &List)
{
    // The key is turned into an item code here. A key the table does not know becomes 0, which is
    // riObject, and the placement is still added.
    List.append({FindReportItem(Area.attribute(QStringLiteral("NAME")), 1), intAttribute(Area, QStringLiteral("ROW")),
                 intAttribute(Area, QStringLiteral("COL"), XlsxMaxColumns)});
}

void writePlacements(QDomDocument &Doc, QDomElement &Parent, const QString &Tag, const QList<TReportPlacement> &List)
{
    for (const TReportPlacement &p : List) {
        QDomElement e = Doc.createElement(Tag);
        // The key is stored and not the code, which is what readPlacements() looks up. The
        // elements follow the list order, so a saved area loads in the same order.
        e.setAttribute(QStringLiteral("NAME"), ReportItemTable(p.Item).Key);
        e.setAttribute(QStringLiteral("ROW"), p.Row);
        e.setAttribute(QStringLiteral("COL"), p.Col);
        Parent.appendChild(e);
    }
}

} // namespace

const TReportItem &ReportItemTable(int Index)
{
    // Codes outside the table are clamped instead of failing: -1 gives entry 0, and 60 gives entry
    // 51, which is empty.
    return table()[size_t(qBound(0, Index, ReportItemCount - 1))];
}

int FindReportItem(const QString &Text, int Column)
{
    for (int i = 0; i < ReportItemCount; ++i) {
        const TReportItem &item = table()[size_t(i)];
        // The comparison is case-sensitive. An empty Text equals the first unused entry and so
        // returns 8, not 0; a NAME or TYPE attribute absent from a file arrives here as such an
        // empty text.
        if ((Column == 0 ? item.Label : item.Key) == Text)
            return i;
    }
    return 0;
}

QList<int> ReportDefinitionTypes()
{
    return {riObject, riTable, riView};
}

QList<int> ReportAreaItems(int Type, TReportArea Area)
{
    // Tables and views share this list for their first body, where each row describes a column.
    static const QList<int> columnItems = {riSeq, riComment, riColumnName, riDType, riLength,
                                           riScale, riNotNull, riDefault, riPK};
    switch (Type) {
    case riObject:
        if (Area == raHeader)
            return {riObjectType, riSchema};
        if (Area == raBody1)
            return {riSeq, riObjectName, riSchema, riMaker, riComment};
        // An object list has no second body; an empty result means that no item may be placed in
        // the area.
        return {};
    case riTable:
        if (Area == raHeader)
            return {riSchema, riComment, riTableName, riStorageType, riStorage, riCross, riCoverCross};
        if (Area == raBody1)
            return columnItems;
        // Only a table has a second body, whose rows carry constraints and indexes.
        return {riSeq, riConstName, riConstValue};
    case riView:
        if (Area == raHeader)
            return {riSchema, riComment, riCross, riCoverCross, riViewName, riDDL};
        if (Area == raBody1)
            return columnItems;
        return {};
    // Codes that are not definition types, riIndex among them, allow no items in any area.
    default:
        return {};
    }
}

QString ReportFormatUnknownText()
{
    return QStringLiteral("指定されたファイルの形式を認識できません。");
}

QString ReportVersionUnsupportedText()
{
    return QStringLiteral("このバージョンのファイルには対応していません。");
}

QString ReportDefinitionFile(const QString &Name)
{
    return DataDir + ktdir::XlsDef + Name.trimmed() + QStringLiteral(".def");
}

TReportDefinition LoadReportDefinition(const QString &FileName)
{
    QDomDocument doc;
    // The file is loaded before it is parsed, so a file that cannot be read fails with the
    // loader's own error and only content that is not well-formed XML gives this one.
    if (!doc.setContent(LoadBinaryFile(FileName)))
        throw EReportDefinition(ReportFormatUnknownText());
    const QDomElement root = doc.documentElement();
    bool numeric = false;
    double version = root.attribute(QStringLiteral("KTDOC-VERSION")).toDouble(&numeric);
    if (!numeric || !std::isfinite(version))
        version = 99.9;
    // A well-formed XML file with another root element is reported with the version message too,
    // not with the unknown format one.
    if (root.tagName() != QLatin1String("KTDOC") || version > kMaxVersion)
        throw EReportDefinition(ReportVersionUnsupportedText());
    TReportDefinition def;
    // With several XLSDEF elements the last one sets the single fields, while the placements of
    // all of them are collected in the lists. With none, the defaults of TReportDefinition are
    // returned.
    for (QDomElement x = root.firstChildElement(QStringLiteral("XLSDEF")); !x.isNull();
         x = x.nextSiblingElement(QStringLiteral("XLSDEF"))) {
        def.XlsFile = x.attribute(QStringLiteral("XLSFILE"));
        // A missing attribute reads as an empty text and gives 0, so the struct's default of 1
        // remains only when there is no XLSDEF element at all.
        def.BodyTop = intAttribute(x, QStringLiteral("BODYTOP"));
        def.BodyCount = intAttribute(x, QStringLiteral("BODYCOUNT"));
        def.OutputType = intAttribute(x, QStringLiteral("OUTPUTTYPE"));
        def.Type = FindReportItem(x.attribute(QStringLiteral("TYPE")), 1);
        // Child elements with other tags are skipped, and the three known ones may come in any
        // order.
        for (QDomElement e = x.firstChildElement(); !e.isNull(); e = e.nextSiblingElement()) {
            if (e.tagName() == QLatin1String("HEADER"))
                readPlacements(e, def.Header);
            else if (e.tagName() == QLatin1String("BODY"))
                readPlacements(e, def.Body1);
            else if (e.tagName() == QLatin1String("BODY2"))
                readPlacements(e, def.Body2);
        }
    }
    return def;
}

void SaveReportDefinition(const QString &FileName, const TReportDefinition &Definition)
{
    QDomDocument doc;
    doc.appendChild(doc.createProcessingInstruction(QStringLiteral("xml"),
                                                    QStringLiteral("version=\"1.0\" encoding=\"UTF-8\"")));
    QDomElement root = doc.createElement(QStringLiteral("KTDOC"));
    // This must not exceed kMaxVersion, or LoadReportDefinition() would refuse the files written
    // here.
    root.setAttribute(QStringLiteral("KTDOC-VERSION"), QStringLiteral("2"));
    doc.appendChild(root);
    QDomElement x = doc.createElement(QStringLiteral("XLSDEF"));
    x.setAttribute(QStringLiteral("XLSFILE"), Definition.XlsFile);
    x.setAttribute(QStringLiteral("BODYTOP"), Definition.BodyTop);
    x.setAttribute(QStringLiteral("BODYCOUNT"), Definition.BodyCount);
    x.setAttribute(QStringLiteral("OUTPUTTYPE"), Definition.OutputType);
    x.setAttribute(QStringLiteral("TYPE"), ReportItemTable(Definition.Type).Key);
    root.appendChild(x);
    // The three tags have to match those LoadReportDefinition() tests for; a tag it does not know
    // would be dropped silently on loading.
    writePlacements(doc, x, QStringLiteral("HEADER"), Definition.Header);
    writePlacements(doc, x, QStringLiteral("BODY"), Definition.Body1);
    writePlacements(doc, x, QStringLiteral("BODY2"), Definition.Body2);
    // mkpath() creates missing parent folders as well and also succeeds when the folder already
    // exists.
    QDir().mkpath(QFileInfo(FileName).absolutePath());
    // toByteArray() produces UTF-8, as the declaration above states; 2 is the indent in spaces.
    SaveBinaryFile(FileName, doc.toByteArray(2));
}
