/*
 * Translates a paragraph, extracts key words from its English side, and lets those words be looked
 * up or saved with their sentence. Text from outside enters through classify, which starts a word
 * lookup or fills the input, opens the translation page and calls translate. Each translation
 * takes a number from m_translationVersion, and a reply with an older number changes nothing. The
 * source and output of the last translation, together with the direction, are what the lookup and
 * save methods draw on.
 */
#include "model/appmodel.h"

#include "base/translationlimit.h"

// The paragraph translation page, its key words and saved sentences, and the
// classification of text that arrives from outside the main window.

namespace {

const QString paragraphQuery = QStringLiteral("段落翻译");
const QString chineseToEnglish = QStringLiteral("zh-CN|en");
constexpr qint64 keyWordLimit = 24;

} // namespace

// Reads the text that was sent, not the input field, so later typing does not separate the two
// sides. The sides swap with the direction: for zh-CN|en the English is the output.
QString AppModel::englishSide() const
{
    return m_translationDirection == chineseToEnglish ? m_translationOutput : m_translationSource;
}

QString AppModel::chineseSide() const
{
    return m_translationDirection == chineseToEnglish ? m_translationSource : m_translationOutput;
}

// Stops the word page's work before switching. The history entry gets whatever output exists now;
// translate overwrites it once its reply arrives.
void AppModel::enterTranslation()
{
    stopPronunciation();
    stopRecallMode();
    m_lookupTask.cancel();
    cancelCloudWordLookup();
    setPage(ViewLocation::Page::translation);
    appendLocation({ViewLocation::Page::translation, paragraphQuery, m_translationInput, m_translationOutput,
                    m_translationDirection});
}

void AppModel::cancelTranslation()
{
    // The new number also shuts out a late key word reply, whose request carries no task that
    // could be cancelled.
    ++m_translationVersion;
    m_translationTask.cancel();
    m_translationTask = CancelToken();
    setTranslating(false);
}

void AppModel::refuseLongTranslation()
{
    fail({QStringLiteral("invalid_params"), translationTooLongMessage()});
}

void AppModel::translate(Done done)
{
    // Judged by its length alone: trimming, laying out or sending a
    // megabyte would hold the window up for seconds.
    if (m_translationInput.size() > maxTranslationLength) {
        refuseLongTranslation();
        if (done)
            done();
        return;
    }
    // This check and the length check come before cancelTranslation, so refused input leaves a
    // running translation alone.
    if (m_translationInput.trimmed().isEmpty()) {
        if (done)
            done();
        return;
    }
    // Has to come before the version is read, because it raises the number; the other way round,
    // this request's own reply would be dropped as outdated.
    cancelTranslation();
    const qint64 version = m_translationVersion;
    // Copied because the field and the direction may change while the request is under way.
    const QString input = m_translationInput;
    const QString direction = m_translationDirection;

    setTranslating(true);
    setTranslationSource(input);
    setTranslationOutput(QString());
    setTranslationProvider(QString());
    setExtractedWords({});

    const CancelToken task = restart(m_translationTask);
    send(QStringLiteral("translate"), {{QStringLiteral("text"), input}, {QStringLiteral("direction"), direction}}, 22,
         task,
         [this, version, input, direction, done = std::move(done)](const J &reply,
                                                                  const std::optional<CoreFailure> &failure) mutable {
             // A newer translation or a cancel owns the state now. Clearing the translating flag
             // here would switch it off for the newer one, so only the callback runs.
             if (m_translationVersion != version) {
                 if (done)
                     done();
                 return;
             }
             if (failure) {
                 fail(*failure);
                 setTranslating(false);
                 m_translationTask = CancelToken();
                 if (done)
                     done();
                 return;
             }
             setTranslationOutput(reply["text"].text());
             setTranslationProvider(reply["provider"].text());
             // Fills in the current history entry instead of adding a second one. Skipped when the
             // user has left the page, since the current entry may then belong to something else.
             if (m_navigationIndex >= 0 && m_navigationIndex < m_navigation.size()
                 && m_page == ViewLocation::Page::translation)
                 m_navigation[m_navigationIndex] = {ViewLocation::Page::translation, paragraphQuery, input,
                                                    m_translationOutput, direction};

             const QString english = direction == chineseToEnglish ? m_translationOutput : input;
             // The translating flag stays on until this second request returns, although the
             // translation is already visible.
             send(QStringLiteral("translation.extract"),
                  {{QStringLiteral("text"), english}, {QStringLiteral("limit"), keyWordLimit}}, 240, {},
                  [this, version, done = std::move(done)](const J &words, const std::optional<CoreFailure> &failed) {
                      if (m_translationVersion == version) {
                          // A failure here leaves the key words empty, as they were set at the
                          // start, and the translation stands.
                          if (!failed)
                              setExtractedWords(words.arrayValue());
                          setTranslating(false);
                          m_translationTask = CancelToken();
                      }
                      if (done)
                          done();
                  });
         });
}

