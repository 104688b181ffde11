/*
 * Runs a flash-card session: shows the first word of the practice queue, turns and swipes the
 * card, checks typed spellings and reports results through the request function. syncCard() starts
 * the loading whenever the current word changes; a rating goes from answer() through applyRating()
 * to the practice, the saved progress and back to syncCard(). Replies may arrive late, so their
 * callbacks check that the session still exists, and card data is applied only while its word is
 * current. m_flipping and m_swiping keep a second turn or rating from starting while a card moves.
 */
#include "study/cards/flashcardsession.h"

#include "study/cards/cardtext.h"
#include "base/preferences.h"

#include <QRandomGenerator>

#include <memory>

namespace {

constexpr quint64 engineTimeout = 240;

bool hasAsciiLetter(const QString &text)
{
    for (const QChar c : text) {
        if ((c >= QLatin1Char('a') && c <= QLatin1Char('z')) || (c >= QLatin1Char('A') && c <= QLatin1Char('Z')))
            return true;
    }
    return false;
}

bool sameIgnoringCase(const QString &a, const QString &b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

} // namespace

// options is moved into m_options, so the later initialisers must read the member, and the class
// has to declare m_options before the members built from it. Saved progress is used only when the
// session persists progress; otherwise a fresh group is dealt.
FlashcardSession::FlashcardSession(Request request, Scheduler &scheduler, const QStringList &words, Options options,
                                   QObject *parent)
    : QObject(parent),
      m_request(std::move(request)),
      m_scheduler(scheduler),
      m_freshWords(words),
      m_options(std::move(options)),
      m_practice(words, m_options.persistsProgress ? m_options.savedProgress : std::nullopt),
      m_spellingMode(m_options.startInSpellingMode),
      m_autoSpeak(m_options.preferences ? m_options.preferences->flashcardAutoSpeak() : QStringLiteral("off"))
{
    random = [] { return QRandomGenerator::global()->generateDouble(); };
}

// The scheduled callbacks hold a plain this, so they must be cancelled before the object goes.
FlashcardSession::~FlashcardSession()
{
    stop();
}

void FlashcardSession::send(const QString &method, J::Object params, CoreBridge::Reply reply, CancelToken cancel)
{
    m_request(method, std::move(params), engineTimeout, std::move(reply), std::move(cancel));
}

std::optional<QString> FlashcardSession::currentWord() const
{
    if (m_practice.queue.isEmpty())
        return std::nullopt;
    return m_practice.queue.first();
}

bool FlashcardSession::isCurrent(const QString &word) const
{
    return currentWord() == word;
}

// The reply is stored with its word, so after a card change the old data stops showing at once,
// even before the new reply is in.
std::optional<J> FlashcardSession::cardData() const
{
    if (m_lookup && isCurrent(m_lookup->first))
        return m_lookup->second;
    return std::nullopt;
}

bool FlashcardSession::canReset() const
{
    return m_practice.hasProgress() || (m_practice.queue.isEmpty() && m_practice.cursor >= m_practice.words.size());
}

double FlashcardSession::groupProgress() const
{
    // The lower limit of 1 avoids a division by zero when no group has been dealt. Ten cards with
    // four still queued give 0.6.
    const double total = std::max<qint64>(m_practice.groupWordCount, 1);
    return std::max(total - double(m_practice.queue.size()), 0.0) / total;
}

QString FlashcardSession::progressLineText() const
{
    return CardText::progressLineText(m_practice, m_spellingMode, m_currentMistakeWeight, m_mistakeNotice);
}

bool FlashcardSession::microDrillPending() const
{
    return m_activeDrill && !m_microDrillDone && m_microChoices.size() == 2;
}

// ---- Card loop ----

void FlashcardSession::start()
{
    // Must be set first, since syncCard() does nothing while the session is stopped.
    m_started = true;
    syncCard();
}

void FlashcardSession::stop()
{
    m_started = false;
    cancelFlipTask();
    cancelAutoFlip();
    m_cardTask.cancel();
    m_drillTask.cancel();
    // Forgetting the word makes a later start() load the card again, as the requests for it have
    // just been cancelled.
    m_cardWord.reset();
}

void FlashcardSession::cancelAutoFlip()
{
    if (m_autoFlipCall) {
        m_scheduler.cancel(m_autoFlipCall);
        m_autoFlipCall = 0;
    }
}

void FlashcardSession::cancelFlipTask()
{
    if (m_flipCall) {
        m_scheduler.cancel(m_flipCall);
        m_flipCall = 0;
    }
}

// Speech goes only with the turn towards the answer; the turn back clears the typed text for
// another try. The side changes at once, and m_flipping stays set until the timer ends the
// movement. With reduced motion no timer is used.
void FlashcardSession::flip()
{
    cancelAutoFlip();
    const std::optional<QString> word = currentWord();
    if (m_flipping || m_swiping || !word)
        return;
    const bool wasRevealed = m_revealed;
    if (wasRevealed) {
        resetSpellingInput(false);
    } else if (m_options.onSpeak) {
        if (m_autoSpeak == QLatin1String("en-GB"))
            m_options.onSpeak(*word, EnglishAccent::british);
        else if (m_autoSpeak == QLatin1String("en-US"))
            m_options.onSpeak(*word, EnglishAccent::american);
    }
    m_revealed = !m_revealed;
    if (m_reduceMotion) {
        emit changed();
        if (wasRevealed && m_spellingMode)
            emit focusSpelling();
        return;
    }
    m_flipping = true;
    emit turnStarted(m_revealed);
    emit changed();
    m_flipCall = m_scheduler.after(turnCompletion, [this, wasRevealed] {
        m_flipCall = 0;
        m_flipping = false;
        emit changed();
        if (wasRevealed && m_spellingMode)
            emit focusSpelling();
    });
}

// A rating counts only on the answer side of a card at rest. With motion on, the practice changes
// after the swipe, so the leaving card remains the current one until it is gone.
void FlashcardSession::answer(FlashcardPractice::Answer rating)
{
    if (!m_revealed || m_flipping || m_swiping)
        return;
    // Done before the rating, which moves the queue on, so that currentWord() still names the
    // rated card.
    if (const std::optional<QString> word = currentWord()) {
        const std::optional<J> item = CardText::contextItem(m_options.contextItemsByWord, *word);
        const QString id = item ? (*item)["id"].text() : QString();
        if (!id.isEmpty() && m_options.onContextReviewed)
            m_options.onContextReviewed(id);
    }
    cancelAutoFlip();
    if (m_reduceMotion) {
        applyRating(rating);
        emit changed();
        if (m_spellingMode && !m_practice.queue.isEmpty())
            emit focusSpelling();
        return;
    }
    m_swiping = true;
    const int direction = rating == FlashcardPractice::Answer::forgotten ? -1 : 1;
    m_swipeOffset = swipeDistance * direction;
    m_swipeAngle = swipeTilt * direction;
    m_swipeOpacity = 0;
    emit swipeStarted(direction);
    emit changed();
    // Shares m_flipCall with the turn: flip() refuses while swiping and answer() while flipping,
    // so the slot never has to hold two calls.
    m_flipCall = m_scheduler.after(swipeCompletion, [this, rating] {
        m_flipCall = 0;
        applyRating(rating);
        m_swipeOffset = 0;
        m_swipeAngle = 0;
        m_swipeOpacity = 1;
        m_swiping = false;
        emit swipeEnded();
        emit changed();
        if (m_spellingMode && !m_practice.queue.isEmpty())
            emit focusSpelling();
    });
}

// The rating comes first so that the saved snapshot already contains it. Hiding the answer and
// clearing the input can't be left to syncCard(): when the only queued card is rated forgotten, it
// comes straight back as the same word and syncCard() returns early.
void FlashcardSession::applyRating(FlashcardPractice::Answer rating)
{
    m_practice.answer(rating);
    persistProgress();
    m_revealed = false;
    resetSpellingInput(true);
    syncCard();
}

void FlashcardSession::persistProgress()
{
    if (m_options.persistsProgress && m_options.onSaveProgress)
        m_progressNotSaved = !m_options.onSaveProgress(m_practice.snapshot(m_scheduler.now()));
}

// Refused while the card moves, and also when confirmation is required but no confirmReset is set.
void FlashcardSession::resetProgress(bool confirmRequired)
{
    if (m_flipping || m_swiping)
        return;
    if (confirmRequired && !(confirmReset && confirmReset()))
        return;
    cancelFlipTask();
    // Starts from the list the session was given, since a restore may have reordered
    // m_practice.words; nullopt makes the practice deal a fresh first group.
    m_practice = FlashcardPractice(m_freshWords, std::nullopt);
    m_revealed = false;
    m_mistakeNotice.clear();
    resetSpellingInput(true);
    m_swipeOffset = 0;
    m_swipeAngle = 0;
    m_swipeOpacity = 1;
    if (m_options.persistsProgress && m_options.onClearProgress)
        m_options.onClearProgress();
    syncCard();
    emit changed();
}

void FlashcardSession::nextGroup()
{
    if (!m_practice.startNextGroup()) {
        close();
        return;
    }
    persistProgress();
    syncCard();
    emit changed();
}

// With this as the context object, Qt drops the queued call if the session is destroyed before it
// runs.
void FlashcardSession::close()
{
    // On the next turn: the host may drop the view, which must not happen
    // inside the view's own key or button handler.
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (m_options.close)
                m_options.close();
        },
        Qt::QueuedConnection);
}

