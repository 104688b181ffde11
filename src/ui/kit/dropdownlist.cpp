/*
 * Shows options in a popover beside a trigger widget and reports the value picked. DropdownOptions
 * keeps the options, selection and expanded state; each opening builds a new popup and
 * DropdownList from them, and closing discards both. The list tracks selection, hover and keyboard
 * highlight as values, while DropdownRows paints them and turns pointer events into calls on the
 * list. A pick goes through the list's selected signal to DropdownOptions, which closes the popup
 * and then emits picked; the stored selection changes only through setSelection(). The
 * accessibility classes present the painted rows as separate items.
 */
#include "ui/kit/dropdownlist.h"

#include "ui/kit/applicationfont.h"
#include "ui/kit/buttonstyles.h"
#include "ui/kit/icons.h"
#include "ui/kit/palette.h"
#include "ui/kit/surfaces.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>
#include <functional>

namespace {

// `rows` rows with the gaps between them, inside the padding.
int rowsHeight(int rows)
{
    // Each row is counted with a gap and the last gap is taken off again, so three rows have two
    // gaps between them.
    return rows * (DropdownList::rowHeight + DropdownList::rowGap) - DropdownList::rowGap + 2 * DropdownList::padding;
}

// The popover window: paper under the whole list, and a click on the trigger
// while open only closes it (Qt would otherwise replay the click to the
// trigger, which would open it again at once).
class DropdownPopup final : public QFrame
{
public:
    // The trigger is the Qt parent, so the popup is destroyed with it at the latest. `hidden` runs
    // when the popup is hidden, unless forgetHidden() was called first.
    DropdownPopup(QWidget *trigger, std::function<void()> hidden)
        : QFrame(trigger, Qt::Popup | Qt::FramelessWindowHint)
        , m_trigger(trigger)
        , m_hidden(std::move(hidden))
    {
        setAttribute(Qt::WA_DeleteOnClose);
        Palette::watch(this);
    }

    void forgetHidden() { m_hidden = nullptr; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), Palette::paper());
        painter.setPen(QPen(Palette::border(), 1));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
    }

    void mousePressEvent(QMouseEvent *event) override
    {
        // A popup also receives presses made outside it. The press is compared with the trigger in
        // global coordinates, because the two are separate windows; presses elsewhere keep Qt's
        // normal replay behaviour.
        if (!rect().contains(event->position().toPoint()) && m_trigger) {
            const QRect trigger(m_trigger->mapToGlobal(QPoint(0, 0)), m_trigger->size());
            if (trigger.contains(event->globalPosition().toPoint()))
                setAttribute(Qt::WA_NoMouseReplay);
        }
        QFrame::mousePressEvent(event);
    }

    void hideEvent(QHideEvent *event) override
    {
        QFrame::hideEvent(event);
        // The callback is taken out before it is called, so it runs at most once even if the popup
        // is hidden again.
        if (auto hidden = std::exchange(m_hidden, nullptr))
            hidden();
    }

private:
    QPointer<QWidget> m_trigger;
    std::function<void()> m_hidden;
};

} // namespace

void paintDropdownSurface(QPainter &painter, const QRectF &rect, bool active, bool hovered)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(rect, 8, 8);
    painter.fillPath(shape, active ? Palette::wash() : Palette::control());
    const double width = active ? 1.15 : 1.0;
    QPainterPath edge;
    // A stroke lies half on each side of its path, so the path is moved in by half the width to
    // keep the edge inside `rect`. For an active surface the width is 1.15, the inset 0.575 and
    // the corner radius 7.425, which makes the stroke's outer edge meet the filled shape.
    const QRectF inset = rect.adjusted(width / 2, width / 2, -width / 2, -width / 2);
    edge.addRoundedRect(inset, 8 - width / 2, 8 - width / 2);
    painter.strokePath(edge, QPen(active || hovered ? Palette::accent() : Palette::border(), width));
    painter.restore();
}

// ---------------------------------------------------------------------------

