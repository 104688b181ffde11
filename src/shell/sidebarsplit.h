#pragma once

#include <QWidget>

// Two panes stacked with a draggable grip between them; each pane keeps at
// least a heading and one row. The upper pane's share of the height is kept
// across resizes for as long as the split lives.
class SidebarSplit : public QWidget
{
    Q_OBJECT
public:
    // The sizes of one size class.
    struct Metrics
    {
        int minimumPane = 0; // a heading plus one row
        int grip = 0;        // the grip strip's height
        int minimumTotal() const { return grip + 2 * minimumPane; }
    };
    static Metrics metrics(bool isShort);

    // A proposed upper height clamped so both panes keep `minimumPane`:
    // min(max(h, m), available − m).
    static qreal boundedHeight(qreal proposed, qreal available, qreal minimumPane);

    // The panes' heights in a split `total` high.
    struct Heights
    {
        qreal available = 0; // the height both panes share
        qreal resting = 0;   // the upper pane without the running drag
        qreal top = 0;       // the upper pane as shown
        qreal bottom() const { return available - top; }
    };
    static Heights heights(qreal total, qreal topShare, qreal dragOffset, bool isShort);

    // The split takes ownership of both panes.
    SidebarSplit(QWidget *top, QWidget *bottom, QWidget *parent = nullptr);

    bool isShort() const { return m_short; }
    void setShort(bool isShort);

    qreal topShare() const { return m_topShare; }
    qreal dragOffset() const { return m_dragOffset; }
    Heights currentHeights() const;
    QWidget *grip() const { return m_grip; }

    // The grip's keyboard and accessibility adjustment: moves the upper
    // pane's resting height by `points` (clamped) and keeps the new share.
    void adjust(qreal points);
    // The grip's accessible value: the upper pane's percentage of the
    // available height, truncated.
    int percentage() const;

    // Used by the grip while it is dragged.
    void dragTo(qreal offset);
    void endDrag(qreal offset);

    QSize minimumSizeHint() const override;
    QSize sizeHint() const override;

signals:
    void splitChanged();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void relayout();

    QWidget *m_top;
    QWidget *m_bottom;
    QWidget *m_grip;
    bool m_short = false;
    qreal m_topShare = 0.5;
    qreal m_dragOffset = 0;
};
