#pragma once

#include "study/sentences/clozequizsession.h"

#include <QWidget>

#include <functional>
#include <optional>

class AppModel;
class QAbstractButton;
class QLabel;
class QScrollArea;
class QShortcut;
class StyledButton;

// The four-choice cloze quiz 例句填空 · 四选一自测 as the sentence review
// sheet and the mistake book show it in place of their lists: a header, the
// question number and counts with the reset button and a progress bar, the
// question card or the transcript, and the footer with the next button.
// Options are chosen with the number keys 1–4 or the letters A–D; Return or
// Space goes on after an answer.
class ContextQuizView final : public QWidget
{
    Q_OBJECT
public:
    ContextQuizView(AppModel &model, const J::Array &initialQuestions, const std::optional<J> &savedProgress,
                    bool persistsProgress, ClozeQuizSession::Rebuild onRebuild,
                    ClozeQuizSession::RebuildAll onRebuildFreshAll, std::function<void()> onExit,
                    QWidget *parent = nullptr);
    ~ContextQuizView() override;

    ClozeQuizSession &session() const { return *m_session; }
    // The question asked before a reset; the kit's confirm() unless replaced.
    using Confirmation = std::function<bool(const QString &title, const QString &message, const QString &action)>;
    void setConfirmation(Confirmation confirmation) { m_confirm = std::move(confirmation); }

    QAbstractButton *resetButton() const;
    QAbstractButton *nextButton() const;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void refresh();
    // Gives the keyboard to the first option, or to the next button after an answer.
    void focusAnswer();
    void askReset();

    AppModel &m_model;
    ClozeQuizSession *m_session;
    Confirmation m_confirm;
    QLabel *m_title = nullptr;
    QLabel *m_counts = nullptr;
    StyledButton *m_reset = nullptr;
    QWidget *m_progress = nullptr;
    QScrollArea *m_scroller = nullptr;
    QWidget *m_footer = nullptr;
    QLabel *m_hint = nullptr;
    StyledButton *m_next = nullptr;
    QList<QShortcut *> m_optionKeys;
    QList<QShortcut *> m_nextKeys;
    QList<QAbstractButton *> m_optionButtons;
};