DropdownChevron::DropdownChevron(QWidget *parent)
    : QWidget(parent)
    , m_animation(new QVariantAnimation(this))
{
    setFixedSize(14, 14);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    m_animation->setDuration(170);
    m_animation->setEasingCurve(QEasingCurve::OutQuad);
    // Progress runs from 0 (closed) to 1 (open). It is stored on every step because color() mixes
    // by it and a reversed animation starts from it.
    connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        m_progress = value.toDouble();
        update();
    });
    Palette::watch(this);
}

void DropdownChevron::setExpanded(bool expanded)
{
    if (expanded == m_expanded)
        return;
    m_expanded = expanded;
    const double target = expanded ? 1.0 : 0.0;
    m_animation->stop();
    // With reduced motion, or while hidden, the chevron jumps to its end state, so it never
    // appears halfway through a turn that nobody saw begin.
    if (Palette::reduceMotion() || !isVisible()) {
        m_progress = target;
        update();
        return;
    }
    // Starting from the present progress lets a quick reopen or close turn back smoothly: a
    // chevron stopped at 0.4 while opening closes from 0.4, not from 1.
    m_animation->setStartValue(m_progress);
    m_animation->setEndValue(target);
    m_animation->start();
}

QColor DropdownChevron::color() const
{
    return mixColors(Palette::muted(), Palette::deep(), m_progress);
}

void DropdownChevron::setOpacity(double opacity)
{
    if (opacity == m_opacity)
        return;
    m_opacity = opacity;
    update();
}

void DropdownChevron::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(m_opacity);
    const QPointF centre = QRectF(rect()).center();
    // Rotation acts about the painter's origin, so the origin is moved to the centre and back to
    // turn the chevron in place.
    painter.translate(centre);
    painter.rotate(rotation());
    painter.translate(-centre);
    Icons::paint(painter, QStringLiteral("chevron.down"), QRectF(centre.x() - 5, centre.y() - 5, 10, 10), color());
}

// ---------------------------------------------------------------------------

// The rows of a DropdownList, painted in one widget inside its scroll area.
class DropdownRows final : public QWidget
{
public:
    explicit DropdownRows(DropdownList *list)
        : QWidget(list)
        , m_list(list)
    {
        // A function-local static runs its initialiser once, so the factory is installed once per
        // process however many lists are created.
        static const bool accessible = [] {
            QAccessible::installFactory(&DropdownRows::accessibleFor);
            return true;
        }();
        Q_UNUSED(accessible);
        setMouseTracking(true);
        Palette::watch(this);
    }

    static QAccessibleInterface *accessibleFor(const QString &, QObject *object);

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const auto &options = m_list->m_options;
        // A hovered row takes the place of the keyboard highlight, so at most one of the two is
        // painted as active; the highlight shows again when the hover ends.
        const auto &active = m_list->m_hovered ? m_list->m_hovered : m_list->m_highlighted;
        for (int i = 0; i < options.size(); ++i) {
            const QRect row = DropdownList::rowRect(i, width());
            const bool selected = m_list->m_selection && options[i].value == *m_list->m_selection;
            const bool isActive = active && options[i].value == *active;
            if (selected || isActive) {
                QPainterPath shape;
                shape.addRoundedRect(QRectF(row), 6, 6);
                painter.fillPath(shape, Palette::wash());
            }
            const QColor colour = selected ? Palette::deep() : Palette::ink();
            // QRect::right() is the last pixel inside, hence the + 1. For a row at x = 0 and 100
            // wide, the check mark starts at 81 and the text runs from 9 for 63 pixels, leaving 9
            // before the mark. Unselected rows keep this room too.
            const QRect check(row.right() + 1 - 9 - 10, row.center().y() - 4, 10, 10);
            const QRect text(row.left() + 9, row.top(), check.left() - 9 - (row.left() + 9), row.height());
            painter.setFont(pixelFont(QApplication::font(), 13, selected ? QFont::DemiBold : QFont::Normal));
            painter.setPen(colour);
            painter.drawText(text, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine,
                             painter.fontMetrics().elidedText(options[i].label, Qt::ElideRight, text.width()));
            if (selected)
                Icons::paint(painter, QStringLiteral("checkmark"), QRectF(check), colour);
        }
    }

    void mouseMoveEvent(QMouseEvent *event) override { track(m_list->rowAt(event->position().toPoint())); }
    void leaveEvent(QEvent *) override { track(-1); }

    void mousePressEvent(QMouseEvent *event) override
    {
        m_pressed = event->button() == Qt::LeftButton ? m_list->rowAt(event->position().toPoint()) : -1;
    }

    void mouseReleaseEvent(QMouseEvent *event) override
    {
        const int row = m_list->rowAt(event->position().toPoint());
        // The pressed row is forgotten on any release, and before pick(), which can close the
        // popup. A pick needs a left press and release on the same row, so dragging off a row
        // cancels it.
        const int pressed = std::exchange(m_pressed, -1);
        if (event->button() == Qt::LeftButton && row >= 0 && row == pressed)
            m_list->pick(row);
    }

