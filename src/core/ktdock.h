// A client area with one widget docked at a side of it, behind a splitter the user
// drags to resize the docked widget. The docked widget keeps its height (top, bottom)
// or width (left, right) when the host is resized.
#pragma once

#include <QPointer>
#include <QWidget>

class TktDockHost;

class TktSplitter : public QWidget {
    Q_OBJECT
public:
    static constexpr int Thickness = 3;
    explicit TktSplitter(TktDockHost *host);

protected:
    void mousePressEvent(QMouseEvent *e) override;
    void mouseMoveEvent(QMouseEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *e) override;

private:
    TktDockHost *m_host;
    int m_pressExtent = -1;
    QPoint m_pressPos;
};

class TktDockHost : public QWidget {
    Q_OBJECT
public:
    enum TAlign { alTop = 1, alBottom = 2, alLeft = 3, alRight = 4 };

    TktDockHost(QWidget *client, QWidget *side, QWidget *parent = nullptr);

    int Align() const { return m_align; }
    void SetAlign(int align);
    // The docked widget's height (top, bottom) or width (left, right); at least 1.
    int SideExtent() const { return m_extent; }
    void SetSideExtent(int extent);
    bool SideVisible() const;
    void SetSideVisible(bool visible);
    TktSplitter *Splitter() const { return m_splitter; }
    bool Vertical() const { return m_align == alTop || m_align == alBottom; }

    // Places the client, the docked widget and the splitter now.
    void Relayout();

protected:
    void resizeEvent(QResizeEvent *e) override;

private:
    QPointer<QWidget> m_client;
    QPointer<QWidget> m_side;
    TktSplitter *m_splitter;
    int m_align = alBottom;
    int m_extent = 100;
};
