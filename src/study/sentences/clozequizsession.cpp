/*
 * Runs one round of cloze questions: a question is open, takes one answer, and moves on to the
 * next or to the summary. Answering updates the counts, sends the result to the model and, where
 * the round is saved, stores the progress. The model's replies may come late, so each answer has a
 * number that tells a reply whether its question is still on show. Reset, retry and new round all
 * fetch questions through one path that ends in a restart. Listeners redraw on the change signal.
 */
#include "study/sentences/clozequizsession.h"

#include "model/appmodel.h"

#include <QPointer>

#include <algorithm>
#include <cmath>

// Starts on the given questions and replaces them only when saving is on and the saved value is a
// resumable round. `m_persistsProgress` tells whether this quiz may save at all; `m_activePersist`
// tells whether the present round does.
ClozeQuizSession::ClozeQuizSession(AppModel &model, const J::Array &initialQuestions, const std::optional<J> &saved,
                                   bool persistsProgress, Rebuild rebuild, RebuildAll rebuildAll,
                                   std::function<void()> exit, QObject *parent)
    : QObject(parent),
      m_model(model),
      m_persistsProgress(persistsProgress),
      m_rebuild(std::move(rebuild)),
      m_rebuildAll(std::move(rebuildAll)),
      m_exit(std::move(exit)),
      m_questions(initialQuestions),
      m_activePersist(persistsProgress)
{
    if (!persistsProgress || !saved || !saved->isObject() || !isResumableQuizSession(*saved))
        return;
    ResumedQuiz resumed = resumeQuizSession(*saved);
    m_questions = std::move(resumed.questions);
    m_currentIndex = resumed.currentIndex;
    m_correctCount = resumed.correctCount;
    m_wrongCount = resumed.wrongCount;
    m_wrongRecords = std::move(resumed.wrongRecords);
    m_mistakeKinds = std::move(resumed.mistakeKinds);
}

ClozeQuizSession::~ClozeQuizSession() = default;

void ClozeQuizSession::setShowHintTranslation(bool show)
{
    m_showHintTranslation = show;
    emit changed();
}

// Empty when the index lies outside the questions, as in a round without any; callers must check.
std::optional<J> ClozeQuizSession::currentQuestion() const
{
    if (m_currentIndex < 0 || m_currentIndex >= m_questions.size())
        return std::nullopt;
    return m_questions[m_currentIndex];
}

// Finds the option by its label, so labels must be unique within a question: the first match wins.
std::optional<J> ClozeQuizSession::selectedOption() const
{
    const std::optional<J> question = currentQuestion();
    if (!m_selectedLabel || !question)
        return std::nullopt;
    for (const J &option : (*question)["options"].arrayValue()) {
        if (option["label"].text() == *m_selectedLabel)
            return option;
    }
    return std::nullopt;
}

// False only on the untouched first question, where a reset would have nothing to undo.
bool ClozeQuizSession::canReset() const
{
    return m_currentIndex > 0 || m_selectedLabel || m_inSummary;
}

// An answered question counts as done before moving on: in a round of 10, index 2 gives 0.2 while
// open and 0.3 once answered. The summary counts as full.
double ClozeQuizSession::progressRatio() const
{
    if (m_questions.isEmpty())
        return 0;
    const double done = m_inSummary ? double(m_questions.size()) : m_currentIndex + (m_selectedLabel ? 1 : 0);
    return std::clamp(done / double(m_questions.size()), 0.0, 1.0);
}

// Measured against the whole round, not the questions answered so far: 2 right out of 3 gives 67.
int ClozeQuizSession::accuracyPercent() const
{
    if (m_questions.isEmpty())
        return 0;
    return int(std::lround(m_correctCount * 100.0 / double(m_questions.size())));
}

QString ClozeQuizSession::title() const
{
    if (m_inSummary)
        return QStringLiteral("本轮例句自测完成");
    return QStringLiteral("第 %1 / %2 题 · 例句语境填空").arg(m_currentIndex + 1).arg(m_questions.size());
}

QString ClozeQuizSession::counts() const
{
    if (m_inSummary) {
        return QStringLiteral("答对 %1 / %2 · 正确率 %3%")
            .arg(m_correctCount)
            .arg(m_questions.size())
            .arg(accuracyPercent());
    }
    return QStringLiteral("答对 %1 · 答错 %2").arg(m_correctCount).arg(m_wrongCount);
}

QString ClozeQuizSession::footerHint() const
{
    const QString first = m_selectedLabel ? QStringLiteral("按回车 / 空格进入下一题，点击解析中的单词可直接查词 ")
                                          : QStringLiteral("快捷键：按 1–4 或 A–D 选择答案 ");
    // Never "saved" over a save that failed.
    if (!m_saveProblem.isEmpty()) {
        // The closing full stop is cut off because the text goes inside brackets.
        QString problem = m_saveProblem;
        if (problem.endsWith(QStringLiteral("。")))
            problem.chop(1);
        return first + QStringLiteral("（") + problem + QStringLiteral("）");
    }
    return first
        + (m_activePersist ? QStringLiteral("（进度自动保存，可随时重置）")
                           : QStringLiteral("（当前为专项自测，不覆盖全部进度）"));
}

