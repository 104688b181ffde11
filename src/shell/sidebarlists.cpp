/*
 * Draws the sidebar's word rows and keeps a scrolling list of them. A row holds its word, badge
 * and trailing mark as plain state, and two callbacks handed to the button base read that state to
 * measure and paint the label. The list grows a pool of rows on demand, lets the caller's function
 * fill as many as are wanted and hides the rest. A click on a row comes out as the list's signal
 * with the row's index.
 */
#include "shell/sidebarlists.h"

#include "ui/kit/icons.h"
#include "ui/kit/palette.h"
#include "ui/kit/surfaces.h"
#include "ui/kit/tintedtext.h"
#include "shell/sidebarwheelpaging.h"

#include <QLabel>
#include <QPainter>
#include <QScrollBar>
#include <QVBoxLayout>

namespace {

constexpr qreal wordSize = 14;
constexpr qreal trailingGap = 6;
// A 9-pixel arrow; the symbol's own margin makes its box larger.
constexpr qreal arrowSize = 11;
constexpr qreal badgeTextSize = 10;
constexpr qreal badgePaddingX = 5;
constexpr qreal badgePaddingY = 1.5;
constexpr qreal badgeRadius = 5;
constexpr qreal badgeBorder = 0.7;

// The count badge keeps its amber in both appearances.
QColor badgeText()
{
    return QColor::fromRgbF(0.65f, 0.34f, 0.03f);
}

QColor amber(qreal alpha)
{
    return QColor::fromRgbF(0.96f, 0.62f, 0.04f, float(alpha));
}

QFont badgeFont(const QFont &base)
{
    return pixelFont(base, badgeTextSize, QFont::Medium);
}

} // namespace

SidebarRow::SidebarRow(QWidget *parent)
    : DecoratedButton(SidebarRowStyle{}, parent)
{
    setFont(pixelFont(font(), wordSize, QFont::Normal));
    setLabelPainter([this](QPainter &painter, const QRectF &content, const ChromeLook &look) {
        paintLabel(painter, content, look);
    });
    // Uses the same gaps and the same badge-before-arrow choice as paintLabel, so the two must
    // change together. A word 40.2 wide with badge text 18 wide gives 40.2 + 6 + 28 = 74.2,
    // rounded up to 75 so that a lost fraction doesn't elide the word.
    setLabelWidth([this](const QFont &labelFont) {
        qreal width = QFontMetrics(labelFont).horizontalAdvance(m_word);
        if (m_badge)
            width += trailingGap + badgeSize().width();
        else if (m_trailing == Trailing::Arrow)
            width += trailingGap + arrowSize;
        return int(std::ceil(width));
    });
}

void SidebarRow::setWord(const QString &word)
{
    // A refresh configures reused rows again, so an unchanged word skips the relayout and repaint.
    if (m_word == word)
        return;
    m_word = word;
    setAccessibleName(word);
    updateGeometry();
    update();
}

void SidebarRow::setBadge(const std::optional<QString> &badge)
{
    if (m_badge == badge)
        return;
    m_badge = badge;
    updateGeometry();
    update();
}

void SidebarRow::setTrailing(Trailing trailing)
{
    m_trailing = trailing;
    update();
}

bool SidebarRow::isSelected() const
{
    // The selection lives only in the button style; a row with another style counts as not
    // selected.
    const auto *style = std::get_if<SidebarRowStyle>(&buttonStyle());
    return style && style->selected;
}

void SidebarRow::setSelected(bool selected)
{
    if (isSelected() != selected)
        setButtonStyle(SidebarRowStyle{selected});
}

QSizeF SidebarRow::badgeSize() const
{
    if (!m_badge)
        return {};
    const QFontMetricsF metrics(badgeFont(font()));
    return {metrics.horizontalAdvance(*m_badge) + 2 * badgePaddingX, metrics.height() + 2 * badgePaddingY};
}

