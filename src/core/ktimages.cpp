// The program's pictures, drawn at start: a glyph of the style where one says what is
// meant, otherwise a small coloured badge with a short label.
#include "core/ktimages.h"

#include "core/ktconst.h"
#include "platform/colors.h"

#include <QApplication>
#include <QFont>
#include <QHash>
#include <QIconEngine>
#include <QPainter>
#include <QPainterPath>
#include <QStyle>
#include <QStyleOption>

TktImageList::TktImageList(const QSize &size, QObject *parent)
    : QObject(parent), m_size(size)
{
}

QIcon TktImageList::Icon(int index) const
{
    return m_icons.value(index);
}

QPixmap TktImageList::Pixmap(int index) const
{
    return Icon(index).pixmap(m_size);
}

int TktImageList::Add(const QIcon &icon)
{
    m_icons.append(icon);
    return Count() - 1;
}

void TktImageList::AddImages(const TktImageList &Source)
{
    // The program's pictures are drawn at whatever size they are asked for, so buttons of
    // this list's size get crisp images from the same icons.
    m_icons.append(Source.m_icons);
}

namespace {

enum class TGlyph { Badge, Style };

struct TImageDef {
    int Index;
    TGlyph Glyph;
    const char *Label;                 // badge text (Latin letters or digits)
    unsigned Colour;                   // badge colour as $00BBGGRR
    QStyle::StandardPixmap Standard;   // style glyph
};

constexpr QStyle::StandardPixmap kNone = QStyle::SP_CustomBase;

constexpr TImageDef badge(int index, const char *label, unsigned colour)
{
    return {index, TGlyph::Badge, label, colour, kNone};
}
constexpr TImageDef glyph(int index, QStyle::StandardPixmap sp)
{
    return {index, TGlyph::Style, "", 0, sp};
}

// Colours of the families: connection and transaction, tools, administration,
// object kinds, editing.
constexpr unsigned cDB = 0x00A05A1E, cTool = 0x00208040, cAdmin = 0x00305A8C,
                   cObj = 0x00B4641E, cCode = 0x00783C8C, cEdit = 0x00606060,
                   cWarn = 0x002040C0;

const TImageDef kImages[] = {
    badge(0, "Ts", 0x00A0641E),
    badge(1, "Sv", cAdmin),
    badge(otUser, "U", cAdmin),
    badge(otOwnUser, "U", cAdmin),
    badge(otSchema, "S", cObj),
    badge(5, "Ss", cAdmin),
    badge(6, "Lk", cAdmin),
    badge(7, "Bk", cAdmin),
    badge(8, "Rs", cAdmin),
    badge(9, "Ld", cAdmin),
    badge(10, "SQL", cTool),
    badge(11, "Sc", cTool),
    badge(12, "TC", cTool),
    badge(13, "+", cDB),
    badge(14, "-", cDB),
    glyph(15, QStyle::SP_DialogApplyButton),
    glyph(16, QStyle::SP_DialogCancelButton),
    glyph(17, QStyle::SP_DialogOpenButton),
    glyph(18, QStyle::SP_DialogSaveButton),
    glyph(19, QStyle::SP_ArrowBack),
    badge(20, "X", cEdit),
    badge(21, "C", cEdit),
    badge(22, "V", cEdit),
    glyph(23, QStyle::SP_FileDialogContentsView),
    badge(24, "G", cTool),
    glyph(25, QStyle::SP_TitleBarNormalButton),
    badge(26, "=", cEdit),
    badge(27, "||", cEdit),
    glyph(28, QStyle::SP_MediaPlay),
    glyph(31, QStyle::SP_MediaSeekBackward),
    glyph(32, QStyle::SP_ArrowLeft),
    glyph(33, QStyle::SP_ArrowRight),
    glyph(34, QStyle::SP_MediaSeekForward),
    glyph(35, QStyle::SP_ArrowUp),
    glyph(36, QStyle::SP_ArrowDown),
    glyph(37, QStyle::SP_MediaSkipBackward),
    glyph(38, QStyle::SP_MediaSkipForward),
    badge(39, "+", cEdit),
    badge(40, "-", cEdit),
    glyph(41, QStyle::SP_TrashIcon),
    glyph(42, QStyle::SP_DialogCloseButton),
    badge(43, "Dg", cCode),
    badge(44, "XL", cTool),
    badge(otTable, "T", cObj),
    badge(otIndex, "I", cObj),
    badge(otView, "V", cObj),
    badge(otProcedure, "P", cCode),
    badge(otFunction, "F", cCode),
    badge(otPackage, "Pk", cCode),
    badge(otPackageBody, "Pb", cCode),
    badge(otType, "Ty", cCode),
    badge(otTypeBody, "Tb", cCode),
    badge(otTrigger, "Tr", cCode),
    badge(otSequence, "Sq", cObj),
    badge(otSynonym, "Sy", cObj),
    badge(otMView, "MV", cObj),
    badge(otDBLink, "DL", cAdmin),
    badge(otConstraint, "Ck", cObj),
    badge(otRole, "R", cAdmin),
    badge(otTablespace, "TS", cAdmin),
    glyph(72, QStyle::SP_DirIcon),
    badge(75, "SK", cEdit),
    badge(76, "KS", cEdit),
    badge(86, "Lb", cEdit),
    badge(87, "HV", cEdit),
    badge(88, "E", cEdit),
    badge(91, "Gr", cAdmin),
    badge(92, "XR", cTool),
    badge(93, "Tx", cEdit),
    badge(94, "OL", cDB),
    badge(95, "L1", cDB),
    badge(96, "Wh", cEdit),
    badge(97, "Jb", cAdmin),
    badge(98, "Pr", cEdit),
    badge(99, "Dc", cEdit),
    badge(103, "DG", cTool),
    badge(105, "Ct", cTool),
    badge(106, "AM", cTool),
    badge(107, "Pf", cAdmin),
    badge(111, "Db", cWarn),
    badge(116, "SP", cAdmin),
    badge(117, "W-", cEdit),
    badge(119, "Cm", cTool),
    badge(120, "IA", cTool),
    badge(otLoginSchema, "S", cObj),
    badge(otRule, "Ru", cObj),
    badge(otAggregate, "Ag", cCode),
    badge(otPolicy, "Po", cObj),
    badge(130, "W", cAdmin),
};

QPixmap drawBadge(const QString &label, const QColor &colour, int side)
{
    QPixmap pm(side, side);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(0.5, 0.5, side - 1.0, side - 1.0), side / 5.0, side / 5.0);
    p.fillPath(path, colour);
    p.setPen(colour.darker(140));
    p.drawPath(path);
    QFont font = QApplication::font();
    font.setBold(true);
    font.setPixelSize(label.size() >= 3 ? side * 5 / 16 + 1 : label.size() == 2 ? side * 7 / 16 + 1 : side * 10 / 16);
    p.setFont(font);
    p.setPen(Qt::white);
    p.drawText(QRect(0, 0, side, side), Qt::AlignCenter, label);
    return pm;
}

