// Message boxes and the input dialog: cleaning of error texts, the sink that tests
// replace, and the two dialogs the default sink shows.
#include "core/ktmsg.h"

#include "core/ktglobals.h"
#include "core/ktsub.h"

#include <QApplication>
#include <QCheckBox>
#include <QFontMetrics>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QVBoxLayout>

namespace {

// What the data-access framework of old put in front of every server message; our
// layer never adds it, but texts kept from elsewhere may still carry it.
const QString ErrorTextPrefix = QStringLiteral("[FireDAC][Phys][PG][libpq] ");

// One row of the button table. name becomes the push button's object name and is read as Latin-1,
// so it must stay plain ASCII; caption is read as UTF-8 and may hold Japanese.
struct ButtonInfo {
    int id;
    const char *name;
    const char *caption;
};

// OK must stay the first row: buttonInfo falls back to row 0 for an id the table does not hold.
constexpr ButtonInfo ButtonTable[] = {
    {IDOK, "OK", "OK"},
    {IDCANCEL, "Cancel", "キャンセル"},
    {IDABORT, "Abort", "中止(&A)"},
    {IDRETRY, "Retry", "再試行(&R)"},
    {IDIGNORE, "Ignore", "無視(&I)"},
    {IDYES, "Yes", "はい(&Y)"},
    {IDNO, "No", "いいえ(&N)"},
};

const ButtonInfo &buttonInfo(int id)
{
    for (const ButtonInfo &info : ButtonTable)
        if (info.id == id)
            return info;
    return ButtonTable[0];
}

// The sink lives inside the function, so it is built on first use, whatever the start order of
// other statics. It is returned by reference because SetMessageSink replaces it in place; an empty
// one means the real dialogs.
TMessageSink &currentSink()
{
    static TMessageSink sink;
    return sink;
}

QString cleanErrorText(QString text)
{
    // Removes the prefix wherever it occurs, not just at the start. A server message without any
    // text of its own leaves only ": " behind, which would tell the user nothing, so a general
    // syntax error text takes its place.
    text.remove(ErrorTextPrefix, Qt::CaseSensitive);
    if (text == QLatin1String(": "))
        text = QStringLiteral("ERROR: SQL構文エラー");
    return text;
}

// CheckCaptions and Checks are filled side by side, so index i means the same check box in both
// and in the caller's list. An item without a Value pointer starts unchecked.
TMessageRequest checkRequest(TMessageKind kind, const TCheckList &checks)
{
    TMessageRequest request;
    request.Kind = kind;
    for (const TCheckItem &item : checks) {
        request.CheckCaptions << item.Caption;
        request.Checks << (item.Value && *item.Value);
    }
    return request;
}

// Copies the states back by position. It stops at the shorter list, since a replaced sink may hand
// back fewer states than it was given, and passes over items that have no variable to write to.
void writeBackChecks(const TCheckList &checks, const QList<bool> &states)
{
    for (qsizetype i = 0; i < checks.size() && i < states.size(); ++i)
        if (checks[i].Value)
            *checks[i].Value = states[i];
}

QList<QCheckBox *> makeCheckBoxes(const TMessageRequest &request, QWidget *parent)
{
    QList<QCheckBox *> boxes;
    for (qsizetype i = 0; i < request.CheckCaptions.size(); ++i) {
        auto *box = new QCheckBox(request.CheckCaptions[i], parent);
        box->setObjectName(QStringLiteral("Check%1").arg(i));
        // A request with fewer states than captions shows the remaining boxes unchecked.
        box->setChecked(i < request.Checks.size() && request.Checks[i]);
        boxes << box;
    }
    return boxes;
}

QList<bool> statesOf(const QList<QCheckBox *> &boxes)
{
    QList<bool> states;
    for (const QCheckBox *box : boxes)
        states << box->isChecked();
    return states;
}

// The default sink: real modal dialogs, after the screen has been repainted.
int showDialog(TMessageRequest &request)
{
    QCoreApplication::processEvents();
    if (request.Kind == TMessageKind::Input) {
        TktInputDialog dialog(request, QApplication::activeWindow());
        const int result = ExecModal(dialog) == QDialog::Accepted ? IDOK : IDCANCEL;
        // Only OK carries the typed value and the check states back; after a cancel the request
        // still holds what the caller put in.
        if (result == IDOK) {
            request.Value = dialog.value();
            request.Checks = dialog.checkStates();
        }
        return result;
    }
    TktMessageDialog dialog(request, QApplication::activeWindow());
    ExecModal(dialog);
    // Unlike the input dialog, the states are taken whichever button closed the box.
    request.Checks = dialog.checkStates();
    return dialog.answer();
}

// The request goes both ways: the sink or the dialog reads the texts and flags from it and leaves
// the entered value and the check states in it for the caller.
int runSink(TMessageRequest &request)
{
    const TMessageSink &sink = currentSink();
    return sink ? sink(request) : showDialog(request);
}

// The message label at a width that keeps a long server message to a few lines (its
// longest line, within 30 average characters and two thirds of the screen), its height
// what the text needs; a text taller than two thirds of the screen scrolls.
QWidget *fitMessage(QLabel *message)
{
    const int average = GetAveCharSize(message->font()).width();
    const QScreen *screen = QGuiApplication::primaryScreen();
    const QSize room = screen ? screen->availableGeometry().size() * 2 / 3 : QSize(800, 600);
    const QFontMetrics metrics(message->font());
    int longest = 0;
    for (const QString &line : message->text().split(QLatin1Char('\n')))
        longest = std::max(longest, metrics.horizontalAdvance(line));
    // Besides the screen, 100 average characters limit the width. The outer max keeps the upper
    // limit from falling below the lower one on a narrow screen, which std::clamp requires. With
    // an average of 8 and 1280 pixels of room the limits are 240 and 800: a longest line of 500
    // gets 500 plus one character, one of 3000 gets 800 and wraps.
    const int maxWidth = std::max(average * 30, std::min(average * 100, room.width()));
    const int width = std::clamp(longest + metrics.averageCharWidth(), average * 30, maxWidth);
    message->setFixedWidth(width);
    const int height = message->heightForWidth(width);
    if (height <= room.height()) {
        message->setFixedHeight(height);
        return message;
    }
    // Created without a parent; the layout it is added to gives it one. setWidget makes the scroll
    // area the label's owner.
    auto *scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("MessageScroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidget(message);
    message->setFixedHeight(height);
    // The scroll bar's width is added to the text's, so the bar takes no room from the lines
    // measured above.
    scroll->setFixedSize(width + scroll->verticalScrollBar()->sizeHint().width(), room.height());
    return scroll;
}

// n/d of a dialog unit, multiplied first and rounded.
int dialogUnits(int n, int unit, int d)
{
    // Adding half the divisor before the integer division rounds to nearest: 50 units at 7 pixels
    // over 4 are 352 / 4 = 88, where plain division would give 87. Meant for values that are not
    // negative.
    return (n * unit + d / 2) / d;
}

} // namespace

// The low four bits of Flags choose the set. The order of each list is the order of the buttons
// from left to right, and defaultButton counts in it too. An unlisted value gives a lone OK.
QList<int> TMessageRequest::buttons() const
{
    switch (Flags & 0x0F) {
    case MB_OKCANCEL: return {IDOK, IDCANCEL};
    case MB_ABORTRETRYIGNORE: return {IDABORT, IDRETRY, IDIGNORE};
    case MB_YESNOCANCEL: return {IDYES, IDNO, IDCANCEL};
    case MB_YESNO: return {IDYES, IDNO};
    case MB_RETRYCANCEL: return {IDRETRY, IDCANCEL};
    default: return {IDOK};
    }
}

int TMessageRequest::defaultButton() const
{
    const QList<int> ids = buttons();
    // Bits 8 and 9 hold the default's position, counted from 0. In a Yes/No box 0x100 gives index
    // 1, No; 0x200 gives index 2, which the box does not have, so the first button is taken.
    const int index = (Flags >> 8) & 0x03;
    return index < ids.size() ? ids[index] : ids.first();
}

// Hands back the sink that was in force, so that a caller can put it back afterwards. Setting an
// empty one returns to the real dialogs.
TMessageSink SetMessageSink(TMessageSink sink)
{
    TMessageSink previous = std::move(currentSink());
    currentSink() = std::move(sink);
    return previous;
}

int ExecModal(QDialog &Dialog)
{
    // Noted before the dialog opens, while the owner is still the active window. The guarded
    // pointer turns null if the owner is destroyed while the dialog's event loop runs.
    const QPointer<QWidget> owner = QApplication::activeWindow();
    const int result = Dialog.exec();
    // The closed dialog may still count as active until the system says otherwise.
    const QWidget *active = QApplication::activeWindow();
    if (owner && owner->isVisible() && !(active && active->isVisible())) {
        owner->activateWindow();
        // Lets the activation take effect before the caller goes on, while clicks and keys stay
        // queued and cannot start anything in between.
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    }
    return result;
}

int ShowMessageBox(const QString &text, quint16 flags)
{
    TMessageRequest request;
    request.Kind = TMessageKind::Message;
    request.Caption = ApplicationTitle;
    request.Text = cleanErrorText(text);
    request.Flags = flags;
    return runSink(request);
}

// The arguments are put in first, so the cleaning in ShowMessageBox also reaches an error text
// passed as an argument.
int ShowMessageBoxFmt(const QString &format, const QVariantList &args, quint16 flags)
{
    return ShowMessageBox(FormatText(format, args), flags);
}

int ShowCheckMessageBox(const QString &text, quint16 flags, const TCheckList &checks)
{
    TMessageRequest request = checkRequest(TMessageKind::CheckMessage, checks);
    request.Caption = ApplicationTitle;
    request.Text = cleanErrorText(text);
    request.Flags = flags;
    const int result = runSink(request);
    // The check states reach the caller's variables after any answer, also Cancel or No.
    writeBackChecks(checks, request.Checks);
    // A sink may answer with anything; what lies outside IDOK to IDNO is reported as 8.
    return result >= IDOK && result <= IDNO ? result : 8;
}

// value and the variables behind checks change only when the answer is OK, so a caller can go on
// using its old values after false.
bool ShowInputDialog(const QString &caption, const QString &prompt, QString &value,
                     const TCheckList &checks, bool numeric)
{
    TMessageRequest request = checkRequest(TMessageKind::Input, checks);
    request.Caption = caption;
    request.Text = prompt;
    request.Value = value;
    request.Numeric = numeric;
    if (runSink(request) != IDOK)
        return false;
    value = request.Value;
    writeBackChecks(checks, request.Checks);
    return true;
}

QString ExpandTabs(const QString &text)
{
    constexpr int Stop = 8;
    QString result;
    result.reserve(text.size());
    int column = 0;
    for (const QChar c : text) {
        if (c == QLatin1Char('\t')) {
            // Fills up to the next multiple of 8, at least one blank: in "ab" followed by a tab
            // the column is 2, so 6 blanks follow; at column 8 a tab gives 8. A line feed starts
            // counting at 0 again.
            const int blanks = Stop - column % Stop;
            result.append(QString(blanks, QLatin1Char(' ')));
            column += blanks;
        } else {
            result.append(c);
            column = c == QLatin1Char('\n') ? 0 : column + 1;
        }
    }
    return result;
}

QSize GetAveCharSize(const QFont &font)
{
    QString letters;
    for (char c = 'A'; c <= 'Z'; ++c)
        letters += QLatin1Char(c);
    for (char c = 'a'; c <= 'z'; ++c)
        letters += QLatin1Char(c);
    const QFontMetrics metrics(font);
    // The mean over the 26 capitals and 26 small letters, rounded down: 390 pixels for all give 7.
    // The height is that of the whole font.
    return {metrics.horizontalAdvance(letters) / 52, metrics.height()};
}

// The icon stands in column 0 beside the message and the check boxes in column 1, with the buttons
// in a row below both. A button or reject stores the answer before closing, and showDialog reads
// it afterwards.
TktMessageDialog::TktMessageDialog(const TMessageRequest &request, QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("MessageDialog"));
    setWindowTitle(request.Caption);
    setModal(true);

