// A click on a control as the windowing system delivers it, for tests of windows driven
// as their user drives them.
#pragma once

#include <gtest/gtest.h>

#include <QTest>
#include <QWidget>
#include <QWindow>

namespace testsupport {

// A left click on Control: to its top-level window, at the control's centre, through
// Qt's dispatch (an event filter that drops real input would drop this one too).
inline void clickControl(QWidget *Control)
{
    ASSERT_NE(Control, nullptr);
    QWidget *top = Control->window();
    ASSERT_NE(top->windowHandle(), nullptr) << "the control's window is not shown";
    QTest::mouseClick(top->windowHandle(), Qt::LeftButton, {}, Control->mapTo(top, Control->rect().center()));
}

} // namespace testsupport
