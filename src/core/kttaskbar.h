// The window task bar of the frame: one button per open work or connection window, in
// one group, so the button of the active window is the one pressed down; and the page
// scroller that holds it, with arrows once the buttons are wider than the frame.
#pragma once

#include <QList>
#include <QScrollArea>
#include <QWidget>

class QButtonGroup;
class QHBoxLayout;
class QToolButton;

class TktTaskBar : public QWidget {
    Q_OBJECT
public:
    static constexpr int ButtonWidth = 104;
    static constexpr int ButtonHeight = 24;
    // A caption wider than its button's standard width widens it up to this one.
    static constexpr int MaxButtonWidth = 2 * ButtonWidth;

    explicit TktTaskBar(QWidget *parent = nullptr);

    // Puts the button (a new one when null) at the right end of the bar, set up as a
    // task button, and returns it.
    QToolButton *PlaceButton(QToolButton *button);
    // Left to right.
    QList<QToolButton *> Buttons() const;

    // Shows Caption on a task button whole: the button grows to it from its standard
    // width up to the room the bar has for it (MaxButtonWidth at least). Beyond that the
    // caption's middle gives way, so that both what the window is (its start) and what
    // tells its connection from another (its end) stay.
    static void SetCaption(QToolButton *button, const QString &caption);
    // The widest a button may grow: the width the bar shows, less the standard width of
    // each other button, and never less than MaxButtonWidth.
    int ButtonRoom() const;
    // Every button's caption fitted again to the room the bar has now.
    void FitCaptions();

protected:
    bool event(QEvent *e) override;

private:
    QHBoxLayout *m_layout;
    QButtonGroup *m_group;
};

// Scrolls one wide child horizontally. While the child is wider than the scroller, an
// arrow button at each end moves it by Step pixels per click, repeating while held;
// otherwise the arrows are gone and the child has the whole width.
class TktPageScroller : public QScrollArea {
    Q_OBJECT
public:
    static constexpr int ArrowWidth = 14;

    explicit TktPageScroller(QWidget *parent = nullptr);

    int Step() const { return m_step; }
    void SetStep(int step) { m_step = step; }
    // Whether the child is wider than the scroller (the arrows are up).
    bool Overflowing() const;

protected:
    void resizeEvent(QResizeEvent *e) override;

private:
    void updateArrows();

    QToolButton *m_left;
    QToolButton *m_right;
    int m_step = 100;
};
