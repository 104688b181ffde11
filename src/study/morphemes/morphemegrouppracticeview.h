#pragma once

#include "base/j.h"

#include <QSet>
#include <QString>
#include <QWidget>

#include <functional>

class AppModel;
class QGridLayout;
class QLabel;
class QAbstractButton;

// One pass of the same-root quiz: every member of the group asked once, in
// a shuffled order; a pick is right or wrong, a miss costs the first-try
// point of the question.
struct PracticeQuiz
{
    J::Array members;
    J::Array questions;
    int currentIndex = 0;
    int firstTryCorrect = 0;
    bool answeredCorrectly = false;
    bool missedCurrent = false;
    QSet<QString> wrongPicked;
    bool showAffixHint = false;
    QString feedback;
    bool feedbackCorrect = false;
    bool finished = false;

    // A new pass; `shuffle` orders the questions.
    void start(const std::function<void(J::Array &)> &shuffle);
    // Returns the word to speak after a right pick, else empty.
    QString select(const J &member);
    void advance(const std::function<void(J::Array &)> &shuffle);
    const J *current() const;
    int answeredCount() const;

    // "词缀线索：re（前缀：再） ＋ ion", or the explanation when the word
    // has no affix.
    static QString affixHintText(const J &member);
};

// The same-root practice sheet: which word of the group carries a meaning,
// found by comparing the affixes around the shared root.
class MorphemeGroupPracticeView : public QWidget
{
    Q_OBJECT
public:
    MorphemeGroupPracticeView(AppModel &model, J group, std::optional<int> availableHeight, QWidget *parent = nullptr);

    const PracticeQuiz &quiz() const { return m_quiz; }
    void selectChoice(int memberIndex);
    void advance();
    void startQuiz();

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    void refresh();

    AppModel &m_model;
    J m_group;
    PracticeQuiz m_quiz;
    QLabel *m_score;
    QLabel *m_progress;
    QLabel *m_prompt;
    QLabel *m_hint;
    QLabel *m_feedback;
    QAbstractButton *m_hintButton;
    QAbstractButton *m_next;
    QLabel *m_footer;
    QGridLayout *m_grid;
    QWidget *m_cards;
};
