// The large-value dialog: picture formats, the text readings and the hexadecimal lines,
// the page it opens on, the question before long hexadecimal, files read and written
// (an existing file survives a failed write), and through the result frame against
// the test server: a value shown and closed with OK is never written back, while a
// typed text, a file's bytes and a deleted value are.
#include "controls/flob.h"
#include "controls/rdata.h"
#include "core/ktoptions.h"
#include "editor/ktmemo.h"
#include "platform/db/dbtestutil.h"
#include "platform/textcodec.h"
#include "support/activeframe.h"
#include "support/messagesink.h"

#include <QApplication>
#include <QClipboard>
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <csignal>
#include <sys/resource.h>

using namespace Qt::StringLiterals;

namespace {

QByteArray picture(const char *format)
{
    QImage image(3, 2, QImage::Format_RGB32);
    image.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

QByteArray utf16le(const QString &text)
{
    return EncodeText(text, TTextEncoding::UTF16LE);
}

QByteArray readFile(const QString &name)
{
    QFile f(name);
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}

// Typed at the start of the text, after a click into it and Ctrl+Home, character by
// character (a character no key names as an input method commits it).
void typeAtStart(QWidget *widget, const QString &text)
{
    testsupport::click(widget);
    testsupport::keyTo(widget, Qt::Key_Home, Qt::ControlModifier);
    testsupport::typeTextTo(widget, text);
}

void writeFile(const QString &name, const QByteArray &bytes)
{
    QFile f(name);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

class Lob : public ::testing::Test {
protected:
    void SetUp() override { qputenv("TESSALY_CONFIG_HOME", settings.path().toLocal8Bit()); }
    // A dialog filled with a value as ShowWindow fills it, shown without its event loop.
    std::unique_ptr<TfrmLob> open(QByteArray &value, bool readOnly = false)
    {
        auto d = std::make_unique<TfrmLob>();
        d->Prepare(&value, readOnly);
        EXPECT_TRUE(testsupport::activateWindow(d.get()));
        return d;
    }
    QTemporaryDir settings;
    QTemporaryDir files;
    testsupport::MessageRecorder boxes;
};

TEST_F(Lob, PictureFormats)
{
    const struct {
        const char *what;
        QByteArray bytes;
        QString format;
    } cases[] = {
        {"png", picture("PNG"), u"PNG"_s},
        {"jpeg", picture("JPEG"), u"JPG"_s},
        {"bmp", picture("BMP"), u"BMP"_s},
        {"tiff", picture("TIFF"), u"TIF"_s},
        {"webp is another picture", picture("WEBP"), u"OTHER"_s},
        {"text", "just a text"_ba, u"UNKNOWN"_s},
        {"empty", QByteArray(), u"UNKNOWN"_s},
        {"a cut picture", picture("PNG").left(30), u"UNKNOWN"_s},
        {"leading zero bytes are no wireless bitmap", QByteArray("\0\0\x02\x02\x00\x00", 6), u"UNKNOWN"_s},
    };
    for (const auto &c : cases)
        EXPECT_EQ(LobImageFormat(c.bytes), c.format) << c.what;
}

TEST_F(Lob, TextReadings)
{
    const QString japanese = u"日本語のテキスト"_s;
    const struct {
        const char *what;
        QByteArray bytes;
        QString text;
        TTextEncoding encoding;
        bool whole;
        qsizetype rewritten = -1;
    } cases[] = {
        {"UTF-8", japanese.toUtf8(), japanese, TTextEncoding::UTF8, true},
        {"empty", QByteArray(), QString(), TTextEncoding::UTF8, true},
        {"the ANSI code page", EncodeText(japanese, TTextEncoding::Ansi), japanese, TTextEncoding::Ansi, true},
        {"Shift_JIS あい", QByteArray::fromHex("82a082a2"), u"あい"_s, TTextEncoding::Ansi, true},
        {"UTF-16 little-endian after the other readings", utf16le(u"日本ÿ"_s), u"日本ÿ"_s, TTextEncoding::UTF16LE, true},
        {"UTF-16 big-endian", EncodeText(u"ÿ日本"_s, TTextEncoding::UTF16BE), u"ÿ日本"_s, TTextEncoding::UTF16BE, true},
        {"blanks stay blanks", "  "_ba, u"  "_s, TTextEncoding::UTF8, true},
        {"NUL bytes inside UTF-8", QByteArray("a\0b", 3), QString(u"a\0b"_s), TTextEncoding::UTF8, true},
        {"a leading byte-order mark is the value's own", "\xef\xbb\xbf" "a"_ba, u"\ufeffa"_s, TTextEncoding::UTF8, true},
        {"bytes no encoding reads whole", QByteArray::fromHex("00ff00"), QString::fromUtf8(QByteArray::fromHex("00ff00")),
         TTextEncoding::UTF8, false},
        {"Shift_JIS with NEC-selected IBM characters, written back otherwise", QByteArray::fromHex("8740ed40"),
         u"①纊"_s, TTextEncoding::Ansi, true, 1},
        {"Latin-1, not UTF-16", QByteArray::fromHex("636166e9"), u"café"_s, TTextEncoding::Latin1, true},
        {"UTF-16 with a lone surrogate is no text", QByteArray::fromHex("fffe00d8"),
         u"\ufffd\ufffd"_s + QChar(0) + u"\ufffd"_s, TTextEncoding::UTF8, false},
        {"UTF-16 with its mark, which stays", QByteArray::fromHex("fffe6100"), u"\ufeffa"_s, TTextEncoding::UTF16LE, true},
        {"UTF-16 of ASCII: its zero bytes are no Shift_JIS text", utf16le(u"日本a"_s), u"日本a"_s,
         TTextEncoding::UTF16LE, true},
    };
    for (const auto &c : cases) {
        const TLobText read = LobText(c.bytes);
        EXPECT_EQ(read.Text, c.text) << c.what;
        EXPECT_EQ(read.Encoding, c.encoding) << c.what;
        EXPECT_EQ(read.Whole, c.whole) << c.what;
        EXPECT_EQ(read.Rewritten, c.rewritten) << c.what;
    }
    // Bytes written in the encoding typed text went back in are read in it again, even
    // where another reading comes first.
    const QByteArray latin1Z = QByteArray::fromHex("636166e95a");
    EXPECT_EQ(LobText(latin1Z).Encoding, TTextEncoding::Ansi);
    EXPECT_EQ(LobText(latin1Z, TTextEncoding::Latin1).Text, u"caféZ"_s);
}

TEST_F(Lob, HexadecimalLines)
{
    QByteArray thirtyTwo;
    for (int i = 0; i < 32; ++i)
        thirtyTwo += char(i * 8);
    const struct {
        const char *what;
        QByteArray bytes;
        QString lines;
    } cases[] = {
        {"two full lines", thirtyTwo,
         u"00 08 10 18 20 28 30 38 40 48 50 58 60 68 70 78\n80 88 90 98 A0 A8 B0 B8 C0 C8 D0 D8 E0 E8 F0 F8"_s},
        {"a short last line", QByteArray(17, '\xff'),
         u"FF FF FF FF FF FF FF FF FF FF FF FF FF FF FF FF\nFF"_s},
        {"nothing", QByteArray(), QString()},
    };
    for (const auto &c : cases)
        EXPECT_EQ(LobHexLines(c.bytes), c.lines) << c.what;
}

TEST_F(Lob, OpensOnThePageTheValueAsksFor)
{
    const struct {
        const char *what;
        QByteArray bytes;
        const char *page;
        bool textShown, imageShown;
    } cases[] = {
        {"a picture", picture("PNG"), "tabImage", false, true},
        {"ten bytes of text", "0123456789"_ba, "tabBinary", true, false},
        {"an empty value", QByteArray(), "tabText", true, false},
    };
    for (const auto &c : cases) {
        QByteArray value = c.bytes;
        auto d = open(value);
        EXPECT_EQ(d->pagData->currentWidget()->objectName(), QLatin1String(c.page)) << c.what;
        EXPECT_EQ(d->pagData->isTabVisible(d->pagData->indexOf(d->tabText)), c.textShown) << c.what;
        EXPECT_EQ(d->pagData->isTabVisible(d->pagData->indexOf(d->tabImage)), c.imageShown) << c.what;
        // Files are dropped on the picture page only.
        EXPECT_EQ(d->acceptDrops(), c.imageShown) << c.what;
    }
    QByteArray png = picture("PNG");
    auto d = open(png);
    ASSERT_FALSE(d->ImgBytes->pixmap().isNull());
    EXPECT_EQ(d->ImgBytes->pixmap().size(), QSize(3, 2));
}

TEST_F(Lob, LongHexadecimalIsShownOnlyWhenTheUserSaysYes)
{
    const struct {
        const char *what;
        int size;
        int answer;
        bool asked;
        bool shown;
    } cases[] = {
        {"4999 bytes", 4999, IDYES, false, true},
        {"5000 bytes, yes", 5000, IDYES, true, true},
        {"5000 bytes, no", 5000, IDNO, true, false},
        {"1 MB, no", 1 << 20, IDNO, true, false},
    };
    for (const auto &c : cases) {
        testsupport::MessageRecorder recorder;
        recorder.answerWith(c.answer);
        QByteArray value(c.size, '\x01');
        auto d = open(value);
        ASSERT_EQ(d->pagData->currentWidget(), d->tabBinary) << c.what;
        EXPECT_EQ(recorder.requests().size(), c.asked ? 1 : 0) << c.what;
        if (c.asked) {
            EXPECT_EQ(recorder.last().Text, u"5000バイト以上ありますが表示しますか？"_s);
            EXPECT_EQ(recorder.last().defaultButton(), IDNO);
        }
        EXPECT_EQ(d->txtBinary->GetTextLen() > 0, c.shown) << c.what;
    }
}

TEST_F(Lob, OkKeepsAValueUnlessTheUserChangedIt)
{
    const QString japanese = u"日本語"_s;
    const struct {
        const char *what;
        QByteArray bytes;
        QString typed;   // typed on the text page; empty: the page is only looked at
        bool modified;
        QByteArray after;
    } cases[] = {
        {"NULL looked at", QByteArray(), QString(), false, QByteArray()},
        {"UTF-16 text looked at keeps its encoding", utf16le(u"日本ÿ"_s), QString(), false, utf16le(u"日本ÿ"_s)},
        {"bytes with NUL looked at", QByteArray("\0\x01\x02", 3), QString(), false, QByteArray("\0\x01\x02", 3)},
        {"typed text goes back in the encoding it was read in", utf16le(u"日本ÿ"_s), japanese, true,
         utf16le(japanese + u"日本ÿ"_s)},
        {"Shift_JIS text stays Shift_JIS", QByteArray::fromHex("82a082a2"), u"う"_s, true, QByteArray::fromHex("82a482a082a2")},
        {"typed and taken back", "abc"_ba, u"x\b"_s, false, "abc"_ba},
        {"typed into an empty value", QByteArray(), u"x"_s, true, "x"_ba},
        {"typed text keeps the line ends the value had", "a\r\nb\nc\rd"_ba, u"x"_s, true, "xa\r\nb\nc\rd"_ba},
    };
    for (const auto &c : cases) {
        QByteArray value = c.bytes;
        auto d = open(value);
        d->pagData->setCurrentWidget(d->tabText);
        if (!c.typed.isEmpty()) {
            typeAtStart(d->txtData, c.typed);
        }
        d->btnOk->click();
        EXPECT_EQ(d->result(), 1) << c.what;
        EXPECT_EQ(d->Modified(), c.modified) << c.what;
        EXPECT_EQ(value, c.after) << c.what;
    }
    // Text typed and then left for another page is the value that page shows, and OK
    // keeps it.
    QByteArray value = "abc"_ba;
    auto d = open(value);
    d->pagData->setCurrentWidget(d->tabText);
    typeAtStart(d->txtData, u"zz"_s);
    d->pagData->setCurrentWidget(d->tabBinary);
    EXPECT_EQ(d->txtBinary->GetText(), u"7A 7A 61 62 63"_s);
    d->btnOk->click();
    EXPECT_TRUE(d->Modified());
    EXPECT_EQ(value, "zzabc"_ba);
}

// A text with a line wider than the text page's editor reaches is shown read-only with a
// word why: typing there changes nothing. A shorter text read later is edited again.
TEST_F(Lob, ALineWiderThanTheEditorReachesIsNotEdited)
{
    QByteArray value = QByteArray(20000, 'x') + "\r\nabc";
    auto d = open(value);
    d->pagData->setCurrentWidget(d->tabText);
    const auto *note = d->findChild<QLabel *>(u"lblLongLine"_s);
    ASSERT_NE(note, nullptr);
    EXPECT_TRUE(note->isVisible());
    EXPECT_TRUE(note->text().contains(u"10000"_s)) << note->text().toStdString();
    typeAtStart(d->txtData, u"new"_s);
    EXPECT_FALSE(d->Modified());

    const QString name = files.filePath(u"short.txt"_s);
    writeFile(name, "a\rb");
    d->AskOpenFileName = [&](TfrmLob *) { return name; };
    boxes.answerWith(IDOK);
    d->btnLoadFromFile->click();
    d->pagData->setCurrentWidget(d->tabText);
    EXPECT_FALSE(note->isVisible());
    typeAtStart(d->txtData, u"x"_s);
    d->btnOk->click();
    EXPECT_EQ(value, "xa\rb"_ba);
}

// A line the text page held whole is never made wider than it reaches: a paste or a
// character typed past a 10,000-column line's end is taken back with a word why, and OK
// gives back the value as it was.
TEST_F(Lob, AChangeThatMakesALineWiderThanTheEditorReachesIsTakenBack)
{
    const QByteArray full = QByteArray(10000, 'x') + "\r\nabc";
    const struct {
        const char *what;
        QByteArray bytes;
        std::function<void(TfrmLob *)> act;
    } cases[] = {
        {"typed past the end of a full line", full,
         [](TfrmLob *d) {
             testsupport::click(d->txtData);
             testsupport::keyTo(d->txtData, Qt::Key_Home, Qt::ControlModifier);
             testsupport::keyTo(d->txtData, Qt::Key_End);
             testsupport::typeTextTo(d->txtData, u"Z"_s);
         }},
        {"a long line pasted", "abc"_ba,
         [](TfrmLob *d) {
             QApplication::clipboard()->setText(QString(20000, u'p'));
             testsupport::click(d->txtData);
             // The frame's paste command, as its Ctrl+V gives it to the focused editor.
             d->txtData->EditCommand(TEditCommand::Paste);
         }},
    };
    for (const auto &c : cases) {
        QByteArray value = c.bytes;
        auto d = open(value);
        d->pagData->setCurrentWidget(d->tabText);
        const qsizetype asked = boxes.requests().size();
        c.act(d.get());
        ASSERT_TRUE(QTest::qWaitFor([&] { return boxes.requests().size() > asked; }, 5000))
            << c.what;
        EXPECT_TRUE(boxes.last().Text.contains(u"10000"_s)) << boxes.last().Text.toStdString();
        EXPECT_TRUE(d->txtData->RowsWithinColumns()) << c.what;
        // The caret is in view, and the text before it as far as the view reaches.
        EXPECT_LE(d->txtData->TopCol(), d->txtData->Col()) << c.what;
        EXPECT_LT(d->txtData->Col() - d->txtData->TopCol(), d->txtData->ColCount()) << c.what;
        if (d->txtData->Col() < d->txtData->ColCount()) {
            EXPECT_EQ(d->txtData->TopCol(), 0) << c.what;
        }
        d->btnOk->click();
        EXPECT_EQ(value, c.bytes) << c.what;
    }
}

// The text page keeps the line ends of a text pasted into it, and its copy takes out the
// value's own: neither becomes the line end a user types.
TEST_F(Lob, TheTextPageKeepsTheLineEndsOfWhatIsPastedAndCopied)
{
    QByteArray value = "a\rb"_ba;
    auto d = open(value);
    d->pagData->setCurrentWidget(d->tabText);
    testsupport::click(d->txtData);
    d->txtData->SelectAll();
    // The frame's copy and paste commands, as its Ctrl+C and Ctrl+V give them to the
    // focused editor.
    d->txtData->EditCommand(TEditCommand::Copy);
    EXPECT_EQ(QApplication::clipboard()->text(), u"a\rb"_s);
    QApplication::clipboard()->setText(u"x\r\ny\rz"_s);
    testsupport::keyTo(d->txtData, Qt::Key_End, Qt::ControlModifier);
    d->txtData->EditCommand(TEditCommand::Paste);
    d->btnOk->click();
    EXPECT_EQ(value, "a\rbx\r\ny\rz"_ba);
}

TEST_F(Lob, ReadOnlyOffersNoChange)
{
    QByteArray value = "abc"_ba;
    auto d = open(value, true);
    for (QPushButton *b : {d->btnOk, d->btnDataDelete, d->btnLoadFromFile, d->btnImageOpen})
        EXPECT_FALSE(b->isEnabled()) << b->objectName().toStdString();
    EXPECT_TRUE(d->btnSaveToFile->isEnabled());
    EXPECT_TRUE(d->txtData->ReadOnly());
    d->pagData->setCurrentWidget(d->tabText);
    EXPECT_EQ(d->txtData->GetText(), u"abc"_s);
    EXPECT_FALSE(d->lblCommit->isVisible());
}

TEST_F(Lob, DeletingAsksAndEndsWithAnEmptyValue)
{
    for (const int answer : {IDNO, IDYES}) {
        boxes.answerWith(answer);
        QByteArray value = "abc"_ba;
        auto d = open(value);
        d->btnDataDelete->click();
        EXPECT_EQ(boxes.last().Text, u"列値に null をセットしますか？"_s);
        EXPECT_EQ(d->result(), answer == IDYES ? 1 : 0);
        EXPECT_EQ(d->Modified(), answer == IDYES);
        EXPECT_EQ(value, answer == IDYES ? QByteArray() : "abc"_ba);
    }
}

TEST_F(Lob, ReadingAFileReplacesTheValue)
{
    QByteArray bytes("\0\xff\x10", 3);
    bytes += QByteArray(1 << 20, 'z');
    const QString name = files.filePath(u"値.bin"_s);
    writeFile(name, bytes);
    QByteArray value = "old"_ba;
    auto d = open(value);
    d->AskOpenFileName = [&](TfrmLob *) { return name; };
    boxes.answerWith(IDOK);
    boxes.answerWith(IDNO);   // the hexadecimal of a megabyte
    d->btnLoadFromFile->click();
    EXPECT_EQ(value, bytes);
    EXPECT_TRUE(d->Modified());
    EXPECT_EQ(boxes.requests().at(0).Text, u"ファイルからデータを読込みました。"_s);

    // A file that cannot be read leaves the value and says why.
    d->AskOpenFileName = [&](TfrmLob *) { return files.filePath(u"missing"_s); };
    QByteArray other = "keep"_ba;
    auto e = open(other);
    e->AskOpenFileName = d->AskOpenFileName;
    e->btnLoadFromFile->click();
    EXPECT_EQ(other, "keep"_ba);
    EXPECT_FALSE(e->Modified());
    EXPECT_EQ(boxes.last().Flags & MB_ICONERROR, MB_ICONERROR);
}

TEST_F(Lob, DroppingMoreThanOneFileIsRefused)
{
    QByteArray value = picture("PNG");
    auto d = open(value);
    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile(u"/tmp/a"_s), QUrl::fromLocalFile(u"/tmp/b"_s)});
    QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    // Straight to the window: the application's routing of drops wants a drag under way.
    static_cast<QObject *>(d.get())->event(&drop);
    EXPECT_EQ(boxes.last().Text, u"ドロップするファイルは１個にしてください。"_s);
    EXPECT_EQ(value, picture("PNG"));
}

TEST_F(Lob, SavingNamesTheFileByItsPictureFormat)
{
    const struct {
        const char *what;
        QByteArray bytes;
        QString chosen;
        QString written;
    } cases[] = {
        {"a picture gets .png", picture("PNG"), u"pic"_s, u"pic.png"_s},
        {"an unknown value gets nothing", "text"_ba, u"plain"_s, u"plain"_s},
        {"a given extension stays", picture("PNG"), u"pic.dat"_s, u"pic.dat"_s},
    };
    for (const auto &c : cases) {
        QByteArray value = c.bytes;
        auto d = open(value);
        d->AskSaveFileName = [&](TfrmLob *) { return files.filePath(c.chosen); };
        d->btnSaveToFile->click();
        EXPECT_EQ(readFile(files.filePath(c.written)), c.bytes) << c.what;
        EXPECT_EQ(boxes.last().Text, u"ファイルに出力しました。"_s) << c.what;
    }
}

// A write that fails half-way (here: over the file-size limit) must leave the file that
// was there, and must not be reported as done.
TEST_F(Lob, AFailedSaveKeepsTheExistingFile)
{
    const QString name = files.filePath(u"precious.bin"_s);
    writeFile(name, "the user's file"_ba);
    QByteArray value(1 << 20, 'x');
    auto d = open(value);
    d->AskSaveFileName = [&](TfrmLob *) { return name; };
    rlimit before{};
    getrlimit(RLIMIT_FSIZE, &before);
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = before;
    small.rlim_cur = 4096;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    d->btnSaveToFile->click();
    setrlimit(RLIMIT_FSIZE, &before);
    std::signal(SIGXFSZ, oldHandler);
    EXPECT_EQ(readFile(name), "the user's file"_ba);
    EXPECT_EQ(QDir(files.path()).entryList(QDir::Files), QStringList{u"precious.bin"_s});
    EXPECT_EQ(boxes.last().Flags & MB_ICONERROR, MB_ICONERROR);
}

// ---------------------------------------------------------------- through the frame

class LobFrame : public dbtest::DbTest {
protected:
    static void SetUpTestSuite()
    {
        createDatabase(u"flob"_s);
        s_fresh->exec(u"CREATE TABLE lobs (id int PRIMARY KEY, b bytea)"_s);
    }
    void SetUp() override
    {
        DbTest::SetUp();
        qputenv("TESSALY_CONFIG_HOME", settings.path().toLocal8Bit());
        db.ExecSQL(u"TRUNCATE lobs"_s);
        Option.UpdateMode = true;
        Option.UpdateToCommit = true;
        SetValueDialogs({{}, [](TfraData &frame, TDBField &field, QByteArray &value, bool readOnly) {
                             return ShowLobChanges(&frame, field, value, readOnly);
                         }});
        host = new QWidget;
        auto *layout = new QVBoxLayout(host);
        frame = new TfraData(host);
        layout->addWidget(frame);
        frame->SetConnection(&db);
        host->resize(700, 400);
        ASSERT_TRUE(testsupport::activateWindow(host));
    }
    void TearDown() override
    {
        delete host;
        SetValueDialogs({});
    }
    // Opens the table, double-clicks the value of record 1 and lets `act` work the dialog;
    // then moves on so that a changed record is written.
    void editValue(const std::function<void(TfrmLob *)> &act)
    {
        frame->SetSQL(u"SELECT id, b FROM lobs ORDER BY id"_s);
        frame->Prepare();
        frame->Open();
        TktDBGridV *grid = frame->grdData1;
        testsupport::click(grid->viewport(), grid->GetCellRect(1, 1).center());
        bool reached = false;
        testsupport::whenModalShows<TfrmLob>([&](TfrmLob *d) {
            reached = true;
            act(d);
            // A case stopped half-way by a failure would leave the dialog waiting.
            if (d->isVisible()) {
                ADD_FAILURE() << "the dialog was left open";
                d->reject();
            }
        });
        testsupport::doubleClick(grid->viewport(), grid->GetCellRect(1, 1).center());
        EXPECT_TRUE(reached);
        stateAfterDialog = frame->qryData->State();
        testsupport::keyTo(grid, Qt::Key_Down);
    }
    // The stored value as hexadecimal, or "NULL".
    QString stored() { return s_fresh->scalar(u"SELECT coalesce(encode(b, 'hex'), 'NULL') FROM lobs"_s); }

