// The menus the frame builds at run time from the shared data folder: the user-defined
// commands (USERCMD/*.cmd) and the spreadsheet reports (xlsdef/*.def), their clicks,
// and the hand-over of shortcut keys and menus to the connection windows.
#include "core/fmain.h"

#include "core/fmainservices.h"
#include "core/ktdbform.h"
#include "core/ktdoc.h"
#include "core/ktglobals.h"
#include "core/ktmdichild.h"
#include "core/ktusrcmd.h"

#include <QCollator>
#include <QComboBox>
#include <QDir>
#include <QDomDocument>
#include <QFile>
#include <QMenu>

#include <limits>

namespace {

// Fills the command and report menus with items made from files, and converts between stored
// shortcut numbers and Qt key sequences. SetCommandList and SetReportList delete the items of the
// previous run, insert the new ones in front of a named separator, and then have each open
// connection window rebuild its own list. An item keeps its number in the dynamic property Tag. A
// click passes the item itself as Sender to the current connection window, which does the actual
// work.
int intAttribute(const QDomElement &Element, const QString &Name)
{
    return Element.attribute(Name).trimmed().toInt();
}

// Removes the generated items above the separator named Separator.
void clearGenerated(QMenu *Menu, const QString &Separator)
{
    // The loop stops at the separator, so the fixed items below it survive. In a menu without a
    // separator of that name it removes everything. The items are deleted at once, so a pointer
    // kept to one of them is invalid afterwards.
    while (!Menu->actions().isEmpty() && Menu->actions().first()->objectName() != Separator) {
        QAction *item = Menu->actions().first();
        Menu->removeAction(item);
        delete item;
    }
}

// Virtual-key codes of a stored shortcut value and their keys.
struct TVirtualKey {
    int Code;
    Qt::Key Key;
};
// The order matters for keys listed twice: ShortCutValueFromKey takes the first match. Both 0x6D
// and 0xBD give Key_Minus, but Key_Minus goes back to 0x6D.
const TVirtualKey kVirtualKeys[] = {
    {0x08, Qt::Key_Backspace}, {0x09, Qt::Key_Tab},      {0x0D, Qt::Key_Return},   {0x1B, Qt::Key_Escape},
    {0x20, Qt::Key_Space},     {0x21, Qt::Key_PageUp},   {0x22, Qt::Key_PageDown}, {0x23, Qt::Key_End},
    {0x24, Qt::Key_Home},      {0x25, Qt::Key_Left},     {0x26, Qt::Key_Up},       {0x27, Qt::Key_Right},
    {0x28, Qt::Key_Down},      {0x2D, Qt::Key_Insert},   {0x2E, Qt::Key_Delete},   {0x6A, Qt::Key_Asterisk},
    {0x6B, Qt::Key_Plus},      {0x6D, Qt::Key_Minus},    {0x6E, Qt::Key_Period},   {0x6F, Qt::Key_Slash},
    {0xBA, Qt::Key_Colon},     {0xBB, Qt::Key_Semicolon}, {0xBC, Qt::Key_Comma},   {0xBD, Qt::Key_Minus},
    {0xBE, Qt::Key_Period},    {0xBF, Qt::Key_Slash},    {0xC0, Qt::Key_At},       {0xDB, Qt::Key_BracketLeft},
    {0xDC, Qt::Key_Backslash}, {0xDD, Qt::Key_BracketRight}, {0xDE, Qt::Key_AsciiCircum},
};

} // namespace

// The low byte is the key code and the bits 0x2000, 0x4000 and 0x8000 are Shift, Ctrl and Alt. For
// example, 0x4074 has code 0x74, which is Key_F1 + 4, and the Ctrl bit, so it becomes Ctrl+F5. An
// unknown code gives an empty sequence even when modifier bits are set.
QKeySequence KeyFromShortCutValue(int Value)
{
    const int code = Value & 0xFF;
    int key = 0;
    // Qt gives digits and capital letters their ASCII values, so these codes pass unchanged. The
    // codes 0x60 to 0x69 fold into the same digits, so 0x61 becomes Key_1 and would be stored
    // again as 0x31.
    if ((code >= '0' && code <= '9') || (code >= 'A' && code <= 'Z'))
        key = code;
    else if (code >= 0x60 && code <= 0x69)
        key = Qt::Key_0 + (code - 0x60);
    else if (code >= 0x70 && code <= 0x87)
        key = Qt::Key_F1 + (code - 0x70);
    else
        for (const TVirtualKey &k : kVirtualKeys)
            if (k.Code == code)
                key = k.Key;
    if (key == 0)
        return {};
    Qt::KeyboardModifiers mods;
    if (Value & 0x2000)
        mods |= Qt::ShiftModifier;
    if (Value & 0x4000)
        mods |= Qt::ControlModifier;
    if (Value & 0x8000)
        mods |= Qt::AltModifier;
    return QKeySequence(QKeyCombination(mods, Qt::Key(key)));
}

