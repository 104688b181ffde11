#pragma once

#include "study/cards/flashcardpractice.h"
#include "base/cancellation.h"
#include "base/j.h"
#include "base/records.h"
#include "base/scheduler.h"
#include "engine/corebridge.h"

#include <QObject>
#include <QPointer>
#include <QStringList>

#include <functional>
#include <optional>

class Preferences;

// The state and the card loop of one flash-card session, without widgets:
// turning and rating with their timed completions, group and list ends,
// reset, saved progress, the per-card lookup, the two modes and the spelling
// drill with its engine reports. The card view draws it and forwards the
// user's gestures; tests drive it with a manual scheduler.
class FlashcardSession final : public QObject
{
    Q_OBJECT
public:
    // How the session reaches the engine (CoreBridge::request's shape).
    using Request = std::function<void(const QString &method, J::Object params, quint64 timeoutSeconds,
                                       CoreBridge::Reply done, CancelToken cancel)>;

    // What the opener decides: the words, whether progress is kept, and
    // where the session reports.
    struct Options
    {
        QString title;
        // Resumed only when persistsProgress.
        std::optional<FlashcardProgressSnapshot> savedProgress;
        bool persistsProgress = false;
        // Source and sink of the automatic pronunciation; may be absent.
        Preferences *preferences = nullptr;
        // Absent: the pronunciation controls are hidden.
        std::function<void(const QString &word, EnglishAccent accent)> onSpeak;
        // True when the progress was stored.
        std::function<bool(const FlashcardProgressSnapshot &snapshot)> onSaveProgress;
        std::function<void()> onClearProgress;
        // Saved example sentences keyed by word, trimmed and lower-cased.
        J::Object contextItemsByWord;
        bool contextMode = false;
        std::function<void(const QString &id)> onContextReviewed;
        bool startInSpellingMode = false;
        // The spelling drill reads and records mistake-book weights.
        bool trackMistakes = false;
        std::function<void()> onMistakeChanged;
        std::function<void()> close;
    };

    static constexpr std::chrono::milliseconds turnDuration{260};
    static constexpr std::chrono::milliseconds turnCompletion{270};
    static constexpr std::chrono::milliseconds swipeDuration{160};
    static constexpr std::chrono::milliseconds swipeCompletion{170};
    static constexpr std::chrono::milliseconds autoTurnDelay{140};
    static constexpr double swipeDistance = 110;
    static constexpr double swipeTilt = 5.5;

    FlashcardSession(Request request, Scheduler &scheduler, const QStringList &words, Options options,
                     QObject *parent = nullptr);
    ~FlashcardSession() override;

    const Options &options() const { return m_options; }
    const Request &request() const { return m_request; }
    const QStringList &freshWords() const { return m_freshWords; }

    // ---- Card loop ----
    // The view is shown: loads the current card. stop(): the view left the
    // window; pending completions are dropped, not applied.
    void start();
    void stop();
    void flip();
    void answer(FlashcardPractice::Answer rating);
    // Asks before resetting (when `confirmRequired`) through confirmReset.
    void resetProgress(bool confirmRequired);
    // "下一组" and the list-done "完成": deals the next group or closes.
    void nextGroup();
    void close();
    void setSpellingMode(bool on);
    void setAutoSpeak(const QString &value);
    // The "朗读" button: American unless the setting is British.
    void speakCurrent();
    // Applies changes at once instead of animating them.
    void setReduceMotion(bool reduce) { m_reduceMotion = reduce; }
    bool reduceMotion() const { return m_reduceMotion; }
    std::function<bool()> confirmReset;
    std::function<double()> random; // in [0, 1); the micro drill's order

    // ---- Spelling drill ----
    void setTypedSpelling(const QString &text);
    void submitSpelling();
    void showLetterHint();
    void revealAnswer();
    void skipMicroDrill();
    void pickMicroOption(const QString &option);
    void resetSpellingInput(bool resetMistakeState);

    // ---- State, read by the view ----
    const FlashcardPractice &practice() const { return m_practice; }
    std::optional<QString> currentWord() const;
    bool revealed() const { return m_revealed; }
    bool flipping() const { return m_flipping; }
    bool swiping() const { return m_swiping; }
    double swipeOffset() const { return m_swipeOffset; }
    double swipeAngle() const { return m_swipeAngle; }
    double swipeOpacity() const { return m_swipeOpacity; }
    bool spellingMode() const { return m_spellingMode; }
    QString autoSpeak() const { return m_autoSpeak; }
    // The current card's lookup reply; none while it has not answered.
    std::optional<J> cardData() const;
    bool canReset() const;
    double groupProgress() const;
    QString progressLineText() const;
    bool ratingEnabled() const { return m_revealed && !m_flipping && !m_swiping; }

