// The wait-event report of an Advanced Server: the wait-state samples of a time range
// (or of all recorded time) counted per database, wait-event type and event, and for a
// chosen event the statements that waited on it. Only such servers are offered.
#pragma once

#include "monitor/ftoolform.h"

class QCheckBox;
class QDateEdit;
class QTimeEdit;
class TDBQuery;
class TktListView;

class TfrmEventList : public TfrmToolForm {
    Q_OBJECT
public:
    explicit TfrmEventList(TfrmObject *AOwner);
    static QString Title();
    // The window for AOwner; without wait-state sampling on its server a warning, and the
    // opening ends silently.
    static TfrmEventList *ShowWindow(TfrmObject *AOwner);

    QDateEdit *dtpEventDateSta = nullptr;
    QTimeEdit *dtpEventTimeSta = nullptr;
    QDateEdit *dtpEventDateEnd = nullptr;
    QTimeEdit *dtpEventTimeEnd = nullptr;
    QCheckBox *chkAllTime = nullptr;
    TktListView *lstEvent = nullptr;
    TktListView *lstQuery = nullptr;
    TDBQuery *qryEventList = nullptr;

    void LoadEventList();
    // The statements of the event Item (the one losing the selection too).
    void lstEventSelectItem(QTreeWidgetItem *Item);
    void chkAllTimeClick();

protected:
    void LoadData() override;
    bool OffersConnection(const TktDBForm *Form) const override;
    void resizeEvent(QResizeEvent *Event) override;

private:
    void BindRange();
    void SizeQueryColumns();
};
