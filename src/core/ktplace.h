// Where windows open: the frame, its work windows and every dialog keep inside the area
// they may use (the screen less its panels, or the frame's work area), whatever the
// screen's size and scaling, so no caption or button row is out of reach.
#pragma once

#include <QRect>

class QWidget;

// Rect made no larger than Area and moved the least distance that brings it inside.
QRect FitInside(const QRect &Rect, const QRect &Area);

// The usable part of the screen Window is on (the primary screen before it has one).
QRect AvailableArea(const QWidget &Window);

// The frame's size on a first start: the size it has always had where that fits with room
// to spare, else a share of the screen.
QSize FirstFrameSize(const QRect &Area);

// Keeps a top-level window with its caption and borders inside its screen's usable part:
// shrunk (never below its minimum size) and moved.
void KeepInsideScreen(QWidget &Window);

// Keeps a work window inside its frame's work area (the MDI area's visible part).
void KeepInsideWorkArea(QWidget &SubWindow);