void FlashcardSession::setSpellingMode(bool on)
{
    m_spellingMode = on;
    m_revealed = false;
    resetSpellingInput(false);
    emit changed();
    if (!on)
        return;
    // Only the drill is fetched again; the card's lookup and weight stay as they are.
    if (const std::optional<QString> word = currentWord())
        loadSpellingDrill(*word, {});
    else
        emit focusSpelling();
}

void FlashcardSession::setAutoSpeak(const QString &value)
{
    m_autoSpeak = value;
    if (m_options.preferences) {
        m_options.preferences->setFlashcardAutoSpeak(value);
        m_options.preferences->save();
    }
    emit changed();
}

void FlashcardSession::speakCurrent()
{
    const std::optional<QString> word = currentWord();
    if (!word || !m_options.onSpeak)
        return;
    // Any setting other than en-GB, including "off", gives the American voice, so speaking on
    // request works with automatic speech turned off.
    m_options.onSpeak(*word, m_autoSpeak == QLatin1String("en-GB") ? EnglishAccent::british : EnglishAccent::american);
}

// ---- The card task: one per current word ----

void FlashcardSession::syncCard()
{
    if (!m_started || currentWord() == m_cardWord)
        return;
    m_cardWord = currentWord();
    m_cardTask.cancel();
    // Requests keep the token they were sent with, so a new token per card separates late replies
    // for the previous card from those for this one.
    m_cardTask = CancelToken::create();
    resetSpellingInput(true);
    m_activeDrill.reset();
    m_microChoices.clear();
    m_currentMistakeWeight.reset();
    if (m_cardWord)
        loadCard(*m_cardWord);
}

