/*
 * Builds a static page from top to bottom: a notice panel, a note and a row of sponsor cards made
 * from a fixed table. Each card asks paymentImage() for its code while it is constructed, so the
 * file is read and cut once and painting later only scales the finished picture. When nothing can
 * be cut, the card carries its title alone.
 */
#include "settings/aboutsettings.h"

#include "base/apppaths.h"
#include "settings/settingswidgets.h"
#include "ui/kit/applicationfont.h"
#include "ui/kit/palette.h"
#include "ui/kit/shapeshadow.h"
#include "ui/kit/surfaces.h"
#include "ui/kit/tintedtext.h"

#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include <cmath>

namespace {

constexpr int sponsorHeight = 300;

struct Sponsor
{
    QString title;
    QString asset;
    QRect crop;
};

const Sponsor sponsors[] = {
    {QStringLiteral("微信支付"), QStringLiteral("sponsor-wechat.jpg"), QRect(354, 438, 568, 568)},
    {QStringLiteral("支付宝"), QStringLiteral("sponsor-alipay.jpg"), QRect(216, 643, 742, 742)},
};

// The unofficial-tool notice on a wash panel.
class NoticePanel final : public QLabel
{
public:
    NoticePanel(const QString &text, QWidget *parent) : QLabel(text, parent)
    {
        setTextFormat(Qt::PlainText);
        setWordWrap(true);
        setFont(pixelFont(font(), 12));
        setContentsMargins(11, 11, 11, 11);
        tintText(this, [] { return Palette::muted(); });
        Palette::watch(this);
    }

protected:
    void paintEvent(QPaintEvent *event) override
    {
        QPainter painter(this);
        paintRoundedPanel(painter, QRectF(rect()), 10, Palette::wash(), Qt::transparent, 0);
        // QLabel::paintEvent() opens a painter of its own on this widget, and two may not be
        // active at once, so this one ends first. The order also puts the text over the panel.
        painter.end();
        QLabel::paintEvent(event);
    }
};

// The code itself: scaled to fit, kept sharp, on a white rounded panel.
class CodeImage final : public QWidget
{
public:
    CodeImage(QImage image, QWidget *parent) : QWidget(parent), m_image(std::move(image))
    {
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        paintRoundedPanel(painter, QRectF(rect()), 8, Qt::white, Qt::transparent, 0);
        const QRectF room = QRectF(rect()).adjusted(12, 12, -12, -12);
        // The whole code fits into the room and keeps its proportions: a 200 × 240 widget leaves
        // 176 × 216, so a 682 × 682 picture is drawn at 176 × 176 with its corner at (12, 32).
        QSizeF shown = QSizeF(m_image.size()).scaled(room.size(), Qt::KeepAspectRatio);
        QRectF target(QPointF(0, 0), shown);
        target.moveCenter(room.center());
        // Smoothing would blur the borders between dark and light modules, which a scanner has to
        // tell apart.
        painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
        painter.drawImage(target, m_image);
    }

private:
    QImage m_image;
};

// One sponsor card: the title and, when the code could be cut, the code.
class SponsorCard final : public QWidget
{
public:
    SponsorCard(const Sponsor &sponsor, QWidget *parent) : QWidget(parent)
    {
        setAccessibleName(sponsor.title);
        auto *column = new QVBoxLayout(this);
        column->setContentsMargins(14, 14, 14, 14);
        column->setSpacing(10);
        QLabel *title = SettingsWidgets::label(sponsor.title, 14, this);
        title->setFont(pixelFont(title->font(), 14, QFont::DemiBold));
        title->setAlignment(Qt::AlignHCenter);
        column->addWidget(title);
        if (const std::optional<QImage> code = AboutSettings::paymentImage(sponsor.asset, sponsor.crop))
            column->addWidget(new CodeImage(*code, this), 1);
        else
            column->addStretch(1);
        auto *shadow = new ShapeShadow([](const QRectF &bounds) { return ShapeShadow::Rounded{bounds, 13}; }, this);
        shadow->setColor(QColor::fromRgbF(0.06f, 0.24f, 0.36f, 0.05f));
        shadow->setBlurRadius(10);
        shadow->setOffset(QPointF(0, 3));
        setGraphicsEffect(shadow);
        Palette::watch(this);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        paintRoundedPanel(painter, QRectF(rect()), 13, Palette::paper(), Palette::border(), 0.8);
    }
};

} // namespace

std::optional<QImage> AboutSettings::paymentImage(const QImage &image, const QRect &crop)
{
    // A crop partly outside is trimmed, not refused: 568 pixels from x = 354 in an image 800 wide
    // keep 446 columns. A null image has an empty rectangle, so nothing is left of the crop.
    const QRect cut = crop.intersected(image.rect());
    if (image.isNull() || cut.isEmpty())
        return std::nullopt;
    const QImage code = image.copy(cut);
    // The width sets the margin on all four sides. A 568 × 568 cut gets 56.8, so the frame would
    // measure 681.6 and is rounded up to 682; rounding down would take from the right and bottom
    // margin.
    const qreal margin = 0.1 * cut.width();
    QImage framed(QSize(int(std::ceil(cut.width() + 2 * margin)), int(std::ceil(cut.height() + 2 * margin))),
                  QImage::Format_RGB32);
    // A QImage made from a size holds undefined pixels, so the margin has to be filled before the
    // code is drawn.
    framed.fill(Qt::white);
    QPainter painter(&framed);
    painter.drawImage(QPointF(margin, margin), code);
    return framed;
}

std::optional<QImage> AboutSettings::paymentImage(const QString &asset, const QRect &crop)
{
    // A file that is missing or can't be decoded loads as a null image, which the other overload
    // answers with none.
    const QImage image(QDir(AppPaths::resources()).filePath(asset));
    return paymentImage(image, crop);
}

AboutSettings::AboutSettings(QWidget *parent) : QWidget(parent)
{
    auto *page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(15);
    page->addWidget(new NoticePanel(QStringLiteral("本软件为个人开发的非官方工具，与「墨墨背单词」无隶属关系。"), this));
    page->addWidget(SettingsWidgets::note(QStringLiteral("如果觉得好用，欢迎为开发者发电，支持后续维护。"), 12, this));
    auto *cards = new QWidget(this);
    cards->setFixedHeight(sponsorHeight);
    auto *row = new QHBoxLayout(cards);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(16);
    for (const Sponsor &sponsor : sponsors)
        row->addWidget(new SponsorCard(sponsor, cards));
    page->addWidget(cards);
}
