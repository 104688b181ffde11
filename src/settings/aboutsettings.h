#pragma once

#include <QImage>
#include <QRect>
#include <QWidget>

#include <optional>

// The page "关于与赞助" of the settings window: the notice that the
// application is an unofficial tool, and the two sponsor cards with payment
// codes cut out of image files in the resources. The heading's links and
// version belong to the window.
class AboutSettings final : public QWidget
{
    Q_OBJECT
public:
    explicit AboutSettings(QWidget *parent = nullptr);

    // The payment code cut out of `image` at `crop` (pixels), on a white
    // margin a tenth of its width wide; none when nothing of it is there.
    static std::optional<QImage> paymentImage(const QImage &image, const QRect &crop);
    // The same from a file of the resources folder; none when it is missing.
    static std::optional<QImage> paymentImage(const QString &asset, const QRect &crop);
};
