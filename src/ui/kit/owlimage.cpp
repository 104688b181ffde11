/*
 * Holds an optional decoded picture and paints either that or a symbol into the same centred
 * rectangle. The default constructor copies the process-wide logo, which is decoded on first use,
 * and passes it to the other constructor. Every paint works out the rectangle afresh, so a resize
 * needs no stored state.
 */
#include "ui/kit/owlimage.h"

#include "base/apppaths.h"
#include "ui/kit/icons.h"
#include "ui/kit/palette.h"

#include <QDir>
#include <QImageReader>
#include <QPainter>

namespace {

const QString bookSymbol = QStringLiteral("book.closed.fill");

} // namespace

OwlImage::OwlImage(QWidget *parent)
    : OwlImage(processLogo(), parent)
{
}

OwlImage::OwlImage(std::optional<QImage> logo, QWidget *parent)
    : QWidget(parent)
    , m_logo(std::move(logo))
{
    // An image that is present but null counts as no logo, so showsFallback() and the paint code
    // need to test only the optional.
    if (m_logo && m_logo->isNull())
        m_logo.reset();
    setAttribute(Qt::WA_TranslucentBackground);
    Palette::watch(this);
}

std::optional<QImage> OwlImage::loadLogo(const QString &resourcesFolder)
{
    if (resourcesFolder.isEmpty())
        return std::nullopt;
    QImageReader reader(QDir(resourcesFolder).filePath(QStringLiteral("owl-logo.png")), "png");
    // It is a PNG: read by Qt's own reader, without asking every image
    // plugin first.
    reader.setAutoDetectImageFormat(false);
    QImage image = reader.read();
    if (image.isNull())
        return std::nullopt;
    return image;
}

const std::optional<QImage> &OwlImage::processLogo()
{
    // Initialised exactly once, even if two threads race for it.
    static const std::optional<QImage> logo = loadLogo(AppPaths::resources());
    return logo;
}

QRectF OwlImage::pictureRect() const
{
    // The symbol has no size of its own and is laid out as a square. A 200x100 logo in a 24x24
    // widget is scaled to 24x12 and starts at y = 12 - 6 = 6.
    const QSizeF natural = m_logo ? QSizeF(m_logo->size()) : QSizeF(1, 1);
    const QSizeF fitted = natural.scaled(QSizeF(size()), Qt::KeepAspectRatio);
    const QPointF centre = QRectF(rect()).center();
    return QRectF(centre.x() - fitted.width() / 2, centre.y() - fitted.height() / 2, fitted.width(), fitted.height());
}

void OwlImage::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setRenderHint(QPainter::Antialiasing);
    if (m_logo)
        painter.drawImage(pictureRect(), *m_logo);
    else
        Icons::paint(painter, bookSymbol, pictureRect(), Palette::deep());
}
