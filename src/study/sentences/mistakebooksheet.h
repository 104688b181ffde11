#pragma once

#include "base/j.h"
#include "study/sentences/mistakebookrules.h"

#include <QPointer>
#include <QSize>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>

class AppModel;
class DialogHeader;
class MistakeList;
class QLineEdit;
class QStackedWidget;
class SelectChip;
class StyledButton;
class SymbolIcon;
class TintedLabel;

// The sheet "错题本": the spelling and sentence mistakes as two books, each
// narrowed to its heavy mistakes or a search, with a practice on exactly
// what is listed (a spelling drill, or a cloze quiz built from the mistake
// words) shown in place of the list, and the listed words added to the
// selected cloud word book.
class MistakeBookSheet : public QWidget
{
    Q_OBJECT
public:
    using BookTab = MistakeBook::BookTab;
    using SubFilter = MistakeBook::SubFilter;

    // The running practice: a drill's words, or a quiz's questions with the
    // words it was built from (none: the whole sentence book).
    struct ActivePractice
    {
        MistakeBook::PracticeKind kind = MistakeBook::PracticeKind::spelling;
        QStringList words;
        J::Array questions;
        std::optional<QStringList> filterWords;
    };

    // `availableHeight`: of the screen the sheet opens on; none without one.
    MistakeBookSheet(AppModel &model, std::optional<int> availableHeight, QWidget *parent = nullptr);
    ~MistakeBookSheet() override;

    static QSize sheetSize(std::optional<int> availableHeight);

    BookTab activeTab() const { return m_activeTab; }
    SubFilter activeSubFilter() const { return m_activeSubFilter; }
    QString filterText() const { return m_filterText; }
    QString noticeText() const { return m_noticeText; }
    bool buildingQuiz() const { return m_buildingQuiz; }
    bool addingToCloud() const { return m_addingToCloud; }
    const std::optional<ActivePractice> &activePractice() const { return m_activePractice; }

    J::Array spellingItems() const;
    J::Array sentenceItems() const;
    J::Array currentBookItems() const;
    J::Array filteredItems() const;

    // What a click on a tab, a chip or typing in the search does.
    void selectTab(BookTab tab);
    void selectSubFilter(SubFilter filter);
    void setFilterText(const QString &text);

    void startCurrentBookPractice();
    void addFilteredToCloud();
    // Ends the running practice and shows the list again.
    void closePractice();

    // The order of a drill's words when the engine gives none; a uniform
    // shuffle unless a test sets another.
    std::function<void(QStringList &words)> shuffle;

    // The controls, for the window's focus order and for tests.
    DialogHeader *header() const { return m_header; }
    StyledButton *practiceButton() const { return m_practiceButton; }
    StyledButton *cloudButton() const { return m_cloudButton; }
    SelectChip *tabButton(BookTab tab) const;
    SelectChip *subFilterChip(SubFilter filter) const;
    QLineEdit *searchField() const { return m_search; }
    MistakeList *list() const { return m_list; }
    QWidget *practiceView() const { return m_practiceView; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    void refresh();
    void showPractice(ActivePractice practice);
    QWidget *buildPracticeView(const ActivePractice &practice);

    AppModel &m_model;
    BookTab m_activeTab = BookTab::spelling;
    SubFilter m_activeSubFilter = SubFilter::all;
    QString m_filterText;
    std::optional<ActivePractice> m_activePractice;
    bool m_buildingQuiz = false;
    bool m_addingToCloud = false;
    QString m_noticeText;
    bool m_initializedTab = false;
    bool m_appeared = false;

    // What the list shows, so that it is rebuilt only when that changes.
    std::optional<std::pair<BookTab, J::Array>> m_listShown;

    DialogHeader *m_header = nullptr;
    QStackedWidget *m_pages = nullptr;
    TintedLabel *m_summary = nullptr;
    StyledButton *m_cloudButton = nullptr;
    StyledButton *m_practiceButton = nullptr;
    SelectChip *m_spellingTab = nullptr;
    SelectChip *m_sentenceTab = nullptr;
    TintedLabel *m_explanation = nullptr;
    TintedLabel *m_notice = nullptr;
    QLineEdit *m_search = nullptr;
    SelectChip *m_allChip = nullptr;
    SelectChip *m_heavyChip = nullptr;
    MistakeList *m_list = nullptr;
    TintedLabel *m_footer = nullptr;
    QWidget *m_practiceHost = nullptr;
    QPointer<QWidget> m_practiceView;
};