    auto *grid = new QGridLayout(this);
    // SP_CustomBase serves as the mark for "no icon"; the switch replaces it when the flags ask
    // for one.
    QStyle::StandardPixmap pixmap = QStyle::SP_CustomBase;
    switch (request.Flags & 0x70) {
    case MB_ICONERROR: pixmap = QStyle::SP_MessageBoxCritical; break;
    case MB_ICONQUESTION: pixmap = QStyle::SP_MessageBoxQuestion; break;
    case MB_ICONWARNING: pixmap = QStyle::SP_MessageBoxWarning; break;
    case MB_ICONINFORMATION: pixmap = QStyle::SP_MessageBoxInformation; break;
    default:
        // The box with check boxes always carries an icon, information by default.
        if (request.Kind == TMessageKind::CheckMessage)
            pixmap = QStyle::SP_MessageBoxInformation;
    }
    if (pixmap != QStyle::SP_CustomBase) {
        auto *icon = new QLabel(this);
        icon->setObjectName(QStringLiteral("Image"));
        const int size = style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, this);
        icon->setPixmap(style()->standardIcon(pixmap, nullptr, this).pixmap(size, size));
        icon->setAlignment(Qt::AlignTop);
        grid->addWidget(icon, 0, 0, 2, 1);
    }

    auto *message = new QLabel(ExpandTabs(request.Text), this);
    message->setObjectName(QStringLiteral("Message"));
    // Plain text keeps angle brackets in a server message or in SQL from being taken as markup.
    message->setTextFormat(Qt::PlainText);
    message->setWordWrap(true);
    message->setTextInteractionFlags(Qt::TextSelectableByMouse);
    grid->addWidget(fitMessage(message), 0, 1);

    auto *checkColumn = new QVBoxLayout;
    m_checks = makeCheckBoxes(request, this);
    for (QCheckBox *box : std::as_const(m_checks))
        checkColumn->addWidget(box);
    grid->addLayout(checkColumn, 1, 1);

    auto *row = new QHBoxLayout;
    row->addStretch();
    const int defaultId = request.defaultButton();
    const QList<int> ids = request.buttons();
    for (int id : ids) {
        const ButtonInfo &info = buttonInfo(id);
        auto *button = new QPushButton(QString::fromUtf8(info.caption), this);
        button->setObjectName(QLatin1String(info.name));
        // Enter presses the focused button, as everywhere on the desktop; the default
        // answers it only while the focus is elsewhere (on a check box).
        button->setAutoDefault(true);
        if (id == defaultId) {
            button->setDefault(true);
            button->setFocus();
        }
        // id is captured by value, since the loop variable is gone by the time of the click.
        connect(button, &QPushButton::clicked, this, [this, id] {
            m_answer = id;
            done(id);
        });
        row->addWidget(button);
    }
    row->addStretch();
    grid->addLayout(row, 2, 0, 1, 2);

    // Closing the box answers what Esc answers: Cancel where there is one, No in a
    // Yes/No box, OK when OK is all; abort/retry/ignore must be chosen.
    if (ids.contains(IDCANCEL))
        m_escapeAnswer = IDCANCEL;
    else if (ids.contains(IDNO))
        m_escapeAnswer = IDNO;
    else if (ids == QList<int>{IDOK})
        m_escapeAnswer = IDOK;
}