void FlashcardSession::loadCard(const QString &word)
{
    // The lookup and the weight run beside the drill; all three are applied
    // together once every one has answered, if the card is still this word.
    struct Pending
    {
        // Must equal the number of calls to finish() below: lookup, weight and drill. Each calls
        // it on failure too, because one missing call would leave the card without its data.
        int left = 3;
        std::optional<J> reply;
        std::optional<qint64> weight;
    };
    auto pending = std::make_shared<Pending>();
    const CancelToken task = m_cardTask;
    QPointer<FlashcardSession> self(this);
    auto finish = [self, pending, task, word] {
        if (--pending->left > 0 || !self || task.isCancelled() || !self->isCurrent(word))
            return;
        // A failed lookup is stored as an empty J, so cardData() returns a value once loading is
        // over.
        self->m_lookup = std::make_pair(word, pending->reply.value_or(J()));
        self->m_currentMistakeWeight = pending->weight;
        emit self->changed();
    };
    send(QStringLiteral("dictionary.lookup"), J::Object{{"word", word}},
         [pending, finish](const J &result, const std::optional<CoreFailure> &failure) {
             if (!failure)
                 pending->reply = result;
             finish();
         },
         task);
    fetchMistakeWeight(word, [pending, finish](std::optional<qint64> weight) {
        pending->weight = weight;
        finish();
    });
    loadSpellingDrill(word, finish);
}

