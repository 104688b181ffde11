#include "desktop/systemintegration.h"

#include "desktop/screenshotcapture.h"
#include "model/appmodel.h"

#include <QClipboard>
#include <QGuiApplication>

SystemIntegration::SystemIntegration(AppModel &model, QObject *parent)
    : QObject(parent), m_model(model), m_screenshot(std::make_unique<ScreenshotCapture>(model))
{
}

SystemIntegration::~SystemIntegration() = default;

void SystemIntegration::configure()
{
    // Hot keys, hover lookup and the double-copy monitor are installed here
    // once they exist.
}

void SystemIntegration::stop()
{
    m_screenshot->stop();
}

void SystemIntegration::clipboard()
{
    const QString text = QGuiApplication::clipboard()->text();
    if (text.trimmed().isEmpty())
        return;
    m_model.classify(text, true, QStringLiteral("段落翻译"));
}