// A picture drawn when it is first shown, at the size it is shown: the program's start
// draws none of its hundred pictures, and a picture that is never shown is never drawn.
class TLazyImageEngine : public QIconEngine {
public:
    explicit TLazyImageEngine(const TImageDef &Def) : FDef(Def) {}

    void paint(QPainter *Painter, const QRect &Rect, QIcon::Mode Mode, QIcon::State State) override
    {
        const QSize size = actualSize(Rect.size(), Mode, State);
        QRect target(QPoint(), size);
        target.moveCenter(Rect.center());
        Painter->drawPixmap(target, pixmap(size, Mode, State));
    }
    QSize actualSize(const QSize &Size, QIcon::Mode Mode, QIcon::State State) override
    {
        if (FDef.Glyph == TGlyph::Style)
            return styleIcon().actualSize(Size, Mode, State);
        const int side = std::min(Size.width(), Size.height());
        return QSize(side, side);
    }
    QPixmap pixmap(const QSize &Size, QIcon::Mode Mode, QIcon::State State) override
    {
        if (FDef.Glyph == TGlyph::Style)
            return styleIcon().pixmap(Size, Mode, State);
        const int side = std::min(Size.width(), Size.height());
        if (side <= 0)
            return QPixmap();
        QPixmap &normal = FBadges[side];
        if (normal.isNull())
            normal = drawBadge(QString::fromLatin1(FDef.Label), ColorFromStored(FDef.Colour), side);
        if (Mode == QIcon::Normal || Mode == QIcon::Active)
            return normal;
        // Disabled and selected pictures as the style makes them from the normal one.
        QStyleOption option;
        option.palette = QApplication::palette();
        return QApplication::style()->generatedIconPixmap(Mode, normal, &option);
    }
    QList<QSize> availableSizes(QIcon::Mode Mode, QIcon::State State) override
    {
        if (FDef.Glyph == TGlyph::Style)
            return styleIcon().availableSizes(Mode, State);
        return {QSize(16, 16), QSize(20, 20), QSize(32, 32)};
    }
    QIconEngine *clone() const override { return new TLazyImageEngine(FDef); }

private:
    const QIcon &styleIcon()
    {
        if (FStyleIcon.isNull())
            FStyleIcon = QApplication::style()->standardIcon(FDef.Standard);
        return FStyleIcon;
    }

    TImageDef FDef;
    QHash<int, QPixmap> FBadges;
    QIcon FStyleIcon;
};

} // namespace

void LoadMainImages(TktImageList &List)
{
    List.Clear();
    int count = 0;
    for (const TImageDef &d : kImages)
        count = std::max(count, d.Index + 1);
    QList<QIcon> icons(count);
    for (const TImageDef &d : kImages)
        icons[d.Index] = QIcon(new TLazyImageEngine(d));
    for (const QIcon &icon : icons)
        List.Add(icon);
}
