// The completion list of the SQL editor with 20,000 candidates: the time per keystroke
// typed into the list (the prefix filter over every candidate, the first 100 shown, the
// character passed on to the editor), beside Qt's own completer (QCompleter with its
// popup) filtering the same names by the same prefixes in the same run.
#include "editor/edtstrings.h"
#include "editor/ktmemo.h"

#include <QApplication>
#include <QCompleter>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLineEdit>
#include <QRandomGenerator>
#include <QStringListModel>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdio>

namespace {

constexpr int kCandidates = 20000;
constexpr int kRounds = 5;

QStringList MakeNames()
{
    QRandomGenerator rng(20240611);
    static const char* const parts[] = {"emp", "dept", "sal", "order", "item", "cust", "ka", "to", "ri", "ne", "log", "tmp"};
    QStringList names;
    names.reserve(kCandidates);
    for (int i = 0; i < kCandidates; ++i) {
        QString name;
        const int count = 2 + int(rng.bounded(3));
        for (int p = 0; p < count; ++p) {
            if (p)
                name += u'_';
            name += QString::fromLatin1(parts[rng.bounded(12)]);
        }
        name += QString::number(i);
        // A share of the names in upper or mixed case, as catalogs of old hold them.
        if (i % 5 == 0)
            name = name.toUpper();
        else if (i % 7 == 0)
            name[0] = name[0].toUpper();
        names.append(name);
    }
    return names;
}

// The words typed one character after another; each prefix is one keystroke.
const QStringList kWords = {"emp_sal", "order_item", "cust_log", "KA_TO", "ri_ne_tmp"};

class Host : public QWidget, public TCodeAssistOwner {
public:
    explicit Host(const QStringList& names) : Names(names)
    {
        auto* layout = new QVBoxLayout(this);
        Memo = new TktMemo(this);
        layout->addWidget(Memo);
        resize(800, 600);
        show();
        QApplication::setActiveWindow(this);
        Memo->setFocus();
        QApplication::processEvents();
    }
    void WMKtCodeAssist(TEditor* sender, int x, int y) override
    {
        auto* memo = static_cast<TktMemo*>(sender);
        if (memo->CodeAssist)
            return;
        auto* list = new TktCodeAssist(memo, this, x, y);
        memo->CodeAssist = list;
        list->AddColumn(QStringLiteral("オブジェクト名"), memo->CASize.ColumnWidth[0]);
        list->AddColumn(QStringLiteral("タイプ"), memo->CASize.ColumnWidth[1]);
        list->CaptionList = Names;
        list->SubItemList = QStringList(Names.size(), QStringLiteral("TABLE"));
        list->ImageList = QList<int>(Names.size(), -1);
        list->ShowItems();
        list->Present();
    }
    QStringList Names;
    TktMemo* Memo;
};

void Key(QWidget* target, int key, Qt::KeyboardModifiers mods, const QString& text)
{
    QKeyEvent press(QEvent::KeyPress, key, mods, text);
    QApplication::sendEvent(target, &press);
    QKeyEvent release(QEvent::KeyRelease, key, mods, text);
    QApplication::sendEvent(target, &release);
}

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

double Max(const std::vector<double>& v)
{
    return v.empty() ? 0 : *std::max_element(v.begin(), v.end());
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList names = MakeNames();

    // Ours: each character typed into the open list, painted before the next.
    std::vector<double> ours;
    std::vector<double> opening;
    int shownAtStart = 0;
    {
        Host host(names);
        for (int round = 0; round < kRounds; ++round) {
            for (const QString& word : kWords) {
                host.Memo->Lines()->SetText(QString());
                host.Memo->setFocus();
                QElapsedTimer timer;
                timer.start();
                Key(host.Memo, Qt::Key_Space, Qt::ControlModifier, QStringLiteral(" "));
                QApplication::processEvents();
                opening.push_back(timer.nsecsElapsed() / 1e6);
                TktCodeAssist* list = host.Memo->CodeAssist;
                if (!list)
                    return 1;
                shownAtStart = list->topLevelItemCount();
                for (QChar c : word) {
                    timer.restart();
                    Key(list, c.toUpper().unicode(), Qt::NoModifier, QString(c));
                    QApplication::processEvents();
                    ours.push_back(timer.nsecsElapsed() / 1e6);
                    if (!host.Memo->CodeAssist)
                        break;
                }
                if (host.Memo->CodeAssist)
                    Key(host.Memo->CodeAssist, Qt::Key_Escape, Qt::NoModifier, QString(QChar(0x1B)));
                QApplication::processEvents();
            }
        }
    }

    // The peer: Qt's completer over the same names, its popup shown for each prefix.
    std::vector<double> peer;
    {
        QWidget window;
        auto* layout = new QVBoxLayout(&window);
        auto* edit = new QLineEdit(&window);
        layout->addWidget(edit);
        window.resize(800, 600);
        window.show();
        QApplication::setActiveWindow(&window);
        edit->setFocus();
        QApplication::processEvents();
        QStringListModel model(names);
        QCompleter completer(&model);
        completer.setCaseSensitivity(Qt::CaseInsensitive);
        completer.setMaxVisibleItems(10);
        completer.setWidget(edit);
        for (int round = 0; round < kRounds; ++round) {
            for (const QString& word : kWords) {
                for (int n = 1; n <= word.size(); ++n) {
                    QElapsedTimer timer;
                    timer.start();
                    completer.setCompletionPrefix(word.left(n));
                    completer.complete();
                    QApplication::processEvents();
                    peer.push_back(timer.nsecsElapsed() / 1e6);
                }
                completer.popup()->hide();
                QApplication::processEvents();
            }
        }
    }

    std::printf("Completion list, %d candidates, %d keystrokes (%d rounds of %lld words)\n", kCandidates,
                static_cast<int>(ours.size()), kRounds, static_cast<long long>(kWords.size()));
    std::printf("  list opened (all candidates pass, %d shown): median %.3f ms, max %.3f ms\n", shownAtStart,
                Median(opening), Max(opening));
    std::printf("  per keystroke, ours:      median %.3f ms, max %.3f ms\n", Median(ours), Max(ours));
    std::printf("  per prefix, QCompleter:   median %.3f ms, max %.3f ms\n", Median(peer), Max(peer));
    std::printf("  ratio ours / QCompleter:  median %.2f, max %.2f\n", Median(ours) / Median(peer),
                Max(ours) / Max(peer));
    return 0;
}
