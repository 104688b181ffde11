#pragma once

#include "model/cachecategories.h"

#include <QList>
#include <QWidget>

#include <functional>

class AppModel;
class QLabel;
class QVBoxLayout;
class StyledButton;

// The settings page "数据与缓存": the seven categories of local records and
// caches with what each holds now, a clear button per category and one for
// all, each asked first, and the result in the window's status line. The
// figures are measured when the page opens and after every clearing.
class CacheSettings final : public QWidget
{
    Q_OBJECT
public:
    CacheSettings(AppModel &model, std::function<void(const QString &)> report, QWidget *parent = nullptr);

    // Asks before a clearing; true for the action. The kit's confirm()
    // unless a test replaces it.
    std::function<bool(const QString &title, const QString &message, const QString &action)> ask;

    const QList<CacheCategoryInfo> &items() const { return m_items; }
    bool busy() const { return m_busy; }

    // The question of "一键清除全部" for the categories with data.
    static QString clearAllMessage(const QList<CacheCategoryInfo> &withData);

    void refreshStats();
    void clearCategory(const CacheCategoryInfo &category);
    void clearAll();

signals:
    // The rows were measured again.
    void itemsChanged();

protected:
    void showEvent(QShowEvent *event) override;

private:
    // After a clearing: the message reported, the rows measured again.
    void cleared(const QString &message);
    void setItems(const QList<CacheCategoryInfo> &items);
    void setBusy(bool busy);
    void rebuildRows();
    QList<CacheCategoryInfo> withData() const;

    AppModel &m_model;
    std::function<void(const QString &)> m_report;
    QList<CacheCategoryInfo> m_items;
    bool m_busy = false;
    bool m_loaded = false;
    QLabel *m_header = nullptr;
    StyledButton *m_refresh = nullptr;
    StyledButton *m_clearAll = nullptr;
    QVBoxLayout *m_rows = nullptr;
    QList<StyledButton *> m_clearButtons;
};
