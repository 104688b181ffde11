#pragma once

#include <QWidget>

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

private:
    AppModel &m_model;
};
