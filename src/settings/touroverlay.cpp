/*
 * Shows the quick tour: a dimmed layer over the root widget with a hole around the step's target,
 * and a card with its text and buttons. The step lives in AppModel::tourIndex; buttons, dots and
 * keys write it, and sync() answers by filling the card and showing or hiding the overlay.
 * relayout() then measures the target and places hole and card; it also runs on a timer, on root
 * resizes and on model changes, as a target can move or vanish during a step. TourCardLayout and
 * resolvedTarget() compute the geometry from their arguments alone.
 */
#include "settings/touroverlay.h"

#include "base/preferences.h"
#include "model/appmodel.h"
#include "ui/kit/applicationfont.h"
#include "ui/kit/palette.h"
#include "ui/kit/styledbutton.h"
#include "ui/kit/surfaces.h"
#include "ui/kit/tintedtext.h"
#include "ui/kit/tourtargets.h"

#include <QAbstractButton>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPropertyAnimation>
#include <QVBoxLayout>

namespace {

constexpr qreal dimming = 0.52;
constexpr qreal holeRadius = 11;
constexpr qreal targetGrowth = 6;
// How often relayout() looks for target movements that no connected signal tells of, such as
// scrolling.
constexpr int followIntervalMs = 200;
constexpr int textFadeMs = 100;

// "快速引导 · i / n" on a wash capsule; a label to screen readers, named
// with its text.
class StepCapsule final : public QLabel
{
public:
    explicit StepCapsule(QWidget *parent) : QLabel(parent)
    {
        setTextFormat(Qt::PlainText);
        setFont(pixelFont(font(), 11, QFont::DemiBold));
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        Palette::watch(this);
    }

    QSize sizeHint() const override
    {
        // The fixed size policy makes this the real size, so it is worked out from the text: 8
        // pixels left and right, 3 above and below.
        const QFontMetrics metrics(font());
        return {metrics.horizontalAdvance(text()) + 16, metrics.height() + 6};
    }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF bounds(rect());
        QPainterPath capsule;
        capsule.addRoundedRect(bounds, bounds.height() / 2, bounds.height() / 2);
        painter.fillPath(capsule, Palette::wash());
        painter.setPen(Palette::deep());
        painter.drawText(bounds, Qt::AlignCenter | Qt::TextSingleLine, text());
    }
};

// One progress dot: a click goes to its step.
class StepDot final : public QAbstractButton
{
public:
    StepDot(int step, QWidget *parent) : QAbstractButton(parent)
    {
        // The dots stay out of the Tab order; with the keyboard, the arrow keys handled by the
        // overlay do their job.
        setFocusPolicy(Qt::NoFocus);
        setAccessibleName(QStringLiteral("第 %1 步").arg(step + 1));
        setCursor(Qt::PointingHandCursor);
        Palette::watch(this);
        setCurrent(false);
    }

    void setCurrent(bool current)
    {
        m_current = current;
        // The current dot is a bar of 18 by 6, the others 6 by 6. The corner radius of 3 in
        // paintEvent() is half the height, so the small ones come out as circles.
        setFixedSize(current ? 18 : 6, 6);
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(m_current ? Palette::accent() : Palette::border());
        painter.drawRoundedRect(QRectF(rect()), 3, 3);
    }

private:
    bool m_current = false;
};

// "跳过引导": text only, quiet until hovered. The padding around the text
// holds the keyboard focus ring.
class PlainButton final : public QAbstractButton
{
public:
    static constexpr int padding = 8;

    PlainButton(const QString &text, QWidget *parent) : QAbstractButton(parent)
    {
        setText(text);
        setAccessibleName(text);
        setFont(pixelFont(font(), 12, QFont::Normal));
        setFocusPolicy(Qt::TabFocus);
        setCursor(Qt::PointingHandCursor);
        // Makes Qt repaint the button when the pointer enters or leaves; without it the
        // underMouse() colour in paintEvent() could stay stale.
        setAttribute(Qt::WA_Hover);
        Palette::watch(this);
    }

    QSize sizeHint() const override
    {
        const QFontMetrics metrics(font());
        return {metrics.horizontalAdvance(text()) + 2 * padding, metrics.height() + 8};
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setPen(underMouse() || isDown() ? Palette::ink() : Palette::muted());
        painter.drawText(rect().adjusted(padding, 0, -padding, 0), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                         text());
        if (showsKeyboardFocus(this))
            paintFocusRing(painter, QRectF(rect()), height() / 2.0);
    }
};

} // namespace

