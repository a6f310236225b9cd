// The key column lists of the index and constraint editors.
#include "relations/keylists.h"

#include <QKeyEvent>
#include <QListWidget>

namespace {

// Takes the one key of a list that moves its items before the list sees it.
class TKeyListFilter : public QObject {
public:
    // Parent is the list being watched and, as the QObject parent, also owns the filter, so the
    // filter is deleted together with its list.
    TKeyListFilter(QObject *Parent, QList<int> Keys, std::function<void()> Run)
        : QObject(Parent), FKeys(std::move(Keys)), FRun(std::move(Run))
    {
    }

protected:
    bool eventFilter(QObject *Watched, QEvent *Event) override
    {
        // Returning true ends the key press here, so the list's own key handling never sees it.
        // Modifiers are not looked at: Shift+Delete counts as Delete.
        if (Event->type() == QEvent::KeyPress && FKeys.contains(static_cast<QKeyEvent *>(Event)->key())) {
            FRun();
            return true;
        }
        return QObject::eventFilter(Watched, Event);
    }

private:
    QList<int> FKeys;
    std::function<void()> FRun;
};

} // namespace

bool AddKeyColumns(const QListWidget *From, QListWidget *To, bool All)
{
    bool added = false;
    for (int i = 0; i < From->count(); ++i) {
        const QListWidgetItem *item = From->item(i);
        // To is searched afresh for each item, so texts added earlier in this loop count too: two
        // selected items with the same text add one.
        if ((!All && !item->isSelected()) || !To->findItems(item->text(), Qt::MatchExactly).isEmpty())
            continue;
        To->addItem(item->text());
        added = true;
    }
    return added;
}

bool RemoveKeyColumns(QListWidget *List)
{
    bool removed = false;
    // Taking a row moves the later ones up, so going backwards keeps the indexes still to visit
    // valid.
    for (int i = List->count() - 1; i >= 0; --i) {
        if (!List->item(i)->isSelected())
            continue;
        // takeItem hands the item over to the caller, who has to delete it.
        delete List->takeItem(i);
        removed = true;
    }
    return removed;
}

void ConnectKeyLists(QListWidget *Keys, QListWidget *Columns, const std::function<void()> &Add,
                     const std::function<void()> &Remove)
{
    Columns->installEventFilter(new TKeyListFilter(Columns, {Qt::Key_Return, Qt::Key_Enter}, Add));
    Keys->installEventFilter(new TKeyListFilter(Keys, {Qt::Key_Delete}, Remove));
    // The lambda keeps its own copy of Add, since the caller's function object may be gone by the
    // time of the click.
    QObject::connect(Columns, &QListWidget::itemDoubleClicked, Columns, [Add] { Add(); });
    QObject::connect(Keys, &QListWidget::itemDoubleClicked, Keys, [Remove] { Remove(); });
}

QStringList KeyColumnTexts(const QListWidget *List)
{
    QStringList items;
    for (int i = 0; i < List->count(); ++i)
        items << List->item(i)->text();
    return items;
}