private:
    // Hover follows entering and leaving rows, not every move inside one, so
    // a keyboard highlight survives a resting pointer.
    void track(int row)
    {
        // Row -1 stands for a gap, the padding or outside. The old row is left before the new one
        // is entered, because pointerLeft() clears the hover and would otherwise have to tell the
        // two rows apart.
        if (row == m_pointerRow)
            return;
        if (m_pointerRow >= 0)
            m_list->pointerLeft(m_pointerRow);
        m_pointerRow = row;
        if (row >= 0)
            m_list->pointerEntered(row);
    }

    DropdownList *m_list;
    int m_pointerRow = -1;
    int m_pressed = -1;
};

// For assistive tools the painted rows are a list with one item per option;
// the selected option is marked selected, the highlighted one focused.
namespace {

class RowAccessible final : public QAccessibleInterface
{
public:
    RowAccessible(DropdownList *list, int index)
        : m_list(list)
        , m_index(index)
    {
    }

    // An item can outlive its list or its option, for instance after setOptions() with fewer
    // entries, so the text, rect and state queries check this first.
    bool isValid() const override { return m_list && m_index < m_list->options().size(); }
    QObject *object() const override { return nullptr; }
    QWindow *window() const override { return m_list ? m_list->window()->windowHandle() : nullptr; }
    QAccessibleInterface *parent() const override
    {
        return m_list ? QAccessible::queryAccessibleInterface(m_list->rows()) : nullptr;
    }
    QAccessibleInterface *child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface *) const override { return -1; }
    QAccessibleInterface *childAt(int, int) const override { return nullptr; }
    QAccessible::Role role() const override { return QAccessible::ListItem; }
    void setText(QAccessible::Text, const QString &) override {}

    QString text(QAccessible::Text kind) const override
    {
        if (!isValid() || kind != QAccessible::Name)
            return {};
        return m_list->options().at(m_index).label;
    }

    QRect rect() const override
    {
        if (!isValid())
            return {};
        QWidget *rows = m_list->rows();
        const QRect row = DropdownList::rowRect(m_index, rows->width());
        return QRect(rows->mapToGlobal(row.topLeft()), row.size());
    }

    QAccessible::State state() const override
    {
        QAccessible::State state;
        if (!isValid())
            return state;
        state.selectable = true;
        state.focusable = true;
        // indexOf() gives -1 for no selection, which matches no item, as child() creates items
        // only for indices from 0 up.
        state.selected = m_list->indexOf(m_list->selection()) == m_index;
        state.focused = m_list->hasFocus() && m_list->indexOf(m_list->highlighted()) == m_index;
        QWidget *rows = m_list->rows();
        // The viewport is mapped into the rows' coordinates: scrolled down by 40 pixels, it starts
        // at y = 40. Items outside it are reported invisible.
        const QRect shown(rows->mapFrom(m_list->viewport(), QPoint(0, 0)), m_list->viewport()->size());
        state.invisible = !shown.intersects(DropdownList::rowRect(m_index, rows->width()));
        return state;
    }

private:
    QPointer<DropdownList> m_list;
    int m_index;
};

class RowsAccessible final : public QAccessibleWidget
{
public:
    RowsAccessible(QWidget *rows, DropdownList *list)
        : QAccessibleWidget(rows, QAccessible::List)
        , m_list(list)
    {
    }

    // The registered items belong to the accessibility cache, not to this object, so they must be
    // removed by id here.
    ~RowsAccessible() override
    {
        for (QAccessible::Id id : std::as_const(m_children))
            QAccessible::deleteAccessibleInterface(id);
    }