// The step's card: header with the step count and the dots, the title and
// body, and the buttons.
class TourOverlay::Card final : public QWidget
{
public:
    Card(AppModel &model, TourOverlay *overlay) : QWidget(overlay), m_model(model)
    {
        Palette::watch(this);
        auto *column = new QVBoxLayout(this);
        // The skip button's text, not its focus padding, lines up with the
        // card's text: the button row starts at the padding, the rest of
        // the card that much further in.
        constexpr int leading = 18;
        // 18 - 8 = 10 pixels here. The header and the text block add 8 of their own, and the skip
        // button's text sits 8 inside the button, so all three start at 18.
        column->setContentsMargins(leading - PlainButton::padding, 15, 18, 15);
        column->setSpacing(0);

        auto *header = new QHBoxLayout;
        header->setSpacing(8);
        header->setContentsMargins(PlainButton::padding, 0, 0, 0);
        m_capsule = new StepCapsule(this);
        header->addWidget(m_capsule, 0, Qt::AlignVCenter);
        header->addStretch(1);
        auto *dots = new QHBoxLayout;
        dots->setSpacing(0);
        for (int step = 0; step < tourSteps().size(); ++step) {
            auto *dot = new StepDot(step, this);
            connect(dot, &QAbstractButton::clicked, this, [this, step] { m_model.setTourStep(step); });
            if (step > 0)
                dots->addSpacing(5); // 4.5 between dots, rounded to whole pixels
            dots->addWidget(dot, 0, Qt::AlignVCenter);
            m_dots.append(dot);
        }
        header->addLayout(dots);
        column->addLayout(header);

        m_text = new QWidget(this);
        auto *text = new QVBoxLayout(m_text);
        text->setContentsMargins(PlainButton::padding, 11, 0, 0);
        text->setSpacing(5);
        m_title = new QLabel(m_text);
        m_title->setTextFormat(Qt::PlainText);
        m_title->setWordWrap(true);
        m_title->setFont(pixelFont(font(), 16, QFont::Bold));
        m_body = new QLabel(m_text);
        // Rich text is needed only for the line height set in showStep(), which a plain-text label
        // does not offer.
        m_body->setTextFormat(Qt::RichText);
        m_body->setWordWrap(true);
        m_body->setFont(pixelFont(font(), 13, QFont::Normal));
        text->addWidget(m_title);
        text->addWidget(m_body);
        column->addWidget(m_text);

        auto *buttons = new QHBoxLayout;
        buttons->setContentsMargins(0, 14, 0, 0);
        buttons->setSpacing(8);
        m_skip = new PlainButton(QStringLiteral("跳过引导"), this);
        connect(m_skip, &QAbstractButton::clicked, overlay, &TourOverlay::skip);
        m_previous = new StyledButton(QStringLiteral("上一步"), QuivButtonStyle{false, true}, this);
        m_previous->setAccessibleName(QStringLiteral("上一步"));
        m_next = new StyledButton(QuivButtonStyle{true, true}, this);
        // Tab reaches the buttons (focusNextPrevChild below); a click leaves
        // the keyboard with the overlay.
        for (QAbstractButton *button : {static_cast<QAbstractButton *>(m_previous), static_cast<QAbstractButton *>(m_next)})
            button->setFocusPolicy(Qt::TabFocus);
        // The index is read at the time of the click, so a click that comes after the tour has
        // ended, or on the first step, does nothing.
        connect(m_previous, &QAbstractButton::clicked, this, [this] {
            if (const std::optional<int> index = m_model.tourIndex(); index && *index > 0)
                m_model.setTourStep(*index - 1);
        });
        connect(m_next, &QAbstractButton::clicked, this, [this] {
            // On the last step the value passed equals the number of steps. What follows is up to
            // the model; shownStep() counts such an index as no step.
            if (const std::optional<int> index = m_model.tourIndex())
                m_model.setTourStep(*index + 1);
        });
        buttons->addWidget(m_skip, 0, Qt::AlignVCenter);
        buttons->addStretch(1);
        buttons->addWidget(m_previous);
        buttons->addWidget(m_next);
        column->addLayout(buttons);

        tintText(m_title, &Palette::ink);
        tintText(m_body, &Palette::muted);
    }

