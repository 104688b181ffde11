#pragma once

#include <QFrame>
#include <QList>
#include <QPointer>
#include <QScrollArea>
#include <QString>
#include <QVariant>
#include <QWidget>

#include <optional>

class QPainter;
class QVariantAnimation;

// One choice of a drop-down: the caller's value (compared with ==) and the
// text shown for it.
struct DropdownOption
{
    QVariant value;
    QString label;
};
using DropdownOptionList = QList<DropdownOption>;

// The field look of a drop-down trigger: `active` while its list is open,
// `hovered` while the pointer is over a usable field.
void paintDropdownSurface(QPainter &painter, const QRectF &rect, bool active, bool hovered);

// The chevron of a drop-down trigger; it turns over while the list is open.
class DropdownChevron final : public QWidget
{
    Q_OBJECT
public:
    explicit DropdownChevron(QWidget *parent = nullptr);

    bool expanded() const { return m_expanded; }
    void setExpanded(bool expanded);

    // How far the turn has got: 0 closed, 1 open (animated in between
    // unless the desktop asks for no motion).
    double progress() const { return m_progress; }
    double rotation() const { return 180.0 * m_progress; }
    QColor color() const;

    // For a host that fades itself (a disabled field).
    void setOpacity(double opacity);

    QSize sizeHint() const override { return {14, 14}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    bool m_expanded = false;
    double m_progress = 0;
    double m_opacity = 1;
    QVariantAnimation *m_animation = nullptr;
};

// The scrolling list of a drop-down's options, shown inside its popover:
// pointer hover and a keyboard highlight (arrow keys, clamped at both ends),
// Return picks the highlighted option, Escape dismisses.
class DropdownList final : public QScrollArea
{
    Q_OBJECT
public:
    static constexpr int rowHeight = 30;
    static constexpr int rowGap = 2;
    static constexpr int padding = 5;
    static constexpr int visibleRows = 8;

    // min(count, 8) × 32 + 8: up to eight rows with their gaps and padding.
    static int listHeight(int count);

    DropdownList(DropdownOptionList options, std::optional<QVariant> selection, QWidget *parent = nullptr);

    const DropdownOptionList &options() const { return m_options; }
    std::optional<QVariant> selection() const { return m_selection; }
    void setOptions(DropdownOptionList options);
    void setSelection(std::optional<QVariant> selection);

    std::optional<QVariant> highlighted() const { return m_highlighted; }
    std::optional<QVariant> hovered() const { return m_hovered; }

    enum class Direction { Up, Down, Left, Right };
    void moveHighlight(Direction direction);

    // Row `index` in the coordinates of the scrolled content.
    static QRect rowRect(int index, int width);
    // The row under a point of the scrolled content, or -1.
    int rowAt(const QPoint &contentPoint) const;
    // The row of the first option equal to `value`, or -1.
    int indexOf(const std::optional<QVariant> &value) const;
    QWidget *rows() const { return widget(); }

    QSize sizeHint() const override;

signals:
    void selected(const QVariant &value);
    void dismissed();

protected:
    void showEvent(QShowEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    friend class DropdownRows;
    void setHighlighted(std::optional<QVariant> value);
    void pointerEntered(int row);
    void pointerLeft(int row);
    void pick(int row);
    void relayoutRows();

    DropdownOptionList m_options;
    std::optional<QVariant> m_selection;
    std::optional<QVariant> m_highlighted;
    std::optional<QVariant> m_hovered;
    bool m_shown = false;
};

// Attaches the options popover to a trigger widget: while `expanded` a
// Qt::Popup window below the trigger shows a fresh DropdownList, as wide as
// the trigger but at least `minimumWidth`. A pick closes it and then emits
// picked(); Escape or a click outside closes it picking nothing.
class DropdownOptions final : public QObject
{
    Q_OBJECT
public:
    explicit DropdownOptions(QWidget *trigger);
    ~DropdownOptions() override;

    bool expanded() const { return m_expanded; }
    void setExpanded(bool expanded);

    void setOptions(DropdownOptionList options);
    const DropdownOptionList &options() const { return m_options; }
    void setSelection(std::optional<QVariant> selection);
    void setMinimumWidth(double width);
    double minimumWidth() const { return m_minimumWidth; }

    // The list's width: max(trigger width, minimumWidth).
    int listWidth() const;

    // While open: the popover window and its list.
    QWidget *popup() const;
    DropdownList *list() const;

signals:
    void expandedChanged(bool expanded);
    void picked(const QVariant &value);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void open();
    void close();

    QPointer<QWidget> m_trigger;
    DropdownOptionList m_options;
    std::optional<QVariant> m_selection;
    double m_minimumWidth = 0;
    bool m_expanded = false;
    QPointer<QFrame> m_popup;
    QPointer<DropdownList> m_list;
};
