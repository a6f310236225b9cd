// What the result frame's files, and the frames built like it, share: the strip of tool
// buttons on the left edge, the wait cursor and the progress shown in the frame window's
// status bar.
#pragma once

#include "core/fmain.h"
#include "core/ktimages.h"

#include <QGuiApplication>
#include <QToolBar>
#include <QToolButton>

namespace rdata {

// The vertical strip of small buttons on a frame's left edge.
inline QToolBar *newToolStrip(QWidget *parent)
{
    auto *strip = new QToolBar(parent);
    strip->setObjectName(QStringLiteral("tolLeft"));
    strip->setOrientation(Qt::Vertical);
    strip->setIconSize(QSize(16, 16));
    return strip;
}

inline QToolButton *addStripButton(QToolBar *strip, const char *name, const QString &hint, int image,
                                   bool checkable = false)
{
    auto *button = new QToolButton(strip);
    button->setObjectName(QString::fromLatin1(name));
    button->setToolTip(hint);
    button->setCheckable(checkable);
    if (frmMain && frmMain->imgMain)
        button->setIcon(frmMain->imgMain->Icon(image));
    strip->addWidget(button);
    return button;
}

class WaitCursor {
public:
    WaitCursor() { QGuiApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QGuiApplication::restoreOverrideCursor(); }
    WaitCursor(const WaitCursor &) = delete;
    WaitCursor &operator=(const WaitCursor &) = delete;
};

inline void loopMessage(int now, int max)
{
    if (frmMain)
        frmMain->SetLoopMessage(now, max);
}

inline void defMessage()
{
    if (frmMain)
        frmMain->SetDefMessage();
}

} // namespace rdata
