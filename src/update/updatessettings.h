#pragma once

#include "update/uninstaller.h"

#include <QWidget>

class AppModel;
class AppUpdates;
class QCheckBox;
class QLabel;
class QProgressBar;
class QuivPicker;
class StyledButton;

// The "软件更新" page of the settings window: the automatic-update
// switches, interval and download source; the update service's status,
// progress and buttons; the release notes; and the uninstaller. It holds no
// update logic of its own.
class UpdatesSettings final : public QWidget
{
    Q_OBJECT
public:
    UpdatesSettings(AppModel &model, AppUpdates &updates, Uninstaller::Options uninstall, QWidget *parent = nullptr);

    // Plugs the page into the settings window; `uninstall` gives the
    // uninstaller's options when the user confirms.
    static void registerPage(std::function<Uninstaller::Options()> uninstall);

private:
    void refresh();
    void confirmUninstall();

    AppModel &m_model;
    AppUpdates &m_updates;
    Uninstaller::Options m_uninstall;
    QCheckBox *m_automatic = nullptr;
    QCheckBox *m_automaticDownloads = nullptr;
    QuivPicker *m_frequency = nullptr;
    QuivPicker *m_source = nullptr;
    QLabel *m_status = nullptr;
    QProgressBar *m_progress = nullptr;
    QLabel *m_percent = nullptr;
    QWidget *m_progressRow = nullptr;
    StyledButton *m_check = nullptr;
    StyledButton *m_download = nullptr;
    StyledButton *m_install = nullptr;
    StyledButton *m_cancel = nullptr;
    QWidget *m_notes = nullptr;
    QLabel *m_notesText = nullptr;
    QWidget *m_uninstallBox = nullptr;
    QCheckBox *m_keepData = nullptr;
};
