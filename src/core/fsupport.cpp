// The support information window and the facts it lists.
#include "core/fsupport.h"

#include "core/fmain.h"
#include "core/fmainservices.h"
#include "core/ktenv.h"
#include "core/ktmsg.h"
#include "platform/fonts.h"

#include <QAction>
#include <QClipboard>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <grp.h>
#include <unistd.h>

namespace {

const QString kPathIndent = QString(23, QLatin1Char(' '));

// The client library the program has loaded, from the process's own map of files.
QString loadedClientLibrary()
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    if (!maps.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    for (const QByteArray &line : maps.readAll().split('\n')) {
        const qsizetype at = line.indexOf('/');
        if (at >= 0 && line.mid(at).contains("/libpq.so"))
            return QString::fromLocal8Bit(line.mid(at));
    }
    return {};
}

// The user's rights: the administrator (root, or a member of a group that may act as
// root), else a plain user; "Unknown" when the groups cannot be read.
QString userRights()
{
    if (geteuid() == 0)
        return QStringLiteral("Administrator");
    const int count = getgroups(0, nullptr);
    if (count < 0)
        return QStringLiteral("Unknown");
    QList<gid_t> groups(count);
    if (getgroups(count, groups.data()) < 0)
        return QStringLiteral("Unknown");
    for (gid_t gid : std::as_const(groups))
        if (const group *g = getgrgid(gid))
            for (const char *admin : {"sudo", "wheel", "admin"})
                if (qstrcmp(g->gr_name, admin) == 0)
                    return QStringLiteral("Administrator");
    return QStringLiteral("Users");
}

} // namespace

QStringList SupportPathLines(const QString &Path)
{
    // File names are case-sensitive here, so the entries keep their case.
    const QStringList entries = Path.split(QDir::listSeparator());
    QStringList lines{QStringLiteral("  PATH環境変数       : ") + entries.value(0)};
    for (qsizetype i = 1; i < entries.size(); ++i)
        lines.append(kPathIndent + entries[i]);
    return lines;
}

QStringList SupportLines()
{
    QStringList lines;
    lines << QStringLiteral("【Tessaly情報】")
          << QStringLiteral("  バージョン         : ") + QStringLiteral(TESSALY_VERSION)
          << QStringLiteral("  プログラムのパス   : ") + QCoreApplication::applicationFilePath()
          << QStringLiteral("\r\n【PostgreSQL情報】")
          // The client library here is the shared object, and the label names it so.
          << QStringLiteral("  libpq.soのパス     : ") + loadedClientLibrary()
          << QStringLiteral("\r\n【OS情報】")
          << QStringLiteral("  OS                 : ") + GetWindowsName(QStringLiteral("Unknown"))
          << QStringLiteral("  OSバージョン       : ") + GetOSInfo(9, QStringLiteral("Unknown"))
          << QStringLiteral("  ユーザ権限         : ") + userRights();
    lines << SupportPathLines(qEnvironmentVariable("PATH"));
    return lines;
}

TfrmSupport::TfrmSupport(QWidget *Parent) : QDialog(Parent)
{
    setObjectName(QStringLiteral("frmSupport"));
    setWindowTitle(QStringLiteral("サポート情報"));
    resize(620, 420);
    auto *layout = new QVBoxLayout(this);
    auto *bar = new QToolBar(this);
    bar->setObjectName(QStringLiteral("tolSupport"));
    btnOutput = new QToolButton(bar);
    btnOutput->setObjectName(QStringLiteral("btnOutput"));
    btnOutput->setText(QStringLiteral("出力(&P)"));
    btnOutput->setToolTip(QStringLiteral("表の結果を外部に出力します。"));
    btnOutput->setPopupMode(QToolButton::InstantPopup);
    auto *menu = new QMenu(btnOutput);
    menu->setObjectName(QStringLiteral("popOutput"));
    mnuClipboard = menu->addAction(QStringLiteral("クリップボード出力(&C)"), this, &TfrmSupport::mnuClipboardClick);
    mnuClipboard->setObjectName(QStringLiteral("mnuClipboard"));
    mnuClipboard->setToolTip(QStringLiteral("表の内容をクリップボードにコピーします。"));
    mnuPrint = menu->addAction(QStringLiteral("印刷(&P)"), this, &TfrmSupport::mnuPrintClick);
    mnuPrint->setObjectName(QStringLiteral("mnuPrint"));
    mnuPrint->setToolTip(QStringLiteral("印刷"));
    mnuPrint->setStatusTip(QStringLiteral("オブジェクトの情報を印刷します。"));
    btnOutput->setMenu(menu);
    bar->addWidget(btnOutput);
    layout->addWidget(bar);

    txtSupport = new QPlainTextEdit(this);
    txtSupport->setObjectName(QStringLiteral("txtSupport"));
    txtSupport->setReadOnly(true);
    txtSupport->setLineWrapMode(QPlainTextEdit::NoWrap);
    txtSupport->setFont(MakeFont(QStringLiteral("ＭＳ ゴシック"), 10, true));
    txtSupport->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    txtSupport->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    layout->addWidget(txtSupport, 1);

    // "OK" stays in the middle of its row whatever the width.
    auto *bottom = new QHBoxLayout;
    btnOK = new QPushButton(QStringLiteral("OK"), this);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnOK->setDefault(true);
    connect(btnOK, &QPushButton::clicked, this, &QDialog::accept);
    bottom->addStretch(1);
    bottom->addWidget(btnOK);
    bottom->addStretch(1);
    layout->addLayout(bottom);

    S = SupportLines();
    // The lines that begin with a line break show an empty line before their heading.
    txtSupport->setPlainText(S.join(QStringLiteral("\n")).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
}

int TfrmSupport::ShowWindow()
{
    TfrmSupport window(frmMain);
    return window.exec();
}

void TfrmSupport::mnuClipboardClick()
{
    QGuiApplication::clipboard()->setText(txtSupport->toPlainText());
    ShowMessageBox(QStringLiteral("クリップボードに出力しました。"), MB_ICONINFORMATION);
}

void TfrmSupport::mnuPrintClick()
{
    // The window takes the focus back afterwards, also after an error.
    const auto refocus = qScopeGuard([this] { activateWindow(); });
    TWindowOpenArgs args;
    args.Schema = QStringLiteral("サポート情報");
    args.Text = txtSupport->toPlainText();
    OpenFrameWindow(TWindowId::Print, args);
}
