#pragma once

#include "base/cancellation.h"

#include <QHash>
#include <QPointer>
#include <QSet>
#include <QSize>
#include <QStringList>
#include <QWidget>

#include <optional>

class AppModel;
class QCheckBox;
class QLabel;
class QLineEdit;
class QScrollArea;
class QStackedWidget;
class QVBoxLayout;
class QuivPicker;
#include "study/cards/stubbornflashcardview.h"
class StyledButton;

// The stubborn-word sheet (顽固单词): the account's hardest words, filtered
// by word or meaning, in the chosen order, with meanings that can be hidden
// and uncovered one by one; a word opens its page; "卡片自测" runs the flash
// cards over the words shown, keeping progress only for the whole list.
class StubbornView final : public QWidget
{
    Q_OBJECT
public:
    // `size`: the sheet's size (730 wide).
    StubbornView(AppModel &model, QSize size, QWidget *parent = nullptr);
    ~StubbornView() override;

    // The rows shown, in order, after the filter.
    QStringList visibleSpellings() const;
    // The line under the list.
    QString statusText() const;
    QString subtitleText() const;
    StubbornFlashcardView *practice() const { return m_practice; }
    // Runs the flash cards over the words shown.
    void startPractice();

    // The rows are built in steps of this many as the list scrolls.
    static constexpr int rowBatch = 40;

private:
    void buildList();
    void refresh();
    void rebuildRows();
    void appendRows();
    void loadMeanings();
    void endPractice();

    AppModel &m_model;
    QStackedWidget *m_pages;
    QWidget *m_listPage = nullptr;
    QLabel *m_subtitle = nullptr;
    StyledButton *m_start = nullptr;
    StyledButton *m_refresh = nullptr;
    QLineEdit *m_filter = nullptr;
    QuivPicker *m_sort = nullptr;
    StyledButton *m_direction = nullptr;
    QCheckBox *m_conceal = nullptr;
    QScrollArea *m_scroller = nullptr;
    QWidget *m_rows = nullptr;
    QVBoxLayout *m_rowLayout = nullptr;
    QWidget *m_spinner = nullptr;
    QLabel *m_status = nullptr;
    QStringList m_shown; // the spellings the rows are built for
    int m_built = 0;

    QHash<QString, QString> m_meanings;
    QHash<QString, QString> m_onlineMeanings;
    QSet<QString> m_revealed;
    QString m_meaningsKey;
    CancelToken m_meaningsTask;
    QPointer<StubbornFlashcardView> m_practice;
};