// Applies its own part as soon as the reply is in and then calls done, also on failure or for an
// outdated card, so that loadCard() can finish counting. A reply without a correctOption counts as
// no drill.
void FlashcardSession::loadSpellingDrill(const QString &word, std::function<void()> done)
{
    const CancelToken task = m_cardTask;
    QPointer<FlashcardSession> self(this);
    send(QStringLiteral("spelling.getDrill"), J::Object{{"word", word}},
         [self, task, word, done](const J &reply, const std::optional<CoreFailure> &failure) {
             if (self && !task.isCancelled() && self->isCurrent(word)) {
                 if (!failure && reply.isObject() && !reply["correctOption"].text().isEmpty()) {
                     self->m_activeDrill = reply;
                     QStringList choices{reply["correctOption"].text(), reply["wrongOption"].text()};
                     // Swaps the pair in about half the cases, so the position doesn't give away
                     // the right spelling.
                     if (self->random() < 0.5)
                         choices.swapItemsAt(0, 1);
                     self->m_microChoices = choices;
                     self->m_microDrillDone = false;
                     emit self->changed();
                 } else {
                     self->m_activeDrill.reset();
                     self->m_microChoices.clear();
                     emit self->changed();
                     if (self->m_spellingMode)
                         emit self->focusSpelling();
                 }
             }
             if (done)
                 done();
         },
         task);
}

// Without mistake tracking, done runs before this method returns. A missing or non-positive weight
// becomes nullopt, for which weightTier() gives no text.
void FlashcardSession::fetchMistakeWeight(const QString &word, std::function<void(std::optional<qint64>)> done)
{
    if (!m_options.trackMistakes) {
        done(std::nullopt);
        return;
    }
    send(QStringLiteral("mistakes.get"), J::Object{{"word", word}, {"category", "spelling"}},
         [done](const J &reply, const std::optional<CoreFailure> &failure) {
             std::optional<qint64> weight;
             if (!failure && reply.isObject() && reply["weight"].isNumber() && reply["weight"].intValue() > 0)
                 weight = reply["weight"].intValue();
             done(weight);
         },
         m_cardTask);
}

// ---- Spelling drill ----

void FlashcardSession::resetSpellingInput(bool resetMistakeState)
{
    cancelAutoFlip();
    m_typedSpelling.clear();
    m_spellingFeedback.clear();
    m_spellingClue.clear();
    m_microDrillFeedback.clear();
    m_spellingCorrect = false;
    m_hadMistakeOnCurrentWord = false;
    m_microDrillWasCorrect = false;
    m_microDrillDone = false;
    m_spellingClueTone = QStringLiteral("info");
    m_spellingHintLevel = 0;
    // This mark allows one mistake-book report per showing of a card. Turning back or switching
    // mode passes false and keeps it, so retyping can't be reported a second time; a new card, a
    // rating or a reset passes true.
    if (resetMistakeState)
        m_mistakeEvaluatedOnCard = false;
}

