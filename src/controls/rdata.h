// The result frame every window shows query results in: it runs its host's statement,
// shows the rows in the record grid or the transposed grid, sorts by a title click,
// edits in place, and copies, deletes and aggregates from its tool strip and menus.
#pragma once

#include "controls/ktdbgrid.h"
#include "controls/rdatasql.h"
#include "core/ktoptions.h"

#include <QFrame>

#include <functional>
#include <optional>

class QAction;
class QDateTimeEdit;
class QLabel;
class QMenu;
class QScrollArea;
class QTimer;
class QToolBar;
class QToolButton;
class TDBConnection;
class TfraData;
class TktStringGrid;

// The dialogs the frame opens on a cell; a later folder provides them. Each returns
// true on OK.
struct TValueDialogs {
    // Long text: the text and its NULL flag, changed in place.
    std::function<bool(TfraData &frame, QString &text, bool &isNull, bool readOnly)> ShowMemo;
    // A byte value, read from the field by the dialog: true when the user changed it and
    // ended with OK; the bytes then hold the new value, empty for NULL.
    std::function<bool(TfraData &frame, TDBField &field, QByteArray &value, bool readOnly)> ShowLob;
};
void SetValueDialogs(TValueDialogs dialogs);

// Kinds of value whose editing the host window may refuse, whatever the result allows.
enum class TValueKind {
    LargeObject, // server large objects: their fields stay read-only unless allowed
    LongText,    // a text edited through the long-text dialog
    DateTime,    // a date or time stamp edited through the date overlay
    ByteString,  // a byte string edited through the byte-value dialog
};

// What the result frame asks the window it sits on: the nearest of its parents with this
// interface, up to its work window. A window without it is a plain host: no relation of
// its own, every kind but large objects editable, no widths kept, no comments, and asked
// to reload its data when the result is to be read again.
class TResultHost {
public:
    // Reads the results again itself (the SQL window runs its statements again, and may
    // free and recreate its result frames doing so); false leaves it to the window's reload.
    virtual bool RereadResult(TfraData &frame)
    {
        Q_UNUSED(frame);
        return false;
    }
    // The rows of one table or view, shown by its editor: the typed row limit applies,
    // the client encoding is set before the read, and columns the grids cannot show are
    // reported.
    virtual bool ShowsRelation() const { return false; }
    // The row limit typed on such a host, empty for none.
    virtual QString RowLimit() const { return {}; }
    virtual bool MayEdit(TValueKind kind) const { return kind != TValueKind::LargeObject; }
    // The record grid's column widths are kept per table shown.
    virtual bool KeepsColumnWidths() const { return false; }
    // An edit switch that a result cannot follow goes back up by itself, as it does
    // after the host's own run.
    virtual bool ReleasesEditSwitch() const { return false; }
    // The comment the host's column list gives the column of that name, empty for none.
    virtual QString ColumnComment(const QString &name) const
    {
        Q_UNUSED(name);
        return {};
    }
    // How the user knows the frame's result among the host's (the SQL window's page
    // caption); empty where the host shows one result.
    virtual QString ResultCaption(const TfraData &frame) const
    {
        Q_UNUSED(frame);
        return {};
    }

protected:
    ~TResultHost() = default;
};

// The host of a frame (or of another widget asking the same): the nearest parent with the
// interface, up to the work window (its MDI child, not the frame window around it), or null.
TResultHost *FindResultHost(const QWidget *widget);

// The comment of the named column in a column list of a host (its last data row of that
// name, from row 1): the list may also hold columns the result leaves out.
QString ColumnListComment(const TktStringGrid &list, int nameCol, int commentCol, const QString &name);

// Where and how the spreadsheet output writes: the choices of its dialogs.
struct TXlsOutputChoice {
    QString FileName;
    QString SheetName;
    QString FormFile; // the template, or empty
    int Row = 0;      // the first row and column of the output, from 0
    int Column = 0;
};

class TfraData : public QFrame {
    Q_OBJECT
public:
    explicit TfraData(QWidget *parent = nullptr);
    ~TfraData() override;

    // The connection the result is read from (the host's).
    void SetConnection(TDBConnection *connection);

    QString SQL() const { return FSQL; }
    void SetSQL(const QString &sql);
    QString TableName() const { return FTableName; }
    void SetTableName(const QString &name) { FTableName = name; }
    bool GridType() const { return FGridType; }
    QString Sort() const { return FSort; }
    bool Desc() const { return FDesc; }

    // Asks before an edit not posted in the grids is dropped, as a close asks: true to go
    // on, the edit then given up. Prepare asks it itself (a No ends the host's command
    // silently); a command that must undo a step of its own asks first.
    // With runsAgain, the read runs the result's statement again: one that may write is
    // named in the question, its changes being made once more.
    bool RereadConfirmed(bool runsAgain = false);
    void Prepare();
    void Open();
    // Both grids take or lose in-place editing.
    void SetGridsReadOnly(bool readOnly);
    // The user's transaction the rows were read in has ended without a commit: rolled
    // back, or lost with the connection. The rows may show values the server never
    // stored; said under them until the result is read again. A relation's rows (an
    // editor's data page) go with a lost connection, since they cannot be read again.
    void TransactionUndone();
    // The status bar's text after the statement was stopped with its rows half read and what it
    // changed went back (the host's new run, a re-read, Esc); empty when that is not so.
    QString StoppedStatus() const;