void SidebarRow::paintLabel(QPainter &painter, const QRectF &content, const ChromeLook &) const
{
    qreal wordRight = content.right();
    if (m_badge) {
        const QSizeF size = badgeSize();
        const QRectF badge(content.right() - size.width(), content.center().y() - size.height() / 2, size.width(),
                           size.height());
        // Keeps the badge's font and pen from leaking into the word, which is drawn below with the
        // painter's incoming ones.
        painter.save();
        paintRoundedPanel(painter, badge, badgeRadius, amber(0.14), amber(0.32), badgeBorder);
        painter.setFont(badgeFont(font()));
        painter.setPen(badgeText());
        painter.drawText(badge, Qt::AlignCenter | Qt::TextSingleLine, *m_badge);
        painter.restore();
        wordRight = badge.left() - trailingGap;
    } else if (m_trailing == Trailing::Arrow) {
        const QRectF arrow(content.right() - arrowSize, content.center().y() - arrowSize / 2, arrowSize, arrowSize);
        Icons::paint(painter, QStringLiteral("arrow.right"), arrow, Palette::muted());
        wordRight = arrow.left() - trailingGap;
    }
    // The word gets what the trailing part leaves: with content from 0 to 200 and an arrow, it
    // ends at 200 - 11 - 6 = 183.
    const QRectF wordRect(content.left(), content.top(), std::max(0.0, wordRight - content.left()), content.height());
    const QString shown = painter.fontMetrics().elidedText(m_word, Qt::ElideRight, int(wordRect.width()));
    painter.drawText(wordRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shown);
}

SidebarRowList::SidebarRowList(QWidget *parent)
    : QScrollArea(parent)
    , m_content(new QWidget)
    , m_layout(new QVBoxLayout(m_content))
    , m_empty(new QLabel(m_content))
{
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setWidgetResizable(true);
    setFocusPolicy(Qt::NoFocus);
    viewport()->setAutoFillBackground(false);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(1);
    m_empty->setTextFormat(Qt::PlainText);
    m_empty->setWordWrap(true);
    m_empty->setFont(pixelFont(font(), 11, QFont::Normal));
    m_empty->hide();
    m_layout->addWidget(m_empty);
    // The stretch stays last in the layout and takes up spare height, so a few rows sit at the
    // top.
    m_layout->addStretch(1);
    setWidget(m_content);
    // The list shows the sidebar through it (setWidget turned filling on).
    m_content->setAutoFillBackground(false);
    SidebarWheelPaging::install(this);
    slimScrollBar(verticalScrollBar(), {7, QMargins(1, 2, 0, 2), 20});
    tintText(m_empty, &Palette::muted);
}

void SidebarRowList::setRows(int count, const std::function<void(SidebarRow &, int)> &configure)
{
    count = std::max(0, count);
    while (m_rows.size() < count) {
        auto *row = new SidebarRow(m_content);
        // Rows are never reordered or removed, so the index caught here stays the row's position
        // for good.
        const int index = int(m_rows.size());
        connect(row, &QAbstractButton::clicked, this, [this, index] { emit rowClicked(index); });
        m_layout->insertWidget(m_layout->count() - 1, row);
        m_rows.append(row);
    }
    // With three rows made, a count of five adds indexes 3 and 4; a later count of two hides 2 to
    // 4 and keeps them for reuse. m_count changes only after this loop, so row() called from
    // configure still answers by the previous count.
    for (int i = 0; i < m_rows.size(); ++i) {
        SidebarRow *row = m_rows[i];
        if (i < count) {
            configure(*row, i);
            row->show();
        } else {
            row->hide();
        }
    }
    m_count = count;
    m_empty->setVisible(m_count == 0 && m_emptyText.has_value());
}

SidebarRow *SidebarRowList::row(int index) const
{
    // Rows kept hidden for reuse lie past m_count and yield null, as does a negative index.
    return index >= 0 && index < m_count ? m_rows[index] : nullptr;
}

void SidebarRowList::setEmptyText(const std::optional<QString> &text)
{
    m_emptyText = text;
    m_empty->setText(text.value_or(QString()));
    // Same test as in setRows, so text and rows can be set in either order.
    m_empty->setVisible(m_count == 0 && m_emptyText.has_value());
}

void SidebarRowList::setEmptyInset(int inset)
{
    m_empty->setContentsMargins(inset, inset, inset, inset);
}