void FlashcardSession::setTypedSpelling(const QString &text)
{
    // Stored before the check, because the delayed turn compares m_typedSpelling again.
    m_typedSpelling = text;
    if (const std::optional<QString> word = currentWord())
        handleSpellingChanged(text, *word);
}

void FlashcardSession::handleSpellingChanged(const QString &text, const QString &word)
{
    cancelAutoFlip();
    if (!m_spellingMode || m_revealed || m_flipping || m_swiping)
        return;
    if (!sameIgnoringCase(text.trimmed(), word)) {
        // The clue's words stay while the user corrects the text; only the warning or success tone
        // is taken back.
        if (m_spellingClueTone == QLatin1String("warn") || m_spellingClueTone == QLatin1String("success")) {
            m_spellingClueTone = QStringLiteral("info");
            emit changed();
        }
        return;
    }
    m_spellingCorrect = true;
    m_spellingFeedback = QStringLiteral("✓ 拼写正确");
    m_spellingClue = QStringLiteral("✓ 拼写正确，自动翻面…");
    m_spellingClueTone = QStringLiteral("success");
    // Decided now, not after the delay: a success needs a word spelled with no mistake and no
    // letter hint. After one wrong submit or one hint this is false, and the card turns without
    // any report.
    const bool counts = !m_hadMistakeOnCurrentWord && m_spellingHintLevel == 0;
    emit changed();
    m_autoFlipCall = m_scheduler.after(autoTurnDelay, [this, word, counts] {
        m_autoFlipCall = 0;
        if (!m_spellingMode || m_revealed || m_flipping || m_swiping || !isCurrent(word)
            || !sameIgnoringCase(m_typedSpelling.trimmed(), word))
            return;
        if (!counts) {
            flip();
            return;
        }
        // The reports come first, then the turn; a keystroke meanwhile is
        // the user's, and the turn still follows the right spelling.
        QPointer<FlashcardSession> self(this);
        recordSuccess(word, [self, word] {
            if (!self)
                return;
            self->recordCardMistakeRight(word, [self, word] {
                // A reply can come after the card has changed; without the word check it would
                // turn the next card over.
                if (self && self->isCurrent(word))
                    self->flip();
            });
        });
    });
}

// done runs even if the request failed or the session is gone, so callers must check the session
// themselves.
void FlashcardSession::recordSuccess(const QString &word, std::function<void()> done)
{
    send(QStringLiteral("spelling.recordSuccess"), J::Object{{"word", word}},
         [self = QPointer<FlashcardSession>(this), done](const J &, const std::optional<CoreFailure> &failure) {
             if (self)
                 self->tellNotStored(failure);
             done();
         });
}

// Shows a notice only for failures that have an unsaved-record text. The clue may already claim
// that the mistake was noted, so that part is taken out again.
void FlashcardSession::tellNotStored(const std::optional<CoreFailure> &failure)
{
    const QString text = failure ? failure->unsavedRecordText() : QString();
    if (text.isEmpty())
        return;
    m_mistakeNotice = text;
    m_spellingClue.remove(QStringLiteral(" · 已记入拼写错题"));
    emit changed();
}