// The reverse of KeyFromShortCutValue, with 0 for an empty sequence or a key that has no code.
// Shift+F5 gives 0x70 + 4 = 0x74, then 0x2074 with the Shift bit.
int ShortCutValueFromKey(const QKeySequence &Key)
{
    if (Key.isEmpty())
        return 0;
    // Only the first combination of a sequence of several is kept. Modifiers other than Shift,
    // Ctrl and Alt are dropped below.
    const QKeyCombination combination = Key[0];
    const int key = combination.key();
    int code = 0;
    if ((key >= Qt::Key_0 && key <= Qt::Key_9) || (key >= Qt::Key_A && key <= Qt::Key_Z))
        code = key;
    else if (key >= Qt::Key_F1 && key <= Qt::Key_F24)
        code = 0x70 + (key - Qt::Key_F1);
    else
        for (const TVirtualKey &k : kVirtualKeys)
            if (k.Key == key) {
                code = k.Code;
                break;
            }
    if (code == 0)
        return 0;
    const Qt::KeyboardModifiers mods = combination.keyboardModifiers();
    return code | (mods & Qt::ShiftModifier ? 0x2000 : 0) | (mods & Qt::ControlModifier ? 0x4000 : 0)
           | (mods & Qt::AltModifier ? 0x8000 : 0);
}

void TfrmMain::SetCommandList()
{
    clearGenerated(mnuCommandMenu, QStringLiteral("mnuTB1"));
    // After clearing, the first action is the separator, or null in an empty menu, where
    // insertAction then appends. Inserting each item before this same action keeps the order of
    // the list.
    QAction *before = mnuCommandMenu->actions().value(0);
    // A file without a version is listed: only running it refuses it.
    for (const TUserCommandEntry &c : ListUserCommands(0)) {
        auto *item = new QAction(c.Name, mnuCommandMenu);
        item->setObjectName(QStringLiteral("mnuUserCommand"));
        item->setProperty("Tag", c.Seq);
        item->setShortcut(KeyFromShortCutValue(c.ShortCut));
        connect(item, &QAction::triggered, this, [this, item] { mnuUserCommandClick(item); });
        mnuCommandMenu->insertAction(before, item);
    }
    // The connection windows come last, after the frame's own menu is complete. The cast skips
    // child windows of other kinds.
    const QList<TktMDIChild *> children = MDIChildList();
    for (qsizetype i = children.size() - 1; i >= 0; --i)
        if (auto *form = qobject_cast<TktDBForm *>(children[i]))
            form->SetCommandList();
}

void TfrmMain::SetReportList()
{
    clearGenerated(mnuReportMenu, QStringLiteral("mnuTB2"));
    const QString folder = DataDir + ktdir::XlsDef;
    QAction *before = mnuReportMenu->actions().value(0);
    for (const QString &name : KtDocFileNames(folder, QStringLiteral("def"))) {
        auto *item = new QAction(name, mnuReportMenu);
        item->setObjectName(QStringLiteral("mnuReport"));
        // A definition without a version may come from a newer program: it gets no kind.
        const QDomElement def = KtDocElement(folder + name + QStringLiteral(".def"), QStringLiteral("XLSDEF"), 99.9);
        // Tag 0 means no kind: the file could not be read as a definition, or its type is not
        // known to the report finder. The item is still listed.
        int tag = 0;
        if (!def.isNull() && FindReportItem(def.attribute(QStringLiteral("TYPE")))) {
            // The last number an int holds has no next: a damaged file, and no kind.
            const int output = intAttribute(def, QStringLiteral("OUTPUTTYPE"));
            // The shift by one keeps output type 0 apart from the 0 for no kind: OUTPUTTYPE 0
            // gives tag 1 and 2 gives tag 3. A missing or non-numeric attribute reads as 0 and so
            // also gives tag 1.
            tag = output < std::numeric_limits<int>::max() ? output + 1 : 0;
        }
        item->setProperty("Tag", tag);
        connect(item, &QAction::triggered, this, [this, item] { mnuReportClick(item); });
        mnuReportMenu->insertAction(before, item);
    }
    const QList<TktMDIChild *> children = MDIChildList();
    for (qsizetype i = children.size() - 1; i >= 0; --i)
        if (auto *form = qobject_cast<TktDBForm *>(children[i]))
            form->SetReportList();
}

void TfrmMain::mnuUserCommandClick(QObject *Sender)
{
    try {
        // Without a selected database or a current connection window the click does nothing.
        if (cmbDBName->currentIndex() >= 0)
            if (TktDBForm *form = CurrentForm())
                form->UserCommandClick(Sender);
    } catch (...) {
    }
}

void TfrmMain::mnuReportClick(QObject *Sender)
{
    try {
        if (cmbDBName->currentIndex() >= 0)
            if (TktDBForm *form = CurrentForm())
                form->ReportClick(Sender);
    } catch (...) {
    }
}

void TfrmMain::SetShortCut()
{
    for (TktMDIChild *child : MDIChildList())
        if (auto *form = qobject_cast<TktDBForm *>(child))
            form->SetShortCut();
}
