// Stand-ins until the X11, AT-SPI and tesseract layers land.
#include "accessiblereader.h"
#include "copykeywatch.h"
#include "hotkeyregistrar.h"
#include "permissioncenter.h"
#include "screencapture.h"
#include "textrecognizer.h"

#include <QPointer>
#include <QTimer>

namespace {

const QString notYet = QStringLiteral("这项功能尚未就绪。");

// Runs `f` from the event loop, not inside the caller's own call, so `done` comes after the
// request has returned. If the context is destroyed before then, `f` is dropped and `done` is not
// called.
template<class F>
void later(QObject *context, F f)
{
    QTimer::singleShot(0, context, std::move(f));
}

class NoReader final : public AccessibleReader
{
public:
    void accessible(QPointF, QObject *context, Done done) override
    {
        // An empty optional, not a CoreFailure: this answer carries no message, unlike those of
        // the capture and the recognizer below.
        later(context, [done] { done(std::nullopt); });
    }
};

class NoCapture final : public ScreenCapture
{
public:
    void image(QRectF, QObject *context, Done done, qreal) override
    {
        later(context, [done] { done(CoreFailure{QStringLiteral("capture"), notYet}); });
    }
    QString unsupportedMessage() const override { return notYet; }
};

class NoRecognizer final : public TextRecognizer
{
public:
    void recognize(QImage, QRectF, std::optional<QPointF>, Languages, QObject *context, Done done) override
    {
        later(context, [done] { done(CoreFailure{QStringLiteral("recognize"), notYet}); });
    }
};

class NoHotKeys final : public HotKeyRegistrar
{
public:
    using HotKeyRegistrar::HotKeyRegistrar;
    // No combination is ever held, so the two unregister calls have nothing to undo and pressed()
    // is not emitted.
    Result registerKey(quint32, quint32, quint32) override { return Result::Unsupported; }
    void unregisterKey(quint32) override {}
    void unregisterAll() override {}
    QString unsupportedMessage() const override { return notYet; }
};

class NoWatch final : public CopyKeyWatch
{
public:
    using CopyKeyWatch::CopyKeyWatch;
    // Since starting fails, running() stays false and stop() has nothing to end.
    bool start() override { return false; }
    void stop() override {}
    bool running() const override { return false; }
    QString unsupportedMessage() const override { return notYet; }
};

class NoProbe final : public PermissionProbe
{
public:
    // With these three false, a snapshot equals a default-constructed one.
    bool accessibility() override { return false; }
    bool screen() override { return false; }
    bool keyWatch() override { return false; }
    bool enableAccessibility() override { return false; }
};

} // namespace

std::unique_ptr<AccessibleReader> AccessibleReader::create() { return std::make_unique<NoReader>(); }
std::unique_ptr<ScreenCapture> ScreenCapture::create() { return std::make_unique<NoCapture>(); }
std::unique_ptr<TextRecognizer> TextRecognizer::create() { return std::make_unique<NoRecognizer>(); }
// A parent owns the object too. Destroying the returned pointer first detaches the object from its
// parent; a parent destroyed first would leave the pointer to delete it a second time. The same
// holds for the copy-key watch.
std::unique_ptr<HotKeyRegistrar> HotKeyRegistrar::create(QObject *parent) { return std::make_unique<NoHotKeys>(parent); }
quint32 HotKeyRegistrar::keysymFor(quint32 keyCode) { return keyCode; }
std::unique_ptr<CopyKeyWatch> CopyKeyWatch::create(QObject *parent) { return std::make_unique<NoWatch>(parent); }
std::unique_ptr<PermissionProbe> PermissionCenter::systemProbe() { return std::make_unique<NoProbe>(); }
// Not empty for any kind, which tells the caller that nothing was opened or switched.
QString PermissionCenter::openSettings(Kind) { return notYet; }
