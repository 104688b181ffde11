#include "ui/kit/card.h"

#include "ui/kit/palette.h"
#include "ui/kit/shapeshadow.h"
#include "ui/kit/surfaces.h"

#include <QEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QVBoxLayout>

#include <cmath>

namespace {

const RoundedShadow::Look &cardShadow()
{
    static const RoundedShadow::Look look{Card::cornerRadius, Card::shadowColor(), Card::shadowBlur,
                                          QPointF(0, Card::shadowDrop)};
    return look;
}

} // namespace

// The card's shadow, painted from beneath: a sibling of the card, stacked
// just under it and following its geometry. As a graphics effect of the card
// it would put the effects of the card's buttons inside an effect, which Qt
// cannot paint straight onto a window, and every repaint inside the card
// would go through it.
class CardShadowPlate final : public QWidget
{
public:
    explicit CardShadowPlate(Card *card) : QWidget(card->parentWidget()), m_card(card)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFocusPolicy(Qt::NoFocus);
        card->installEventFilter(this);
        follow();
    }

    // Moves, sizes, shows and stacks the plate as the card is now.
    void follow()
    {
        if (!m_card)
            return;
        if (parentWidget() != m_card->parentWidget()) {
            setParent(m_card->parentWidget());
        }
        if (!parentWidget() || m_card->isHidden()) {
            hide();
            return;
        }
        const int reach = int(std::ceil(RoundedShadow::reach(cardShadow())));
        setGeometry(m_card->geometry().adjusted(-reach, -reach, reach, reach));
        stackUnder(m_card);
        show();
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == m_card) {
            switch (event->type()) {
            case QEvent::Move:
            case QEvent::Resize:
            case QEvent::Show:
            case QEvent::Hide:
            case QEvent::ParentChange:
            case QEvent::ZOrderChange:
                follow();
                break;
            default:
                break;
            }
        }
        return QWidget::eventFilter(watched, event);
    }

    void paintEvent(QPaintEvent *) override
    {
        if (!m_card)
            return;
        QPainter painter(this);
        const QRectF card(QPointF(m_card->geometry().topLeft() - geometry().topLeft()), m_card->size());
        m_shadow.paint(painter, card, cardShadow(), true);
    }

private:
    QPointer<Card> m_card;
    RoundedShadow m_shadow;
};

Card::Card(int padding, QWidget *parent)
    : QWidget(parent)
    , m_padding(padding)
    , m_layout(new QVBoxLayout(this))
{
    m_layout->setContentsMargins(padding, padding, padding, padding);
    m_layout->setSpacing(0);
    // As wide as offered. Its height is the content's at the width it gets
    // (wrapped text included), so a column that should not stretch the card
    // ends with a stretch.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);

    m_shadowPlate = new CardShadowPlate(this);
    Palette::watch(this);
}

QColor Card::shadowColor()
{
    return QColor::fromRgbF(0.06f, 0.24f, 0.36f, 0.06f);
}

Card::~Card()
{
    // Not deleted here: when the parent deletes its children, the plate is
    // one of them too and goes in the same sweep.
    if (m_shadowPlate) {
        m_shadowPlate->hide();
        m_shadowPlate->deleteLater();
    }
}

QWidget *Card::shadowPlate() const
{
    return m_shadowPlate;
}

void Card::setPadding(int padding)
{
    m_padding = padding;
    m_layout->setContentsMargins(padding, padding, padding, padding);
}

void Card::addContent(QWidget *content)
{
    m_layout->addWidget(content);
}

void Card::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    paintRoundedPanel(painter, QRectF(rect()), cornerRadius, Palette::paper(), Palette::border(), borderWidth);
}
