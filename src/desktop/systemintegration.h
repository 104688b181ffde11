#pragma once

#include <QObject>

#include <memory>

class AppModel;
class ScreenshotCapture;

// The desktop integration: global hot keys, hover lookup, the double-copy
// monitor, the clipboard command and screenshot translation. Refers to the
// model without owning it.
class SystemIntegration final : public QObject
{
    Q_OBJECT
public:
    explicit SystemIntegration(AppModel &model, QObject *parent = nullptr);
    ~SystemIntegration() override;

    // Applies the current preferences (hot keys, hover lookup, double copy).
    // Its own failures are reported by the integration itself.
    void configure();
    // Unregisters and stops everything it installed.
    void stop();
    // Looks up or translates the text on the clipboard, when there is some.
    void clipboard();
    ScreenshotCapture &screenshot() const { return *m_screenshot; }

private:
    AppModel &m_model;
    std::unique_ptr<ScreenshotCapture> m_screenshot;
};