void FlashcardSession::submitSpelling()
{
    cancelAutoFlip();
    const std::optional<QString> current = currentWord();
    if (!current)
        return;
    const QString word = *current;
    const QString typed = m_typedSpelling.trimmed();
    if (typed.isEmpty() || !hasAsciiLetter(typed)) {
        m_spellingClue = typed.isEmpty() ? QStringLiteral("请先输入单词拼写后再核对")
                                         : QStringLiteral("请输入英文字母后再核对拼写");
        m_spellingClueTone = QStringLiteral("info");
        emit changed();
        emit focusSpelling();
        return;
    }
    if (sameIgnoringCase(typed, word)) {
        // A submit turns the card without waiting for these reports, unlike the automatic path,
        // which turns it after both replies.
        if (!m_hadMistakeOnCurrentWord && m_spellingHintLevel == 0) {
            QPointer<FlashcardSession> self(this);
            recordSuccess(word, [self, word] {
                if (self)
                    self->recordCardMistakeRight(word, {});
            });
        }
        m_spellingCorrect = true;
        m_spellingFeedback = QStringLiteral("✓ 拼写正确");
        emit changed();
        flip();
        return;
    }
    m_hadMistakeOnCurrentWord = true;
    // Read before recordCardMistakeWrong() sets m_mistakeEvaluatedOnCard; afterwards it would
    // always be false.
    const bool firstReport = m_options.trackMistakes && !m_mistakeEvaluatedOnCard;
    recordCardMistakeWrong(word, QStringLiteral("拼写错误"), typed);
    // The returned level is where the next hint starts: submitting "axple" for "apple" twice from
    // level 0 shows "ap___" and then "app__".
    CardText::SpellingHint hint = CardText::buildSpellingHint(word, typed, m_spellingHintLevel);
    m_spellingHintLevel = hint.level;
    if (firstReport)
        hint.text += QStringLiteral(" · 已记入拼写错题");
    m_spellingClue = hint.text;
    m_spellingClueTone = hint.soft ? QStringLiteral("info") : QStringLiteral("warn");
    emit changed();
    emit focusSpelling();

    QPointer<FlashcardSession> self(this);
    // Sent on each wrong submit, unlike the mistake-book report, which goes out once per showing
    // of a card.
    send(QStringLiteral("spelling.recordMistake"), J::Object{{"word", word}, {"typed", typed}},
         [self, word](const J &reply, const std::optional<CoreFailure> &failure) {
             if (self)
                 self->tellNotStored(failure);
             if (failure || reply.isNull() || !self || !self->isCurrent(word) || self->m_revealed)
                 return;
             // The clue carries at most one of the two suffixes, so a later reply adds no second
             // one.
             if (self->m_spellingClue.contains(QStringLiteral("已记入拼写错题"))
                 || self->m_spellingClue.contains(QStringLiteral("已记下易错点")))
                 return;
             self->m_spellingClue += QStringLiteral(" · 已记下易错点");
             emit self->changed();
         });
}

void FlashcardSession::showLetterHint()
{
    const std::optional<QString> word = currentWord();
    if (!word)
        return;
    const qint64 n = CardText::graphemes(*word).size();
    // Raising the level does more than show a letter: any value above 0 stops a right spelling
    // from being reported as a success.
    m_spellingHintLevel = std::min(m_spellingHintLevel + 1, CardText::hintCap(n));
    m_spellingClue = QStringLiteral("提示：%1（共 %2 字母）")
                         .arg(CardText::maskSpellingWord(*word, m_spellingHintLevel))
                         .arg(n);
    m_spellingClueTone = QStringLiteral("info");
    emit changed();
    emit focusSpelling();
}

// Gives up on the word. No request is sent, so neither a mistake nor a success is recorded.
void FlashcardSession::revealAnswer()
{
    cancelAutoFlip();
    m_hadMistakeOnCurrentWord = true;
    m_spellingFeedback.clear();
    emit changed();
    flip();
}

void FlashcardSession::skipMicroDrill()
{
    m_microDrillDone = true;
    emit changed();
    emit focusSpelling();
}

void FlashcardSession::pickMicroOption(const QString &option)
{
    if (!m_activeDrill)
        return;
    const J drill = *m_activeDrill;
    // A wrong pick sends no mistake, but it sets the same flag as a wrong submit, so typing the
    // word right afterwards brings no success report.
    m_microDrillWasCorrect = sameIgnoringCase(option, drill["correctOption"].text());
    if (!m_microDrillWasCorrect)
        m_hadMistakeOnCurrentWord = true;
    const QString explanation = drill["explanation"].text();
    m_microDrillFeedback = m_microDrillWasCorrect
                               ? QStringLiteral("✓ 选对了！") + explanation + QStringLiteral(" — 现在完整默写一遍：")
                               : QStringLiteral("✗ 差点又写错！") + explanation
                                     + QStringLiteral(" — 记住它，再完整默写一遍：");
    m_microDrillDone = true;
    emit changed();
    emit focusSpelling();
}

