// The SQL reference window: its controls, the version and find boxes, the tree and the
// delayed display of the chosen entry, and its place on the screen.
#include "sqlwork/ftmplate.h"

#include "connection/objtree.h"
#include "controls/ktstdctl.h"
#include "core/fmain.h"
#include "core/fmainservices.h"
#include "core/fmainwindows.h"
#include "core/ktapp.h"
#include "core/ktenv.h"
#include "core/ktfiles.h"
#include "core/ktglobals.h"
#include "core/ktimages.h"
#include "core/ktreg.h"
#include "editor/edtstrings.h"
#include "editor/fountain.h"
#include "editor/ktmemo.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QScopeGuard>
#include <QSplitter>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <memory>

namespace {

QString templateLayoutKey()
{
    return RegRoot + QStringLiteral("\\GUI\\TEMPLATE");
}

constexpr int kGroupImage = 72;
constexpr int kEntryImage = 93;
constexpr int kChangeDelay = 50;   // ms
constexpr int kEntryRole = Qt::UserRole;

QTreeWidgetItem *addNodes(const QList<TTemplateNode> &Nodes, QTreeWidgetItem *Parent, QTreeWidget *Tree,
                          QList<QTreeWidgetItem *> &InOrder)
{
    QTreeWidgetItem *last = nullptr;
    for (const TTemplateNode &node : Nodes) {
        auto *item = Parent ? new QTreeWidgetItem(Parent) : new QTreeWidgetItem(Tree);
        item->setText(0, node.Text);
        item->setData(0, kEntryRole, node.Entry);
        item->setIcon(0, ObjectImage(node.Entry < 0 ? kGroupImage : kEntryImage));
        InOrder.append(item);
        addNodes(node.Children, item, Tree, InOrder);
        last = item;
    }
    return last;
}

} // namespace

void RegisterTemplateWindow()
{
    // Enabled with the connection box's items, yet the reference window belongs to no
    // connection: it opens with none selected.
    RegisterFrameWindow({TfrmTemplate::staticMetaObject.className(), "actViewTemplate", "SQLリファレンス", catView, -1,
                         wgView, 4, true, wbNone, "", "ViewTemplate", "Ctrl+J", weItems, okTemplate, 13300, "",
                         TWindowId::None, 4});
    RegisterWindowOpener(TfrmTemplate::staticMetaObject, [](const TWindowOpenArgs &Args) {
        TfrmTemplate::ShowWindow(Args.Text);
    });
}

TfrmTemplate *TfrmTemplate::ShowWindow(const QString &SelectWord)
{
    auto window = std::make_unique<TfrmTemplate>(frmMain);
    window->fillVersions();
    if (window->cmbVersion->count() == 0)
        throw EFileError(QStringLiteral("SQL リファレンスのテンプレートファイル (*.tpl) が %1 にありません。")
                             .arg(QDir::toNativeSeparators(AppDir)));
    window->cmbVersion->setCurrentIndex(window->cmbVersion->count() - 1);
    window->txtFind->setText(TemplateFindText(SelectWord));
    window->txtFind->Save();
    window->loadTemplate();
    window->loadLayout();
    window->show();
    window->activateWindow();
    window->txtFind->setFocus();
    return window.release();
}

