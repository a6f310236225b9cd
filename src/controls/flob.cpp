// The large-value dialog.
#include "controls/flob.h"

#include "controls/fmemo.h"
#include "core/fmain.h"
#include "core/ktapp.h"
#include "core/ktenv.h"
#include "core/kthhelp.h"
#include "core/ktfiles.h"
#include "core/ktimages.h"
#include "core/ktmsg.h"
#include "core/ktreg.h"
#include "editor/ktmemo.h"
#include "platform/db/dbfield.h"
#include "platform/textcodec.h"

#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QCoreApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QImageReader>
#include <QLabel>
#include <QMimeData>
#include <QPushButton>
#include <QScopeGuard>
#include <QScrollArea>
#include <QTabWidget>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// The same key serves the reading before the dialog runs and the writing after it ends; were the
// two to differ, the size kept would not come back.
QString lobGeometryKey()
{
    return RegRoot + QStringLiteral("\\GUI\\MEMO");
}

// Only formats that carry a signature of their own: a reader that guesses from loose
// headers would take some byte values for pictures.
struct TImageFormatName {
    // The name handed to QImageReader as its format.
    const char *Reader;
    // The name the dialog works with: it is compared with the unknown mark and, in lower case,
    // becomes the suffix of a saved file.
    const char *Name;
};
// Tried from the top, and the first row whose reader yields a picture decides the name.
constexpr TImageFormatName kImageFormats[] = {
    {"png", "PNG"}, {"jpeg", "JPG"}, {"gif", "GIF"}, {"bmp", "BMP"}, {"tiff", "TIF"}, {"webp", "OTHER"},
};

// Stands for "no picture". choosePages and fillPage compare with it, and btnSaveToFileClick tests
// for its lower-case form with a dot, so a change here must be made there too.
const QString kUnknown = QStringLiteral("UNKNOWN");

// Tries the formats one after another and returns the first picture that decodes, with its name in
// format when the caller passed a pointer. Without one the result is a null image and the unknown
// name.
QImage readImage(const QByteArray &bytes, QString *format)
{
    for (const TImageFormatName &f : kImageFormats) {
        // A buffer for each try, so a reader starts at the first byte however far the one before
        // it had read.
        QBuffer buffer;
        buffer.setData(bytes);
        buffer.open(QIODevice::ReadOnly);
        QImageReader reader(&buffer, f.Reader);
        if (!reader.canRead())
            continue;
        QImage image = reader.read();
        // A header alone does not count: bytes that announce a picture but whose pixels do not
        // decode go on to the next format, and may end as unknown.
        if (image.isNull())
            continue;
        if (format)
            *format = QString::fromLatin1(f.Name);
        return image;
    }
    if (format)
        *format = kUnknown;
    return {};
}

// A character no text holds: a control other than tab and line ends, a code point
// without a character, or a private one. Almost any bytes read as something in the
// ANSI code page, Latin-1 or UTF-16; a reading that gives such characters is not the
// text the bytes hold.
bool isForeignChar(QChar c)
{
    if (c == u'\t' || c == u'\n' || c == u'\r')
        return false;
    // The halves of a surrogate pair have the category Other_Surrogate and so fall to the default:
    // characters beyond U+FFFF do not make a reading fail.
    switch (c.category()) {
    case QChar::Other_Control:
    case QChar::Other_NotAssigned:
    case QChar::Other_PrivateUse:
        return true;
    default:
        return false;
    }
}

// The readings in the order they are tried. UTF-8 is taken whatever characters it gives.
// Latin-1 comes before UTF-16: UTF-16 text holds a zero byte for each character of
// ASCII and bytes of C1 controls for many others, which no Latin-1 text holds, while
// Latin-1 text read as UTF-16 gives CJK characters as plausible as real ones.
struct TLobReading {
    TTextEncoding Encoding;
    bool TextOnly;   // refused when it gives a character no text holds
};
// For example, the bytes 82 A0 are no UTF-8, as 82 cannot start a character, and CP932 reads them
// as あ. A single E9 is no UTF-8 and only half a CP932 character, so it comes out as é in Latin-1.
constexpr TLobReading kReadings[] = {
    {TTextEncoding::UTF8, false},    {TTextEncoding::Ansi, true},     {TTextEncoding::Latin1, true},
    {TTextEncoding::UTF16BE, true},  {TTextEncoding::UTF16LE, true},
};

