#pragma once

#include <QWidget>

class AppModel;
class PageLabel;
class QAbstractButton;
class QVBoxLayout;

// The Chinese reverse-lookup page: the English words for a Chinese query,
// one row each, with "显示更多结果".
class ChinesePage : public QWidget
{
    Q_OBJECT
public:
    explicit ChinesePage(AppModel &model, QWidget *parent = nullptr);

    // The page's title for a query.
    static QString title(const QString &query);

private:
    void refreshRows();
    void refreshMore();

    AppModel &m_model;
    PageLabel *m_title;
    PageLabel *m_hint;
    QVBoxLayout *m_rows;
    QAbstractButton *m_more;
};
