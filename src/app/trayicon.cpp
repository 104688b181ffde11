/*
 * Builds the tray image at two pixel sizes, from the shipped logo or else from a drawn character.
 * icon() asks logo() first and calls fallback() for both sizes only when that gives nullopt.
 */
#include "app/trayicon.h"

#include "ui/kit/palette.h"

#include <QDir>
#include <QFont>
#include <QImageReader>
#include <QPainter>

namespace TrayIcon {

std::optional<QIcon> logo(const QString &resources)
{
    // An empty path would make QDir stand for the working directory, so it is refused before any
    // file is looked up.
    if (resources.isEmpty())
        return std::nullopt;
    QImageReader reader(QDir(resources).filePath(QStringLiteral("owl-logo.png")), "png");
    const QImage image = reader.read();
    // read() gives a null image both for a missing file and for one that does not decode.
    if (image.isNull())
        return std::nullopt;
    QIcon icon;
    // Also twice as large, for screens with twice the pixels.
    for (const int pixels : {side, 2 * side})
        icon.addPixmap(QPixmap::fromImage(
            image.scaled(pixels, pixels, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
    return icon;
}

QPixmap fallback(int pixels)
{
    QPixmap pixmap(pixels, pixels);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Palette::accent());
    const QRectF square(0, 0, pixels, pixels);
    // For 21 pixels the corner radius is 4.62, and the font below gets int(15.12) = 15 pixels.
    painter.drawRoundedRect(square, pixels * 0.22, pixels * 0.22);
    QFont font = painter.font();
    font.setPixelSize(int(pixels * 0.72));
    font.setBold(true);
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(square, Qt::AlignCenter, QStringLiteral("奎"));
    return pixmap;
}

QIcon icon(const QString &resources)
{
    if (std::optional<QIcon> image = logo(resources))
        return *image;
    QIcon icon;
    for (const int pixels : {side, 2 * side})
        icon.addPixmap(fallback(pixels));
    return icon;
}

} // namespace TrayIcon