// One attempt at one encoding: nothing when the bytes do not decode whole or the characters are
// refused, else the text together with the place where writing it back would differ.
std::optional<TLobText> readIn(const QByteArray &bytes, TLobReading reading)
{
    QString text = DecodeWholeText(bytes, reading.Encoding);
    // A null text, as opposed to an empty one, is the sign that decoding failed.
    if (text.isNull() || (reading.TextOnly && std::any_of(text.begin(), text.end(), isForeignChar)))
        return std::nullopt;
    TLobText read{std::move(text), reading.Encoding, true, -1};
    // CP932 reads the NEC-selected IBM characters, and NEC's duplicates of JIS symbols,
    // but writes them with other bytes.
    if (EncodeText(read.Text, read.Encoding) != bytes) {
        // The position is looked for only after the whole text has proved to give other bytes. The
        // text page names that character to the user and refuses editing.
        TTextFileText asRead;
        asRead.Text = read.Text;
        asRead.Encoding = read.Encoding;
        read.Rewritten = FirstRewrittenChar(bytes, asRead);
    }
    return read;
}

// Shows the busy cursor for as long as the object lives, so early returns and exceptions restore
// it too. Qt stacks override cursors, so each set needs its own restore.
class SqlWaitCursor {
public:
    SqlWaitCursor() { QGuiApplication::setOverrideCursor(Qt::BusyCursor); }
    ~SqlWaitCursor() { QGuiApplication::restoreOverrideCursor(); }
};

// The smallest size for which the hexadecimal page asks first: 4999 bytes are shown at once, 5000
// bring the question. The question's text states the number itself and has to change along with
// it.
constexpr int HexQuestionBytes = 5000;
// Used both as the dialog's HelpContext property and by the help button, so the two open the same
// topic.
constexpr int HelpContext = 10200;

} // namespace

// Decodes the whole picture to learn its name, so a call costs as much as showing it; the dialog
// keeps the answer in FFormat instead of asking again.
QString LobImageFormat(const QByteArray &Bytes)
{
    QString format;
    readImage(Bytes, &format);
    return format;
}

TLobText LobText(const QByteArray &Bytes, std::optional<TTextEncoding> First)
{
    // The given encoding is tried without the check for foreign characters, since the text page
    // itself wrote these bytes. Typed "Ã©" written in Latin-1 gives C3 A9, which the usual order
    // would show as the UTF-8 "é".
    if (First)
        if (std::optional<TLobText> read = readIn(Bytes, {*First, false}))
            return *std::move(read);
    // One of blanks only is kept, as later readings would turn the blanks into other
    // characters. ASCII is read as UTF-8.
    for (const TLobReading &reading : kReadings)
        if (std::optional<TLobText> read = readIn(Bytes, reading))
            return *std::move(read);
    // Whole is false here, which makes the text page read-only: writing the replaced characters
    // back would destroy the bytes they stand for.
    return {Utf8ToText(Bytes), TTextEncoding::UTF8, false, -1};
}

// AStream is filled even when the result is false, so the result and not the stream tells the
// caller whether there is something to store.
bool ShowLobChanges(QWidget *AOwner, TDBField &AField, QByteArray &AStream, bool ReadOnly)
{
    bool modified = false;
    return TfrmLob::ShowWindow(AOwner, &AField, AStream, ReadOnly, &modified) && modified;
}

