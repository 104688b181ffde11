#pragma once

#include <QObject>

class AppModel;

// Screenshot translation: a region of the screen is chosen, its text
// recognised and then looked up or translated. Until text recognition is
// built, starting it tells the user that it is not available yet.
class ScreenshotCapture final : public QObject
{
    Q_OBJECT
public:
    explicit ScreenshotCapture(AppModel &model, QObject *parent = nullptr);

    void start();
    // Closes an open selection.
    void stop();

private:
    AppModel &m_model;
};
