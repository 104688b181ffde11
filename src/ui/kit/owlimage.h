#pragma once

#include <QImage>
#include <QWidget>

#include <optional>

// The application's logo as a widget, scaled to fit the size its parent
// gives it with the aspect ratio kept. Without a usable "owl-logo.png" in the
// resources folder it shows the closed-book symbol in Palette::deep().
class OwlImage : public QWidget
{
    Q_OBJECT
public:
    // Shows the process-wide logo.
    explicit OwlImage(QWidget *parent = nullptr);
    // Shows `logo`, or the book symbol when there is none.
    explicit OwlImage(std::optional<QImage> logo, QWidget *parent = nullptr);

    // "owl-logo.png" in `resourcesFolder`, when it exists and decodes.
    static std::optional<QImage> loadLogo(const QString &resourcesFolder);
    // Read from AppPaths::resources() on first use and kept for the rest of
    // the process; a logo replaced while running is seen at the next start.
    static const std::optional<QImage> &processLogo();

    bool showsFallback() const { return !m_logo.has_value(); }
    // Where the picture is drawn inside the widget.
    QRectF pictureRect() const;

    QSize sizeHint() const override { return {24, 24}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    std::optional<QImage> m_logo;
};
