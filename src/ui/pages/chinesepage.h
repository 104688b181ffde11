#pragma once

#include <QWidget>

class AppModel;
class ChineseResultList;
class PageLabel;
class QAbstractButton;
class QScrollArea;

// The Chinese reverse-lookup page: the English words whose meanings match
// the Chinese query, one clickable row each (the word page opens on it),
// and "显示更多结果" while the engine has more than the page holds. It draws
// the model's state and calls two model operations; it keeps nothing of
// its own.
class ChinesePage : public QWidget
{
    Q_OBJECT
public:
    explicit ChinesePage(AppModel &model, QWidget *parent = nullptr);

    // The page's title for a query.
    static QString title(const QString &query);
    // "显示更多结果" shows exactly while fewer rows are held than the total.
    static bool showsMore(qsizetype rows, qint64 total) { return rows < total; }

    ChineseResultList *list() const { return m_list; }
    QAbstractButton *moreButton() const { return m_more; }
    QScrollArea *scrollArea() const { return m_scroll; }

private:
    void refreshRows();
    void refreshMore();

    AppModel &m_model;
    PageLabel *m_title;
    PageLabel *m_hint;
    QScrollArea *m_scroll;
    ChineseResultList *m_list;
    QAbstractButton *m_more;
};