    int childCount() const override { return m_list ? int(m_list->options().size()) : 0; }

    QAccessibleInterface *child(int index) const override
    {
        if (index < 0 || index >= childCount())
            return nullptr;
        auto found = m_children.constFind(index);
        // Items are created on first request and remembered by id, so asking twice for one index
        // yields the same interface.
        if (found == m_children.constEnd()) {
            // The cache owns the interface from here on.
            found = m_children.insert(index, QAccessible::registerAccessibleInterface(
                                                 new RowAccessible(m_list, index)));
        }
        return QAccessible::accessibleInterface(*found);
    }

    int indexOfChild(const QAccessibleInterface *child) const override
    {
        for (auto it = m_children.constBegin(); it != m_children.constEnd(); ++it) {
            if (QAccessible::accessibleInterface(it.value()) == child)
                return it.key();
        }
        return -1;
    }

    QAccessibleInterface *childAt(int x, int y) const override
    {
        if (!m_list)
            return nullptr;
        // Between rows rowAt() gives -1, which child() turns into null.
        return child(m_list->rowAt(m_list->rows()->mapFromGlobal(QPoint(x, y))));
    }

private:
    QPointer<DropdownList> m_list;
    mutable QHash<int, QAccessible::Id> m_children;
};

} // namespace

QAccessibleInterface *DropdownRows::accessibleFor(const QString &, QObject *object)
{
    // DropdownRows has no Q_OBJECT macro, so qobject_cast cannot identify it. Null for other
    // objects lets Qt try its other factories.
    if (auto *rows = dynamic_cast<DropdownRows *>(object))
        return new RowsAccessible(rows, rows->m_list);
    return nullptr;
}

int DropdownList::listHeight(int count)
{
    // Counts below 0 are treated as 0 and those above visibleRows are capped; the remaining rows
    // are reached by scrolling.
    return rowsHeight(std::min(std::max(count, 0), visibleRows));
}

QRect DropdownList::rowRect(int index, int width)
{
    // Painting, hit testing, scrolling and accessibility all take their geometry from here, so
    // they agree. The width stops at 0 when the widget is narrower than its padding.
    return QRect(padding, padding + index * (rowHeight + rowGap), std::max(0, width - 2 * padding), rowHeight);
}

DropdownList::DropdownList(DropdownOptionList options, std::optional<QVariant> selection, QWidget *parent)
    : QScrollArea(parent)
    , m_options(std::move(options))
    , m_selection(std::move(selection))
{
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setWidgetResizable(true);
    setFocusPolicy(Qt::StrongFocus);
    viewport()->setAutoFillBackground(false);
    // The rows widget must be set before relayoutRows(), which reaches it through widget().
    setWidget(new DropdownRows(this));
    widget()->setAutoFillBackground(false);
    relayoutRows();
    slimScrollBar(verticalScrollBar());
}

void DropdownList::relayoutRows()
{
    // The scroll area stretches its widget to the viewport, so this minimum is what makes a long
    // list taller than the viewport and therefore scrollable.
    widget()->setMinimumHeight(rowsHeight(int(m_options.size())));
    widget()->update();
}

QSize DropdownList::sizeHint() const
{
    return {126, listHeight(int(m_options.size()))};
}

void DropdownList::setOptions(DropdownOptionList options)
{
    // Highlight and hover are stored as values, so they follow an option that moves; a value no
    // longer present simply matches no row.
    m_options = std::move(options);
    relayoutRows();
}

void DropdownList::setSelection(std::optional<QVariant> selection)
{
    m_selection = std::move(selection);
    widget()->update();
}

// Gives the first option equal to `value`, or -1 when there is no value or no match.
int DropdownList::indexOf(const std::optional<QVariant> &value) const
{
    if (!value)
        return -1;
    for (int i = 0; i < m_options.size(); ++i) {
        if (m_options[i].value == *value)
            return i;
    }
    return -1;
}

// Takes a point in the rows widget's coordinates, scrolling included, not in the viewport's. Gaps
// and padding belong to no row.
int DropdownList::rowAt(const QPoint &contentPoint) const
{
    for (int i = 0; i < m_options.size(); ++i) {
        if (rowRect(i, widget()->width()).contains(contentPoint))
            return i;
    }
    return -1;
}

