// A list's Enter and Delete as commands: which key runs which command, and what still
// reaches the list.
#include "controls/listkeys.h"
#include "support/activeframe.h"

#include <QListWidget>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Records the keys that reach it.
class TKeyList : public QListWidget {
public:
    QList<int> Reached;

protected:
    // The key is noted before the base class sees it, so Reached tells what was delivered here,
    // whether or not QListWidget then makes use of it.
    void keyPressEvent(QKeyEvent *Event) override
    {
        Reached << Event->key();
        QListWidget::keyPressEvent(Event);
    }
};

struct TKeyCase {
    const char *Name;
    Qt::Key Key;
    bool WithDrop;
    // Compared whole with what ran, so "" demands that neither command ran.
    const char *Ran;    // "open", "drop" or ""
    bool Reaches;
};

const TKeyCase Cases[] = {
    {"ReturnOpens", Qt::Key_Return, true, "open", false},
    {"EnterOpens", Qt::Key_Enter, true, "open", false},
    {"DeleteDrops", Qt::Key_Delete, true, "drop", false},
    {"OtherKeyReachesTheList", Qt::Key_A, true, "", true},
    {"DeleteWithoutDropReachesTheList", Qt::Key_Delete, false, "", true},
};

class ListKeys : public ::testing::TestWithParam<TKeyCase> {};

TEST_P(ListKeys, RunsTheKeysCommand)
{
    const TKeyCase &c = GetParam();
    TKeyList list;
    QString ran;
    // Each command appends its name, so one that ran twice leaves "openopen" and fails the
    // comparison too. Without WithDrop the second command is an empty std::function, the case in
    // which Delete must go on to the list.
    FollowListKeys(&list, [&ran] { ran += u"open"; },
                   c.WithDrop ? std::function<void()>([&ran] { ran += u"drop"; }) : std::function<void()>());
    ASSERT_TRUE(testsupport::activateWindow(&list));
    testsupport::keyTo(&list, c.Key);
    EXPECT_EQ(ran, QString::fromLatin1(c.Ran));
    EXPECT_EQ(list.Reached.contains(c.Key), c.Reaches);
}

INSTANTIATE_TEST_SUITE_P(Keys, ListKeys, ::testing::ValuesIn(Cases),
                         [](const ::testing::TestParamInfo<TKeyCase> &Info) { return std::string(Info.param.Name); });

} // namespace
