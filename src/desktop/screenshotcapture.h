#pragma once

#include "base/corefailure.h"
#include "base/scheduler.h"

#include <QImage>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QWidget>

#include <functional>
#include <memory>
#include <variant>

class AppModel;

// What screenshot translation needs of the desktop; tests script one.
class ScreenshotDesktop
{
public:
    // One screen as it looked when the selection began.
    struct Frame
    {
        QRect geometry; // global logical coordinates
        QImage image;   // the screen's pixels (device pixels)
    };
    using Recognized = std::variant<QString, CoreFailure>;

    virtual ~ScreenshotDesktop() = default;
    // Empty when the screen can be captured here; else what to tell the user.
    virtual QString unsupportedMessage() const = 0;
    virtual QList<Frame> grabScreens() = 0;
    // English and Chinese text in `image`; the reply comes later on the main
    // thread.
    virtual void recognize(QImage image, QRectF crop, std::function<void(Recognized)> done) = 0;

    using Picked = std::variant<QImage, CoreFailure>;
    // True where the user picks the region in the desktop's own screenshot
    // dialog (the portal on Wayland) instead of on our overlays.
    virtual bool desktopPicksRegion() const { return false; }
    // That dialog's picture, later on the main thread; a failure of code
    // "cancelled" when the user gave up.
    virtual void pickRegion(std::function<void(Picked)> done)
    {
        done(CoreFailure{QStringLiteral("capture"), QString()});
    }

    // Qt's screen grab and the platform layer's recogniser.
    static std::unique_ptr<ScreenshotDesktop> create();
};

// The dimmed still picture of one screen on which a region is dragged out.
class SelectionOverlay final : public QWidget
{
    Q_OBJECT
public:
    SelectionOverlay(const ScreenshotDesktop::Frame &frame, QWidget *parent = nullptr);

    std::function<void(QRect)> selected; // widget coordinates
    std::function<void()> cancelled;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    QRect selection() const;

    QImage m_image;
    std::optional<QPoint> m_start;
    std::optional<QPoint> m_current;
};

// Screenshot translation: the screens are frozen under one dimmed overlay
// each, a region is dragged out, its text recognised (English and Chinese)
// and handed to the model's classification, which looks a word up or
// translates a paragraph. Escape, a right click or a region under 4 × 4
// cancels; every failure on the way shows one fixed message. Where the
// desktop has its own screenshot dialog (Wayland), that dialog takes the
// overlays' place.
class ScreenshotCapture final : public QObject
{
    Q_OBJECT
public:
    static constexpr int minimumSide = 4;
    // Long enough for hidden windows to leave the screen before the grab.
    static constexpr std::chrono::milliseconds hideWait{150};

    explicit ScreenshotCapture(AppModel &model, std::unique_ptr<ScreenshotDesktop> desktop = {},
                               Scheduler *scheduler = nullptr, QObject *parent = nullptr);
    ~ScreenshotCapture() override;

    void start();
    // Removes the overlays; safe when none are shown.
    void closePanels();
    // The cancel step: closePanels(), and the main window comes back when it
    // was showing when the selection began.
    void cancel();
    bool wasVisible() const { return m_wasVisible; }
    QList<SelectionOverlay *> overlays() const;
    bool selecting() const { return m_selecting; }
    // The desktop's screenshot dialog is up.
    bool picking() const { return m_picking; }

    // A region in global coordinates, as a finished drag hands it over.
    void capture(QRect rect);

signals:
    // The overlays are up (tests wait for it).
    void selectionShown();

private:
    void showOverlays();
    void hideWindows();
    void pickWithDesktop();
    void recognizeAndClassify(const QImage &image, QRectF crop);

    AppModel &m_model;
    std::unique_ptr<ScreenshotDesktop> m_desktop;
    Scheduler &m_scheduler;
    QList<QPointer<SelectionOverlay>> m_overlays;
    QList<ScreenshotDesktop::Frame> m_frames;
    QList<QPointer<QWidget>> m_hidden;
    bool m_wasVisible = false;
    bool m_selecting = false;
    bool m_picking = false;
    int m_pickRound = 0;
    Scheduler::CallId m_wait = 0;
};
