// The window task bar of the frame: one button per open work or connection window, in
// one group, so the button of the active window is the one pressed down.
#pragma once

#include <QList>
#include <QWidget>

class QButtonGroup;
class QHBoxLayout;
class QToolButton;

class TktTaskBar : public QWidget {
    Q_OBJECT
public:
    static constexpr int ButtonWidth = 104;
    static constexpr int ButtonHeight = 24;
    static constexpr int CaptionLength = 12;   // characters shown before "…"

    explicit TktTaskBar(QWidget *parent = nullptr);

    // Puts the button (a new one when null) at the right end of the bar, set up as a
    // task button, and returns it.
    QToolButton *PlaceButton(QToolButton *button);
    // Takes a button off the bar (the caller deletes it).
    void RemoveButton(QToolButton *button);
    // Left to right.
    QList<QToolButton *> Buttons() const;

    // A task button's caption: up to 12 characters, longer texts cut and marked "…".
    static QString ShortCaption(const QString &caption);

private:
    QHBoxLayout *m_layout;
    QButtonGroup *m_group;
};