    void showStep(int index)
    {
        const QList<TourStep> &steps = tourSteps();
        // `index` must lie within tourSteps(), as at() does not tolerate anything else; sync()
        // passes only an index that shownStep() has checked.
        const TourStep &step = steps.at(index);
        // False for the first step ever shown and when the same step is shown again, so the text
        // fades only on a move between steps.
        const bool changed = m_step && *m_step != index;
        m_step = index;
        m_capsule->setText(QStringLiteral("快速引导 · %1 / %2").arg(index + 1).arg(steps.size()));
        for (int i = 0; i < m_dots.size(); ++i)
            m_dots.at(i)->setCurrent(i == index);
        m_title->setText(step.title);
        // Line spacing 4 beyond the font's own.
        const int lineHeight = QFontMetrics(m_body->font()).lineSpacing() + 4;
        // Escaping makes <, > and & in a step's text appear as themselves. The text goes in with
        // the last arg(), so a percent sign followed by a digit in it is not taken for a
        // placeholder.
        m_body->setText(QStringLiteral("<div style=\"line-height:%1px\">%2</div>").arg(lineHeight).arg(step.body.toHtmlEscaped()));
        // Hiding a focused button would leave Qt to choose where the focus goes, so on the first
        // step it moves to the next button beforehand.
        if (index < 1 && m_previous->hasFocus())
            m_next->setFocus(Qt::TabFocusReason);
        m_previous->setVisible(index >= 1);
        const QString next = index == steps.size() - 1 ? QStringLiteral("开始使用") : QStringLiteral("下一步");
        m_next->setText(next);
        m_next->setAccessibleName(next);
        if (changed && !Palette::reduceMotion())
            fadeInText();
    }

    // The buttons Tab goes through, in order.
    QList<QAbstractButton *> focusOrder() const
    {
        QList<QAbstractButton *> order;
        for (QAbstractButton *button : {static_cast<QAbstractButton *>(m_skip), static_cast<QAbstractButton *>(m_previous),
                                        static_cast<QAbstractButton *>(m_next)}) {
            // Asks whether the button would show if the card did, so the answer does not depend on
            // the overlay being on screen. The first step gives skip and next, later ones all
            // three.
            if (button->isVisibleTo(this))
                order.append(button);
        }
        return order;
    }

    // The height the card needs at `width`.
    int heightAt(int width) const
    {
        // Wrapped labels need more height in a narrower card. A layout whose height does not
        // depend on its width answers -1, and then the size hint is used.
        const int height = layout()->totalHeightForWidth(width);
        return height >= 0 ? height : layout()->totalSizeHint().height();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF bounds(rect());
        QPainterPath shape;
        shape.addRoundedRect(bounds, 14, 14);
        painter.fillPath(shape, Palette::paper());
        constexpr qreal line = 1.1;
        QColor outline = Palette::accent();
        outline.setAlphaF(0.45f);
        painter.setPen(QPen(outline, line));
        // A pen is centred on its path, so the path is moved in by half the line, 0.55 pixels, and
        // its radius reduced to match; otherwise the outer half of the outline would be clipped at
        // the widget's edge.
        painter.drawRoundedRect(bounds.adjusted(line / 2, line / 2, -line / 2, -line / 2), 14 - line / 2, 14 - line / 2);
    }

private:
    void fadeInText()
    {
        auto *fade = new QGraphicsOpacityEffect(m_text);
        fade->setOpacity(0);
        // Replaces and deletes a fade still running, along with the animation it owns, so stepping
        // quickly restarts the fade instead of stacking effects.
        m_text->setGraphicsEffect(fade);
        auto *animation = new QPropertyAnimation(fade, "opacity", fade);
        animation->setDuration(textFadeMs);
        animation->setStartValue(0.0);
        animation->setEndValue(1.0);
        animation->setEasingCurve(QEasingCurve::OutQuad);
        connect(animation, &QPropertyAnimation::finished, m_text, [text = m_text, fade] {
            if (text->graphicsEffect() == fade)
                text->setGraphicsEffect(nullptr);
        });
        animation->start();
    }

