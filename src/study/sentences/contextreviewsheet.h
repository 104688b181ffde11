#pragma once

#include "base/j.h"
#include "study/sentences/sentencelistindex.h"

#include <QPointer>
#include <QSize>
#include <QWidget>

#include <functional>
#include <optional>

class AppModel;
class ContextQuizView;
class ContextSentenceEditorForm;
class QLineEdit;
class QStackedWidget;
class SelectChip;
class SentenceCardList;
class StyledButton;
class TintedLabel;

// The sheet 我的例句: every saved example sentence, local and cloud, as
// cards that can be filtered by four chips and a search, read aloud,
// edited, deleted and looked up; and the cloze quiz over exactly the
// sentences on show, resuming the saved round when all of them are.
// The quiz and the editor take the sheet's place while they are open.
class ContextReviewSheet final : public QWidget
{
    Q_OBJECT
public:
    enum class FilterKind { all, cloud, local, unreviewed };

    // 780 wide; the room left on the screen less 60, at most 690 high.
    static QSize sheetSize(std::optional<int> availableHeight);

    // The rules of the list, over the model's sentences.
    static bool passesFilter(const J &item, FilterKind kind);
    // Whether the search text (trimmed; blank finds everything) occurs,
    // ignoring case, in the word, sentence, translation, source or a tag.
    static bool matchesSearch(const J &item, const QString &filterText);
    static QString chipTitle(FilterKind kind, qsizetype count);
    static QString chipTitle(FilterKind kind, const J::Array &items);
    static QString summaryText(qsizetype total, qsizetype distinctWords, qsizetype cloud);
    static QString summaryText(const J::Array &items);
    static QString reviewButtonTitle(qsizetype shown, bool filtered, const std::optional<J> &savedProgress);

    ContextReviewSheet(AppModel &model, std::optional<int> availableHeight, QWidget *parent = nullptr);
    ~ContextReviewSheet() override;

    // The items on show, in the model's order.
    J::Array filteredItems() const;
    bool isFiltered() const;
    void setFilter(FilterKind kind);
    void setFilterText(const QString &text);
    // The start button: a round over the items on show (see the class note).
    void startQuiz();
    // Opens the editor on `item`, or on a new sentence.
    void openEditor(const std::optional<J> &item);

    SentenceCardList *cardList() const { return m_cards; }
    ContextQuizView *quiz() const;
    ContextSentenceEditorForm *editor() const;
    StyledButton *startButton() const { return m_start; }
    bool buildingQuiz() const { return m_buildingQuiz; }
    // Whether the search texts of the current list have been prepared.
    bool searchPrepared() const { return m_index.searchable(); }

private:
    QWidget *buildList();
    QWidget *sentenceCard(const J &item, QWidget *parent);
    void takeItems();
    void prepareItems();
    void refreshList();
    void refreshHeader();
    void showQuiz(const J::Array &questions, const std::optional<J> &saved, bool persists);
    void updateMode();
    void loadSavedProgress();
    // Says in the sheet and the status line that no round could be built.
    void sayNoQuestions(qsizetype asked, qsizetype built);

    AppModel &m_model;
    FilterKind m_filter = FilterKind::all;
    QString m_filterText;
    std::optional<J> m_savedProgress;
    bool m_buildingQuiz = false;
    // The collection as last published, prepared for filtering; the rows on
    // show with the filter and search key that chose them, so that a search
    // typed further narrows what is on show instead of scanning everything.
    J::Array m_items;
    SentenceListIndex m_index;
    quint64 m_indexGeneration = 0;
    bool m_itemsChanged = true;
    QList<qsizetype> m_shownRows;
    std::optional<std::pair<FilterKind, QString>> m_shownBy;
    J::Array m_shown;

    QStackedWidget *m_stack = nullptr;
    QWidget *m_list = nullptr;
    QPointer<ContextQuizView> m_quiz;
    QPointer<ContextSentenceEditorForm> m_editor;
    TintedLabel *m_summary = nullptr;
    TintedLabel *m_notice = nullptr;
    StyledButton *m_start = nullptr;
    QLineEdit *m_search = nullptr;
    QList<SelectChip *> m_chips;
    SentenceCardList *m_cards = nullptr;
    QWidget *m_empty = nullptr;
    TintedLabel *m_emptyTitle = nullptr;
    TintedLabel *m_emptyLine = nullptr;
};