TfrmTemplate::TfrmTemplate(QWidget *parent)
    : QWidget(parent, Qt::Window | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("frmTemplate"));
    setWindowTitle(QStringLiteral("SQL リファレンス"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowIcon(ObjectImage(kEntryImage));
    resize(760, 540);

    auto *pnlHeader = new QWidget(this);
    pnlHeader->setObjectName(QStringLiteral("pnlHeader"));
    auto *lblVersion = new QLabel(QStringLiteral("Ver."), pnlHeader);
    lblVersion->setObjectName(QStringLiteral("lblVersion"));
    cmbVersion = new TktComboBox(pnlHeader);
    cmbVersion->setObjectName(QStringLiteral("cmbVersion"));
    cmbVersion->setEditable(false);
    cmbVersion->setMaxVisibleItems(20);
    cmbVersion->setMinimumWidth(170);
    lblVersion->setBuddy(cmbVersion);
    auto *lblFind = new QLabel(QStringLiteral("検索"), pnlHeader);
    lblFind->setObjectName(QStringLiteral("lblFind"));
    txtFind = new TktStrEdit(pnlHeader);
    txtFind->setObjectName(QStringLiteral("txtFind"));
    txtFind->setValidator(new TktCharCaseValidator(ecUpperCase, txtFind));
    txtFind->AutoSave = true;
    lblFind->setBuddy(txtFind);
    auto *header = new QHBoxLayout(pnlHeader);
    header->setContentsMargins(6, 4, 6, 4);
    header->addWidget(lblVersion);
    header->addWidget(cmbVersion);
    header->addSpacing(12);
    header->addWidget(lblFind);
    header->addWidget(txtFind, 1);

    lstTemplate = new QTreeWidget(this);
    lstTemplate->setObjectName(QStringLiteral("lstTemplate"));
    lstTemplate->setHeaderHidden(true);
    lstTemplate->setColumnCount(1);
    lstTemplate->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lstTemplate->setSelectionMode(QAbstractItemView::SingleSelection);
    txtSQL = new TktMemo(this);
    txtSQL->setObjectName(QStringLiteral("txtSQL"));
    ApplyControlSettings(txtSQL);
    txtSQL->SetReadOnly(true);
    // Placeholders of the bodies ("{ name }") stand out as the first bracket pair.
    TFountainBracketCollection brackets(nullptr);
    brackets.Assign(*txtSQL->View()->Brackets());
    if (brackets.Count() == 0)
        brackets.Add();
    brackets.BracketItems(0)->LeftBracket = QStringLiteral("{ ");
    brackets.BracketItems(0)->RightBracket = QStringLiteral(" }");
    txtSQL->View()->SetBrackets(brackets);

    auto *splTemplate = new QSplitter(Qt::Horizontal, this);
    splTemplate->setObjectName(QStringLiteral("splTemplate"));
    splTemplate->addWidget(lstTemplate);
    splTemplate->addWidget(txtSQL);
    splTemplate->setStretchFactor(1, 1);
    splTemplate->setSizes({230, 530});

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(pnlHeader);
    layout->addWidget(splTemplate, 1);

    tmrChange = new QTimer(this);
    tmrChange->setObjectName(QStringLiteral("tmrChange"));
    tmrChange->setSingleShot(true);
    tmrChange->setInterval(kChangeDelay);
    connect(tmrChange, &QTimer::timeout, this, &TfrmTemplate::lstTemplateChange);
    connect(lstTemplate, &QTreeWidget::currentItemChanged, tmrChange, qOverload<>(&QTimer::start));
    connect(cmbVersion, &QComboBox::currentIndexChanged, this, &TfrmTemplate::cmbVersionChange);
    connect(txtFind, &QLineEdit::editingFinished, this, &TfrmTemplate::txtFindExit);
}

TfrmTemplate::~TfrmTemplate()
{
    // The controls are freed after this part of the window: none may call back into it.
    for (QObject *sender : {static_cast<QObject *>(txtFind), static_cast<QObject *>(cmbVersion),
                            static_cast<QObject *>(tmrChange)})
        disconnect(sender, nullptr, this, nullptr);
    saveLayout();
}

void TfrmTemplate::fillVersions()
{
    const QSignalBlocker blocker(cmbVersion);
    cmbVersion->clear();
    for (const TTemplateVersion &version : TemplateVersions(AppDir))
        cmbVersion->addItem(version.Name, version.FileName);
}

// The file is named by the version box's item; its path is kept beside the upper-case
// name shown, so a file whose name is not in upper case is found too.
void TfrmTemplate::loadTemplate()
{
    FTplData.LoadFromFile(cmbVersion->currentData().toString());
    FLoadedVersion = cmbVersion->currentIndex();
    buildTree();
}

void TfrmTemplate::cmbVersionChange()
{
    try {
        loadTemplate();
    } catch (...) {
        // The tree keeps showing the version it was built from, and the box says so.
        const QSignalBlocker blocker(cmbVersion);
        cmbVersion->setCurrentIndex(FLoadedVersion);
        ShowCurrentException();
    }
}

void TfrmTemplate::txtFindExit()
{
    if (!txtFind->IsChanged())
        return;
    txtFind->Save();
    buildTree();
}

void TfrmTemplate::buildTree()
{
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    tmrChange->stop();
    const QSignalBlocker blocker(lstTemplate);
    const auto restore = qScopeGuard([this] {
        tmrChange->stop();
        QGuiApplication::restoreOverrideCursor();
    });
    lstTemplate->clear();
    const QString find = txtFind->text();
    const QList<TTemplateNode> outline = TemplateOutline(FTplData, find);
    QList<QTreeWidgetItem *> items;
    addNodes(outline, nullptr, lstTemplate, items);
    lstTemplate->expandAll();
    if (items.isEmpty()) {
        showNode(nullptr);
        return;
    }
    lstTemplate->scrollToItem(items.first());
    const int match = TemplateFirstMatch(outline, find);
    QTreeWidgetItem *current = items.at(match >= 0 ? match : 0);
    lstTemplate->setCurrentItem(current);
    lstTemplate->scrollToItem(current);
    // The editor always shows the selected node: without a match that is the first
    // node, never an entry of a version or a filter the tree no longer shows.
    showNode(current);
}

void TfrmTemplate::lstTemplateChange()
{
    showNode(lstTemplate->currentItem());
}

void TfrmTemplate::showNode(const QTreeWidgetItem *Item)
{
    const int entry = Item ? Item->data(0, kEntryRole).toInt() : -1;
    // Through the lines object: SetText refuses a read-only editor.
    txtSQL->Lines()->Assign(entry >= 0 ? FTplData.ShownLines(entry) : QStringList());
    txtSQL->EditorUndoObj()->Clear();
    txtSQL->SetModified(false);
    txtSQL->SetRowCol(0, 0);
}

void TfrmTemplate::loadLayout()
{
    TktRegistry reg;
    if (!reg.OpenKey(templateLayoutKey(), false))
        return;
    ReadWindowPlacement(reg, *this);
}

void TfrmTemplate::saveLayout()
{
    // Runs in the destructor: a settings file that cannot be written costs the window
    // its place next time, never the program.
    try {
        TktRegistry reg;
        if (!reg.OpenKey(templateLayoutKey(), true))
            return;
        WriteWindowPlacement(reg, *this);
        reg.CloseKey();
    } catch (const std::exception &) {
    }
}