    AppModel &m_model;
    // The step last shown, kept when the tour ends; empty until the first showStep().
    std::optional<int> m_step;
    StepCapsule *m_capsule;
    QList<StepDot *> m_dots;
    QWidget *m_text;
    QLabel *m_title;
    QLabel *m_body;
    PlainButton *m_skip;
    StyledButton *m_previous;
    StyledButton *m_next;
};

qreal TourCardLayout::cardWidth(qreal boundsWidth)
{
    // Leaves one margin on each side and never exceeds maximumWidth. In bounds narrower than two
    // margins the inner max() still gives a width of 1, so the width stays positive.
    return std::min(std::max(boundsWidth - 2 * margin, 1.0), maximumWidth);
}

// Tries the sides of the target first, then above or below, and finally pushes the card into the
// bounds. Suppose the margin is 16, the card 300 wide, the bounds 1000 wide and the target between
// 400 and 500: the left needs 400 >= 332 and the right 1000 >= 832, so both fit. The card goes to
// 500 + 16 = 516, or with `preferLeft` to 400 - 16 - 300 = 84.
QPointF TourCardLayout::cardOrigin(const QSizeF &bounds, const QRectF &target, const QSizeF &card, bool preferLeft)
{
    const qreal w = card.width();
    const qreal h = card.height();
    qreal x = 0;
    qreal y = 0;
    // A step without a visible target has its card in the middle.
    if (target.isEmpty()) {
        x = (bounds.width() - w) / 2;
        y = (bounds.height() - h) / 2;
    } else {
        // Two margins, one between card and target and one between card and the edge of the
        // bounds.
        const bool leftFits = target.left() >= w + 2 * margin;
        const bool rightFits = bounds.width() >= target.right() + 2 * margin + w;
        if (leftFits && (!rightFits || preferLeft)) {
            x = target.left() - margin - w;
            y = target.top();
        } else if (rightFits) {
            x = target.right() + margin;
            y = target.top();
        } else {
            x = target.center().x() - w / 2;
            // Takes the side with more free height, below on a tie. The card may still be too tall
            // for it; the clamping that follows then moves it over the target.
            const bool below = bounds.height() - target.bottom() >= target.top();
            y = below ? target.bottom() + margin : target.top() - margin - h;
        }
    }
    // The outer max() has the last word: a card too large for the bounds starts at the margin and
    // runs over the right or bottom edge, so its top left corner stays in view.
    x = std::max(std::min(x, bounds.width() - w - margin), margin);
    y = std::max(std::min(y, bounds.height() - h - margin), margin);
    return {x, y};
}

TourOverlay::TourOverlay(AppModel &model, QWidget *root)
    : QWidget(root)
    , m_model(model)
    , m_root(root)
    , m_card(new Card(model, this))
{
    setFocusPolicy(Qt::StrongFocus);
    setAccessibleName(QStringLiteral("快速引导"));
    noFocusRing(this);
    Palette::watch(this);
    // Hidden explicitly, so that showing the root does not bring the overlay up with it. The
    // sync() at the end shows it if a tour is already running.
    hide();

    m_follow.setInterval(followIntervalMs);
    connect(&m_follow, &QTimer::timeout, this, &TourOverlay::relayout);
    // The filter is how the overlay follows the root's size and learns of views added to it.
    root->installEventFilter(this);
    connect(&m_model, &AppModel::tourIndexChanged, this, &TourOverlay::sync);
    // Views that carry targets come and go with the page and the word.
    connect(&m_model, &AppModel::pageChanged, this, &TourOverlay::relayout);
    connect(&m_model, &AppModel::wordChanged, this, &TourOverlay::relayout);
    connect(&m_model, &AppModel::entryChanged, this, &TourOverlay::relayout);
    sync();
}

TourOverlay::~TourOverlay() = default;

