// The program's help: HTML pages shipped inside the program, shown in one help window
// ("frmHelp", a QTextBrowser "txtHelp"), one page for each window. Windows and controls
// carry their help context in the property "HelpContext" or through their window class;
// each context maps to a page (and a section of it), and a context without a page opens
// the contents page. The frame's hlpMain answers F1 and
// the Help menu's contents command.
#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QUrl>

class QTextBrowser;
class QWidget;

// The page of a help context, or the contents page for a context that has none.
QUrl HelpPageOfContext(int Context);
QUrl HelpContentsPage();
// A page of the help as the help window shows it (FileName without folder, Page the
// page's own text): with the F1 row of its keys, the way back to the contents and, where
// the page marks it, the pointer to the editors' common page.
QString HelpPageHtml(const QString &FileName, QString Page);
// The contexts that have a page of their own.
QList<int> HelpContexts();
// The help context of a widget: its own "HelpContext" or its window class's, else that
// of the nearest parent that has one; 0 for none.
int HelpContextOf(const QWidget *Widget);

// Shows the page of Context (the contents page for 0 or an unknown context) in the help
// window, which is opened or brought forward; the window, for tests.
QWidget *ShowHelpContext(int Context);
QWidget *ShowHelpContents();
// The text browser of the help window while it is open, else null.
QTextBrowser *HelpBrowser();

// Registers the frame's windows "hlpMain" (the page of the help context in the opener's
// Mode, the contents page for 0) and the support information window; main()
// calls it once.
void RegisterHelpWindows();

// The frame window's help component: while it lives, F1 opens the page of the focused
// control's context. F1 in a key field (where it is a key to record) is left to the
// field.
class THTMLHelp : public QObject {
    Q_OBJECT
public:
    explicit THTMLHelp(QObject *AOwner);
    ~THTMLHelp() override;

    // Off, F1 reaches the focused control as any key (a list where keys are assigned
    // turns it off while it has the focus).
    bool Active() const { return FActive; }
    void SetActive(bool Value) { FActive = Value; }

protected:
    bool eventFilter(QObject *Watched, QEvent *Event) override;

private:
    bool FActive = true;
};