QString LobHexLines(const QByteArray &Bytes)
{
    QString text;
    // A byte takes two digits and a separator, so three characters each are enough: 17 bytes give
    // 47 characters, a line end and 2 more, 50 in all, within the 53 reserved.
    text.reserve(Bytes.size() * 3 + Bytes.size() / 8);
    for (qsizetype at = 0; at < Bytes.size(); at += 16) {
        if (at > 0)
            text += u'\n';
        // The last line is shorter when the size is no multiple of 16, as mid stops at the end. No
        // bytes give an empty text.
        text += QString::fromLatin1(Bytes.mid(at, 16).toHex(' ').toUpper());
    }
    return text;
}

// Builds the pages and connects the buttons, but shows no value: Prepare has to follow before the
// dialog is run, as it sets the stream that the other methods work on.
TfrmLob::TfrmLob(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("frmLob"));
    setWindowTitle(QStringLiteral("値の入力"));
    setProperty("HelpContext", HelpContext);
    const auto button = [](QWidget *parent, const char *name, const QString &caption) {
        auto *b = new QPushButton(caption, parent);
        b->setObjectName(QString::fromLatin1(name));
        // Push buttons in a QDialog are auto-default unless told otherwise, and Enter would then
        // press one of them.
        b->setAutoDefault(false);
        return b;
    };
    const auto page = [this](const char *name) {
        auto *w = new QWidget(this);
        w->setObjectName(QString::fromLatin1(name));
        return w;
    };

    pagData = new QTabWidget(this);
    pagData->setObjectName(QStringLiteral("pagData"));

    // A page filled by one editor.
    const auto editorPage = [&page](const char *pageName, const char *editorName, QWidget *&pageOut) {
        pageOut = page(pageName);
        auto *editor = new TktMemo(pageOut);
        editor->setObjectName(QString::fromLatin1(editorName));
        auto *pageLayout = new QVBoxLayout(pageOut);
        pageLayout->setContentsMargins(0, 0, 0, 0);
        pageLayout->addWidget(editor);
        return editor;
    };
    txtData = editorPage("tabText", "txtData", tabText);
    lblEncoding = new QLabel(tabText);
    lblEncoding->setObjectName(QStringLiteral("lblEncoding"));
    // The page's layout already holds the editor, so index 0 puts the label above it; the note
    // added below it ends up underneath.
    static_cast<QVBoxLayout *>(tabText->layout())->insertWidget(0, lblEncoding);
    lblLongLine = new QLabel(tabText);
    lblLongLine->setObjectName(QStringLiteral("lblLongLine"));
    lblLongLine->setWordWrap(true);
    lblLongLine->setVisible(false);
    tabText->layout()->addWidget(lblLongLine);

    tabImage = page("tabImage");
    btnClipCopy = button(tabImage, "btnClipCopy", QStringLiteral("クリップボードに出力する"));
    btnImageOpen = button(tabImage, "btnImageOpen", QStringLiteral("ファイルから開く"));
    btnImageSave = button(tabImage, "btnImageSave", QStringLiteral("ファイルに保存"));
    scrImage = new QScrollArea(tabImage);
    scrImage->setObjectName(QStringLiteral("scrImage"));
    // Created without a parent because setWidget hands it to the scroll area, which then owns and
    // deletes it.
    ImgBytes = new QLabel;
    ImgBytes->setObjectName(QStringLiteral("ImgBytes"));
    scrImage->setWidget(ImgBytes);
    auto *tools = new QHBoxLayout;
    tools->addWidget(btnClipCopy);
    tools->addWidget(btnImageOpen);
    tools->addWidget(btnImageSave);
    tools->addStretch();
    auto *imageLayout = new QVBoxLayout(tabImage);
    imageLayout->setContentsMargins(0, 0, 0, 0);
    imageLayout->addLayout(tools);
    imageLayout->addWidget(scrImage, 1);

    txtBinary = editorPage("tabBinary", "txtBinary", tabBinary);

    tabOther = page("tabOther");
    btnSaveToFile = button(tabOther, "btnSaveToFile", QStringLiteral("内容をファイルに保存"));
    btnLoadFromFile = button(tabOther, "btnLoadFromFile", QStringLiteral("ファイルの内容をセット"));
    btnDataDelete = button(tabOther, "btnDataDelete", QStringLiteral("内容を削除"));
    auto *otherLayout = new QVBoxLayout(tabOther);
    otherLayout->addWidget(new QLabel(QStringLiteral("特殊な形式のデータにつきましては、ファイルを中継し、"), tabOther));
    otherLayout->addWidget(new QLabel(QStringLiteral("他のアプリケーションにて内容の確認・修正を行ってください。"), tabOther));
    for (QPushButton *b : {btnSaveToFile, btnLoadFromFile, btnDataDelete})
        otherLayout->addWidget(b, 0, Qt::AlignLeft);
    otherLayout->addStretch();

    pagData->addTab(tabText, QStringLiteral("文字列"));
    pagData->addTab(tabImage, QStringLiteral("画像"));
    pagData->addTab(tabBinary, QStringLiteral("バイナリ値"));
    pagData->addTab(tabOther, QStringLiteral("その他"));

    btnOk = button(this, "btnOk", QStringLiteral("OK"));
    btnCancel = button(this, "btnCancel", QStringLiteral("キャンセル"));
    btnHelp = button(this, "btnHelp", QStringLiteral("ヘルプ"));
    lblCommit = new QLabel(QStringLiteral("bytea型の項目値は、OK ボタン押下時に即時 COMMIT されます。"), this);
    lblCommit->setObjectName(QStringLiteral("lblCommit"));
    lblCommit->setVisible(false);
    auto *bottom = new QHBoxLayout;
    bottom->addWidget(lblCommit);
    bottom->addStretch();
    bottom->addWidget(btnOk);
    bottom->addWidget(btnCancel);
    bottom->addWidget(btnHelp);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(pagData, 1);
    layout->addLayout(bottom);
    resize(520, 400);

    // The dialog can be built without a main window, and then simply has no icons.
    if (frmMain && frmMain->imgMain) {
        setWindowIcon(frmMain->imgMain->Icon(86));
        btnSaveToFile->setIcon(frmMain->imgMain->Icon(18));
        btnLoadFromFile->setIcon(frmMain->imgMain->Icon(17));
        btnDataDelete->setIcon(frmMain->imgMain->Icon(41));
    }

    // Held as a replaceable function, so the button's handler can run without a file dialog on
    // screen. An empty name means cancelled.
    AskOpenFileName = [](TfrmLob *dialog) {
        return QFileDialog::getOpenFileName(dialog, QString(), QString(), QStringLiteral("すべてのファイル(*.*)"));
    };
    AskSaveFileName = [](TfrmLob *dialog) {
        return QFileDialog::getSaveFileName(dialog, QString(), QString(), QStringLiteral("すべてのファイル(*.*)"));
    };

    // The dialog stays open when Accept returns false. Result 1 is what ShowWindow takes for OK;
    // cancel ends with 2, and closing by Escape gives QDialog's 0, so neither counts.
    connect(btnOk, &QPushButton::clicked, this, [this] {
        if (Accept())
            done(1);
    });
    connect(btnCancel, &QPushButton::clicked, this, [this] { done(2); });
    connect(btnHelp, &QPushButton::clicked, this, &TfrmLob::btnHelpClick);
    connect(btnLoadFromFile, &QPushButton::clicked, this, &TfrmLob::btnLoadFromFileClick);
    connect(btnImageOpen, &QPushButton::clicked, this, &TfrmLob::btnLoadFromFileClick);
    connect(btnSaveToFile, &QPushButton::clicked, this, &TfrmLob::btnSaveToFileClick);
    connect(btnImageSave, &QPushButton::clicked, this, &TfrmLob::btnSaveToFileClick);
    connect(btnDataDelete, &QPushButton::clicked, this, &TfrmLob::btnDataDeleteClick);
    connect(btnClipCopy, &QPushButton::clicked, this, &TfrmLob::btnClipCopyClick);
    // Connected before Prepare runs, so the page changes made by choosePages arrive here as well;
    // FFilling keeps them from being handled as the user's.
    connect(pagData, &QTabWidget::currentChanged, this, &TfrmLob::pageChanged);
}

