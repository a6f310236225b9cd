// Pieces the data windows share: two lists with the four buttons that move items
// between them, and the encodings their boxes offer.
#pragma once

#include <QString>
#include <QStringList>

class QBoxLayout;
class QLabel;
class QLayout;
class QPushButton;
class TktStrEdit;
class QWidget;
class TktListView;

// Moves the selected items of From (every item when All) to the end of To.
void MoveListItems(TktListView *From, TktListView *To, bool All);
// The grid of the chosen list Selected (under "対象オブジェクト"), the buttons "全て追加",
// "追加", "削除", "全て削除" named with Suffix (btnInsAll + Suffix …) and the available
// list Available (under "選択可能オブジェクト"); double clicks move an item across.
QLayout *BuildListPair(QWidget *Owner, TktListView *Selected, TktListView *Available, const char *Suffix);
// Adds to Into a row of Label, the box Edit and a "..." picker named PickerName, and
// returns the picker; Edit takes the row's free width.
QPushButton *AddPathRow(QBoxLayout *Into, QLabel *Label, TktStrEdit *Edit, const char *PickerName);
// An empty entry and the server's encoding names.
QStringList EncodingChoices();