QRectF TourOverlay::resolvedTarget(TourTarget target, const QHash<TourTarget, QRect> &anchors, const QSizeF &bounds)
{
    const auto anchor = anchors.constFind(target);
    if (anchor == anchors.constEnd())
        return {};
    QRectF rect(*anchor);
    // The roots target is cut to the word viewport where that has an anchor too. Scrolled out of
    // it completely, the target counts as missing and the card is centred.
    if (target == TourTarget::roots) {
        if (const auto viewport = anchors.constFind(TourTarget::wordViewport); viewport != anchors.constEnd())
            rect = rect.intersected(QRectF(*viewport));
    }
    if (rect.isEmpty())
        return {};
    // Grown only after the emptiness test, as growing would turn an empty rectangle into one 12
    // pixels wide. A target at (2, 10) of 40 by 20 grows to x -4 to 48 and y 4 to 36, and the
    // bounds then cut x to 0 to 48.
    return rect.adjusted(-targetGrowth, -targetGrowth, targetGrowth, targetGrowth)
        .intersected(QRectF(QPointF(0, 0), bounds));
}

QWidget *TourOverlay::card() const
{
    return m_card;
}

void TourOverlay::skip()
{
    m_model.setTourIndex(std::nullopt);
    Preferences &preferences = m_model.preferences();
    // Skipping counts as having completed the tour, and saving right away keeps the mark from
    // existing in memory only.
    preferences.setOnboardingCompleted(true);
    preferences.save();
}

std::optional<int> TourOverlay::shownStep() const
{
    // An index out of range is treated as no tour at all, so callers can use the result in
    // tourSteps().at() without another check.
    const std::optional<int> index = m_model.tourIndex();
    if (!index || *index < 0 || *index >= tourSteps().size())
        return std::nullopt;
    return index;
}

void TourOverlay::sync()
{
    const std::optional<int> index = shownStep();
    if (!index) {
        m_follow.stop();
        hide();
        return;
    }
    m_card->showStep(*index);
    // Sized before it is shown, so the first paint already covers the whole root.
    setGeometry(m_root->rect());
    if (isHidden())
        show();
    // Views added or raised while the tour was hidden may lie above the overlay.
    raise();
    // The keyboard stays on a card button Tab put it on.
    if (QWidget *focus = window()->focusWidget(); focus != this && !isAncestorOf(focus))
        setFocus(Qt::OtherFocusReason);
    // Starting a running timer restarts its interval, so sync() can do this at each step.
    m_follow.start();
    relayout();
}

void TourOverlay::relayout()
{
    const std::optional<int> index = shownStep();
    if (!index || isHidden())
        return;
    // This runs five times a second during a step, so here and below a geometry is set only when
    // it differs, which spares needless layout and painting.
    if (geometry() != m_root->rect())
        setGeometry(m_root->rect());
    const TourStep &step = tourSteps().at(*index);
    // Collected afresh each time, since the widgets that carry targets come and go. The overlay
    // sits at the root's origin, so rectangles measured in the root hold here without mapping.
    const QRectF highlight = resolvedTarget(step.target, TourTargets::collect(m_root), QSizeF(size()));
    const int cardWidth = int(TourCardLayout::cardWidth(width()));
    // Measured at the whole-pixel width the card really gets, because a fraction more could wrap
    // the text differently and give a wrong height.
    const int cardHeight = m_card->heightAt(cardWidth);
    const QPointF origin = TourCardLayout::cardOrigin(QSizeF(size()), highlight, QSizeF(cardWidth, cardHeight),
                                                      step.target == TourTarget::roots);
    const QRect cardRect(origin.toPoint(), QSize(cardWidth, cardHeight));
    if (cardRect != m_card->geometry())
        m_card->setGeometry(cardRect);
    // Moving the card repaints what it touches, but the hole is painted by the overlay itself, so
    // a changed highlight needs its own update().
    if (highlight != m_highlight) {
        m_highlight = highlight;
        update();
    }
}

bool TourOverlay::event(QEvent *event)
{
    // The tour's keys are the tour's, even where a shortcut of the window
    // would take them; other shortcuts (the menus') keep working.
    if (event->type() == QEvent::ShortcutOverride) {
        const auto *key = static_cast<QKeyEvent *>(event);
        // Keys of the number pad carry the keypad modifier, so its Enter counts too. With Ctrl,
        // Shift or Alt held the key is not claimed.
        if (key->modifiers() == Qt::NoModifier || key->modifiers() == Qt::KeypadModifier) {
            switch (key->key()) {
            // Accepting the override makes Qt deliver the key as an ordinary press, so Escape
            // reaches keyPressEvent() and not a shortcut. Up and Down are claimed although they do
            // nothing in the tour.
            case Qt::Key_Escape:
            case Qt::Key_Left:
            case Qt::Key_Right:
            case Qt::Key_Up:
            case Qt::Key_Down:
            case Qt::Key_Return:
            case Qt::Key_Enter:
                event->accept();
                return true;
            default:
                break;
            }
        }
    }
    return QWidget::event(event);
}