TfrmLob::~TfrmLob() = default;

// Stream is kept as a pointer and changed in place, so it must outlive the dialog. The pages are
// chosen before one is filled, because fillPage needs the current page and FFormat.
void TfrmLob::Prepare(QByteArray *Stream, bool ReadOnly)
{
    FStream = Stream;
    ApplyControlSettings(txtData);
    ApplyControlSettings(txtBinary);
    txtBinary->SetReadOnly(true);
    if (ReadOnly) {
        // Saving to a file and copying the picture stay possible for a read-only value. The state
        // of btnLoadFromFile also decides whether drops are taken.
        for (QPushButton *b : {btnOk, btnDataDelete, btnLoadFromFile, btnImageOpen})
            b->setEnabled(false);
    }
    FReadOnly = ReadOnly;
    txtData->SetReadOnly(ReadOnly);
    txtData->OnChange = [this](TEditorCore *) {
        // SetText in fillPage may report a change too; counting that as typing would write back a
        // value nobody edited.
        if (FFilling)
            return;
        FTextEdited = true;
        // The line ends are followed with each edit while the keeper still needs it, since
        // takeText later asks it for the text with the value's own line ends.
        if (FLineEnds.Following())
            FLineEnds.Follow(txtData->GetText());
        RefuseLongLines(*txtData);
    };
    FollowSelections(*txtData, FLineEnds);
    choosePages();
    fillPage();
}

