#pragma once

#include <QWidget>

#include <memory>

class AppModel;

// The content of the settings window: the nine pages in a sidebar, the page
// named by AppModel::settingsPage under its heading and subtitle, and the
// status line of page actions. Escape clears the model's sheet, which closes
// the window.
class SettingsView : public QWidget
{
    Q_OBJECT
public:
    explicit SettingsView(AppModel &model, QWidget *parent = nullptr);
    ~SettingsView() override;

    // Opens a link outside the application: only http, https and mailto
    // addresses go; text that is no such address does nothing. True when the
    // address was handed on.
    static bool open(const QString &url);

    static constexpr int sidebarWidth = 174;
    static constexpr int pageMaximumWidth = 780;

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    struct Private;

    void showPage();
    void setStatus(const QString &status);
    void syncLogin();

    AppModel &m_model;
    std::unique_ptr<Private> d;
};
