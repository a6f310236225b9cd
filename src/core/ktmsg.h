// The program's message boxes and its one-line input dialog. Every box goes through
// one replaceable sink, so tests read what would be shown and answer it themselves.
#pragma once

#include <QDialog>
#include <QList>
#include <QStringList>
#include <QVariantList>
#include <functional>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

// Flags of a box: the button set in the low bits, the icon in bits 4 to 6, the
// default button in bits 8 and 9 (the numbers callers and stored data rely on).
constexpr quint16 MB_OK = 0x0000;
constexpr quint16 MB_OKCANCEL = 0x0001;
constexpr quint16 MB_ABORTRETRYIGNORE = 0x0002;
constexpr quint16 MB_YESNOCANCEL = 0x0003;
constexpr quint16 MB_YESNO = 0x0004;
constexpr quint16 MB_RETRYCANCEL = 0x0005;
constexpr quint16 MB_ICONERROR = 0x0010;
constexpr quint16 MB_ICONQUESTION = 0x0020;
constexpr quint16 MB_ICONWARNING = 0x0030;
constexpr quint16 MB_ICONINFORMATION = 0x0040;
constexpr quint16 MB_DEFBUTTON1 = 0x0000;
constexpr quint16 MB_DEFBUTTON2 = 0x0100;
constexpr quint16 MB_DEFBUTTON3 = 0x0200;
constexpr quint16 MB_DEFBUTTON4 = 0x0300;

// The id of the pressed button.
constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;
constexpr int IDABORT = 3;
constexpr int IDRETRY = 4;
constexpr int IDIGNORE = 5;
constexpr int IDYES = 6;
constexpr int IDNO = 7;

// One check box of a box or of the input dialog: its caption and the caller's
// variable that gives the initial state and receives the final one.
struct TCheckItem {
    QString Caption;
    bool *Value = nullptr;
};
using TCheckList = QList<TCheckItem>;

enum class TMessageKind { Message, CheckMessage, Input };

// What a box is asked to show, as a sink sees it. The sink writes the final check
// states into Checks and, for the input dialog, the entered text into Value.
struct TMessageRequest {
    TMessageKind Kind = TMessageKind::Message;
    QString Caption;
    QString Text;            // the cleaned message text, or the input dialog's prompt
    quint16 Flags = 0;       // message boxes only
    QStringList CheckCaptions;
    QList<bool> Checks;
    QString Value;           // input dialog only
    bool Numeric = false;    // input dialog only

    // The ids of the buttons the flags ask for, in their order on screen.
    QList<int> buttons() const;
    // The id of the default button the flags ask for.
    int defaultButton() const;
};

// A sink shows (or answers) a request and returns the id of the pressed button;
// for the input dialog IDOK or IDCANCEL.
using TMessageSink = std::function<int(TMessageRequest &)>;

// Installs a sink and returns the one before it; an empty sink shows real dialogs.
// Message boxes carry ApplicationTitle (core/ktglobals.h) as caption.
TMessageSink SetMessageSink(TMessageSink sink);

int ShowMessageBox(const QString &text, quint16 flags);
// Formats the text with FormatText's rules, then shows it as ShowMessageBox.
int ShowMessageBoxFmt(const QString &format, const QVariantList &args, quint16 flags);
// The check states are written back to the caller's variables however the box closes.
int ShowCheckMessageBox(const QString &text, quint16 flags, const TCheckList &checks);
// On OK Value and the check variables take the entered values; on Cancel they stay.
bool ShowInputDialog(const QString &caption, const QString &prompt, QString &value,
                     const TCheckList &checks, bool numeric);

// Runs Dialog modally; once it closes, the window that was active before it is active
// again at once, as a window manager makes it: without one (a bare X server) no window
// would stay active, and the work the dialog starts could not be stopped by Esc, which
// stops only the active window's work. Returns what exec() returns.
int ExecModal(QDialog &Dialog);

// Tabs as blanks up to the next stop of eight characters (libpq indents its hints with
// one), the way a terminal shows them.
QString ExpandTabs(const QString &text);

// The average character width and the height of a font, for dialogs laid out in
// dialog units.
QSize GetAveCharSize(const QFont &font);

// The modal box the default sink shows for ShowMessageBox and ShowCheckMessageBox.
// Buttons are named after their ids ("OK", "Cancel", "Abort", "Retry", "Ignore", "Yes",
// "No"), check boxes "Check0", "Check1", ...
class TktMessageDialog : public QDialog {
    Q_OBJECT
public:
    explicit TktMessageDialog(const TMessageRequest &request, QWidget *parent = nullptr);

    // The id of the pressed button, or of the escape answer when the box was closed.
    int answer() const { return m_answer; }
    QList<bool> checkStates() const;

    // Esc and the close box.
    void reject() override;

private:
    int m_answer = 0;
    int m_escapeAnswer = 0;
    QList<QCheckBox *> m_checks;
};

// The one-line input dialog the default sink shows for ShowInputDialog. The edit is
// "txtValue", the buttons "btnOK" and "btnCancel", check boxes "Check0", ...
class TktInputDialog : public QDialog {
    Q_OBJECT
public:
    explicit TktInputDialog(const TMessageRequest &request, QWidget *parent = nullptr);

    QString value() const;
    QList<bool> checkStates() const;

private:
    QLineEdit *m_edit = nullptr;
    QList<QCheckBox *> m_checks;
};
