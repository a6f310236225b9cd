// Font-name mapping table.
#include "platform/fonts.h"

namespace {

// Replaces font names from the settings by CJK families: MapFontFamily searches a fixed table of
// name pairs, and MakeFont builds a QFont from the result.
struct FontMapping {
    const char16_t *name;
    const char16_t *family;
};

const char16_t kMono[] = u"Noto Sans Mono CJK JP";
const char16_t kSans[] = u"Noto Sans CJK JP";
const char16_t kSerif[] = u"Noto Serif CJK JP";

const FontMapping kMappings[] = {
    {u"ＭＳ ゴシック", kMono}, {u"MS Gothic", kMono}, {u"ＭＳ 明朝", kMono}, {u"MS Mincho", kMono},
    {u"Osaka－等幅", kMono}, {u"FixedSys", kMono}, {u"Terminal", kMono}, {u"BIZ UDゴシック", kMono}, {u"BIZ UDGothic", kMono},
    {u"ＭＳ Ｐゴシック", kSans}, {u"MS PGothic", kSans}, {u"MS UI Gothic", kSans}, {u"メイリオ", kSans},
    {u"Meiryo", kSans}, {u"Meiryo UI", kSans}, {u"游ゴシック", kSans}, {u"Yu Gothic", kSans},
    {u"Yu Gothic UI", kSans}, {u"BIZ UDPゴシック", kSans},
    {u"ＭＳ Ｐ明朝", kSerif}, {u"MS PMincho", kSerif}, {u"游明朝", kSerif}, {u"Yu Mincho", kSerif},
};

} // namespace

QString MapFontFamily(const QString &Name)
{
    // Surrounding blanks and case do not matter: " fixedsys " matches "FixedSys" and gives kMono.
    const QString name = Name.trimmed();
    for (const FontMapping &m : kMappings)
        if (name.compare(QString::fromUtf16(m.name), Qt::CaseInsensitive) == 0)
            return QString::fromUtf16(m.family);
    return name;
}

QFont MakeFont(const QString &Name, int PointSize, bool FixedPitch)
{
    QFont font(MapFontFamily(Name));
    // setPointSize accepts only positive sizes; with 0 or less the font keeps Qt's default size.
    if (PointSize > 0)
        font.setPointSize(PointSize);
    if (FixedPitch) {
        font.setFixedPitch(true);
        // The style hint guides Qt to a substitute when the family itself is not found.
        font.setStyleHint(QFont::Monospace);
    }
    return font;
}