bool TfrmLob::Modified() const
{
    // Either way of changing counts: the bytes replaced or removed, or typed text written.
    // FTextEdited alone does not, as typing may have been undone again.
    return FStreamChanged || FTextWritten;
}

bool TfrmLob::Accept()
{
    // Only the text page can hold something not yet in the stream: pageChanged has already taken
    // the text when another page is current.
    return pagData->currentWidget() != tabText || takeText();
}

// Text shown but not changed, or changed and changed back, leaves the value's bytes as
// they are.
bool TfrmLob::takeText()
{
    if (!FTextEdited || !FStream)
        return true;
    // The editor's text is brought back to the value's line ends before it is compared; without
    // this, line ends alone could look like an edit.
    const QString text = FLineEnds.Value(txtData->GetText());
    if (text == FShownText)
        return true;
    TTextEncoding encoding = FShownEncoding;
    if (const qsizetype at = FirstUnencodableChar(text, encoding); at >= 0) {
        // A character beyond U+FFFF takes two UTF-16 units, and the question must show both, as
        // half a pair is no character.
        const bool pair = at + 1 < text.size() && text[at].isHighSurrogate() && text[at + 1].isLowSurrogate();
        // No is the default button, so pressing Enter keeps the value's encoding and returns to
        // editing, with the stream untouched. Only Yes converts the whole value, not just the one
        // character.
        if (ShowMessageBox(QStringLiteral("文字「%1」は、この値の文字コード %2 では書けません。\n"
                                          "値を UTF-8 で書き直しますか？")
                               .arg(text.mid(at, pair ? 2 : 1), FileEncodingName(encoding)),
                           MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2)
            != IDYES)
            return false;
        encoding = TTextEncoding::UTF8;
    }
    *FStream = EncodeText(text, encoding);
    // Remembered for the next filling of the text page, where LobText tries this encoding first.
    FWrittenEncoding = encoding;
    // The text just written becomes the new basis for comparison, so a second OK or page change
    // without further typing writes nothing.
    FShownText = text;
    FShownEncoding = encoding;
    FTextWritten = true;
    // The hexadecimal shown is of the bytes before: the page shows them again when asked.
    txtBinary->SetReadOnly(false);
    txtBinary->SetText(QString());
    txtBinary->SetReadOnly(true);
    return true;
}

