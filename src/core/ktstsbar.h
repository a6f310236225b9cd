// The status bar of the frame window and of the test-data generator: fixed panels
// whose texts the program writes itself. Hints of actions and controls never reach it.
#pragma once

#include <QList>
#include <QPointer>
#include <QStatusBar>

class QLabel;
class QAction;

class TktStatusBar : public QStatusBar {
    Q_OBJECT
public:
    // Three panels: 100 pixels right-aligned, 20 centred, and the last one (at least
    // 50 pixels, left-aligned) takes the rest of the bar.
    explicit TktStatusBar(QWidget *parent = nullptr);

    int PanelCount() const { return int(m_panels.size()); }
    QLabel *Panel(int index) const { return m_panels.value(index); }
    QString PanelText(int index) const;
    // Shows the text at once, also while the caller keeps the UI thread busy.
    // Repaint: the panel is painted at once (while a long step holds the event loop),
    // else with the event loop's next pass.
    void SetPanelText(int index, const QString &text, bool Repaint = true);
    void SetPanelWidth(int index, int width);

    // Actions are never handled here, so no hint is shown by the bar itself.
    bool ExecuteAction(QAction *Action);

protected:
    bool event(QEvent *e) override;
    bool eventFilter(QObject *watched, QEvent *e) override;

private:
    void watchWindow();

    QList<QLabel *> m_panels;
    QPointer<QWidget> m_watched;
};
