#pragma once

#include "base/corefailure.h"
#include "base/j.h"
#include "model/sentencerecords.h"

#include <QObject>
#include <QStringList>

#include <functional>
#include <optional>

class AppModel;

// One run of the four-choice cloze quiz, without widgets: the round, the
// answer on show, the counts and the wrong answers, what every answer
// records through the model the moment it is given (a self-test on the
// sentence, a right or wrong answer in the mistake book, the saved round),
// and the steps to the next question, the transcript and a new round.
// ContextQuizView draws it; tests drive it headless.
class ClozeQuizSession final : public QObject
{
    Q_OBJECT
public:
    using QuestionsDone = std::function<void(const J::Array &questions)>;
    // Builds a round for these item ids (in order; may hold blanks and repeats).
    using Rebuild = std::function<void(const QStringList &ids, QuestionsDone done)>;
    // Builds a round over every saved sentence.
    using RebuildAll = std::function<void(QuestionsDone done)>;

    // `saved` is resumed only when `persistsProgress` is true and it can be
    // resumed; otherwise the round is `initialQuestions` from the start.
    // An absent `rebuildAll` makes a fresh round from the round's own ids.
    ClozeQuizSession(AppModel &model, const J::Array &initialQuestions, const std::optional<J> &saved,
                     bool persistsProgress, Rebuild rebuild, RebuildAll rebuildAll, std::function<void()> exit,
                     QObject *parent = nullptr);
    ~ClozeQuizSession() override;

    AppModel &model() const { return m_model; }
    bool persistsProgress() const { return m_persistsProgress; }
    const J::Array &questions() const { return m_questions; }
    int currentIndex() const { return m_currentIndex; }
    int correctCount() const { return m_correctCount; }
    int wrongCount() const { return m_wrongCount; }
    bool activePersist() const { return m_activePersist; }
    const std::optional<QString> &selectedLabel() const { return m_selectedLabel; }
    bool answered() const { return m_selectedLabel.has_value(); }
    bool showHintTranslation() const { return m_showHintTranslation; }
    void setShowHintTranslation(bool show);
    bool inSummary() const { return m_inSummary; }
    bool rebuilding() const { return m_rebuilding; }
    const QList<ClozeAnswer> &wrongRecords() const { return m_wrongRecords; }
    const MistakeKinds &mistakeKinds() const { return m_mistakeKinds; }
    // The line under the answer: what the mistake book made of it, or that
    // it was not stored and why.
    const QString &mistakeFeedback() const { return m_mistakeFeedback; }
    // Why the latest answer that could not be stored was not; empty once a
    // later answer is stored again.
    const QString &saveProblem() const { return m_saveProblem; }

    std::optional<J> currentQuestion() const;
    // The first option of the question on show whose label is the chosen one.
    std::optional<J> selectedOption() const;
    bool canReset() const;
    double progressRatio() const;
    int accuracyPercent() const;

    // The frame's texts.
    QString title() const;
    QString counts() const;
    QString footerHint() const;
    QString nextTitle() const;

    // Answers the question on show with `option`; a second answer, an answer
    // in the transcript or without a question does nothing.
    void select(const J &option);
    // The option at `index` of the question on show (the number keys).
    void selectAt(int index);
    // The next question, or the transcript after the last one.
    void goNext();
    // Clears the saved round (when this quiz keeps one) and starts afresh.
    void resetProgress();
    // The transcript's two buttons.
    void retryWrong();
    void newRound();
    // Starts `questions` as a new round; an empty one leaves the quiz.
    void restart(const J::Array &questions, bool keepPersist);
    void exit();

signals:
    // Any of the state above changed.
    void changed();

private:
    void persistProgress(int nextIndex);
    // The completion of one write that answer number `answer` made.
    std::function<void(const std::optional<CoreFailure> &)> stored(int answer);
    // Answer number `answer` is the one on show (not yet moved past).
    bool answerOnShow(int answer) const;
    QStringList roundIds() const;
    // Runs a rebuild with `rebuilding` set, then restarts with its result.
    void rebuildThen(const std::function<void(QuestionsDone)> &build, bool keepPersist);

    AppModel &m_model;
    const bool m_persistsProgress;
    Rebuild m_rebuild;
    RebuildAll m_rebuildAll;
    std::function<void()> m_exit;

    J::Array m_questions;
    int m_currentIndex = 0;
    int m_correctCount = 0;
    int m_wrongCount = 0;
    bool m_activePersist;
    std::optional<QString> m_selectedLabel;
    bool m_showHintTranslation = false;
    bool m_inSummary = false;
    bool m_rebuilding = false;
    QList<ClozeAnswer> m_wrongRecords;
    MistakeKinds m_mistakeKinds;
    QString m_mistakeFeedback;
    bool m_feedbackIsFailure = false;
    QString m_saveProblem;
    int m_saveProblemAnswer = -1;
    // Counts answers across rounds, so a late reply knows which one it is.
    int m_answers = 0;
};
