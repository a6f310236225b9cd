// The program's pictures, drawn at start: a glyph of the style where one says what is
// meant, otherwise a small coloured badge with a short label.
#include "core/ktimages.h"

#include "core/ktconst.h"
#include "platform/colors.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QFont>
#include <QHash>
#include <QIconEngine>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QProxyStyle>
#include <QStandardPaths>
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
    const char *Theme;                 // the icon theme's name for the picture; the badge
                                       // or glyph stands in where the theme has none
};

constexpr QStyle::StandardPixmap kNone = QStyle::SP_CustomBase;

constexpr TImageDef badge(int index, const char *label, unsigned colour, const char *theme = "")
{
    return {index, TGlyph::Badge, label, colour, kNone, theme};
}
constexpr TImageDef glyph(int index, QStyle::StandardPixmap sp, const char *theme = "")
{
    return {index, TGlyph::Style, "", 0, sp, theme};
}

// Colours of the families: connection and transaction, tools, administration,
// object kinds, editing.
constexpr unsigned cDB = 0x00A05A1E, cTool = 0x00208040, cAdmin = 0x00305A8C,
                   cObj = 0x00B4641E, cCode = 0x00783C8C, cEdit = 0x00606060,
                   cWarn = 0x002040C0;

const TImageDef kImages[] = {
    badge(0, "Ts", 0x00A0641E),
    badge(1, "Sv", cAdmin, "server-database"),
    badge(otUser, "U", cAdmin, "user-identity"),
    badge(otOwnUser, "U", cAdmin, "im-user"),
    badge(otSchema, "S", cObj, "folder-database"),
    badge(5, "Ss", cAdmin, "view-process-all"),
    badge(6, "Lk", cAdmin, "object-locked"),
    badge(7, "Bk", cAdmin, "document-export"),
    badge(8, "Rs", cAdmin, "document-import"),
    badge(9, "Ld", cAdmin, "edit-table-insert-row-below"),
    badge(10, "SQL", cTool, "text-x-sql"),
    badge(11, "Sc", cTool, "application-x-executable-script"),
    badge(12, "TC", cTool, "view-list-details"),
    badge(13, "+", cDB, "network-connect"),
    badge(14, "-", cDB, "network-disconnect"),
    glyph(15, QStyle::SP_DialogApplyButton, "dialog-ok-apply"),
    glyph(16, QStyle::SP_DialogCancelButton, "document-revert"),
    glyph(17, QStyle::SP_DialogOpenButton, "document-open"),
    glyph(18, QStyle::SP_DialogSaveButton, "document-save"),
    glyph(19, QStyle::SP_ArrowBack, "edit-undo"),
    badge(20, "X", cEdit, "edit-cut"),
    badge(21, "C", cEdit, "edit-copy"),
    badge(22, "V", cEdit, "edit-paste"),
    glyph(23, QStyle::SP_FileDialogContentsView, "edit-find"),
    badge(24, "G", cTool, "edit-find-replace"),
    glyph(25, QStyle::SP_TitleBarNormalButton, "window-duplicate"),
    badge(26, "=", cEdit, "view-split-top-bottom"),
    badge(27, "||", cEdit, "view-split-left-right"),
    glyph(28, QStyle::SP_MediaPlay, "media-playback-start"),
    glyph(31, QStyle::SP_MediaSeekBackward, "go-first"),
    glyph(32, QStyle::SP_ArrowLeft, "go-previous"),
    glyph(33, QStyle::SP_ArrowRight, "go-next"),
    glyph(34, QStyle::SP_MediaSeekForward, "go-last"),
    glyph(35, QStyle::SP_ArrowUp, "go-up"),
    glyph(36, QStyle::SP_ArrowDown, "go-down"),
    glyph(37, QStyle::SP_MediaSkipBackward, "go-top"),
    glyph(38, QStyle::SP_MediaSkipForward, "go-bottom"),
    badge(39, "+", cEdit, "list-add"),
    badge(40, "-", cEdit, "list-remove"),
    glyph(41, QStyle::SP_TrashIcon, "edit-delete"),
    glyph(42, QStyle::SP_DialogCloseButton, "window-close"),
    badge(43, "Dg", cCode, "debug-run"),
    badge(44, "XL", cTool, "x-office-spreadsheet"),
    badge(otTable, "T", cObj, "table"),
    badge(otIndex, "I", cObj, "database-index"),
    badge(otView, "V", cObj),
    badge(otProcedure, "P", cCode, "code-block"),
    badge(otFunction, "F", cCode, "code-function"),
    badge(otPackage, "Pk", cCode),
    badge(otPackageBody, "Pb", cCode),
    badge(otType, "Ty", cCode, "code-typedef"),
    badge(otTypeBody, "Tb", cCode),
    badge(otTrigger, "Tr", cCode),
    badge(otSequence, "Sq", cObj),
    badge(otSynonym, "Sy", cObj),
    badge(otMView, "MV", cObj),
    badge(otDBLink, "DL", cAdmin),
    badge(otConstraint, "Ck", cObj),
    badge(otRole, "R", cAdmin, "system-users"),
    badge(otTablespace, "TS", cAdmin, "drive-harddisk"),
    glyph(72, QStyle::SP_DirIcon, "folder"),
    badge(75, "SK", cEdit),
    badge(76, "KS", cEdit),
    badge(86, "Lb", cEdit),
    badge(87, "HV", cEdit),
    badge(88, "E", cEdit),
    badge(91, "Gr", cAdmin, "security-medium"),
    badge(92, "XR", cTool, "edit-link"),
    badge(93, "Tx", cEdit),
    badge(94, "OL", cDB),
    badge(95, "L1", cDB),
    badge(96, "Wh", cEdit),
    badge(97, "Jb", cAdmin),
    badge(98, "Pr", cEdit, "document-print"),
    badge(99, "Dc", cEdit),
    badge(103, "DG", cTool),
    badge(105, "Ct", cTool, "view-filter"),
    badge(106, "AM", cTool),
    badge(107, "Pf", cAdmin, "office-chart-line"),
    badge(111, "Db", cWarn, "user-trash"),
    badge(116, "SP", cAdmin),
    badge(117, "W-", cEdit),
    badge(119, "Cm", cTool, "vcs-diff"),
    badge(120, "IA", cTool, "tools-wizard"),
    badge(otLoginSchema, "S", cObj, "folder-database"),
    badge(otRule, "Ru", cObj),
    badge(otAggregate, "Ag", cCode),
    badge(otPolicy, "Po", cObj, "security-high"),
    badge(130, "W", cAdmin, "chronometer"),
    glyph(131, QStyle::SP_BrowserReload, "view-refresh"),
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

// A theme's picture, looked up and tried once for the process. Every image list and every
// copy of an icon (a menu's, a tool bar's) asks for it by its name, and each asking of
// its own searched the theme folders and read and drew the file again.
struct TThemePicture {
    QIcon Icon;
    bool Tried = false;
};

TThemePicture &themePicture(const QString &Name)
{
    static QHash<QString, TThemePicture> pictures;
    auto it = pictures.find(Name);
    if (it == pictures.end()) {
        // The theme's engines go with the application that made them, not after it among
        // the static objects.
        if (pictures.isEmpty())
            qAddPostRoutine([] { pictures.clear(); });
        TThemePicture picture;
        if (QIcon::hasThemeIcon(Name))
            picture.Icon = QIcon::fromTheme(Name);
        it = pictures.insert(Name, picture);
    }
    return *it;
}

// A picture drawn when it is first shown, at the size it is shown: the program's start
// draws none of its hundred pictures, and a picture that is never shown is never drawn.
class TLazyImageEngine : public QIconEngine {
public:
    explicit TLazyImageEngine(const TImageDef &Def) : FDef(Def) {}

    void paint(QPainter *Painter, const QRect &Rect, QIcon::Mode Mode, QIcon::State State) override
    {
        if (const QIcon themed = themeIcon(Rect.size()); !themed.isNull() && Mode == QIcon::Normal) {
            themed.paint(Painter, Rect, Qt::AlignCenter, Mode, State);
            return;
        }
        const QSize size = actualSize(Rect.size(), Mode, State);
        QRect target(QPoint(), size);
        target.moveCenter(Rect.center());
        Painter->drawPixmap(target, pixmap(size, Mode, State));
    }
    QSize actualSize(const QSize &Size, QIcon::Mode Mode, QIcon::State State) override
    {
        if (const QIcon themed = themeIcon(Size); !themed.isNull())
            return themed.actualSize(Size, Mode, State);
        if (FDef.Glyph == TGlyph::Style)
            return styleIcon().actualSize(Size, Mode, State);
        const int side = std::min(Size.width(), Size.height());
        return QSize(side, side);
    }
    QPixmap pixmap(const QSize &Size, QIcon::Mode Mode, QIcon::State State) override
    {
        if (const QIcon themed = themeIcon(Size); !themed.isNull()) {
            const QPixmap normal = themed.pixmap(Size, QIcon::Normal, State);
            if (normal.isNull() || Mode == QIcon::Normal)
                return normal;
            // The theme's engine would read and draw the file again for each mode, only to
            // derive the same picture from its normal one.
            return generated(Mode, normal);
        }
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
        return generated(Mode, normal);
    }
    QList<QSize> availableSizes(QIcon::Mode Mode, QIcon::State State) override
    {
        if (const QIcon themed = themeIcon(); !themed.isNull())
            return themed.availableSizes(Mode, State);
        if (FDef.Glyph == TGlyph::Style)
            return styleIcon().availableSizes(Mode, State);
        return {QSize(16, 16), QSize(20, 20), QSize(32, 32)};
    }
    QIconEngine *clone() const override { return new TLazyImageEngine(FDef); }

private:
    // Disabled and selected pictures as the style makes them from the normal one.
    static QPixmap generated(QIcon::Mode Mode, const QPixmap &Normal)
    {
        if (Mode == QIcon::Normal)
            return Normal;
        QStyleOption option;
        option.palette = QApplication::palette();
        return QApplication::style()->generatedIconPixmap(Mode, Normal, &option);
    }
    // The theme's picture, looked up when first shown; null where the theme has none, or
    // cannot draw it (an SVG theme without Qt's SVG support). Whether it draws is tried at
    // the size it is first shown at, so the trial is the picture then shown: a trial at
    // another size read and drew every file once more.
    // A copy: drawing one picture may look up another, which moves the shared entries.
    QIcon themeIcon(const QSize &Size = QSize(16, 16))
    {
        if (!FDef.Theme || !*FDef.Theme)
            return QIcon();
        TThemePicture &picture = themePicture(QString::fromLatin1(FDef.Theme));
        if (!picture.Tried && !picture.Icon.isNull()) {
            picture.Tried = true;
            if (picture.Icon.pixmap(Size).isNull())
                picture.Icon = QIcon();
        }
        return picture.Icon;
    }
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

// A standard icon of a style, asked of it when first drawn or measured.
class TStandardIconEngine : public QIconEngine {
public:
    TStandardIconEngine(QStyle::StandardPixmap Which, QStyle *Style) : FWhich(Which), FStyle(Style) {}

    void paint(QPainter *Painter, const QRect &Rect, QIcon::Mode Mode, QIcon::State State) override
    {
        icon().paint(Painter, Rect, Qt::AlignCenter, Mode, State);
    }
    QSize actualSize(const QSize &Size, QIcon::Mode Mode, QIcon::State State) override
    {
        return icon().actualSize(Size, Mode, State);
    }
    QPixmap pixmap(const QSize &Size, QIcon::Mode Mode, QIcon::State State) override
    {
        return icon().pixmap(Size, Mode, State);
    }
    QList<QSize> availableSizes(QIcon::Mode Mode, QIcon::State State) override
    {
        return icon().availableSizes(Mode, State);
    }
    // A standard icon is there to be drawn; asking does not read it.
    bool isNull() override { return false; }
    QIconEngine *clone() const override { return new TStandardIconEngine(FWhich, FStyle); }

private:
    const QIcon &icon()
    {
        if (!FRead) {
            FRead = true;
            if (FStyle)
                FIcon = FStyle->standardIcon(FWhich);
        }
        return FIcon;
    }

    QStyle::StandardPixmap FWhich;
    QPointer<QStyle> FStyle;
    bool FRead = false;
    QIcon FIcon;
};

class TLazyIconStyle : public QProxyStyle {
public:
    using QProxyStyle::QProxyStyle;
    QIcon standardIcon(StandardPixmap Which, const QStyleOption *, const QWidget *) const override
    {
        // A window's menu button stands for a window without an icon of its own: the
        // program's picture, drawn, not the base style's file. An MDI window draws this
        // one while it is built, and reading a file then loads every image-format plugin
        // while the user waits for the window.
        if (Which == SP_TitleBarMenuButton)
            return QIcon(new TLazyImageEngine(kImages[0]));
        return QIcon(new TStandardIconEngine(Which, baseStyle()));
    }
};

// Full-colour themes of Debian's packages, the one the install script brings first.
const char *const kIconThemes[] = {"breeze", "oxygen", "Adwaita"};

} // namespace

QString UseIconTheme()
{
    static QString chosen;
    static bool looked = false;
    if (looked)
        return chosen;
    looked = true;
    // Without a desktop's platform theme Qt looks only in its resources: the system's
    // icon folders (XDG data folders, ~/.icons) are added so an installed theme is found.
    QStringList paths = QIcon::themeSearchPaths();
    QStringList folders{QDir::homePath() + QStringLiteral("/.icons")};
    for (const QString &data : QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation))
        folders.append(data + QStringLiteral("/icons"));
    for (const QString &folder : std::as_const(folders))
        if (!paths.contains(folder) && QFileInfo(folder).isDir())
            paths.append(folder);
    QIcon::setThemeSearchPaths(paths);
    for (const char *theme : kIconThemes) {
        const QString name = QString::fromLatin1(theme);
        for (const QString &folder : QIcon::themeSearchPaths()) {
            if (QFileInfo::exists(folder + QLatin1Char('/') + name + QStringLiteral("/index.theme"))) {
                chosen = name;
                break;
            }
        }
        if (!chosen.isEmpty())
            break;
    }
    if (chosen.isEmpty())
        return chosen;
    // The desktop's own theme comes first where there is one; this one fills its gaps.
    QIcon::setFallbackThemeName(chosen);
    const QString current = QIcon::themeName();
    if (current.isEmpty() || current == QLatin1String("hicolor"))
        QIcon::setThemeName(chosen);
    return chosen;
}

void LoadMainImages(TktImageList &List)
{
    UseIconTheme();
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

QStyle *CreateLazyIconStyle(QStyle *Base)
{
    return Base ? new TLazyIconStyle(Base) : new TLazyIconStyle;
}