// Leaving the text page makes what was typed there the value: the page turned to shows
// the bytes, and its OK keeps them, so that no road drops typed text without a word.
void TfrmLob::pageChanged()
{
    if (FFilling)
        return;
    // FPageShown still names the page being left, since only fillPage moves it on. If the user
    // declines the change of encoding, the text page comes back without being refilled, so the
    // typed text is still there.
    if (FPageShown == tabText && pagData->currentWidget() != tabText && !takeText()) {
        // Turning back emits currentChanged again; the flag makes that nested call return at once.
        FFilling = true;
        const auto done = qScopeGuard([this] { FFilling = false; });
        pagData->setCurrentWidget(tabText);
        return;
    }
    fillPage();
}

// Sets which pages can be seen and which comes first, from the bytes as they are now. It does not
// fill the page: the caller runs fillPage afterwards, as the signals raised here are ignored.
void TfrmLob::choosePages()
{
    FFilling = true;
    const auto done = qScopeGuard([this] { FFilling = false; });
    FFormat = LobImageFormat(FStream ? *FStream : QByteArray());
    const bool image = FFormat != kUnknown;
    // The picture and text pages exclude each other; the hexadecimal page and the one for files
    // stay in both cases.
    pagData->setTabVisible(pagData->indexOf(tabImage), image);
    pagData->setTabVisible(pagData->indexOf(tabText), !image);
    // A picture opens as a picture and other bytes as hexadecimal, while an empty value opens on
    // the text page, ready for typing.
    if (image)
        pagData->setCurrentWidget(tabImage);
    else if (FStream && !FStream->isEmpty())
        pagData->setCurrentWidget(tabBinary);
    else
        pagData->setCurrentWidget(tabText);
}

void TfrmLob::updateDrops()
{
    // Files can be dropped on the picture page only, and not on a read-only value, for which
    // Prepare has disabled btnLoadFromFile. Called again whenever a page is filled, as the answer
    // depends on the page.
    setAcceptDrops(pagData->currentWidget() == tabImage && btnLoadFromFile->isEnabled());
}