void DropdownList::setHighlighted(std::optional<QVariant> value)
{
    m_highlighted = std::move(value);
    const int index = indexOf(m_highlighted);
    if (index >= 0) {
        const QRect row = rowRect(index, widget()->width());
        // Puts the row in the middle of the viewport where possible; the scroll bar limits the
        // value at both ends of the list.
        verticalScrollBar()->setValue(row.center().y() - viewport()->height() / 2);
        if (QAccessible::isActive()) {
            QAccessibleEvent moved(widget(), QAccessible::Focus);
            moved.setChild(index);
            QAccessible::updateAccessibility(&moved);
        }
    }
    widget()->update();
}

void DropdownList::showEvent(QShowEvent *event)
{
    QScrollArea::showEvent(event);
    if (m_shown)
        return;
    // The starting highlight is set once, on first showing, so a later show keeps the user's
    // place. It waits for the show because setHighlighted() scrolls by the viewport's height.
    m_shown = true;
    const int selected = indexOf(m_selection);
    if (selected >= 0)
        setHighlighted(m_options[selected].value);
    else if (!m_options.isEmpty())
        setHighlighted(m_options.first().value);
    setFocus(Qt::PopupFocusReason);
}

void DropdownList::moveHighlight(Direction direction)
{
    if (m_options.isEmpty())
        return;
    if (direction != Direction::Up && direction != Direction::Down)
        return;
    // Without a highlight, movement counts from row 0, so Down goes to row 1. The ends do not
    // wrap: with five options, Down on row 4 gives 5, clamped back to 4.
    const int current = std::max(0, indexOf(m_highlighted));
    const int next = std::clamp(current + (direction == Direction::Up ? -1 : 1), 0, int(m_options.size()) - 1);
    // Hover is painted in preference to the highlight, so it is cleared here or the keyboard move
    // would not show.
    m_hovered.reset();
    setHighlighted(m_options[next].value);
}

void DropdownList::pointerEntered(int row)
{
    m_hovered = m_options.value(row).value;
    widget()->update();
}

void DropdownList::pointerLeft(int row)
{
    // Clears the hover only if it still belongs to the row being left, since a key press may have
    // reset it or new options may have replaced the row.
    if (m_hovered && row < m_options.size() && *m_hovered == m_options[row].value) {
        m_hovered.reset();
        widget()->update();
    }
}

void DropdownList::pick(int row)
{
    // Enter with no highlight arrives here as -1 and emits nothing.
    if (row >= 0 && row < m_options.size())
        emit selected(m_options[row].value);
}

void DropdownList::keyPressEvent(QKeyEvent *event)
{
    // Enter on the number pad carries the keypad modifier, which is masked out so that it counts
    // as plain.
    const bool plain = (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
    switch (event->key()) {
    case Qt::Key_Up:
        moveHighlight(Direction::Up);
        return;
    case Qt::Key_Down:
        moveHighlight(Direction::Down);
        return;
    // Returning without the base class keeps these keys from scrolling the area.
    case Qt::Key_Left:
    case Qt::Key_Right:
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (plain)
            pick(indexOf(m_highlighted));
        return;
    case Qt::Key_Escape:
        emit dismissed();
        return;
    default:
        // No type-to-select; other keys (page up and down) scroll as usual.
        QScrollArea::keyPressEvent(event);
    }
}

// ---------------------------------------------------------------------------

DropdownOptions::DropdownOptions(QWidget *trigger)
    : QObject(trigger)
    , m_trigger(trigger)
{
    if (trigger)
        trigger->installEventFilter(this);
}

// The list goes with its trigger: closed when the trigger is hidden, and as
// wide as the trigger when it is resized while open.
bool DropdownOptions::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_trigger) {
        if (event->type() == QEvent::Hide)
            setExpanded(false);
        else if (event->type() == QEvent::Resize && m_popup)
            m_popup->resize(listWidth(), m_popup->height());
    }
    return QObject::eventFilter(watched, event);
}

DropdownOptions::~DropdownOptions()
{
    // The popup is a child of the trigger, not of this object, so it is closed by hand. Its
    // callback captures `this` and is dropped first, so it cannot run on an object being
    // destroyed.
    if (auto *popup = static_cast<DropdownPopup *>(m_popup.data())) {
        popup->forgetHidden();
        popup->close();
    }
}