QList<bool> TktMessageDialog::checkStates() const
{
    return statesOf(m_checks);
}

void TktMessageDialog::reject()
{
    // Qt sends both Esc and the title bar's close box through here. With no escape answer the call
    // returns without done, so the box stays open until a button is pressed.
    if (m_escapeAnswer == 0)
        return;
    m_answer = m_escapeAnswer;
    done(m_escapeAnswer);
}

TktInputDialog::TktInputDialog(const TMessageRequest &request, QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("InputDialog"));
    setWindowTitle(request.Caption);
    setModal(true);

    // Everything is placed by hand in dialog units: a quarter of the average character width
    // across, an eighth of the font height down. At a width of 7 the dialog is 315 pixels wide and
    // the field 287, with 14 left on either side.
    const QSize unit = GetAveCharSize(font());
    const int x = unit.width();
    const int y = unit.height();
    const int clientWidth = dialogUnits(180, x, 4);
    const int left = dialogUnits(8, x, 4);
    const int fieldWidth = dialogUnits(164, x, 4);

    auto *prompt = new QLabel(request.Text, this);
    prompt->setObjectName(QStringLiteral("lblPrompt"));
    prompt->setTextFormat(Qt::PlainText);
    prompt->setWordWrap(true);
    prompt->setGeometry(left, dialogUnits(8, y, 8), fieldWidth, prompt->heightForWidth(fieldWidth));

    m_edit = new QLineEdit(this);
    m_edit->setObjectName(QStringLiteral("txtValue"));
    // Nine digits at most always fit a 32-bit int.
    m_edit->setMaxLength(request.Numeric ? 9 : 255);
    if (request.Numeric) {
        connect(m_edit, &QLineEdit::textChanged, this, [this](const QString &text) {
            const QString filtered = FilterNumericText(text, false);
            if (filtered == text)
                return;
            // Moves the cursor back by as many characters as were filtered out: 4 characters cut
            // to 2 with the cursor at the end give 4 - 2 = 2. setText brings the handler in once
            // more, and that pass ends at the comparison above once the filter has nothing left to
            // remove.
            const int cursor = m_edit->cursorPosition() - int(text.size() - filtered.size());
            m_edit->setText(filtered);
            m_edit->setCursorPosition(qBound(0, cursor, int(filtered.size())));
        });
    }
    // Set after the filter is connected, so a numeric dialog filters its starting value as well.
    m_edit->setText(request.Value);
    m_edit->setGeometry(left, prompt->geometry().bottom() + 1 + 5, fieldWidth,
                        qMax(20, m_edit->sizeHint().height()));
    m_edit->selectAll();
    m_edit->setFocus();

    // bottom is the first free pixel row below what has been placed so far; QRect::bottom() names
    // the last row inside, hence the + 1. Each check box moves it down by its own height.
    int bottom = m_edit->geometry().bottom() + 1 + 2;
    m_checks = makeCheckBoxes(request, this);
    for (QCheckBox *box : std::as_const(m_checks)) {
        box->setGeometry(left, bottom, clientWidth, box->sizeHint().height());
        bottom = box->geometry().bottom() + 1;
    }

    // The gap above the buttons is 14 pixels, or 5 below check boxes.
    const int buttonTop = bottom + 14 - (m_checks.isEmpty() ? 0 : 9);
    const int buttonWidth = dialogUnits(50, x, 4);
    const int buttonHeight = dialogUnits(14, y, 8);
    auto *ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setObjectName(QStringLiteral("btnOK"));
    ok->setDefault(true);
    // The pair is centred: OK starts at unit 38, and Cancel ends at 92 + 50 = 142, which leaves 38
    // of the 180 on the right.
    ok->setGeometry(dialogUnits(38, x, 4), buttonTop, buttonWidth, buttonHeight);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    auto *cancel = new QPushButton(QStringLiteral("キャンセル"), this);
    cancel->setObjectName(QStringLiteral("btnCancel"));
    cancel->setGeometry(dialogUnits(92, x, 4), buttonTop, buttonWidth, buttonHeight);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

    setFixedSize(clientWidth, buttonTop + buttonHeight + 13);
}

QString TktInputDialog::value() const
{
    return m_edit->text();
}

QList<bool> TktInputDialog::checkStates() const
{
    return statesOf(m_checks);
}
