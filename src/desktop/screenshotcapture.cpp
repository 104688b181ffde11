#include "desktop/screenshotcapture.h"

#include "model/appmodel.h"

ScreenshotCapture::ScreenshotCapture(AppModel &model, QObject *parent) : QObject(parent), m_model(model)
{
}

void ScreenshotCapture::start()
{
    // Never a silent no-op: the window comes forward with the reason.
    if (m_model.showWindow)
        m_model.showWindow();
    m_model.setNotice(Notice{
        .title = QStringLiteral("截图翻译暂不可用"),
        .message = QStringLiteral("这一版本还不能识别截图中的文字。可以先复制文字，再用「查询剪贴板」查询。"),
    });
}

void ScreenshotCapture::stop()
{
}
