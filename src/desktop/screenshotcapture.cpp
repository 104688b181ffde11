/*
 * Lets the user choose a part of the screen, has its text recognised and hands that text to the
 * model. There are two ways in: the desktop's own picker returns an image, or the screens are
 * frozen and an overlay on each lets the user drag a rectangle that is then cut from the frozen
 * picture. Both hide the application's windows first and meet again in recognizeAndClassify(). One
 * flag for selecting and one for picking keep a second start out while a choice is open. Callbacks
 * hold guarded pointers, as replies can come after their receiver is gone.
 */
#include "desktop/screenshotcapture.h"

#include "desktop/platform/permissioncenter.h"
#include "desktop/platform/screencapture.h"
#include "desktop/platform/screentext.h"
#include "desktop/platform/textrecognizer.h"
#include "model/appmodel.h"
#include "ui/kit/applicationfont.h"

#include <QApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>

namespace {

// One message for a failed pick, an unusable crop and a failed recognition, whatever the cause
// was.
const QString failureMessage = QStringLiteral("未能读取截图，请检查屏幕录制权限后重试。");

// The context object goes along with every request made here. As the last member it is destroyed
// first, before the capture and the recogniser.
class QtScreenshotDesktop final : public ScreenshotDesktop
{
public:
    QtScreenshotDesktop()
        : m_capture(ScreenCapture::create()), m_recognizer(TextRecognizer::create()), m_context(std::make_unique<QObject>())
    {
    }

    // An empty string means that a capture may go ahead; start() shows any other text and stops.
    QString unsupportedMessage() const override
    {
        if (m_capture->choosesRegion())
            return m_capture->unsupportedMessage();
        // grabScreens() relies on QScreen::grabWindow(), so platforms other than these two, such
        // as Wayland, are turned away even when the capture has no message of its own.
        if (QGuiApplication::platformName() != QLatin1String("xcb")
            && QGuiApplication::platformName() != QLatin1String("offscreen")) {
            const QString message = m_capture->unsupportedMessage();
            return message.isEmpty() ? QStringLiteral("这个桌面不允许应用截取屏幕。请在 X11 会话中使用截图翻译。")
                                     : message;
        }
        return PermissionCenter::shared().snapshot(false).screen ? QString() : m_capture->unsupportedMessage();
    }

    QList<Frame> grabScreens() override
    {
        QList<Frame> frames;
        for (QScreen *screen : QGuiApplication::screens()) {
            const QRect geometry = screen->geometry();
            // Window 0 is the root window: the whole desktop, cut to this screen.
            frames.append({geometry, screen->grabWindow(0, 0, 0, geometry.width(), geometry.height()).toImage()});
        }
        return frames;
    }

    void recognize(QImage image, QRectF crop, std::function<void(Recognized)> done) override
    {
        m_recognizer->recognize(std::move(image), crop, std::nullopt, TextRecognizer::Languages::EnglishAndChinese,
                                m_context.get(), [done = std::move(done)](TextRecognizer::Result result) {
                                    // The result holds either a recognition or a failure; std::get
                                    // in the other branch would throw if a third kind were added.
                                    if (auto *recognition = std::get_if<Recognition>(&result))
                                        done(recognition->text);
                                    else
                                        done(std::get<CoreFailure>(result));
                                });
    }

    bool desktopPicksRegion() const override { return m_capture->choosesRegion(); }