    QString typedSpelling() const { return m_typedSpelling; }
    QString spellingFeedback() const { return m_spellingFeedback; }
    bool spellingCorrect() const { return m_spellingCorrect; }
    QString spellingClue() const { return m_spellingClue; }
    QString spellingClueTone() const { return m_spellingClueTone; }
    qint64 spellingHintLevel() const { return m_spellingHintLevel; }
    const std::optional<J> &activeDrill() const { return m_activeDrill; }
    bool microDrillDone() const { return m_microDrillDone; }
    const QStringList &microChoices() const { return m_microChoices; }
    bool hadMistakeOnCurrentWord() const { return m_hadMistakeOnCurrentWord; }
    bool mistakeEvaluatedOnCard() const { return m_mistakeEvaluatedOnCard; }
    std::optional<qint64> currentMistakeWeight() const { return m_currentMistakeWeight; }
    QString mistakeNotice() const { return m_mistakeNotice; }
    // The last save of the progress failed.
    bool progressNotSaved() const { return m_progressNotSaved; }
    QString microDrillFeedback() const { return m_microDrillFeedback; }
    bool microDrillWasCorrect() const { return m_microDrillWasCorrect; }
    bool microDrillPending() const;
    bool autoTurnPending() const { return m_autoFlipCall != 0; }

signals:
    void changed();
    // A turn starts: the view animates the faces to the back (or front).
    void turnStarted(bool toBack);
    // A rating's swipe starts (+1 right, -1 left) and, later, ends.
    void swipeStarted(int direction);
    void swipeEnded();
    // The spelling field should take the keyboard focus.
    void focusSpelling();

private:
    void send(const QString &method, J::Object params, CoreBridge::Reply reply, CancelToken cancel = {});
    bool isCurrent(const QString &word) const;
    void syncCard();
    void loadCard(const QString &word);
    void loadSpellingDrill(const QString &word, std::function<void()> done);
    void fetchMistakeWeight(const QString &word, std::function<void(std::optional<qint64>)> done);
    void recordCardMistakeWrong(const QString &word, const QString &reason, const QString &wrongInput);
    void recordCardMistakeRight(const QString &word, std::function<void()> done);
    // A spelling or mistake record that was not stored: the card says so
    // and why, and claims no record it did not make.
    void tellNotStored(const std::optional<CoreFailure> &failure);
    void recordSuccess(const QString &word, std::function<void()> done);
    void handleSpellingChanged(const QString &text, const QString &word);
    void applyRating(FlashcardPractice::Answer rating);
    void persistProgress();
    void cancelAutoFlip();
    void cancelFlipTask();

    Request m_request;
    Scheduler &m_scheduler;
    QStringList m_freshWords;
    Options m_options;

    FlashcardPractice m_practice;
    bool m_revealed = false;
    bool m_flipping = false;
    bool m_swiping = false;
    double m_swipeOffset = 0;
    double m_swipeAngle = 0;
    double m_swipeOpacity = 1;
    Scheduler::CallId m_flipCall = 0;
    Scheduler::CallId m_autoFlipCall = 0;
    std::optional<std::pair<QString, J>> m_lookup;
    bool m_spellingMode = false;
    QString m_autoSpeak;
    bool m_reduceMotion = false;
    bool m_started = false;
    std::optional<QString> m_cardWord; // the word the card task ran for
    CancelToken m_cardTask;
    CancelToken m_drillTask;

    QString m_typedSpelling;
    QString m_spellingFeedback;
    bool m_spellingCorrect = false;
    QString m_spellingClue;
    QString m_spellingClueTone = QStringLiteral("info");
    qint64 m_spellingHintLevel = 0;
    std::optional<J> m_activeDrill;
    bool m_microDrillDone = false;
    QStringList m_microChoices;
    bool m_hadMistakeOnCurrentWord = false;
    bool m_mistakeEvaluatedOnCard = false;
    std::optional<qint64> m_currentMistakeWeight;
    QString m_mistakeNotice;
    bool m_progressNotSaved = false;
    QString m_microDrillFeedback;
    bool m_microDrillWasCorrect = false;
};
