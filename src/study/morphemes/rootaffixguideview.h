#pragma once

#include "base/cancellation.h"
#include "base/j.h"

#include <QHash>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QWidget>

#include <optional>

class AppModel;
class QButtonGroup;
class QStackedWidget;
class QLabel;
class QVBoxLayout;
class QLineEdit;
class QAbstractButton;

// The catalogue's filter over the handbook's entry rows: starter only, the
// tab's mode and group chip, a search over the entry's texts, and the
// focused entry first.
struct GuideFilter
{
    QString searchQuery;
    bool starterOnly = false;
    QString groupFilter = QStringLiteral("ALL");
    std::optional<QString> focusEntryID;

    J::Array filteredEntries(const J::Array &entries, const QString &mode) const;
    // The same, as positions in `entries`.
    QList<qsizetype> filteredRows(const J::Array &entries, const QString &mode) const;
    bool passes(const J &entry, const QString &mode, const QString &query) const;
};

// One round of the handbook quiz.
struct GuideQuiz
{
    J::Array questions;
    int index = 0;
    int correct = 0;
    bool answered = false;
    int selected = -1;
    bool finished = false;

    void restart(const J::Array &batch);
    void answer(int option);
    // False when a new batch is wanted (the result screen).
    bool advance();
    bool rightAnswer() const;
    QString verdict() const;
    QString resultTitle() const;
    QString resultAdvice() const;
};

// The root-and-affix handbook sheet: lessons, the affix and root catalogue
// with their families, and a short quiz, all from the engine's guide.
class RootAffixGuideView : public QWidget
{
    Q_OBJECT
public:
    static QStringList tabTitles();
    // The badge: "收录 N 组 · 零基础必学 M 组".
    static QString badgeText(const J::Array &entries);

    RootAffixGuideView(AppModel &model, std::optional<int> availableHeight, QWidget *parent = nullptr);
    ~RootAffixGuideView() override;

    int activeTab() const { return m_activeTab; }
    const GuideFilter &filter() const { return m_filter; }
    const GuideQuiz &quiz() const { return m_quiz; }
    void switchTab(int index);

private:
    void loadGuide();
    void toggleFamily(const J &entry, bool forceExpand);
    void startQuiz();
    void closeAndLookUp(const QString &word);
    void refreshHeader();
    void rebuildLessons();
    // Builds a catalogue tab's cards when the entries or the focused entry
    // have changed since, then shows the cards that pass the filter.
    void showCatalogue(int tab);
    void buildCards(int tab);
    // Shows and hides the built cards by the filter; restyles the chips.
    void filterCatalogue(int tab);
    // Replaces the cards of the entry `id` (its family opened or closed).
    void refreshCards(const QString &id);
    void revealLater(int tab, int generation, QList<QPointer<QWidget>> cards);
    void rebuildQuiz();
    // The quiz's keys: 1–4 answer, Space and Return go on, Return on the
    // result screen asks for a new batch.
    void quizKey(int key);
    // The keys act while the focus is in the quiz tab: it takes the focus
    // whenever it shows, and keeps it as its questions are rebuilt.
    void focusQuiz();
    QWidget *entryCard(const J &row, QWidget *parent);
    QWidget *wordChip(const QString &word, const QString &meaning, const QString &formula, bool member, QWidget *parent);

    AppModel &m_model;
    CancelToken m_tasks = CancelToken::create();
    int m_activeTab = 0;
    J::Array m_lessons;
    J::Array m_entries;
    bool m_loading = true;
    GuideFilter m_filter;
    QHash<QString, J::Array> m_expandedFamilies;
    QSet<QString> m_loadingFamilies;
    QString m_quizScope = QStringLiteral("starter");
    GuideQuiz m_quiz;

    QLabel *m_badge;
    QButtonGroup *m_tabs;
    QStackedWidget *m_stack;
    QWidget *m_loadingLine;
    QWidget *m_pages[4] = {};
    QLineEdit *m_search[2] = {};
    // A catalogue tab: its chips, and one card per entry of the tab, built
    // once in display order and shown or hidden as the filter changes.
    struct Catalogue
    {
        QList<std::pair<QString, QAbstractButton *>> chips;
        QVBoxLayout *list = nullptr;
        QWidget *none = nullptr;
        QList<qsizetype> rows;
        QList<QWidget *> cards;
        bool built = false;
        std::optional<QString> builtFocus;
        int generation = 0;
    };
    Catalogue m_catalogues[2];
};