    void pickRegion(std::function<void(Picked)> done) override
    {
        // The rectangle is left empty because the user chooses the region in the desktop's own
        // dialog.
        m_capture->image(QRectF(), m_context.get(), std::move(done), 1);
    }

private:
    std::unique_ptr<ScreenCapture> m_capture;
    std::unique_ptr<TextRecognizer> m_recognizer;
    std::unique_ptr<QObject> m_context;
};

// The part of the frozen screens under `rect` (global logical coordinates),
// from the screen holding its centre, at twice its logical size.
std::optional<QImage> cropFrames(const QList<ScreenshotDesktop::Frame> &frames, const QRect &rect, QRect *shown)
{
    for (const ScreenshotDesktop::Frame &frame : frames) {
        // A drag can run past the edge of its screen. The centre decides which screen counts, and
        // the part lying on another one is cut off below.
        if (!frame.geometry.contains(rect.center()))
            continue;
        const QRect area = rect.intersected(frame.geometry);
        if (area.isEmpty() || frame.image.isNull())
            return std::nullopt;
        // The scale comes from the picture itself: 3840 pixels across a screen 1920 wide give 2.
        const qreal scale = qreal(frame.image.width()) / frame.geometry.width();
        // The screen's origin is taken off before scaling. With scale 2 and a screen starting at x
        // = 1920, a selection at x = 2020 that is 300 wide begins at pixel 200 and spans 600.
        const QRect pixels(QPoint(int((area.x() - frame.geometry.x()) * scale), int((area.y() - frame.geometry.y()) * scale)),
                           QSize(int(area.width() * scale), int(area.height() * scale)));
        *shown = area;
        // The size is the same on every kind of screen: an area 300 wide becomes 600 pixels,
        // enlarged at scale 1 and unchanged at scale 2.
        return frame.image.copy(pixels).scaled(area.size() * 2, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
    return std::nullopt;
}

} // namespace

std::unique_ptr<ScreenshotDesktop> ScreenshotDesktop::create()
{
    return std::make_unique<QtScreenshotDesktop>();
}

// ---- SelectionOverlay ----

SelectionOverlay::SelectionOverlay(const ScreenshotDesktop::Frame &frame, QWidget *parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::X11BypassWindowManagerHint),
      m_image(frame.image)
{
    // close() also deletes the overlay, on a later turn, so an overlay may be closed from within
    // its own mouse or key handler. Its owner therefore keeps guarded pointers.
    setAttribute(Qt::WA_DeleteOnClose);
    setCursor(Qt::CrossCursor);
    setFocusPolicy(Qt::StrongFocus);
    setAccessibleName(QStringLiteral("截图选区"));
    setGeometry(frame.geometry);
}

QRect SelectionOverlay::selection() const
{
    // Without a press there is no selection, and mouseReleaseEvent() returns to that state.
    if (!m_start || !m_current)
        return {};
    // The drag may go in any direction: from (300, 200) to (100, 50) gives the corner (100, 50)
    // and the size 200 × 150.
    return QRect(QPoint(std::min(m_start->x(), m_current->x()), std::min(m_start->y(), m_current->y())),
                 QSize(std::abs(m_start->x() - m_current->x()), std::abs(m_start->y() - m_current->y())));
}

void SelectionOverlay::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    if (!m_image.isNull())
        painter.drawImage(rect(), m_image);
    // Black at 64 of 255 darkens the picture by about a quarter.
    painter.fillRect(rect(), QColor(0, 0, 0, 64));
    const QRect chosen = selection();
    if (!chosen.isEmpty()) {
        // The chosen region shows the picture undimmed.
        if (!m_image.isNull()) {
            // The widget works in logical units and the picture in its own pixels, so the source
            // rectangle is scaled; the lower bound of 1 prevents a division by zero.
            const qreal scale = qreal(m_image.width()) / std::max(1, width());
            painter.drawImage(chosen, m_image,
                              QRectF(chosen.x() * scale, chosen.y() * scale, chosen.width() * scale, chosen.height() * scale));
        } else {
            // With no picture to draw, the dimming itself is cut away. The normal mode has to
            // return before the outline, which would otherwise be erased instead of drawn.
            painter.setCompositionMode(QPainter::CompositionMode_Clear);
            painter.fillRect(chosen, Qt::transparent);
            painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
        }
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(QColor(0x0a, 0x84, 0xff), 2));
        painter.setBrush(Qt::NoBrush);
        // The inset of 1 is half the pen's width, so the outline stays within the chosen region.
        painter.drawRect(QRectF(chosen).adjusted(1, 1, -1, -1));
    }
    painter.setPen(Qt::white);
    painter.setFont(pixelFont(font(), 17, QFont::DemiBold));
    painter.drawText(QPointF(24, 50), QStringLiteral("拖动选择翻译范围 · Esc 取消"));
}

void SelectionOverlay::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::RightButton) {
        if (cancelled)
            cancelled();
        return;
    }
    if (event->button() != Qt::LeftButton)
        return;
    m_start = event->position().toPoint();
    // Both points start out equal, so a press alone gives an empty selection and no outline.
    m_current = m_start;
    update();
}

void SelectionOverlay::mouseMoveEvent(QMouseEvent *event)
{
    // The start point is set by a left press, so moves with another button held do not draw a
    // selection.
    if (!m_start)
        return;
    m_current = event->position().toPoint();
    update();
}