// Shows the stream on the current page, and is run anew each time a page is turned to, so a page
// picks up what another one changed.
void TfrmLob::fillPage()
{
    updateDrops();
    // Set before any early return, so pageChanged knows the page being left even when nothing was
    // drawn on it.
    FPageShown = pagData->currentWidget();
    if (!FStream)
        return;
    SqlWaitCursor wait;
    FFilling = true;
    const auto done = qScopeGuard([this] { FFilling = false; });
    QWidget *page = pagData->currentWidget();
    if (page == tabText) {
        // Opened for filling only; the state the user meets is set at the end, once it is known
        // whether the text can be edited.
        txtData->SetReadOnly(false);
        const TLobText read = LobText(*FStream, FWrittenEncoding);
        FShownText = read.Text;
        FShownEncoding = read.Encoding;
        txtData->SetText(FShownText);
        FLineEnds = TLineEndKeeper(FShownText);
        lblEncoding->setText(QStringLiteral("文字コード: %1")
                                 .arg(read.Whole ? FileEncodingName(read.Encoding) : QStringLiteral("不明")));
        // What OK would write back of text that is not the value would change bytes
        // nobody edited.
        QString note;
        // The notes are tried in order and the first that applies is shown. Bytes that are no text
        // come first, then bytes that would be rewritten, then lines too long, then characters the
        // editor does not hold.
        if (!read.Whole) {
            note = QStringLiteral("この値には文字として読めないバイトがあり、この画面では別の文字に"
                                  "置き換えて表示しているため、編集できません。");
        } else if (read.Rewritten >= 0) {
            // The position counts UTF-16 units from 0 and the message counts from 1, so Rewritten
            // 4 is shown as the 5th character.
            const qsizetype at = read.Rewritten;
            const bool pair = at + 1 < read.Text.size() && read.Text[at].isHighSurrogate();
            note = QStringLiteral("この値を %1 で書き戻すと %2 文字目の「%3」が元とは別のバイトになり、"
                                  "編集していない部分まで変わってしまうため、編集できません。")
                       .arg(FileEncodingName(read.Encoding), QString::number(at + 1), read.Text.mid(at, pair ? 2 : 1));
        }
        if (note.isEmpty())
            note = LongLineNote(*txtData);
        // Compares the value's text with what the editor gives back right after filling: a
        // difference at this point comes from the editor and not from the user.
        if (note.isEmpty())
            note = HeldTextNote(FShownText, FLineEnds.Value(txtData->GetText()));
        lblLongLine->setText(note);
        lblLongLine->setVisible(!note.isEmpty());
        // Either reason is enough, the caller's wish or a note. The caller's part is kept in
        // FReadOnly, because this line runs again with each filling and must not lose it.
        txtData->SetReadOnly(FReadOnly || !note.isEmpty());
        FTextEdited = false;
    } else if (page == tabBinary) {
        // Declining leaves the dialog on this page without building the lines, which take about
        // three characters for each byte.
        if (FStream->size() >= HexQuestionBytes
            && ShowMessageBox(QStringLiteral("5000バイト以上ありますが表示しますか？"),
                              MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2)
                != IDYES)
            return;
        txtBinary->SetRedraw(false);
        // The guard turns drawing on again however the block is left.
        const auto redraw = qScopeGuard([this] { txtBinary->SetRedraw(true); });
        txtBinary->SetReadOnly(false);
        txtBinary->SetText(LobHexLines(*FStream));
        txtBinary->SetReadOnly(true);
    } else if (page == tabImage) {
        QPixmap picture;
        if (!FStream->isEmpty() && FFormat != kUnknown)
            picture = QPixmap::fromImage(readImage(*FStream, nullptr));
        ImgBytes->setPixmap(picture);
        ImgBytes->adjustSize();
    }
}

// Replaces the value and then chooses the pages anew, as the file may be a picture where the old
// value was none. A file that cannot be read throws before the stream is touched, so the old value
// stays; the callers show the error.
void TfrmLob::LoadFile(const QString &FileName)
{
    const QByteArray bytes = LoadBinaryFile(FileName);
    if (FStream)
        *FStream = bytes;
    FStreamChanged = true;
    // The new bytes were not written by the text page, so they are read in the usual order again.
    FWrittenEncoding.reset();
    ShowMessageBox(QStringLiteral("ファイルからデータを読込みました。"), MB_OK | MB_ICONINFORMATION);
    choosePages();
    fillPage();
}

void TfrmLob::btnLoadFromFileClick()
{
    const QString name = AskOpenFileName(this);
    if (name.isEmpty())
        return;
    try {
        LoadFile(name);
    } catch (const std::exception &e) {
        ShowException(e);
    }
}

void TfrmLob::btnSaveToFileClick()
{
    QString name = AskSaveFileName(this);
    if (name.isEmpty() || !FStream)
        return;
    // The suffix comes from the picture format and is added only to a name without one: "photo"
    // holding a JPG is saved as "photo.jpg", while "photo.dat" stays as typed. Bytes that are no
    // picture get no suffix.
    const QString ext = u'.' + FFormat.toLower();
    if (QFileInfo(name).suffix().isEmpty() && ext != QLatin1String(".unknown"))
        name += ext;
    try {
        // Written beside the target and renamed over it: a failed write keeps the file
        // that was there.
        SaveBinaryFile(name, *FStream);
    } catch (const std::exception &e) {
        ShowException(e);
        return;
    }
    ShowMessageBox(QStringLiteral("ファイルに出力しました。"), MB_OK | MB_ICONINFORMATION);
}

