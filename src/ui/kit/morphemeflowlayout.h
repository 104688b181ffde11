#pragma once

#include <QHash>
#include <QLayout>
#include <QList>
#include <QRectF>
#include <QSizeF>

#include <functional>
#include <optional>

// Places its items left to right in rows, starting a new row when the next
// item does not fit, like words in a paragraph; items keep their own size and
// are centred vertically on their row. Optionally the last item takes the
// rest of its row (or a row of its own when too little is left), for a field
// or button after a run of chips.
class MorphemeFlowLayout final : public QLayout
{
    Q_OBJECT
public:
    struct Params
    {
        double spacing = 0;      // gap between neighbours of a row
        double lineSpacing = 0;  // gap between rows
        bool expandLast = false; // stretch the last item over the rest of its row
        double lastMinWidth = 0; // least width the stretched last item may get
    };

    // One item's share of a row.
    struct Entry
    {
        double width = 0;
        double height = 0;
        friend bool operator==(const Entry &, const Entry &) = default;
    };
    using Row = QList<Entry>;

    // The size of item `index` when offered `proposedWidth` (nullopt: its
    // ideal width). The height offered is always unspecified.
    using Measure = std::function<QSizeF(int index, std::optional<double> proposedWidth)>;

    // The row building shared by sizing and placing. `available` may be
    // infinite; `childProposal` is the width offered to ordinary items.
    static QList<Row> buildRows(const Params &params, int count, double available,
                                std::optional<double> childProposal, bool stretchLast,
                                const Measure &measure);
    // The container's size for a proposed width (nullopt: the ideal size).
    static QSizeF sizeThatFits(const Params &params, int count, std::optional<double> proposedWidth,
                               const Measure &measure);
    // Every item's rectangle inside `bounds`, in item order.
    static QList<QRectF> placements(const Params &params, int count, const QRectF &bounds,
                                    const Measure &measure);

    explicit MorphemeFlowLayout(QWidget *parent = nullptr);
    explicit MorphemeFlowLayout(Params params, QWidget *parent = nullptr);
    ~MorphemeFlowLayout() override;

    Params params() const { return m_params; }
    void setParams(const Params &params);

    // QLayout's integer spacing maps onto Params::spacing.
    int spacing() const;
    void setSpacing(int spacing);

    void addItem(QLayoutItem *item) override;
    int count() const override;
    QLayoutItem *itemAt(int index) const override;
    QLayoutItem *takeAt(int index) override;
    Qt::Orientations expandingDirections() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    void invalidate() override;
    QSize minimumSize() const override;
    QSize sizeHint() const override;
    void setGeometry(const QRect &rect) override;

private:
    QList<QLayoutItem *> visibleItems() const;
    Measure measureFor(const QList<QLayoutItem *> &items) const;

    Params m_params;
    QList<QLayoutItem *> m_items;
    // Heights already worked out, by width, until the items change: a page's
    // layout passes ask about the same width many times.
    mutable QHash<int, int> m_heights;
};
