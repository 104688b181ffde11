#pragma once

#include <QWidget>

class AppModel;

// The band across the top of the main window: the pin, back and forward, the
// stubborn-word strip, the exam countdown, the account pill, the settings
// button and the logo with the wordmark, lined up on the model's
// TitlebarMetrics.
class MainTitlebar : public QWidget
{
    Q_OBJECT
public:
    explicit MainTitlebar(AppModel &model, QWidget *parent = nullptr);

    // The narrow layout (window under 920 wide).
    void setCompact(bool compact);
    bool isCompact() const { return m_compact; }

private:
    AppModel &m_model;
    bool m_compact = false;
};