// An empty stream is how the dialog hands back NULL. After the user agrees it closes at once with
// the OK result, without going through Accept.
void TfrmLob::btnDataDeleteClick()
{
    if (ShowMessageBox(QStringLiteral("列値に null をセットしますか？"), MB_YESNO | MB_ICONQUESTION) != IDYES)
        return;
    if (FStream)
        FStream->clear();
    FStreamChanged = true;
    // Text typed or written earlier no longer matters, since the value is gone; FStreamChanged
    // alone makes Modified true.
    FTextEdited = false;
    FTextWritten = false;
    done(1);
}

void TfrmLob::btnClipCopyClick()
{
    // The picture is decoded afresh from the stream, so the clipboard gets it in full size and not
    // as the scroll area shows it.
    if (FStream)
        QGuiApplication::clipboard()->setImage(readImage(*FStream, nullptr));
}

void TfrmLob::btnHelpClick()
{
    ShowHelpContext(HelpContext);
}

void TfrmLob::dragEnterEvent(QDragEnterEvent *event)
{
    // Drags without URLs, such as plain text, are not accepted. The event arrives only while
    // updateDrops has switched drops on.
    if (event->mimeData()->hasUrls())
        event->acceptProposedAction();
}

void TfrmLob::dropEvent(QDropEvent *event)
{
    const QList<QUrl> urls = event->mimeData()->urls();
    event->acceptProposedAction();
    // The value can take one file's content, so several at once are refused rather than one of
    // them picked.
    if (urls.size() != 1) {
        ShowMessageBox(QStringLiteral("ドロップするファイルは１個にしてください。"), MB_OK | MB_ICONERROR);
        return;
    }
    try {
        LoadFile(urls.first().toLocalFile());
    } catch (const std::exception &e) {
        ShowException(e);
    }
}

// Runs the whole exchange: reads the field, restores the size, prepares and runs the dialog, then
// reports and keeps the size. AStream is the caller's and is worked on directly, so after a cancel
// it may hold changes that are not to be used.
bool TfrmLob::ShowWindow(QWidget *AOwner, TDBField *AField, QByteArray &AStream, bool ReadOnly, bool *Modified)
{
    // Cleared first, so a failed read or a cancel leaves it false.
    if (Modified)
        *Modified = false;
    try {
        AStream = AField ? AField->AsBytes() : QByteArray();
    } catch (const std::exception &) {
        // The request ends here; the caller goes on without a further message.
        ShowMessageBox(QStringLiteral("LOB情報を取得出来ませんでした。\r\nデータを再取得して下さい。"),
                       MB_OK | MB_ICONWARNING);
        return false;
    }
    TfrmLob dialog(AOwner);
    {
        TktRegistry reg;
        if (reg.OpenKeyReadOnly(lobGeometryKey())) {
            const auto read = [&reg](const char *name, int current) {
                // A size missing from the registry falls back to the dialog's own, so width and
                // height work independently of each other.
                return reg.ValueExists(QLatin1String(name)) ? reg.ReadInteger(QLatin1String(name)) : current;
            };
            dialog.resize(read("Width", dialog.width()), read("Height", dialog.height()));
        }
    }
    // A field that is read-only itself counts as much as the caller's wish.
    dialog.Prepare(&AStream, ReadOnly || (AField && AField->ReadOnly()));
    const bool ok = dialog.exec() == 1;
    if (ok && Modified)
        *Modified = dialog.Modified();
    // The size is kept after a cancel too, but not from a minimized, maximized or full-screen
    // window, whose size would become the normal one at the next opening.
    if (!(dialog.windowState() & (Qt::WindowMinimized | Qt::WindowMaximized | Qt::WindowFullScreen))) {
        TktRegistry reg;
        if (reg.OpenKey(lobGeometryKey(), true)) {
            reg.WriteInteger(QStringLiteral("Width"), dialog.width());
            reg.WriteInteger(QStringLiteral("Height"), dialog.height());
        }
    }
    return ok;
}