void DropdownOptions::setExpanded(bool expanded)
{
    if (expanded == m_expanded)
        return;
    // The state changes before the popup does, so a nested call with the same value returns at
    // once, and listeners hear the signal after opening or closing is done.
    m_expanded = expanded;
    if (expanded)
        open();
    else
        close();
    emit expandedChanged(expanded);
}

void DropdownOptions::setOptions(DropdownOptionList options)
{
    m_options = std::move(options);
    // An open list is updated and its popup resized at once; a closed one picks up the stored
    // options when next opened.
    if (m_list) {
        m_list->setOptions(m_options);
        m_popup->resize(listWidth(), DropdownList::listHeight(int(m_options.size())));
    }
}

void DropdownOptions::setSelection(std::optional<QVariant> selection)
{
    m_selection = std::move(selection);
    if (m_list)
        m_list->setSelection(m_selection);
}

void DropdownOptions::setMinimumWidth(double width)
{
    m_minimumWidth = width;
}

int DropdownOptions::listWidth() const
{
    const int trigger = m_trigger ? m_trigger->width() : 0;
    // Fractions round up: a minimum of 120.2 with a 100-pixel trigger gives 121.
    return std::max(trigger, int(std::ceil(m_minimumWidth)));
}

QWidget *DropdownOptions::popup() const
{
    return m_popup;
}

DropdownList *DropdownOptions::list() const
{
    return m_list;
}

void DropdownOptions::open()
{
    if (!m_trigger)
        return;
    // Reached when the popup hides by itself, as after a click outside. The state is brought into
    // line here because setExpanded() was not involved.
    auto *popup = new DropdownPopup(m_trigger, [this] {
        m_popup.clear();
        m_list.clear();
        if (m_expanded) {
            m_expanded = false;
            emit expandedChanged(false);
        }
    });
    auto *list = new DropdownList(m_options, m_selection, popup);
    auto *layout = new QVBoxLayout(popup);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(list);
    m_popup = popup;
    m_list = list;

    connect(list, &DropdownList::selected, this, [this](const QVariant &value) {
        // The list is closed before picked is emitted, so a listener may open it again or change
        // the options. Closing only schedules the popup's deletion, so the list still exists while
        // its signal is being handled.
        setExpanded(false);
        emit picked(value);
    });
    connect(list, &DropdownList::dismissed, this, [this] { setExpanded(false); });

    const QSize size(listWidth(), DropdownList::listHeight(int(m_options.size())));
    popup->resize(size);
    // Opens below the trigger, centred on it, kept on the trigger's screen;
    // above it when there is no room below.
    const QPoint below = m_trigger->mapToGlobal(QPoint(m_trigger->width() / 2 - size.width() / 2,
                                                       m_trigger->height() + 4));
    QPoint at = below;
    if (const QScreen *screen = m_trigger->screen()) {
        const QRect area = screen->availableGeometry();
        // bottom() is the last pixel inside, hence the + 1. On a screen 800 high, a 200-pixel list
        // fits at y = 600 but not at 601. With a trigger at y = 573 and 24 high, below is 601, so
        // the list moves up to 573 - 4 - 200 = 369. If that is above the screen's top, it stays
        // below.
        if (at.y() + size.height() > area.bottom() + 1) {
            const int above = m_trigger->mapToGlobal(QPoint(0, 0)).y() - 4 - size.height();
            if (above >= area.top())
                at.setY(above);
        }
        // std::clamp needs its upper bound to be no less than its lower one. The inner max ensures
        // that for a list wider than the screen, which then starts at the left edge.
        at.setX(std::clamp(at.x(), area.left(), std::max(area.left(), area.right() + 1 - size.width())));
    }
    popup->move(at);
    popup->show();
    list->setFocus(Qt::PopupFocusReason);
}

void DropdownOptions::close()
{
    if (auto *popup = static_cast<DropdownPopup *>(m_popup.data())) {
        // Dropping the callback first leaves setExpanded() as the one that reports this closing.
        popup->forgetHidden();
        m_popup.clear();
        m_list.clear();
        popup->close();
    }
}
