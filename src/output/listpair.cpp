// Two lists with move buttons, and the encoding choices.
#include "output/listpair.h"

#include "controls/ktcomctrls.h"
#include "controls/ktstdctl.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

void MoveListItems(TktListView *From, TktListView *To, bool All)
{
    // There is no step in the loop head, because taking item i moves the next one into its place.
    // With A, B and C, where A and C are selected, A is taken at 0, B is passed at 0 and C is
    // taken at 1, so To receives A, C in their old order.
    for (int i = 0; i < From->topLevelItemCount();) {
        if (All || From->topLevelItem(i)->isSelected())
            To->addTopLevelItem(From->takeTopLevelItem(i));
        else
            ++i;
    }
    // Clears the whole target list, including items selected before the move, so a following move
    // back takes only what the user picks from then on.
    for (int i = 0; i < To->topLevelItemCount(); ++i)
        To->topLevelItem(i)->setSelected(false);
}

QLayout *BuildListPair(QWidget *Owner, TktListView *Selected, TktListView *Available, const char *Suffix)
{
    for (TktListView *l : {Selected, Available}) {
        l->setSelectionMode(QAbstractItemView::ExtendedSelection);
        l->setRootIsDecorated(false);
    }
    auto *buttons = new QVBoxLayout;
    struct Move {
        const char *name;
        QString caption;
        bool toSelected;
        bool all;
    } const moves[] = {{"btnInsAll", u"全て追加"_s, true, true},
                       {"btnIns", u"追加"_s, true, false},
                       {"btnDel", u"削除"_s, false, false},
                       {"btnDelAll", u"全て削除"_s, false, true}};
    for (const Move &m : moves) {
        auto *b = new QPushButton(m.caption, Owner);
        b->setObjectName(QString::fromLatin1(m.name) + QString::fromLatin1(Suffix));
        buttons->addWidget(b);
        const bool toSelected = m.toSelected, all = m.all;
        // The lambda copies the flags and both list pointers, since the locals are gone when a
        // button is clicked. Owner as context ends the connection with it; the lists must live as
        // long.
        QObject::connect(b, &QPushButton::clicked, Owner, [=] {
            if (toSelected)
                MoveListItems(Available, Selected, all);
            else
                MoveListItems(Selected, Available, all);
        });
    }
    // This moves the selection, not the item the signal names; a plain click has already selected
    // that item.
    QObject::connect(Available, &QTreeWidget::itemDoubleClicked, Owner,
                     [=] { MoveListItems(Available, Selected, false); });
    QObject::connect(Selected, &QTreeWidget::itemDoubleClicked, Owner,
                     [=] { MoveListItems(Selected, Available, false); });
    // The grid has no parent yet: the caller must set it on a widget, which then also becomes the
    // parent of the labels.
    auto *grid = new QGridLayout;
    grid->addWidget(new QLabel(u"対象オブジェクト"_s), 0, 0);
    grid->addWidget(new QLabel(u"選択可能オブジェクト"_s), 0, 2);
    grid->addWidget(Selected, 1, 0);
    grid->addLayout(buttons, 1, 1);
    grid->addWidget(Available, 1, 2);
    return grid;
}

QPushButton *AddPathRow(QBoxLayout *Into, QLabel *Label, TktStrEdit *Edit, const char *PickerName)
{
    auto *row = new QHBoxLayout;
    auto *picker = new QPushButton(u"..."_s);
    picker->setObjectName(QString::fromLatin1(PickerName));
    row->addWidget(Label);
    row->addWidget(Edit, 1);
    row->addWidget(picker);
    Into->addLayout(row);
    // Nothing is connected to the button here; the caller attaches the file or folder choice to
    // the returned pointer.
    return picker;
}

QStringList EncodingChoices()
{
    // The empty entry comes first, so index 0 of a box filled from this list means that no
    // encoding is chosen.
    static const char *const names[] = {
        "", "big5", "euc_cn", "euc_jp", "euc_jis_2004", "euc_kr", "euc_tw", "gb18030", "gbk", "iso_8859_5",
        "iso_8859_6", "iso_8859_7", "iso_8859_8", "johab", "koi8r", "koi8u", "latin1", "latin2", "latin3", "latin4",
        "latin5", "latin6", "latin7", "latin8", "latin9", "latin10", "mule_internal", "sjis", "shift_jis_2004",
        "sql_ascii", "uhc", "utf8", "win866", "win874", "win1250", "win1251", "win1252", "win1253", "win1254",
        "win1255", "win1256", "win1257", "win1258"};
    QStringList list;
    for (const char *n : names)
        list << QString::fromLatin1(n);
    return list;
}
