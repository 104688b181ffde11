#pragma once

#include "base/j.h"
#include "study/sentences/studywidgets.h"

#include <QList>
#include <QWidget>

class AppModel;
class ClozeQuizSession;
class QAbstractButton;

// The colours of a kind label: `bg` fills, `border` outlines, `fg` writes.
// "正确答案" and "你的选择" colour the two answer states; "近义词" the
// mnemonic's label; any other text is neutral.
struct KindColours
{
    ColourFn bg;
    ColourFn border;
    ColourFn fg;
};
KindColours kindPalette(const QString &label);
// A small capsule with `text` in the colours of `key`.
CapsuleLabel *kindPill(const QString &text, const QString &key, QWidget *parent = nullptr);

// The sentence of a cloze question as runs: the parts between the gap
// markers ("______") and, between them, the gap — the blank before the
// answer, the answer after it.
struct ClozeSentenceRun
{
    QString text;
    bool gap = false;
    friend bool operator==(const ClozeSentenceRun &, const ClozeSentenceRun &) = default;
};
QList<ClozeSentenceRun> clozeSentenceRuns(const QString &blanked, bool answered, const QString &answer);

// Closes the sheet and shows `word`'s page, as every word button of the quiz does.
void lookUpFromQuiz(AppModel &model, const QString &word);

// The question on show: the sentence with its gap, the options in two
// columns and, once answered, the verdict and what each option means.
// Drawn anew from the session whenever it changes.
class ClozeQuestionCard final : public QWidget
{
    Q_OBJECT
public:
    ClozeQuestionCard(ClozeQuizSession &session, const J &question, QWidget *parent = nullptr);
    const QList<QAbstractButton *> &optionButtons() const { return m_options; }

private:
    QWidget *sentenceBox(const J &question, bool answered);
    QWidget *optionGrid(const J &question, bool answered);
    QWidget *explanationCard(const J &question, const J &chosen);

    ClozeQuizSession &m_session;
    QList<QAbstractButton *> m_options;
};
