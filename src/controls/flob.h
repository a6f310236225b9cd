// The large-value dialog: shows a byte value of a result field as text, as a picture or
// as hexadecimal bytes, and replaces it from typed text or a file.
#pragma once

#include "controls/lineends.h"
#include "platform/textcodec.h"

#include <QByteArray>
#include <QDialog>

#include <functional>
#include <optional>

class QLabel;
class QPushButton;
class QScrollArea;
class QTabWidget;
class TDBField;
class TktMemo;

// The picture format of a value: "BMP", "PNG", "JPG", "GIF", "TIF", "OTHER" for any
// other picture the program reads, "UNKNOWN" when the bytes are no picture.
QString LobImageFormat(const QByteArray &Bytes);
// The value read as text, and the encoding it was read in: First when given and the bytes
// are text of it, else UTF-8, the ANSI code page (CP932), Latin-1, UTF-16 big-endian and
// UTF-16 little-endian, the first that reads every byte as text (a surrogate without its
// partner, a control or a code point without a character is none). Bytes no encoding
// reads whole are read as UTF-8 with a stand-in for each byte that is not text, and the
// reading is not whole.
struct TLobText {
    QString Text;
    TTextEncoding Encoding = TTextEncoding::UTF8;
    bool Whole = true;
    // The first character that the text written in Encoding gives other bytes for (the
    // ANSI code page writes some characters it reads otherwise), or -1.
    qsizetype Rewritten = -1;
};
TLobText LobText(const QByteArray &Bytes, std::optional<TTextEncoding> First = std::nullopt);
// Lines of 16 bytes as two upper-case hexadecimal digits each, separated by blanks.
QString LobHexLines(const QByteArray &Bytes);

// The route of the result frame: true only when the user changed the value and ended
// with OK, so that an unchanged value leaves its record alone.
bool ShowLobChanges(QWidget *AOwner, TDBField &AField, QByteArray &AStream, bool ReadOnly);

class TfrmLob : public QDialog {
    Q_OBJECT
public:
    explicit TfrmLob(QWidget *parent = nullptr);
    ~TfrmLob() override;

    // Shows AField's value modally. True when the user ended with OK; AStream then holds
    // the value (empty for NULL). *Modified (when given) says whether the user changed
    // it: typed text, a file read or the value deleted.
    static bool ShowWindow(QWidget *AOwner, TDBField *AField, QByteArray &AStream, bool ReadOnly,
                           bool *Modified = nullptr);

    QTabWidget *pagData;
    QWidget *tabText, *tabImage, *tabBinary, *tabOther;
    TktMemo *txtData, *txtBinary;
    QPushButton *btnClipCopy, *btnImageOpen, *btnImageSave;
    QScrollArea *scrImage;
    QLabel *ImgBytes;
    QPushButton *btnSaveToFile, *btnLoadFromFile, *btnDataDelete;
    QPushButton *btnOk, *btnCancel, *btnHelp;
    QLabel *lblCommit;
    // On the text page: the encoding the value was read in.
    QLabel *lblEncoding;
    // On the text page: why the value is read-only there (bytes that are no text, bytes
    // the encoding would write otherwise, a line wider than the editor reaches, a
    // character the editor cannot hold).
    QLabel *lblLongLine;

    // The file the open and save buttons use; empty when the user cancelled. Tests put
    // their own answer here.
    std::function<QString(TfrmLob *)> AskOpenFileName;
    std::function<QString(TfrmLob *)> AskSaveFileName;

    // Fills the dialog for a value as ShowWindow does before it shows it.
    void Prepare(QByteArray *Stream, bool ReadOnly);
    QString ImageFormat() const { return FFormat; }
    bool Modified() const;
    // What OK leaves in the stream: text changed on the text page goes back in the
    // encoding it was read in, or in UTF-8 when the user says so for a text that encoding
    // cannot hold. False when the user would rather go on editing.
    bool Accept();

    void btnLoadFromFileClick();
    void btnSaveToFileClick();
    void btnDataDeleteClick();
    void btnClipCopyClick();
    void btnHelpClick();
    // Reads a file's whole content into the value (a drop or the open buttons).
    void LoadFile(const QString &FileName);

protected:
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    void choosePages();
    void fillPage();
    void updateDrops();
    // Text typed on the text page made the value, as Accept describes; false when the
    // user would rather go on editing.
    bool takeText();
    void pageChanged();

    QByteArray *FStream = nullptr;
    QString FFormat;
    // The page the dialog last filled.
    QWidget *FPageShown = nullptr;
    // The text page holds text the user typed since it was last filled with FShownText,
    // read from the value in FShownEncoding.
    bool FTextEdited = false;
    QString FShownText;
    TTextEncoding FShownEncoding = TTextEncoding::UTF8;
    // The encoding typed text was last written in: the text page reads the value in it
    // again, so that the user meets the text typed, not another reading of its bytes.
    std::optional<TTextEncoding> FWrittenEncoding;
    TLineEndKeeper FLineEnds;
    // Text of the text page was written into the value.
    bool FTextWritten = false;
    // The caller's read-only, beside the text page's own for a text it cannot hold whole.
    bool FReadOnly = false;
    // The value itself was replaced (a file, or deleted).
    bool FStreamChanged = false;
    bool FFilling = false;
};
