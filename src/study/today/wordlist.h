#pragma once

#include "study/today/roundedpanel.h"

#include <QAbstractListModel>
#include <QListView>
#include <QSet>

#include <functional>
#include <optional>

class QLabel;
class TodayStudy;
class WordListMeaning;

// One row of a word list: the word, its kind (due list only) and its id.
struct WordListRow
{
    QString id;
    QString spelling;
    std::optional<QString> kind;
};

// The rows of a word list, with their meanings read from the sheet's state
// when painted.
class WordListRows final : public QAbstractListModel
{
    Q_OBJECT
public:
    WordListRows(const TodayStudy &study, QObject *parent);

    void reset(QList<WordListRow> rows);
    // Repaints every row (meanings or their cover changed).
    void touch();
    const QList<WordListRow> &rows() const { return m_rows; }
    // What the meaning cell shows for a row now.
    QString meaningText(const WordListRow &row) const;
    bool covered(const WordListRow &row) const;

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;

private:
    const TodayStudy &m_study;
    QList<WordListRow> m_rows;
};

// The list inside the panel: rows painted by a delegate (the word in a
// 142-wide column, the meaning, the kind capsule), a meaning cell of the kit
// only on rows whose meaning must be found online, and a click on a covered
// meaning uncovering it.
class WordListView final : public QListView
{
    Q_OBJECT
public:
    WordListView(TodayStudy &study, bool showKind, QWidget *parent);

    WordListRows *rows() const { return m_rows; }
    // Rebuilds the rows; keeps the selection of the given ids.
    void setRows(QList<WordListRow> rows, const QSet<QString> &selected);
    // Selects exactly `ids` without telling onSelection.
    void selectIds(const QSet<QString> &ids);
    // Brings the online meaning cells in line with the rows shown.
    void syncCells();

    std::function<void(const QSet<QString> &ids)> onSelection;

    static constexpr int wordColumn = 142;
    static constexpr int kindColumn = 66;

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QRect meaningRect(const QModelIndex &index) const;

    TodayStudy &m_study;
    bool m_showKind;
    WordListRows *m_rows;
    bool m_syncing = false;
    QHash<QString, WordListMeaning *> m_cells; // by row id
};

// The bordered panel of a word list: the header row ("单词", "释义" and,
// with the kind column, "学习类型") over the list or an empty text.
class WordListPanel final : public RoundedPanel
{
    Q_OBJECT
public:
    WordListPanel(TodayStudy &study, bool showKind, const QString &accessibleName, QWidget *parent = nullptr);

    WordListView *list() const { return m_list; }
    // Shows `empty` instead of the list when given.
    void setEmptyText(const std::optional<QString> &empty);

private:
    WordListView *m_list;
    QLabel *m_empty;
};