QString ClozeQuizSession::nextTitle() const
{
    return m_currentIndex + 1 < m_questions.size() ? QStringLiteral("下一题 →") : QStringLiteral("查看成绩单 →");
}

// Takes the first answer to the open question; later ones, and those in the summary, are ignored.
// The label and the answer number are set before the model is called, so a reply that comes at
// once already finds its answer on show.
void ClozeQuizSession::select(const J &option)
{
    if (m_inSummary || m_selectedLabel)
        return;
    const std::optional<J> found = currentQuestion();
    if (!found)
        return;
    // A copy, which the record of wrong answers and the calls below can use without depending on
    // `m_questions`.
    const J question = *found;
    m_selectedLabel = option["label"].text();
    m_mistakeFeedback.clear();
    m_feedbackIsFailure = false;
    const int answer = ++m_answers;

    const QString itemId = question["itemId"].text();
    if (!itemId.isEmpty())
        m_model.recordContextReview(itemId, stored(answer));

    const QString baseWord = question["answerBaseWord"].text();
    const QPointer<ClozeQuizSession> self(this);
    // A reply about the mistake book speaks only of the question it answered,
    // and never over the word that something was not stored.
    const auto feedback = [self, answer](const QString &text) {
        if (!self || !self->answerOnShow(answer) || self->m_feedbackIsFailure)
            return;
        self->m_mistakeFeedback = text;
        emit self->changed();
    };
    if (isCorrectOption(option)) {
        ++m_correctCount;
        if (!baseWord.isEmpty()) {
            m_model.recordMistakeRight(baseWord, QStringLiteral("sentence"),
                                       [feedback, done = stored(answer)](const std::optional<J> &result,
                                                                         const std::optional<CoreFailure> &failure) {
                // Runs before the feedback: if storing failed with a text to show, the failure
                // flag is already set and the feedback below holds back.
                done(failure);
                if (!result || !(*result)["wasInBook"].boolValue())
                    return;
                feedback((*result)["removed"].boolValue() ? QStringLiteral("已熟练掌握，自动移出例句错题 ✓")
                                                          : QStringLiteral("例句错题已巩固一次，继续加油！"));
            });
        }
    } else {
        ++m_wrongCount;
        // Keeps the question together with the option picked, which the saved progress includes
        // and a retry round draws its item ids from.
        m_wrongRecords.append({question, option});
        ++m_mistakeKinds[option["distractorKind"].text()];
        if (!baseWord.isEmpty()) {
            m_model.recordMistakeWrong(baseWord, QStringLiteral("例句填空"), option["displayText"].text(),
                                       question["fullSentence"].text(), question["translation"].text(), itemId,
                                       [feedback, done = stored(answer)](const std::optional<J> &result,
                                                                         const std::optional<CoreFailure> &failure) {
                                           done(failure);
                                           if (result)
                                               feedback(QStringLiteral("已记入例句错题，后续抽测将优先巩固"));
                                       });
        }
    }
    // The saved round already points past the question just answered.
    persistProgress(m_currentIndex + 1);
    emit changed();
}

// Makes the reply handler for one storing call of answer `answer`. A failure with a text is kept
// for the footer and shown under its question; the weak pointer drops replies that come after the
// session is gone.
std::function<void(const std::optional<CoreFailure> &)> ClozeQuizSession::stored(int answer)
{
    return [self = QPointer<ClozeQuizSession>(this), answer](const std::optional<CoreFailure> &failure) {
        if (!self)
            return;
        const QString text = failure ? failure->unsavedRecordText() : QString();
        if (text.isEmpty()) {
            // A later answer stored again: the footer may say so.
            if (!failure && answer > self->m_saveProblemAnswer && !self->m_saveProblem.isEmpty()) {
                self->m_saveProblem.clear();
                emit self->changed();
            }
            return;
        }
        // An older answer's failure does not replace the text of a newer one, while a second
        // failure of the same answer does.
        if (answer >= self->m_saveProblemAnswer) {
            self->m_saveProblem = text;
            self->m_saveProblemAnswer = answer;
        }
        // Shown under the answer while it is on show.
        if (self->answerOnShow(answer)) {
            self->m_mistakeFeedback = text;
            self->m_feedbackIsFailure = true;
        }
        emit self->changed();
    };
}

// `m_answers` is not reset by a restart, so a number is not used twice and a late reply from an
// earlier round cannot match a new answer. The label test covers the time after moving on, when
// the number still matches but the next question is open.
bool ClozeQuizSession::answerOnShow(int answer) const
{
    return m_answers == answer && m_selectedLabel.has_value();
}

// Counts options from 0 and ignores an index outside them, so a key for an option the question
// lacks does nothing.
void ClozeQuizSession::selectAt(int index)
{
    const std::optional<J> question = currentQuestion();
    if (!question)
        return;
    const J::Array &options = (*question)["options"].arrayValue();
    if (index >= 0 && index < options.size())
        select(options[index]);
}

