// The key filter behind FollowListKeys.
#include "controls/listkeys.h"

#include <QApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QObject>
#include <QWidget>

namespace {

class TListKeys : public QObject {
public:
    TListKeys(QWidget *List, std::function<void()> Open, std::function<void()> Drop)
        : QObject(List), FOpen(std::move(Open)), FDrop(std::move(Drop))
    {
    }

protected:
    bool eventFilter(QObject *Watched, QEvent *Event) override
    {
        if (Event->type() != QEvent::KeyPress)
            return QObject::eventFilter(Watched, Event);
        // A key of a control inside the list (the editor of an in-place rename) that the
        // control passed on is still that control's: the Enter that ends a rename opens
        // nothing, and Delete in it drops nothing.
        const QWidget *focus = QApplication::focusWidget();
        if (focus && focus != Watched && static_cast<QWidget *>(Watched)->isAncestorOf(focus))
            return QObject::eventFilter(Watched, Event);
        const int key = static_cast<QKeyEvent *>(Event)->key();
        const std::function<void()> &command =
            key == Qt::Key_Return || key == Qt::Key_Enter ? FOpen : key == Qt::Key_Delete ? FDrop : FNone;
        if (!command)
            return QObject::eventFilter(Watched, Event);
        command();
        return true;
    }

private:
    std::function<void()> FOpen;
    std::function<void()> FDrop;
    std::function<void()> FNone;
};

} // namespace

void FollowListKeys(QWidget *List, std::function<void()> Open, std::function<void()> Drop)
{
    List->installEventFilter(new TListKeys(List, std::move(Open), std::move(Drop)));
}