void AppModel::lookupFromTranslation(const QString &word)
{
    // Both sides and the label are taken now, as another translation could replace them before the
    // reply comes.
    const QString english = englishSide();
    const QString chinese = chineseSide();
    const QString source = m_lastTranslationSourceLabel;
    // Without English text there is no sentence to extract, so the word is looked up directly.
    if (english.trimmed().isEmpty()) {
        lookup(word, true, false, true, false);
        return;
    }
    // A lookup the user started meanwhile wins over this late one.
    const qint64 version = m_wordVersion;
    send(QStringLiteral("contextSentences.extract"),
         {{QStringLiteral("word"), word},
          {QStringLiteral("matchedForm"), word},
          {QStringLiteral("paragraph"), english},
          {QStringLiteral("translation"), chinese}},
         240, {}, [this, word, source, version](const J &reply, const std::optional<CoreFailure> &failure) {
             if (m_wordVersion != version)
                 return;
             // A failed or empty extraction costs only the context sentence; the lookup below runs
             // either way.
             if (!failure) {
                 const QString sentence = reply["sentence"].text();
                 if (!sentence.trimmed().isEmpty())
                     setPendingContext(PendingWordContext{word, word, sentence, reply["translation"].text(), source});
             }
             lookup(word, true, false, true, false);
         });
}

// Saves the sentence around the word, then reloads the saved list. The callback waits for that
// reload, but runs at once if there is no English text or saving fails.
void AppModel::saveFromTranslation(const QString &word, Done done)
{
    const QString paragraph = englishSide();
    const QString chinese = chineseSide();
    if (paragraph.trimmed().isEmpty()) {
        if (done)
            done();
        return;
    }
    send(QStringLiteral("contextSentences.save"),
         {{QStringLiteral("word"), word},
          {QStringLiteral("matchedForm"), word},
          {QStringLiteral("paragraph"), paragraph},
          {QStringLiteral("translation"), chinese},
          {QStringLiteral("source"), m_lastTranslationSourceLabel}},
         240, {}, [this, word, done = std::move(done)](const J &, const std::optional<CoreFailure> &failure) mutable {
             if (failure) {
                 if (done)
                     done();
                 return;
             }
             // The QPointer turns null if the model is destroyed before the reload ends; the
             // status is then skipped, while the callback still runs.
             refreshContextSentences([self = QPointer<AppModel>(this), word, done = std::move(done)] {
                 if (self && self->alive())
                     self->setStatus(QStringLiteral("已收藏「%1」的例句，可在左侧「我的例句」中查看与自测").arg(word));
                 if (done)
                     done();
             });
         });
}

// Sends text to a word lookup or a translation by the kind in the reply; other kinds only set a
// status message.
void AppModel::classify(const QString &text, bool foreground, const QString &sourceLabel, Done done)
{
    send(QStringLiteral("text.classify"), {{QStringLiteral("text"), text}}, 240, {},
         [this, foreground, sourceLabel, done = std::move(done)](const J &reply,
                                                                const std::optional<CoreFailure> &failure) mutable {
             if (failure) {
                 fail(*failure);
                 if (done)
                     done();
                 return;
             }
             // The window comes up only after a successful reply, so a failed classification does
             // not raise it.
             if (foreground && showWindow)
                 showWindow();
             const QString kind = reply["kind"].text();
             if (kind == QLatin1String("Word") || kind == QLatin1String("Chinese")) {
                 lookup(reply["text"].text(), true, false, false, false);
             } else if (kind == QLatin1String("Paragraph")) {
                 // Remembered beyond this call, as the lookup and save methods attach it to their
                 // sentences.
                 m_lastTranslationSourceLabel = sourceLabel;
                 setTranslationInput(reply["text"].text());
                 // Without a direction the engine could not translate; the
                 // page's current one is the better guess.
                 if (const QString direction = reply["direction"].text(); !direction.isEmpty())
                     setTranslationDirection(direction);
                 // Input and direction must be set by now, as both calls read them. Opening the
                 // page first gives translate a history entry to complete.
                 enterTranslation();
                 // The callback now belongs to translate, so the return keeps it from being used
                 // again below.
                 translate(std::move(done));
                 return;
             } else {
                 setStatus(QStringLiteral("未识别到可查询的文字。"));
             }
             if (done)
                 done();
         });
}