bool TourOverlay::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_root) {
        switch (event->type()) {
        case QEvent::Resize:
        case QEvent::LayoutRequest:
            relayout();
            break;
        // This event can arrive while the new child is still being constructed or placed, so
        // raise() is queued until control is back in the event loop.
        case QEvent::ChildAdded:
            // Stay above views added to the root after the overlay.
            if (!isHidden())
                QMetaObject::invokeMethod(this, &QWidget::raise, Qt::QueuedConnection);
            break;
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void TourOverlay::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath dim;
    // Under the odd-even rule an area covered twice is left unfilled, so the highlight added
    // inside the full rectangle becomes the hole.
    dim.setFillRule(Qt::OddEvenFill);
    dim.addRect(QRectF(rect()));
    if (!m_highlight.isEmpty())
        dim.addRoundedRect(m_highlight, holeRadius, holeRadius);
    painter.fillPath(dim, QColor::fromRgbF(0, 0, 0, dimming));
    if (m_highlight.isEmpty())
        return;
    constexpr qreal ring = 2;
    painter.setPen(QPen(Palette::accent(), ring));
    painter.setBrush(Qt::NoBrush);
    // Moved in by half the ring's width of 2, so the ring lies wholly inside the hole, with a
    // radius of 11 - 1 = 10.
    painter.drawRoundedRect(m_highlight.adjusted(ring / 2, ring / 2, -ring / 2, -ring / 2), holeRadius - ring / 2,
                            holeRadius - ring / 2);
}

// Every click lands here and goes no further: nothing under the overlay,
// the highlighted control included, can be used while a step shows.
void TourOverlay::mousePressEvent(QMouseEvent *event)
{
    event->accept();
}

void TourOverlay::mouseReleaseEvent(QMouseEvent *event)
{
    event->accept();
}

void TourOverlay::mouseDoubleClickEvent(QMouseEvent *event)
{
    event->accept();
}

void TourOverlay::mouseMoveEvent(QMouseEvent *event)
{
    event->accept();
}

void TourOverlay::wheelEvent(QWheelEvent *event)
{
    // Without this the wheel would reach the root and could scroll the page away beneath the
    // highlight.
    event->accept();
}

void TourOverlay::keyPressEvent(QKeyEvent *event)
{
    // Accepted before the key is looked at, so keys without a role in the tour do not travel on to
    // the root either.
    event->accept();
    const std::optional<int> index = shownStep();
    if (!index)
        return;
    switch (event->key()) {
    case Qt::Key_Escape:
        skip();
        break;
    case Qt::Key_Left:
        if (*index > 0)
            m_model.setTourStep(*index - 1);
        break;
    case Qt::Key_Right:
    case Qt::Key_Return:
    case Qt::Key_Enter:
        m_model.setTourStep(*index + 1);
        break;
    default:
        break;
    }
}

// Qt passes a child's Tab up through its parents, so this also runs when a card button has the
// focus.
bool TourOverlay::focusNextPrevChild(bool next)
{
    // Focus stays with the tour: Tab and Backtab go round the card's buttons.
    // Hidden, the overlay hands nothing on: the main view gives the focus
    // back when the tour ends.
    if (isHidden())
        return true;
    const QList<QAbstractButton *> order = m_card->focusOrder();
    if (order.isEmpty())
        return true;
    // With the focus on the overlay itself the cast gives null, which is not in the list, and the
    // result is -1: Tab then enters at the first button and Backtab at the last.
    const qsizetype current = order.indexOf(qobject_cast<QAbstractButton *>(window()->focusWidget()));
    // Going back adds size - 1 instead of subtracting 1, so the sum never turns negative: from the
    // first of three buttons, (0 + 2) % 3 = 2 is the last.
    qsizetype target = 0;
    if (current < 0)
        target = next ? 0 : order.size() - 1;
    else
        target = (current + (next ? 1 : order.size() - 1)) % order.size();
    order.at(target)->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    return true;
}
