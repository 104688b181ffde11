#pragma once

#include "study/cards/flashcardsession.h"

#include <QStringList>
#include <QWidget>

class AppModel;
class CardStack;
class FlashcardRatingButton;
class ProgressCapsule;
class QLabel;
class QShortcut;
class QStackedWidget;
class RatingArea;
class QuivPicker;
class StyledButton;

// The flash-card self-test (卡片自测) and spelling drill over a word list:
// the header with the progress line, the mode row, the group's progress bar,
// the card with its turn and swipe, the rating buttons and the footnote.
// Every gesture has a key: Space turns, 1 2 3 or → ↓ ← rate, 1 2 pick a
// micro-drill option, Escape leaves.
//
// Any screen can host it. The mistake book's spelling drill, for example:
//
//   auto *drill = new StubbornFlashcardView(model.core(), model.scheduler(), words,
//                                           StubbornFlashcardView::spellingDrill(model, close));
//
// and the host swaps it back for its list when `close` is called.
class StubbornFlashcardView final : public QWidget
{
    Q_OBJECT
public:
    using Options = FlashcardSession::Options;

    StubbornFlashcardView(CoreBridge &core, Scheduler &scheduler, const QStringList &words, Options options,
                          QWidget *parent = nullptr);
    // The same over any engine road (tests, benchmarks).
    StubbornFlashcardView(FlashcardSession::Request request, Scheduler &scheduler, const QStringList &words,
                          Options options, QWidget *parent = nullptr);
    ~StubbornFlashcardView() override;

    // A spelling drill that keeps the mistake book up to date and saves no
    // progress: starts in spelling mode, speaks through the model, reports
    // reviewed sentences, refreshes the mistake book after each change.
    static Options spellingDrill(AppModel &model, std::function<void()> close);
    // The speech, sentence and mistake-book callbacks every opener in the
    // application passes.
    static void bindToModel(Options &options, AppModel &model);

    FlashcardSession &session() const { return *m_session; }
    CardStack *cardStack() const { return m_stack; }
    RatingArea *ratingArea() const { return m_ratingArea; }

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    bool focusNextPrevChild(bool next) override;

private:
    void build();
    // The view's buttons take the focus from the keyboard only, never from a
    // click or from a host handing it on.
    void keyboardFocusOnly();
    void refresh();
    void bindKeys();
    void placeCard();

    FlashcardSession *m_session;
    QLabel *m_title = nullptr;
    QLabel *m_progressLine = nullptr;
    StyledButton *m_reset = nullptr;
    StyledButton *m_cardMode = nullptr;
    StyledButton *m_spellMode = nullptr;
    QuivPicker *m_autoSpeak = nullptr;
    StyledButton *m_speak = nullptr;
    ProgressCapsule *m_progress = nullptr;
    QStackedWidget *m_area = nullptr;
    QWidget *m_cardSlot = nullptr;
    CardStack *m_stack = nullptr;
    QWidget *m_endView = nullptr;
    QLabel *m_endTitle = nullptr;
    StyledButton *m_restart = nullptr;
    StyledButton *m_next = nullptr;
    RatingArea *m_ratingArea = nullptr;
    QLabel *m_footnote = nullptr;
    QShortcut *m_space = nullptr;
};
