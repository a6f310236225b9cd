// The program's image lists: indexed pictures shared by windows, menus and tool bars.
// The image of an object kind is its object-type code.
#pragma once

#include <QIcon>
#include <QList>
#include <QObject>
#include <QSize>

class QStyle;

class TktImageList : public QObject {
    Q_OBJECT
public:
    explicit TktImageList(const QSize &size, QObject *parent = nullptr);

    QSize Size() const { return m_size; }
    int Count() const { return int(m_icons.size()); }
    // An empty icon for an index the list does not hold.
    QIcon Icon(int index) const;
    QPixmap Pixmap(int index) const;
    int Add(const QIcon &icon);
    void Clear() { m_icons.clear(); }
    // Takes a copy of every image of Source, in the same order.
    void AddImages(const TktImageList &Source);

private:
    QSize m_size;
    QList<QIcon> m_icons;
};

// Fills List with the program's own images (16x16, index 0 the program icon).
void LoadMainImages(TktImageList &List);

// Makes the first installed full-colour icon theme of the install script's list the
// program's theme (or the desktop theme's fallback); its name, empty when none is there.
// The images above take the theme's picture where it has one.
QString UseIconTheme();

// A style over the given one (the platform's default when null) whose standard icons
// are read when first drawn: bars and windows built at start ask for several (the menu
// bar's overflow button, the MDI windows' menus), and reading the first image file loads
// every image-format plugin, all before the first window shows.
QStyle *CreateLazyIconStyle(QStyle *Base = nullptr);
