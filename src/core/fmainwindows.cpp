// The records of the windows the frame's commands open (fmainwindows.h).
#include "core/fmainwindows.h"

#include "core/ktdbform.h"
#include "platform/db/serverfeature.h"

#include <QAnyStringView>

#include <algorithm>

namespace {

// Indexed by the value of TActionCategory, from catFile at 0 to catObjectList at 7, so the order
// must follow the enum and a new category needs its text at the same place. The texts are UTF-8
// and are decoded in ActionCategoryText.
const char *const kCategories[] = {"ファイル", "編集", "表示", "管理", "ツール", "ウィンドウ", "ヘルプ",
                                   "オブジェクトリスト"};

// The registered records in their Order.
QList<TWindowDef> &windowRecords()
{
    // Created at the first call, so a registration that runs during static initialization finds
    // the list ready.
    static QList<TWindowDef> list;
    return list;
}

// Raised when a record is added or removed. A reader keeps the value it built from and compares it
// for inequality; replacing a record raises it twice.
int g_recordsRevision = 0;

// Serves both the menu groups and the tool bars, the member pointer telling which field to
// compare. The pointers returned lead into the registered list and hold only until the next
// registration or removal.
template <class Key>
QList<const TWindowDef *> windowsOf(Key TWindowDef::*Field, Key Value)
{
    QList<const TWindowDef *> list;
    for (const TWindowDef &d : windowRecords())
        if (d.*Field == Value)
            list.append(&d);
    // Being stable, the sort leaves records of equal MenuOrder in their Order.
    std::stable_sort(list.begin(), list.end(),
                     [](const TWindowDef *a, const TWindowDef *b) { return a->MenuOrder < b->MenuOrder; });
    return list;
}

// The record whose name field Field is Name; an empty name is no record's.
const TWindowDef *windowNamed(const char *TWindowDef::*Field, QAnyStringView Name)
{
    // Records without a command carry "" in the name field, so an empty name would otherwise find
    // the first of them.
    if (Name.isEmpty())
        return nullptr;
    for (const TWindowDef &d : windowRecords())
        if (QAnyStringView::compare(QLatin1String(d.*Field), Name) == 0)
            return &d;
    return nullptr;
}

} // namespace

QString ActionCategoryText(TActionCategory Category)
{
    return QString::fromUtf8(kCategories[Category]);
}

void RegisterFrameWindow(const TWindowDef &Def)
{
    // Taking out the old record first keeps one record per window and lets a replacement move to a
    // new Order.
    UnregisterFrameWindow(Def.Window);
    QList<TWindowDef> &list = windowRecords();
    // Finds the first record with a greater Order, which keeps the list sorted at each insertion:
    // 25 goes between 20 and 30.
    const auto at = std::upper_bound(list.begin(), list.end(), Def.Order,
                                     [](int order, const TWindowDef &d) { return order < d.Order; });
    list.insert(at, Def);
    ++g_recordsRevision;
}

void UnregisterFrameWindow(const char *Window)
{
    // Names are compared by their text, not by pointer. The revision stays as it is when nothing
    // was removed, so tables built from the records need no rebuilding.
    if (windowRecords().removeIf([Window](const TWindowDef &d) { return qstrcmp(d.Window, Window) == 0; }) > 0)
        ++g_recordsRevision;
}

int FrameWindowsRevision()
{
    return g_recordsRevision;
}

const QList<TWindowDef> &FrameWindows()
{
    return windowRecords();
}

const TWindowDef *FrameWindowOfAction(const QString &Action)
{
    return windowNamed(&TWindowDef::Action, Action);
}

const TWindowDef *FrameWindowOfClass(const char *ClassName)
{
    return windowNamed(&TWindowDef::Window, QLatin1String(ClassName));
}

const TWindowDef *FrameWindowOfObjectAction(const QString &Action)
{
    return windowNamed(&TWindowDef::ObjectAction, Action);
}

const TWindowDef *FrameWindowOfId(TWindowId Id)
{
    // None marks a record without an id, so searching for it would return an arbitrary window.
    if (Id == TWindowId::None)
        return nullptr;
    for (const TWindowDef &d : windowRecords())
        if (d.Id == Id)
            return &d;
    return nullptr;
}

QString FrameWindowClass(TWindowId Id)
{
    const TWindowDef *d = FrameWindowOfId(Id);
    return d ? QString::fromLatin1(d->Window) : QString();
}

QList<const TWindowDef *> FrameWindowsOf(TWindowGroup Group)
{
    // wgNone means "in no menu" and is not a group to list. The overload for tool bars treats
    // wbNone alike.
    return Group == wgNone ? QList<const TWindowDef *>() : windowsOf(&TWindowDef::Menu, Group);
}

QList<const TWindowDef *> FrameWindowsOf(TWindowBar Bar)
{
    return Bar == wbNone ? QList<const TWindowDef *>() : windowsOf(&TWindowDef::Bar, Bar);
}

bool WindowCommandEnabled(TWindowEnabling Enabling, bool HasItems, const TktDBForm *Current)
{
    const bool as = Current && Current->g_bPostgresPlus;
    switch (Enabling) {
    case weItems:
        return HasItems;
    case weCurrent:
        return Current != nullptr;
    case weAdvancedServer:
        return as;
    case weAdvancedServer11:
        // A null Current makes "as" false, so the version is read only from an existing connection
        // window.
        return as && ServerHas(TServerFeature::WaitStates, Current->DBVer, true);
    default:
        return true;
    }
}

QString WindowCommandDisabledReason(TWindowEnabling Enabling, bool HasItems, const TktDBForm *Current)
{
    // The reason rests on the same rule that enables the command, so the tip and the greyed state
    // cannot disagree.
    if (WindowCommandEnabled(Enabling, HasItems, Current))
        return QString();
    switch (Enabling) {
    case weAdvancedServer:
        return QStringLiteral("Advanced Server に接続しているときだけ使えます。現在の接続先は PostgreSQL です。");
    case weAdvancedServer11:
        return Current && Current->g_bPostgresPlus
                   ? QStringLiteral("Advanced Server 11 以降でだけ使えます。現在の接続先はそれより前の版です。")
                   : QStringLiteral("Advanced Server 11 以降に接続しているときだけ使えます（待機状態の記録を読みます）。"
                                    "現在の接続先は PostgreSQL です。");
    default:
        return QString();
    }
}

bool OpenerNeedsConnection(TWindowOpenKind Kind)
{
    // The kinds that do without a connection are the ones named, so a new kind counts as needing
    // one until it is added here.
    return Kind != okNone && Kind != okTemplate && Kind != okOption;
}