    // The grid now shown.
    TktDBGrid *VisibleGrid() const;
    // The fields the copy and the spreadsheet output write: those of the visible
    // grid's shown columns (rows), in the order they are shown.
    QList<TDBField *> OutputFields() const;
    // A field's title: its display name, or with tmComment the comment the host's
    // column list gives it (the display name when it has none).
    QString FieldTitle(const TDBField &field, TTitleMode mode) const;
    // The whole result as the copy writes it; titles tmNone writes no title line.
    QString ResultText(TTitleMode titles, QChar separator, bool *interrupted, int *done, int *total);
    // Writes the whole result into a workbook as the options ExcelMode and ExcelTitle
    // say, without asking anything; false when Esc stopped it (the file is then not
    // written). Errors are thrown.
    bool WriteSpreadsheet(const TXlsOutputChoice &choice, int *done, int *total);

    TktDBGridV *grdData1;
    TktDBGridH *grdData2;
    QScrollArea *scrButton;
    QToolBar *tolLeft;
    QDateTimeEdit *dtpInputDate;
    TDataSource *dsrTableData;
    TDBQuery *qryData;
    TDBQuery *qryLob;
    TDBQuery *qryTemp;
    QMenu *popRecord;
    QMenu *popColumn;
    QAction *mnuIns, *mnuCopy, *mnuPaste, *mnuDel;
    QAction *mnuSort, *mnuCount, *mnuSum, *mnuAverage, *mnuMax, *mnuMin;
    QMenu *mnugroup;
    QToolButton *btnUpdate, *btnGridType, *btnExcel, *btnCopy, *btnIns, *btnDel, *btnFirst, *btnPrev,
        *btnNext, *btnLast;
    // Says that the result was not read to its end (a memory bound or Esc).
    QLabel *lblFetchState;

    TColumn *SelectedColumn = nullptr;
    TRow *SelectedRow = nullptr;

    // The commands.
    void btnUpdateClick();
    void btnGridTypeClick();
    void btnCopyClick();
    void btnDelClick();
    void btnExcelClick();
    void btnInsClick();
    void Aggregate(TAggregate kind);
    void SortBy(TColumn *item);
    void SetFieldNull();
    void EditCellValue();
    void qryDataAfterOpenClose();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // The date overlay: opened on the current cell when it holds the value whole, closed
    // by Enter, Tab or a click elsewhere with what it wrote, or by Esc with the cell as it
    // was when it opened.
    void openDateOverlay(TktDBGrid *grid, TDBField *f);
    void closeDateOverlay(bool restore);
    struct TDateOpened {
        TDBField *Field = nullptr;
        bool WasEditing = false; // the record was edited or inserted already
        bool WasNull = false;
        QString Text;            // the value as the server wrote it
        bool Written = false;    // the overlay changed the field
        QDateTime Held;          // the overlay's value the field holds now
        QDateTime Shown;         // the overlay's value when it opened
    } FDateOpened;
    void reopenWithSameParams();
    // The result's key is learned once its first rows are on screen, and once its own
    // rows have all been read while they still stream; then the switches follow.
    void scheduleKeyLookup();
    void lookUpKey();
    // A small result the Run left partly unread for its first rows' sake is read to its
    // end as its records arrive: its session is then free and its key can be looked up.
    void readArrived();
    QTimer *m_arrivals = nullptr;
    void updateWritable();
    bool m_keyLookupQueued = false;
    void qryDataBeforeClose();
    // The window the frame sits on, as it answers the frame's questions.
    const TResultHost &host() const;
    QString widthFileName() const;
    void restoreWidths();
    void drawCell(TktDBGrid *grid, QPainter &painter, const QRect &rect, int recNo, TColumn *item,
                  bool highlighted);
    bool gridKeyDown(QKeyEvent *event);
    void showPopup(TktDBGrid *grid, const QPoint &pos, bool recordMenu);
    void navigate(int how);
    void updateFetchState();
    // Reads the rest of the result; false when Esc stopped the reading.
    bool fetchWhole(int *total);
    bool askOutput(TXlsOutputChoice &choice);
    void rereadResult();

    QString FSQL;
    QString FTableName;
    QString FUndoneNote; // TransactionUndone's text, until the next read
    // What was said of the statement stopped half read; empty until it is stopped.
    QString stoppedNote(bool inStatusBar) const;
    bool FStopTold = false;
    // The user's transaction the rows were last read or written in (TDBConnection::
    // TransactionSerial), or none when that was outside a transaction.
    void noteTransaction();
    std::optional<quint64> FTransaction;
    QString FSort;
    bool FDesc = false;
    bool FGridType = false;
    TDBConnection *m_connection = nullptr;
};
