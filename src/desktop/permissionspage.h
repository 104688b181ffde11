#pragma once

#include "desktop/platform/permissioncenter.h"

#include <QWidget>

class AppModel;
class QLabel;
class StyledButton;

// The settings page "系统权限": what the desktop lookup may do on this
// desktop (the accessibility bus, screen capture, the copy-key watch), with
// the way to switch the accessibility bus on, a refresh and the
// application's folder in the file manager. It refreshes when shown and when
// the application becomes active again.
class PermissionsPage final : public QWidget
{
    Q_OBJECT
public:
    PermissionsPage(AppModel &model, PermissionCenter &center, QWidget *parent = nullptr);

    PermissionCenter::Snapshot permissions() const { return m_permissions; }
    QString message() const { return m_message; }

    // Probes again, updates the cards and lets the hot keys, the hover
    // lookup and the copy watch follow at once.
    void refresh();

    // Plugs the page into the settings window (with the shared centre).
    static void registerPage();

    struct Chip
    {
        QString text;
        QColor textColor;
        QColor tint;
    };
    static Chip chip(bool granted);
    static QString detail(PermissionCenter::Kind kind);
    static QString note();

protected:
    void showEvent(QShowEvent *event) override;

private:
    struct Card
    {
        PermissionCenter::Kind kind;
        QLabel *chip = nullptr;
        StyledButton *action = nullptr;
    };

    QWidget *card(PermissionCenter::Kind kind);
    void act(PermissionCenter::Kind kind);
    void revealApplication();
    void showState();

    AppModel &m_model;
    PermissionCenter &m_center;
    PermissionCenter::Snapshot m_permissions;
    QString m_message;
    QList<Card> m_cards;
    QLabel *m_note = nullptr;
};
