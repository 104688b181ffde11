#pragma once

#include "model/tour.h"

#include <QHash>
#include <QRect>
#include <QRectF>
#include <QTimer>
#include <QWidget>

#include <optional>

class AppModel;

// Where the guided tour's card goes, as pure rules over the overlay's size
// (B), the highlighted target (T, null when there is none) and the card.
namespace TourCardLayout {

constexpr qreal margin = 14;
constexpr qreal maximumWidth = 336;

// min(max(B.width − 28, 1), 336).
qreal cardWidth(qreal boundsWidth);

// The card's top-left corner: centred without a target; otherwise left of
// it (when it fits there, and either does not fit on the right or the left
// is preferred), else right of it, else centred on it below or above,
// whichever has more room (below on a tie); then kept 14 inside the bounds,
// the top and leading margins winning when the card does not fit.
QPointF cardOrigin(const QSizeF &bounds, const QRectF &target, const QSizeF &card, bool preferLeft);

} // namespace TourCardLayout

// The guided tour over the main view: while AppModel::tourIndex names a step
// it dims the window, rings the step's target (found with TourTargets under
// `root`) and shows the step's card; otherwise it is hidden and lets every
// event through.
class TourOverlay : public QWidget
{
    Q_OBJECT
public:
    // `root` is the view whose marked widgets carry the targets; the overlay
    // is a child of it and covers it.
    TourOverlay(AppModel &model, QWidget *root);
    ~TourOverlay() override;

    // The rectangle to highlight for `target` among `anchors`, in an overlay
    // of `bounds`: the anchor (the roots button cut to the word page's
    // viewport), grown by 6 and cut to the bounds; null when there is no
    // anchor or nothing of it is visible.
    static QRectF resolvedTarget(TourTarget target, const QHash<TourTarget, QRect> &anchors, const QSizeF &bounds);

    // What is highlighted now (null for nothing), and the card.
    QRectF highlight() const { return m_highlight; }
    QWidget *card() const;

    // Ends the tour as finished by the user, without taking the last step:
    // no step shows and onboarding counts as done (saved at once).
    void skip();

protected:
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool focusNextPrevChild(bool next) override;

private:
    class Card;

    std::optional<int> shownStep() const;
    void sync();
    void relayout();

    AppModel &m_model;
    QWidget *m_root;
    Card *m_card;
    QRectF m_highlight;
    // Targets move when their views scroll or animate without telling the
    // root; while a step shows, their places are checked now and then.
    QTimer m_follow;
};