    QTemporaryDir settings;
    QTemporaryDir files;
    QWidget *host = nullptr;
    TfraData *frame = nullptr;
    TDataSetState stateAfterDialog = dsInactive;
    testsupport::MessageRecorder boxes;
};

TEST_F(LobFrame, OkWithoutAChangeLeavesTheRecordAlone)
{
    const struct {
        const char *what;
        QString value;   // SQL
        QString hex;
    } cases[] = {
        {"NULL", u"NULL"_s, u"NULL"_s},
        {"empty", u"''::bytea"_s, QString()},
        {"NUL bytes", u"'\\x00ff0001'::bytea"_s, u"00ff0001"_s},
        {"Japanese text", u"convert_to('日本語のテキスト', 'UTF8')"_s, QString::fromLatin1(u"日本語のテキスト"_s.toUtf8().toHex())},
        {"1 MB", u"convert_to(repeat('x', 1048576), 'UTF8')"_s, QString(u"78"_s).repeated(1 << 20)},
        {"a picture", u"'\\x%1'::bytea"_s.arg(QString::fromLatin1(picture("PNG").toHex())),
         QString::fromLatin1(picture("PNG").toHex())},
    };
    for (const auto &c : cases) {
        db.ExecSQL(u"TRUNCATE lobs"_s);
        db.ExecSQL(u"INSERT INTO lobs VALUES (1, %1)"_s.arg(c.value));
        editValue([](TfrmLob *d) {
            ASSERT_TRUE(testsupport::activateWindow(d));
            // Every page shown looked at, the text page last.
            for (QWidget *page : {d->tabImage, d->tabOther, d->tabBinary, d->tabText})
                if (d->pagData->isTabVisible(d->pagData->indexOf(page)))
                    testsupport::showPageOf(page);
            testsupport::click(d->btnOk);
        });
        EXPECT_EQ(stateAfterDialog, dsBrowse) << c.what;
        EXPECT_EQ(stored(), c.hex) << c.what;
    }
}

TEST_F(LobFrame, TypedTextFilesAndDeletionAreWritten)
{
    QByteArray bytes("\0\x01\xfe\0", 4);
    const QString name = files.filePath(u"value.bin"_s);
    writeFile(name, bytes);
    const struct {
        const char *what;
        std::function<void(TfrmLob *)> act;
        QString hex;
    } cases[] = {
        {"typed Japanese text is stored as UTF-8 with the text it went into",
         [](TfrmLob *d) {
             d->pagData->setCurrentWidget(d->tabText);
             typeAtStart(d->txtData, u"日本"_s);
             d->btnOk->click();
         },
         QString::fromLatin1(u"日本old"_s.toUtf8().toHex())},
        {"a file's bytes with NUL go in unchanged",
         [&](TfrmLob *d) {
             d->AskOpenFileName = [&](TfrmLob *) { return name; };
             d->btnLoadFromFile->click();
             d->btnOk->click();
         },
         u"0001fe00"_s},
        {"a deleted value becomes NULL",
         [&](TfrmLob *d) {
             boxes.answerWith(IDYES);
             d->btnDataDelete->click();
         },
         u"NULL"_s},
        {"Cancel after typing writes nothing",
         [](TfrmLob *d) {
             d->pagData->setCurrentWidget(d->tabText);
             typeAtStart(d->txtData, u"x"_s);
             d->btnCancel->click();
         },
         u"6f6c64"_s},
    };
    for (const auto &c : cases) {
        db.ExecSQL(u"TRUNCATE lobs"_s);
        db.ExecSQL(u"INSERT INTO lobs VALUES (1, 'old')"_s);
        editValue(c.act);
        EXPECT_EQ(stored(), c.hex) << c.what;
    }
}

// The text page edits only what it shows whole: bytes no encoding reads, or a character
// its editor cannot hold, open read-only with a word why, and a character typed and
// taken back leaves the bytes as they were.
TEST_F(LobFrame, AValueTheTextPageCannotShowWholeIsReadOnlyThere)
{
    const struct {
        const char *what;
        const char *hex;
        const char *word; // in the note over the text page
    } cases[] = {
        {"NUL and a byte that is no text", "00ff00", "文字として読めないバイト"},
        {"a NUL inside UTF-8 text", "610062", "U+0000"},
    };
    for (const auto &c : cases) {
        db.ExecSQL(u"TRUNCATE lobs"_s);
        db.ExecSQL(u"INSERT INTO lobs VALUES (1, '\\x%1')"_s.arg(QLatin1String(c.hex)));
        editValue([&c](TfrmLob *d) {
            ASSERT_TRUE(testsupport::activateWindow(d));
            testsupport::showPageOf(d->txtData);
            EXPECT_TRUE(d->lblLongLine->isVisible()) << c.what;
            EXPECT_TRUE(d->lblLongLine->text().contains(QString::fromUtf8(c.word))) << d->lblLongLine->text().toStdString();
            EXPECT_TRUE(d->txtData->ReadOnly()) << c.what;
            testsupport::click(d->txtData);
            testsupport::typeTextTo(d, u"x"_s);
            testsupport::keyTo(d, Qt::Key_Backspace);
            testsupport::click(d->btnOk);
        });
        EXPECT_EQ(stateAfterDialog, dsBrowse) << c.what;
        EXPECT_EQ(stored(), QLatin1String(c.hex)) << c.what;
    }
}

// Text read in an encoding goes back in it; a character that encoding cannot hold is
// asked about first, and No goes on editing.
TEST_F(LobFrame, TextGoesBackInTheEncodingItWasReadIn)
{
    const struct {
        const char *what;
        QByteArray bytes;
        QString typed;
        int answer;  // to the question, 0: none expected
        QString hex; // stored afterwards
    } cases[] = {
        {"Shift_JIS", QByteArray::fromHex("82a082a2"), u"う"_s, 0, u"82a482a082a2"_s},
        {"UTF-16 little-endian", utf16le(u"日本ÿ"_s), u"x"_s, 0, QString::fromLatin1(utf16le(u"x日本ÿ"_s).toHex())},
        {"a character Shift_JIS lacks, written as UTF-8", QByteArray::fromHex("82a082a2"), u"é"_s, IDYES,
         QString::fromLatin1(u"éあい"_s.toUtf8().toHex())},
        {"a character Shift_JIS lacks, No", QByteArray::fromHex("82a082a2"), u"é"_s, IDNO, u"82a082a2"_s},
    };
    for (const auto &c : cases) {
        db.ExecSQL(u"TRUNCATE lobs"_s);
        db.ExecSQL(u"INSERT INTO lobs VALUES (1, '\\x%1')"_s.arg(QString::fromLatin1(c.bytes.toHex())));
        const qsizetype asked = boxes.requests().size();
        if (c.answer)
            boxes.answerWith(c.answer);
        editValue([&](TfrmLob *d) {
            ASSERT_TRUE(testsupport::activateWindow(d));
            testsupport::showPageOf(d->txtData);
            EXPECT_FALSE(d->txtData->ReadOnly()) << c.what;
            typeAtStart(d->txtData, c.typed);
            testsupport::click(d->btnOk);
            // No keeps the dialog open on the text typed.
            EXPECT_EQ(d->isVisible(), c.answer == IDNO) << c.what;
            if (d->isVisible())
                testsupport::click(d->btnCancel);
        });
        EXPECT_EQ(boxes.requests().size() - asked, c.answer ? 1 : 0) << c.what;
        if (c.answer) {
            EXPECT_TRUE(boxes.last().Text.contains(u"SHIFT-JIS"_s)) << boxes.last().Text.toStdString();
        }
        EXPECT_EQ(stored(), c.hex) << c.what;
    }
}

TEST_F(LobFrame, TheEditSwitchUpOpensTheDialogReadOnly)
{
    db.ExecSQL(u"INSERT INTO lobs VALUES (1, 'old')"_s);
    frame->btnUpdate->setChecked(false);
    editValue([](TfrmLob *d) {
        EXPECT_FALSE(d->btnOk->isEnabled());
        d->btnCancel->click();
    });
    EXPECT_EQ(stored(), u"6f6c64"_s);
}

// Typed at the end of the text page's text: the page turned to by a click on its tab,
// a click into the text, Ctrl+End and the keys, all through the dialog's window.
void typeAtEnd(TfrmLob *d, const QString &text)
{
    testsupport::showPageOf(d->txtData);
    testsupport::click(d->txtData);
    testsupport::keyTo(d, Qt::Key_End, Qt::ControlModifier);
    testsupport::typeTextTo(d, text);
}

// Text typed on the text page is never dropped without a word: another page turned to
// takes it as the value and shows its bytes, the text page turned to again shows it, and
// OK on any page stores it. Where the value's encoding cannot hold it, the question comes
// as the page is left, and No stays on the text typed.
TEST_F(LobFrame, TypedTextGoesWithTheUserToAnotherPage)
{
    enum class Page { Binary, Other };
    const struct {
        const char *what;
        bool takenBack;   // Backspace after the typing
        Page page;        // turned to after it
        bool back;        // the text page turned to again before the end
        bool ok;          // the end: OK, else Cancel
        const char *hex;  // stored afterwards
    } cases[] = {
        {"to the binary page, back, OK", false, Page::Binary, true, true, "e697a5e69cac5a"},
        {"to the binary page, OK there", false, Page::Binary, false, true, "e697a5e69cac5a"},
        {"to the other page, OK there", false, Page::Other, false, true, "e697a5e69cac5a"},
        {"typed and taken back, to the binary page, OK", true, Page::Binary, false, true, "e697a5e69cac"},
        {"Cancel on the binary page", false, Page::Binary, false, false, "e697a5e69cac"},
    };
    for (const auto &c : cases) {
        db.ExecSQL(u"TRUNCATE lobs"_s);
        db.ExecSQL(u"INSERT INTO lobs VALUES (1, convert_to('日本', 'UTF8'))"_s);
        editValue([&](TfrmLob *d) {
            ASSERT_TRUE(testsupport::activateWindow(d));
            typeAtEnd(d, u"Z"_s);
            if (c.takenBack)
                testsupport::keyTo(d, Qt::Key_Backspace);
            testsupport::showPageOf(c.page == Page::Binary ? static_cast<QWidget *>(d->txtBinary) : d->btnSaveToFile);
            if (c.page == Page::Binary) {
                EXPECT_EQ(d->txtBinary->GetText(), c.takenBack ? u"E6 97 A5 E6 9C AC"_s : u"E6 97 A5 E6 9C AC 5A"_s)
                    << c.what;
            }
            if (c.back) {
                testsupport::showPageOf(d->txtData);
                EXPECT_EQ(d->txtData->GetText(), u"日本Z"_s) << c.what;
            }
            testsupport::click(c.ok ? d->btnOk : d->btnCancel);
        });
        EXPECT_EQ(stored(), QString::fromLatin1(c.hex)) << c.what;
    }

    // A character Shift_JIS lacks: the question as the page is left; No keeps the page and
    // the text typed, Yes writes the value in UTF-8.
    for (const int answer : {IDNO, IDYES}) {
        db.ExecSQL(u"TRUNCATE lobs"_s);
        db.ExecSQL(u"INSERT INTO lobs VALUES (1, '\\x82a082a2')"_s);
        const qsizetype asked = boxes.requests().size();
        boxes.answerWith(answer);
        editValue([&](TfrmLob *d) {
            ASSERT_TRUE(testsupport::activateWindow(d));
            typeAtEnd(d, u"é"_s);
            testsupport::click(d->pagData->tabBar(), d->pagData->tabBar()->tabRect(d->pagData->indexOf(d->tabBinary)).center());
            EXPECT_EQ(d->pagData->currentWidget(), answer == IDNO ? d->tabText : d->tabBinary);
            EXPECT_EQ(d->txtData->GetText(), u"あいé"_s);
            testsupport::click(answer == IDNO ? d->btnCancel : d->btnOk);
        });
        ASSERT_EQ(boxes.requests().size() - asked, 1);
        EXPECT_TRUE(boxes.last().Text.contains(u"SHIFT-JIS"_s)) << boxes.last().Text.toStdString();
        EXPECT_EQ(stored(), answer == IDNO ? u"82a082a2"_s : QString::fromLatin1(u"あいé"_s.toUtf8().toHex()));
    }
}

// The text page names the encoding it read the value in, and takes typed text only where
// that encoding writes back every byte the user did not change; elsewhere it is read-only
// with a word why, and the value stays as the server holds it.
TEST_F(LobFrame, TheTextPageNamesItsEncodingAndEditsOnlyWhereTheBytesSurvive)
{
    const struct {
        const char *what;
        const char *hex;
        QString shown;
        const char *encoding;   // in the page's word on it
        const char *why;        // in the note of a read-only page; null: edited
        const char *after;      // stored after "Z" typed at the end and OK
    } cases[] = {
        {"Shift_JIS with NEC-selected IBM characters", "8740ed40", u"①纊"_s, "SHIFT-JIS", "纊", "8740ed40"},
        {"Latin-1", "636166e9", u"café"_s, "ISO-8859-1", nullptr, "636166e95a"},
        {"UTF-16 with a lone surrogate", "fffe00d8", QString(), "不明", "文字として読めないバイト", "fffe00d8"},
        {"UTF-16 little-endian", "e5652c67ff00", u"日本ÿ"_s, "UTF-16 (LE)", nullptr, "e5652c67ff005a00"},
        {"UTF-8 with a leading U+FEFF", "efbbbf78", u"\ufeffx"_s, "UTF-8", nullptr, "efbbbf785a"},
        {"Shift_JIS", "82a082a2", u"あい"_s, "SHIFT-JIS", nullptr, "82a082a25a"},
    };
    for (const auto &c : cases) {
        db.ExecSQL(u"TRUNCATE lobs"_s);
        db.ExecSQL(u"INSERT INTO lobs VALUES (1, '\\x%1')"_s.arg(QLatin1String(c.hex)));
        editValue([&](TfrmLob *d) {
            ASSERT_TRUE(testsupport::activateWindow(d));
            testsupport::showPageOf(d->txtData);
            auto *named = d->findChild<QLabel *>(u"lblEncoding"_s);
            ASSERT_NE(named, nullptr) << c.what;
            EXPECT_TRUE(named->isVisible()) << c.what;
            EXPECT_TRUE(named->text().contains(QString::fromUtf8(c.encoding))) << c.what << ": " << named->text().toStdString();
            if (!c.shown.isNull()) {
                EXPECT_EQ(d->txtData->GetText(), c.shown) << c.what;
            }
            EXPECT_EQ(d->txtData->ReadOnly(), c.why != nullptr) << c.what;
            EXPECT_EQ(d->lblLongLine->isVisible(), c.why != nullptr) << c.what;
            if (c.why) {
                EXPECT_TRUE(d->lblLongLine->text().contains(QString::fromUtf8(c.why)))
                    << c.what << ": " << d->lblLongLine->text().toStdString();
            }
            typeAtEnd(d, u"Z"_s);
            testsupport::click(d->btnOk);
            // A question that keeps the dialog open would mean a rewrite of the value.
            if (d->isVisible()) {
                ADD_FAILURE() << c.what << ": OK asked " << boxes.last().Text.toStdString();
                testsupport::click(d->btnCancel);
            }
        });
        EXPECT_EQ(stored(), QString::fromLatin1(c.after)) << c.what;
    }
}

} // namespace
