// The connection box a work window follows one of the frame's connections with, and the
// base of every work window that has one: the box, its width, the window's stored size and
// the one answer to a connection that goes away live here, once for all of them.
#pragma once

#include "core/ktforms.h"

#include <QComboBox>
#include <QWidget>

#include <functional>

class QLabel;

// How wide a connection box is. Long keys (user @ database / server : port) make the
// choice a matter of the window's room: the tool windows show the whole widest caption,
// the windows with boxes beside it keep room for a short one.
struct TConnectionBoxWidth {
    QComboBox::SizeAdjustPolicy Policy;
    int Chars;     // the box's minimum contents length; 0 for none
    bool FillRow;  // the box and its panel take what their row has left
};
inline constexpr TConnectionBoxWidth kBoxWidest{QComboBox::AdjustToContents, 0, false};
inline constexpr TConnectionBoxWidth kBoxShort{QComboBox::AdjustToMinimumContentsLengthWithIcon, 28, false};
inline constexpr TConnectionBoxWidth kBoxShortFill{QComboBox::AdjustToMinimumContentsLengthWithIcon, 24, true};
inline constexpr TConnectionBoxWidth kBoxAtLeast30{QComboBox::AdjustToContentsOnFirstShow, 30, false};

// The labelled box ("　データベース" and the box cmbDBName) of the frame's connections, each
// item captioned with its RecParamCaption of the window's style. Chosen comes when the
// user picks an item.
class TktConnectionBox : public QWidget {
    Q_OBJECT
public:
    TktConnectionBox(QWidget *Parent, int CaptionStyle, const TConnectionBoxWidth &Width,
                     const char *Name = "pnlName", const char *LabelName = "lblName");

    QLabel *Label() const { return FLabel; }
    QComboBox *Box() const { return FBox; }
    // The connection of the item shown; null when none is (or its window is gone).
    TktDBForm *Selected() const;
    // Refills the box with the connections Offers accepts (all without one) and selects
    // Form without signalling; its index, or -1 when Form is not among them.
    int Refill(const TktDBForm *Form);
    std::function<bool(const TktDBForm *)> Offers;
    void SetCaptionStyle(int Style) { FCaptionStyle = Style; }

signals:
    void Chosen();

private:
    QLabel *FLabel;
    QComboBox *FBox;
    int FCaptionStyle;
};

// A work window of the frame with a connection box. The connection chosen in the box is
// its owner form; when the frame's connections change, the box follows, and when the one
// shown goes away the window answers as ConnectionGone says.
class TktConnForm : public TktForm {
    Q_OBJECT
public:
    // LayoutKey: the window's key below GUI, where its size is kept.
    TktConnForm(QObject *AOwner, const QString &LayoutKey, int CaptionStyle, const TConnectionBoxWidth &Width,
                const char *PanelName = "pnlName", const char *LabelName = "lblName");

    TktConnectionBox *pnlName = nullptr;
    QComboBox *cmbDBName = nullptr;

    TktDBForm *SelectedConnection() const { return pnlName->Selected(); }
    // Closes the window; when its connection has gone, what the user would lose is kept
    // first (KeepUnsavedWork).
    void CloseKeepingWork();
    void DBChange(QObject *Sender) override;
    void LoadFormLayout() override;
    void SaveFormLayout() override;

protected:
    // The whole settings key of the window's layout (RegRoot\GUI\LayoutKey).
    QString LayoutKey() const;
    // Fills the box and selects Form without signalling (see TktConnectionBox::Refill).
    int FillConnections(const TktDBForm *Form) { return pnlName->Refill(Form); }
    // The user chose a connection in the box.
    virtual void ConnectionChosen() = 0;
    // Whether the box offers Form; all of the frame's connections by default.
    virtual bool OffersConnection(const TktDBForm *Form) const;
    // The answer to the connection shown going away. A run under way on it is stopped
    // (StopRunForClose) and the window closes when the run has ended, out of its stack;
    // otherwise the window keeps what the user would lose (KeepUnsavedWork) and closes.
    void ConnectionGone();
    // Stops a run under way and has the window close once it has ended; false when none
    // runs.
    virtual bool StopRunForClose() { return false; }
    virtual void KeepUnsavedWork() {}

private:
    QString FLayoutKey;
};
