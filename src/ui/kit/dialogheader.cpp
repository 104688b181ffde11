/*
 * Builds a sheet's title bar from a hand-painted close button and a title label. A click on the
 * button runs the stored close operation, if one is set. Colours come from Palette: the button and
 * the bar read them at each paint, while the label keeps a copy in its own palette, which
 * restyle() renews when the appearance changes.
 */
#include "ui/kit/dialogheader.h"

#include "ui/kit/applicationfont.h"
#include "ui/kit/icons.h"
#include "ui/kit/linkedtext.h"
#include "ui/kit/palette.h"
#include "ui/kit/surfaces.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>

namespace {

// A round close control drawn by us: a quiet disc with a cross that lights
// up under the pointer. It takes no keyboard focus (sheets close on Escape),
// so it never shows a focus ring.
class CloseButton final : public QAbstractButton
{
public:
    explicit CloseButton(QWidget *parent)
        : QAbstractButton(parent)
    {
        setFixedSize(16, 16);
        setFocusPolicy(Qt::NoFocus);
        noFocusRing(this);
        Palette::watch(this);
    }

    QSize sizeHint() const override { return {16, 16}; }

protected:
    void enterEvent(QEnterEvent *event) override
    {
        m_hovered = true;
        update();
        QAbstractButton::enterEvent(event);
    }

    void leaveEvent(QEvent *event) override
    {
        m_hovered = false;
        update();
        QAbstractButton::leaveEvent(event);
    }

    // Limits clicks to the circle of radius 8 and measures from pixel centres. In the 16 by 16
    // button the centre is (8, 8): pixel (0, 0) is off by (-7.5, -7.5), giving 112.5, more than
    // 64, so the corner misses; pixel (0, 7) gives 56.5 and hits.
    bool hitButton(const QPoint &pos) const override
    {
        const QPointF centre = QRectF(rect()).center();
        const QPointF offset = QPointF(pos) + QPointF(0.5, 0.5) - centre;
        return offset.x() * offset.x() + offset.y() * offset.y() <= 8.0 * 8.0;
    }

    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The painted disc is 13 pixels wide, smaller than the clickable circle, and its cross is
        // half that, 6.5 pixels.
        const QRectF disc = QRectF(rect()).adjusted(1.5, 1.5, -1.5, -1.5);
        QColor fill = Palette::border();
        QColor cross = Palette::muted();
        // Pressed is tested before hovered, because the pointer is normally over the button during
        // a press and the accent colour would otherwise win.
        if (isDown()) {
            fill = Palette::deep();
            cross = Qt::white;
        } else if (m_hovered) {
            fill = Palette::accent();
            cross = Qt::white;
        }
        painter.setPen(Qt::NoPen);
        painter.setBrush(fill);
        painter.drawEllipse(disc);
        const qreal mark = disc.width() * 0.5;
        Icons::paint(painter, QStringLiteral("xmark"),
                     QRectF(disc.center().x() - mark / 2, disc.center().y() - mark / 2, mark, mark), cross);
    }

private:
    bool m_hovered = false;
};

} // namespace

DialogHeader::DialogHeader(const QString &title, std::function<void()> close, QWidget *parent)
    : QWidget(parent)
    , m_close(std::move(close))
    , m_closeButton(new CloseButton(this))
    , m_title(new QLabel(this))
{
    setFixedHeight(headerHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);

    m_title->setTextFormat(Qt::PlainText);
    QFont headline = m_title->font();
    // The desktop's headline: the body size, semibold.
    headline.setPixelSize(13);
    // The weight is worked out from the font after its pixel size is set, so keep this order.
    headline.setWeight(faceWeight(headline, QFont::DemiBold));
    m_title->setFont(headline);

    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(16, 0, 16, 0);
    row->setSpacing(12);
    row->addWidget(m_closeButton, 0, Qt::AlignVCenter);
    row->addWidget(m_title, 0, Qt::AlignVCenter);
    // The stretch takes the spare width, which keeps the button and title at the leading edge.
    row->addStretch(1);

    connect(m_closeButton, &QAbstractButton::clicked, this, [this] {
        // A copy, so an operation that replaces or destroys the header
        // still runs to its end.
        const auto close = m_close;
        if (close)
            close();
    });
    connect(&Palette::instance(), &Palette::appearanceChanged, this, [this] { restyle(); });

    setTitle(title);
    noFocusRing(this);
    restyle();
}

QString DialogHeader::title() const
{
    return m_title->text();
}

// Keeps the label, tooltip and accessible name in step, so change the title through here and not
// on the label itself.
void DialogHeader::setTitle(const QString &title)
{
    m_title->setText(title);
    const QString label = QStringLiteral("关闭") + title;
    // Sheet titles may carry a word-book name: never markup.
    m_closeButton->setToolTip(plainToolTip(label));
    m_closeButton->setAccessibleName(label);
}

void DialogHeader::setClose(std::function<void()> close)
{
    // Replaces the operation without touching the connection, since the click handler reads
    // m_close at the time of the click. An empty function makes the button do nothing.
    m_close = std::move(close);
}

void DialogHeader::restyle()
{
    QPalette colours = m_title->palette();
    colours.setColor(QPalette::WindowText, Palette::ink());
    m_title->setPalette(colours);
    update();
}

void DialogHeader::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), Palette::chrome());
    // The line fills the last pixel row, y = 44 at the fixed height of 45.
    painter.fillRect(QRect(0, rect().height() - 1, rect().width(), 1), Palette::border());
}