void SelectionOverlay::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || !m_start)
        return;
    m_current = event->position().toPoint();
    // The selection has to be read before the start point is cleared, since selection() is empty
    // without it.
    const QRect chosen = selection();
    m_start.reset();
    if (selected)
        selected(chosen);
}

void SelectionOverlay::keyPressEvent(QKeyEvent *event)
{
    // Every key stops here; only Escape does something.
    if (event->key() == Qt::Key_Escape && cancelled)
        cancelled();
}

// ---- ScreenshotCapture ----

ScreenshotCapture::ScreenshotCapture(AppModel &model, std::unique_ptr<ScreenshotDesktop> desktop, Scheduler *scheduler,
                                     QObject *parent)
    : QObject(parent)
    , m_model(model)
    , m_desktop(desktop ? std::move(desktop) : ScreenshotDesktop::create())
    , m_scheduler(scheduler ? *scheduler : model.scheduler())
{
}

ScreenshotCapture::~ScreenshotCapture()
{
    // The overlays are created without a parent, so they would stay on the screen if they were not
    // closed here. A waiting call is cancelled too.
    closePanels();
}

QList<SelectionOverlay *> ScreenshotCapture::overlays() const
{
    QList<SelectionOverlay *> list;
    for (const QPointer<SelectionOverlay> &overlay : m_overlays)
        if (overlay)
            list.append(overlay);
    return list;
}

void ScreenshotCapture::start()
{
    if (m_selecting || m_picking)
        return;
    const QString unsupported = m_desktop->unsupportedMessage();
    if (!unsupported.isEmpty()) {
        // The window comes up first, so that the notice has somewhere to appear.
        if (m_model.showWindow)
            m_model.showWindow();
        m_model.setNotice(Notice{.title = QStringLiteral("无法截取屏幕"), .message = unsupported});
        return;
    }
    if (m_desktop->desktopPicksRegion())
        return pickWithDesktop();
    // Set before the wait, so that a second start during it is ignored.
    m_selecting = true;
    hideWindows();
    // With nothing hidden there is nothing to wait for.
    if (m_hidden.isEmpty())
        return showOverlays();
    QPointer<ScreenshotCapture> self(this);
    // Hidden windows need a moment to leave the screen; grabbed at once, they could still be in
    // the frozen picture.
    m_wait = m_scheduler.after(hideWait, [self] {
        if (!self)
            return;
        self->m_wait = 0;
        if (self->m_selecting)
            self->showOverlays();
    });
}

void ScreenshotCapture::hideWindows()
{
    // Our own windows leave the screen; panels (the hover card, the quick
    // bar) stay where they are.
    m_wasVisible = false;
    // start() asks this list whether a wait is needed, while m_wasVisible decides whether the
    // window returns after a cancel.
    m_hidden.clear();
    for (QWidget *window : QApplication::topLevelWidgets()) {
        const Qt::WindowType type = window->windowType();
        if (window->isVisible() && (type == Qt::Window || type == Qt::Dialog)) {
            m_wasVisible = true;
            m_hidden.append(window);
            window->hide();
        }
    }
}

void ScreenshotCapture::pickWithDesktop()
{
    m_picking = true;
    hideWindows();
    QPointer<ScreenshotCapture> self(this);
    // Tells answers apart. If round 1 is cancelled and round 2 started, m_picking is true again,
    // and the late answer of round 1 is dropped by its number.
    const int round = ++m_pickRound;
    m_desktop->pickRegion([self, round](ScreenshotDesktop::Picked result) {
        // Nothing once cancelled meanwhile (the hub stopping).
        if (!self || self->m_pickRound != round || !self->m_picking)
            return;
        self->m_picking = false;
        AppModel &model = self->m_model;
        if (const auto *failure = std::get_if<CoreFailure>(&result)) {
            // Backing out is no error: the window returns if it had been visible, and the status
            // says so. Any other failure brings the window up regardless.
            if (failure->code == QLatin1String("cancelled")) {
                if (self->m_wasVisible && model.showWindow)
                    model.showWindow();
                model.setStatus(QStringLiteral("已取消截图翻译。"));
                return;
            }
            if (model.showWindow)
                model.showWindow();
            model.fail(CoreFailure{QStringLiteral("capture"), failureMessage});
            return;
        }
        const QImage image = std::get<QImage>(result);
        // The picker does not say where on the screen the image came from, so the crop starts at
        // zero and has the image's own size.
        self->recognizeAndClassify(image, QRectF(QPointF(0, 0), QSizeF(image.size())));
    });
}