// Does nothing in a round that is not saved, which leaves the stored round untouched. A failed
// save is reported under the latest answer's number.
void ClozeQuizSession::persistProgress(int nextIndex)
{
    if (!m_activePersist)
        return;
    m_model.saveContextQuizProgress(m_questions, nextIndex, m_correctCount, m_wrongCount, m_wrongRecords,
                                    m_mistakeKinds, stored(m_answers));
}

// Needs an answer first. After the last question the index and the label stay as they are and only
// the summary flag is set; the stored round is cleared, since nothing is left to resume.
void ClozeQuizSession::goNext()
{
    if (m_inSummary || !m_selectedLabel)
        return;
    if (m_currentIndex + 1 >= m_questions.size()) {
        m_inSummary = true;
        if (m_activePersist)
            m_model.clearContextQuizProgress(false);
    } else {
        ++m_currentIndex;
        m_selectedLabel.reset();
        m_showHintTranslation = false;
        m_mistakeFeedback.clear();
        m_feedbackIsFailure = false;
    }
    emit changed();
}

QStringList ClozeQuizSession::roundIds() const
{
    QStringList ids;
    for (const J &question : m_questions)
        ids.append(question["itemId"].text());
    return ids;
}

// Marks the rebuild as running before `build` is called, which makes further resets and retries
// return early until the questions arrive. `keepPersist` is held until then and decides whether
// the new round saves.
void ClozeQuizSession::rebuildThen(const std::function<void(QuestionsDone)> &build, bool keepPersist)
{
    m_rebuilding = true;
    emit changed();
    const QPointer<ClozeQuizSession> self(this);
    build([self, keepPersist](const J::Array &questions) {
        if (!self)
            return;
        // Cleared before the restart, so listeners to its change signal no longer see a rebuild
        // running. The signal after it also covers an empty result, where the restart leaves
        // without one.
        self->m_rebuilding = false;
        self->restart(questions, keepPersist);
        emit self->changed();
    });
}

// A quiz that does not save rebuilds from the same item ids. One that saves clears the stored
// round first and asks for questions in the reply, over everything if `m_rebuildAll` is set, else
// from the same ids.
void ClozeQuizSession::resetProgress()
{
    if (m_rebuilding)
        return;
    const QStringList ids = roundIds();
    const bool persists = m_persistsProgress;
    if (!persists) {
        rebuildThen([this, ids](QuestionsDone done) { m_rebuild(ids, std::move(done)); }, false);
        return;
    }
    rebuildThen(
        [this, ids](QuestionsDone done) {
            const QPointer<ClozeQuizSession> self(this);
            // The reply may come after the session is gone, hence the weak pointer. The lambda is
            // `mutable` so that it can move `done` onward.
            m_model.clearContextQuizProgress(false, [self, ids, done = std::move(done)]() mutable {
                if (!self)
                    return;
                if (self->m_rebuildAll)
                    self->m_rebuildAll(std::move(done));
                else
                    self->m_rebuild(ids, std::move(done));
            });
        },
        true);
}

void ClozeQuizSession::retryWrong()
{
    if (m_rebuilding)
        return;
    QStringList ids;
    for (const ClozeAnswer &answer : m_wrongRecords)
        ids.append(answer.question["itemId"].text());
    // A retry round never saves: the saved round of everything stays as it is.
    rebuildThen([this, ids](QuestionsDone done) { m_rebuild(ids, std::move(done)); }, false);
}

void ClozeQuizSession::newRound()
{
    if (m_rebuilding)
        return;
    // Goes by `m_persistsProgress`, not `m_activePersist`, so a new round after a retry round
    // saves again.
    if (m_persistsProgress && m_rebuildAll) {
        rebuildThen([this](QuestionsDone done) { m_rebuildAll(std::move(done)); }, true);
        return;
    }
    const QStringList ids = roundIds();
    rebuildThen([this, ids](QuestionsDone done) { m_rebuild(ids, std::move(done)); }, m_persistsProgress);
}

// Without questions there is no round to show, so the quiz exits and the old state stays.
// Otherwise everything about the previous round is reset; a save problem stays in the footer until
// a later answer is stored.
void ClozeQuizSession::restart(const J::Array &questions, bool keepPersist)
{
    if (questions.isEmpty()) {
        exit();
        return;
    }
    m_activePersist = keepPersist && m_persistsProgress;
    m_questions = questions;
    m_currentIndex = 0;
    m_correctCount = 0;
    m_wrongCount = 0;
    m_selectedLabel.reset();
    m_showHintTranslation = false;
    m_mistakeFeedback.clear();
    m_feedbackIsFailure = false;
    m_inSummary = false;
    m_wrongRecords.clear();
    m_mistakeKinds.clear();
    // The engine keeps no round of before; the new one is saved with its
    // first answer.
    if (m_activePersist)
        m_model.clearContextQuizProgress(false);
    emit changed();
}

void ClozeQuizSession::exit()
{
    if (m_exit)
        m_exit();
}