// The mark is set before the request, so another wrong submit doesn't send again while the reply
// is awaited, and a right spelling later on the same showing isn't reported to the mistake book
// either.
void FlashcardSession::recordCardMistakeWrong(const QString &word, const QString &reason, const QString &wrongInput)
{
    if (!m_options.trackMistakes || m_mistakeEvaluatedOnCard)
        return;
    m_mistakeEvaluatedOnCard = true;
    J::Object params{{"word", word}, {"reason", reason}};
    if (!wrongInput.trimmed().isEmpty())
        params.insert(QStringLiteral("wrongInput"), wrongInput.trimmed());
    if (const std::optional<J> item = CardText::contextItem(m_options.contextItemsByWord, word);
        item && item->isObject()) {
        // Maps the saved item's field names to those of the request; a missing or blank value is
        // left out rather than sent empty.
        for (const auto &[from, to] : {std::pair{"sentence", "contextSentence"}, {"translation", "contextTranslation"}}) {
            const J &value = (*item)[from];
            if (value.isString() && !value.text().trimmed().isEmpty())
                params.insert(QString::fromLatin1(to), value.text());
        }
    }
    QPointer<FlashcardSession> self(this);
    // Copied out of the options so that the callback can still run if the session is destroyed
    // before the reply.
    const auto changedBook = m_options.onMistakeChanged;
    send(QStringLiteral("mistakes.recordWrong"), params,
         [self, word, changedBook](const J &reply, const std::optional<CoreFailure> &failure) {
             if (self)
                 self->tellNotStored(failure);
             if (failure || reply.isNull())
                 return;
             if (self) {
                 // The weight belongs to one card and is set only while that word is current; the
                 // notice is set whichever card is showing by then.
                 if (self->isCurrent(word))
                     self->m_currentMistakeWeight = reply.isObject() ? reply["weight"].intValue() : 0;
                 self->m_mistakeNotice = QStringLiteral("已记入拼写错题");
                 emit self->changed();
             }
             if (changedBook)
                 changedBook();
         });
}

void FlashcardSession::recordCardMistakeRight(const QString &word, std::function<void()> done)
{
    // With nothing to report, done runs directly, since the automatic turn waits for it.
    if (!m_options.trackMistakes || m_mistakeEvaluatedOnCard) {
        if (done)
            done();
        return;
    }
    m_mistakeEvaluatedOnCard = true;
    QPointer<FlashcardSession> self(this);
    const auto changedBook = m_options.onMistakeChanged;
    send(QStringLiteral("mistakes.recordRight"), J::Object{{"word", word}, {"category", "spelling"}},
         [self, word, changedBook, done](const J &reply, const std::optional<CoreFailure> &failure) {
             if (self)
                 self->tellNotStored(failure);
             if (!failure && reply["wasInBook"] == J(true)) {
                 if (self) {
                     // For a removed word the weight is cleared, so the tier disappears from the
                     // progress line; otherwise the remaining weight decides the tier.
                     if (reply["removed"].boolValue()) {
                         if (self->isCurrent(word))
                             self->m_currentMistakeWeight.reset();
                         self->m_mistakeNotice = QStringLiteral("已掌握，自动移出拼写错题 ✓");
                     } else {
                         if (self->isCurrent(word))
                             self->m_currentMistakeWeight = reply["remainingWeight"].intValue();
                         self->m_mistakeNotice = QStringLiteral("拼写错题已巩固一次");
                     }
                     emit self->changed();
                 }
                 if (changedBook)
                     changedBook();
             }
             // Runs last and also after a failure, so the automatic turn follows with the new
             // weight and notice already in place.
             if (done)
                 done();
         });
}