void ScreenshotCapture::showOverlays()
{
    // The pictures are taken before the first overlay appears, or the overlays would be in them.
    m_frames = m_desktop->grabScreens();
    QPointer<ScreenshotCapture> self(this);
    for (const ScreenshotDesktop::Frame &frame : m_frames) {
        auto *overlay = new SelectionOverlay(frame);
        // An overlay reports its own coordinates. On a screen starting at (1920, 0), a corner at
        // (100, 50) becomes (2020, 50), the global form that cropFrames() expects.
        const QPoint origin = frame.geometry.topLeft();
        overlay->selected = [self, origin](QRect rect) {
            if (self)
                self->capture(rect.translated(origin));
        };
        overlay->cancelled = [self] {
            if (self)
                self->cancel();
        };
        m_overlays.append(overlay);
        overlay->show();
        overlay->raise();
    }
    // One overlay takes the keyboard for all of them, and closePanels() gives it back.
    if (!m_overlays.isEmpty() && m_overlays.first()) {
        m_overlays.first()->activateWindow();
        m_overlays.first()->setFocus();
        // Escape must reach us whichever window has the focus.
        m_overlays.first()->grabKeyboard();
    }
    emit selectionShown();
}

void ScreenshotCapture::closePanels()
{
    if (m_wait) {
        m_scheduler.cancel(m_wait);
        m_wait = 0;
    }
    for (const QPointer<SelectionOverlay> &overlay : std::as_const(m_overlays)) {
        if (overlay) {
            overlay->releaseKeyboard();
            overlay->close();
        }
    }
    // The frozen pictures are left alone here, because capture() still needs them after closing
    // the overlays.
    m_overlays.clear();
    m_selecting = false;
}

void ScreenshotCapture::cancel()
{
    // Read before closePanels() clears the flag; a cancel with nothing open must not bring up the
    // window.
    const bool wasSelecting = m_selecting || m_picking;
    // The desktop's dialog stays up until the user closes it; what it
    // answers then is dropped.
    m_picking = false;
    closePanels();
    m_frames.clear();
    if (wasSelecting && m_wasVisible && m_model.showWindow)
        m_model.showWindow();
}

void ScreenshotCapture::capture(QRect rect)
{
    closePanels();
    const QList<ScreenshotDesktop::Frame> frames = std::exchange(m_frames, {});
    // A plain click gives 0 × 0. Such small selections end quietly like a cancel, without an
    // error.
    if (rect.width() < minimumSide || rect.height() < minimumSide) {
        if (m_wasVisible && m_model.showWindow)
            m_model.showWindow();
        return;
    }
    AppModel *model = &m_model;
    const auto fail = [model] {
        if (model->showWindow)
            model->showWindow();
        model->fail(CoreFailure{QStringLiteral("capture"), failureMessage});
    };
    QRect shown;
    const std::optional<QImage> image = cropFrames(frames, rect, &shown);
    if (!image)
        return fail();
    // The crop is the area on the screen in logical units, not the size of the image: an area of
    // 300 × 100 comes with an image of 600 × 200.
    recognizeAndClassify(*image, QRectF(shown));
}

void ScreenshotCapture::recognizeAndClassify(const QImage &image, QRectF crop)
{
    AppModel *model = &m_model;
    const auto fail = [model] {
        if (model->showWindow)
            model->showWindow();
        model->fail(CoreFailure{QStringLiteral("capture"), failureMessage});
    };
    // The callback depends on the model alone, so the recognition can finish after this object is
    // gone. The guard has to be tested before fail(), which uses the plain pointer.
    QPointer<AppModel> guard(model);
    m_desktop->recognize(image, crop, [guard, fail](ScreenshotDesktop::Recognized result) {
        if (!guard)
            return;
        if (std::holds_alternative<CoreFailure>(result))
            return fail();
        // Neither flag is set by now, so another capture may already have begun when this brings
        // the window back.
        if (guard->showWindow)
            guard->showWindow();
        guard->classify(ScreenText::capped(std::get<QString>(result)), true, QStringLiteral("截图翻译"));
    });
}
