#pragma once

#include "model/audioplayer.h"
#include "model/cachecategories.h"
#include "model/flashcardprogress.h"
#include "model/sentencerecords.h"
#include "base/cancellation.h"
#include "base/corefailure.h"
#include "base/j.h"
#include "base/records.h"
#include "base/scheduler.h"

#include <QDateTime>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class CoreBridge;
class CredentialVault;
class Preferences;
class ProfileWriter;
class SettingsStore;
class UpdateService;

// The stubborn-word list as installed: loaded from its cache file or from the
// last fetch, with the total the vocabulary service reported.
struct StubbornSnapshot
{
    J::Array words;
    qint64 total = 0;
    bool complete = false;
};

// The single model behind every screen, on the main thread: it owns the
// preferences and the engine bridge, holds the state of every feature, and
// offers the operations the screens call. Each published field has a getter,
// a change signal emitted on every write (also of an equal value) and a
// setter. Screens write only the fields their feature names; the rest are
// written by the model's own operations.
//
// The operations are grouped by feature, one source file per group:
//   appmodel.cpp     construction, initialize(), the debounced preference save
//   notices.cpp      status line, notices, fail(), the profile-file writer
//   navigation.cpp   back/forward stack and the lookup history
//   lookup.cpp       word lookup and its follow-ups
//   suggestions.cpp  search suggestions, Chinese reverse lookup
//   recall.cpp       recall mode
//   examples.cpp     exam example sentences
//   pronunciation.cpp  speech
//   translation.cpp  paragraph translation and text classification
//   accounts.cpp, cloud.cpp, stubborn.cpp, sentences.cpp, mistakes.cpp, tour.cpp
//                    what other subsystems offer through the model
//
// Asynchronous work: an engine reply or a timer runs only while the model
// exists (send() and after() guard it). Each feature keeps one task token and
// cancels the previous one before starting; cancelling a token whose request
// still waits on the engine makes the bridge write "cancel". Operations that
// a caller may wait for take an optional `done`, called once when the work is
// finished or dropped.
class AppModel final : public QObject
{
    Q_OBJECT
public:
    using Done = std::function<void()>;

    // What the model runs against. The application passes the real settings
    // file, a QtScheduler, AppPaths::profile(), AppPaths::resources() and the
    // Qt Multimedia player; tests pass in-memory and fake ones. Everything
    // referred to must outlive the model.
    struct Environment
    {
        SettingsStore &settings;
        Scheduler &scheduler;
        QString profile;
        QString resources;
        AudioPlayer *audio = nullptr;
    };

    // Loads the preferences, "accounts.json", "history.json" and the active
    // account id. Starts nothing: no engine, no task, no timer.
    explicit AppModel(Environment env, QObject *parent = nullptr);
    ~AppModel() override;

    Preferences &preferences() const { return *m_preferences; }
    CoreBridge &core() const { return *m_core; }
    Scheduler &scheduler() const { return m_env.scheduler; }
    QString profileFolder() const { return m_env.profile; }

    // ---- Callbacks into the application shell; each may be absent. ----
    std::function<void()> showWindow;
    std::function<void()> showQuickLookup;
    std::function<void()> applySystemPreferences;
    std::function<void()> captureScreen;
    std::function<void(const QString &word)> openHaici;
    std::function<void()> focusSearch;
    std::function<void()> presentNotice;
    // Asks a yes-or-no question before a destructive action (the kit's
    // confirm()); true when the action was chosen. Absent: the answer is no.
    std::function<bool(const QString &title, const QString &message, const QString &action)> confirm;

    // ---- Start-up (appmodel.cpp) ----
    // The handshake with the engine: restores the saved account, sends
    // "initialize", and on its reply makes the model ready.
    void initialize(Done done = {});

    // ---- Status, notices, failures (notices.cpp) ----
    // The common failure sink: a cancellation is silent; anything else sets
    // the status and a notice "操作未完成" with the failure's message.
    void fail(const CoreFailure &failure);
    // Puts what a study record that was not stored tells the learner
    // (CoreFailure::unsavedRecordText) in the status line.
    void reportStudyWriteFailure(const std::optional<CoreFailure> &failure);
    // Waits until every profile file the model has written so far is on
    // disk, and reports the failures among them before returning.
    void flushProfileWrites();

    // ---- Navigation and history (navigation.cpp) ----
    // Back (-1) or forward (+1).
    void move(int step);
    qint64 lookupCount(const QString &word) const;
    // Removes the records whose lower-cased word is in `lowerCaseWords`.
    void removeHistory(const QSet<QString> &lowerCaseWords);
    void clearHistory();
    const QList<ViewLocation> &navigation() const { return m_navigation; }
    int navigationIndex() const { return m_navigationIndex; }

    // ---- Word lookup (lookup.cpp) ----
    void lookup(const QString &text, bool navigate, bool recallMode, bool keepPendingContext, bool keepSearchQuery);
    qint64 wordVersion() const { return m_wordVersion; }

    // ---- Suggestions and Chinese reverse lookup (suggestions.cpp) ----
    void suggest();
    void moreChinese(Done done = {});

    // ---- Recall mode (recall.cpp) ----
    void startRecallMode();
    void stopRecallMode();
    void toggleRecallMode();

    // ---- Exam example sentences (examples.cpp) ----
    void loadExamples(bool reset, Done done = {});
    qint64 examplesVersion() const { return m_examplesVersion; }

    // ---- Pronunciation (pronunciation.cpp) ----
    void speak(EnglishAccent accent);
    void speakWord(const QString &word, EnglishAccent accent);
    void speakExample(int index);
    void speakSentence(const QString &text);
    void stopPronunciation();

    // ---- Translation and classification (translation.cpp) ----
    void enterTranslation();
    // Text over maxTranslationLength is refused at once, before any other
    // work on it: the failure says so and the last translation stays.
    void translate(Done done = {});
    // Says that a text for the translation page was refused as too long,
    // as translate() does; the page calls it when a paste would not fit.
    void refuseLongTranslation();
    void lookupFromTranslation(const QString &word);
    void saveFromTranslation(const QString &word, Done done = {});
    void classify(const QString &text, bool foreground, const QString &sourceLabel, Done done = {});
    qint64 translationVersion() const { return m_translationVersion; }
    QString lastTranslationSourceLabel() const { return m_lastTranslationSourceLabel; }
    void setLastTranslationSourceLabel(const QString &label) { m_lastTranslationSourceLabel = label; }

    // ---- Morphemes and word contrast (morphemes.cpp) ----
    // The word family of a morpheme, without `excludeWord`; empty when the
    // engine has none or fails. Replies are not ordered against each other.
    void lookupMorphemeFamily(const QString &form, const QString &meaning, const QString &excludeWord,
                              std::function<void(const J::Array &members)> done);
    // Opens the same-root practice sheet, or says in the status line that
    // the morpheme has too few relatives.
    void openMorphemePractice(const QString &form, const QString &meaning, const QString &currentWord);
    // Opens the contrast sheet on the report for `word` ("similar" or
    // "synonyms"), focused on `focusWord` when one is given (an empty
    // contrastFocusWord means none). A failure changes nothing.
    void openWordContrast(const QString &word, const QString &mode, const std::optional<QString> &focusWord);
    // Saves a mnemonic note of the current word locally ("notes.save") or
    // publishes it ("notes.publish", under `cloudId` when it has one). On
    // success the word's notes are replaced, unless another lookup came in
    // between, and the status says where it went; `done` gets the failure.
    void saveMnemonic(const QString &id, const QString &type, const QString &text, bool cloud,
                      const std::optional<QString> &cloudId, std::function<void(const std::optional<CoreFailure> &)> done);

    // ---- Saved accounts and the active account (accounts.cpp, login.cpp) ----
    // An operation that reports its failure to the caller: the failure, or
    // nothing on success. A cancellation comes as CoreFailure::cancellation().
    using FailureDone = std::function<void(const std::optional<CoreFailure> &failure)>;
    // The tokens' store, one per model ("credentials" in the profile folder).
    CredentialVault &credentials() const { return *m_credentials; }
    // Makes saved account `id` the active one: clears the previous account's
    // cloud state, shows its cached stubborn words, reads its token and binds
    // the engine to it. `verified`: the token was just accepted by the
    // service, so the connection counts as confirmed at once. An unknown id
    // changes nothing. `done` runs when the binding has ended either way.
    void activate(const QString &id, bool verified, Done done = {});
    // Activates the account named by "activeAccount", if it is saved.
    void restoreAccount(Done done = {});
    // Turns a token into a saved, active account. `login`: the engine's
    // "login.inspect" reply, or {"token": pasted text} for a manual import
    // (`fromOfficialPage` false: the token is checked with "login.validate"
    // first). `identity`: the account name typed on the login page, or empty.
    // Fails with "login" and the reason, with the credential store's message,
    // or with the engine's failure; cancelling `cancel` before the token is
    // stored gives up without a trace.
    void finishLogin(const J &login, const QString &identity, bool fromOfficialPage, FailureDone done,
                     CancelToken cancel = {});
    // Whether a finishLogin() runs (a second one is refused meanwhile).
    bool savingLogin() const { return m_savingLogin; }
    // Marks the active account as needing a new login (once: an account
    // already marked is left alone), unbinds the engine and posts the notice.
    // `missingCredential`: its token file is gone.
    void expireAccount(bool missingCredential);
    // The 30-second maintenance: expiry by date, a due reconnect, the retry
    // of today's status.
    void checkExpiry();
    // Signs out: no active account; the saved account and its token stay.
    void logout(Done done = {});
    // Renames a saved account (trimmed, at most 80 characters); a blank name
    // changes nothing.
    void renameAccount(const QString &id, const QString &name);
    // Deletes a saved account with its token and its per-account caches, and
    // signs out when it was the active one. A token that cannot be deleted
    // keeps the account (fail() says why).
    void removeAccount(const QString &id, Done done = {});
    // The active account's name for headers (a phone number masked); the
    // account status when no saved account is active.
    QString titleAccount() const;
    qint64 accountVersion() const { return m_accountVersion; }
    // When a reconnect is due after a failed connection; none when not.
    std::optional<QDateTime> nextAccountCheck() const { return m_nextAccountCheck; }

    // ---- Cloud word books, today's study, the word in the cloud (cloud.cpp) ----
    // Asks for one line of text (the kit's prompt): the text, or none when
    // cancelled. Absent: the answer is cancel.
    std::function<std::optional<QString>(const QString &title, const QString &text, const QString &action)> askText;
    // The today button: fetches the status again, verifies, or asks before
    // adding the current word to today's new words, by todayStatus.
    void addToday();
    // Adds `words` to the selected word book: the number of words added, or
    // the failure ("auth" when logged out, "notepad" when no book is selected).
    void batchAddToNotepad(const QStringList &words,
                           std::function<void(qint64 added, const std::optional<CoreFailure> &failure)> done);
    // Whether a single-word write of the current word to the selected word
    // book is in flight.
    bool savingCurrentNotepadWord() const;
    // The selected word book's title; empty when none is selected.
    QString selectedNotepadTitle() const;
    // How a single-word write in flight is kept in pendingNotepadWords: the
    // book id and the word in lower case, as one text.
    static QString pendingNotepadWord(const QString &bookId, const QString &word);
    // Recomputes `membership` of the current word in the current book.
    void refreshMembership();
    // The cloud follow-ups of the current word: today's status, cloud notes
    // and cloud sentences.
    void loadCloudWord();
    void refreshTodayStatus();
    // Adds the current word to the current book, or removes it when it is a
    // member.
    void toggleMembership(Done done = {});
    std::optional<QString> notepadConnectionHint() const;
    // Lists the account's word books and selects the remembered one (else
    // the first).
    void refreshNotepads(Done done = {});
    void selectNotepad(const QString &id, Done done = {});
    // Asks for a name (askText) and creates a word book holding the current word.
    void createNotebook(Done done = {});
    // The editor's save and delete of the book it loaded (`original`, as loaded).
    void saveNotebook(const J &original, const QString &title, const QString &brief, const QString &content,
                      FailureDone done = {});
    void deleteNotebook(const J &original, FailureDone done = {});
    // The entries of a word book's text: its lines, trimmed, without blank
    // lines and "#" chapter headings.
    static QStringList notepadEntries(const QString &content);
    std::optional<QDateTime> nextStudyRetry() const { return m_nextStudyRetry; }

    // ---- Hover bookmarks (cloud.cpp) ----
    // Where a bookmark from the hover card or the quick-lookup bar goes: a
    // snapshot the screen takes when it shows a word and hands back on save,
    // so that a save never lands in a book or account the user has left.
    struct HoverBookmarkTarget
    {
        qint64 account = 0;
        QString id;
        QString title;
        friend bool operator==(const HoverBookmarkTarget &, const HoverBookmarkTarget &) = default;
    };
    struct HoverBookmarkStatus
    {
        bool saved = false;
        bool pending = false;
    };
    // None while logged out, while no current book is loaded or it reloads,
    // or when it is a "FAVORITE" book.
    std::optional<HoverBookmarkTarget> hoverBookmarkTarget() const;
    HoverBookmarkStatus hoverBookmarkStatus(const QString &word, const std::optional<HoverBookmarkTarget> &target) const;
    // Adds `word` to the target's book ("notepads.addHover"). Fails with
    // "notepad" when the target is no longer current; does nothing when the
    // word is already saved or being saved.
    void saveHoverBookmark(const QString &word, const HoverBookmarkTarget &target, FailureDone done = {});

    // ---- Stubborn words (stubborn.cpp) ----
    QString stubbornCurrent() const;
    void nextStubborn();
    // Fetches the list unless fresh (900 s after a valid reply, 65 s after a
    // failure; `force` skips that) or a fetch runs; `done` when it ended.
    void refreshStubborn(bool force, Done done = {});
    // Makes `snapshot` the current list (filtered, deduplicated, ordered).
    void installStubborn(const StubbornSnapshot &snapshot);
    // Orders the list by the sort setting, keeping `keeping` current.
    void reorderStubborn(const QString &keeping);
    // The local-data page's reset: deletes every "stubborn-*.json" of the
    // profile folder and empties the list shown.
    void clearStubbornCaches();
    // "stubborn-<UUID>.json" for an account id that is a UUID; none otherwise.
    static std::optional<QString> stubbornCacheName(const QString &accountID);
    const std::optional<StubbornSnapshot> &stubbornSnapshot() const { return m_stubbornSnapshot; }
    std::optional<QDateTime> lastStubbornFetch() const { return m_lastStubbornFetch; }
    std::optional<QDateTime> nextStubbornRetry() const { return m_nextStubbornRetry; }

    // ---- Flash-card progress files (flashcardprogress.cpp) ----
    // The file of a scope ("flashcards-scope-…json") or, without one, of the
    // active account ("flashcards-<UUID>.json", else "flashcards-default.json").
    static QString flashcardProgressName(const QString &accountID, const std::optional<QString> &scope);
    // A failed save sets the status "本地资料暂时无法保存。" and returns
    // false; clear is silent.
    bool saveFlashcardProgress(const FlashcardProgressSnapshot &snapshot, const std::optional<QString> &scope);
    void clearFlashcardProgress(const std::optional<QString> &scope);
    // None when there is no file or it does not decode.
    std::optional<FlashcardProgressSnapshot> loadFlashcardProgress(const std::optional<QString> &scope) const;

    // ---- Example sentences and the mistake book (sentences.cpp) ----
    void refreshContextSentences(Done done = {});
    // The saved sentences of `word` (trimmed; compared ignoring case), in order.
    J::Array contextSentences(const QString &word) const;
    // Whether `sentence` (white space collapsed, ignoring case) is saved for `word`.
    bool isContextSentenceSaved(const QString &word, const QString &sentence) const;
    void saveContextSentence(const QString &word, const QString &sentence, const QString &translation,
                             const QString &source, const QString &matchedForm, Done done = {});
    // Opens the sentence editor on `sentence`, or on a new sentence of the word.
    void openContextSentenceEditor(const std::optional<J> &sentence);
    using DeleteDone = std::function<void(bool deleted, const std::optional<CoreFailure> &failure)>;
    // Deletes a saved sentence: from the engine, or, when it has a cloud id,
    // also from the cloud after asking. `deleted` only when it was; with
    // `rethrowOnError` the failure is handed to `done` as well as shown.
    void deleteContextSentence(const J &sentence, bool rethrowOnError, DeleteDone done = {});
    // Each saved sentence's word (trimmed, lower-cased) with the first
    // sentence saved for it; sentences without a word are left out.
    QMap<QString, J> contextSentenceMap() const;
    // Deletes a sentence from the engine and reloads the list either way;
    // the status says so only when the engine deleted it.
    void removeContextSentence(const QString &id, FailureDone done = {});
    // The editor's save: the sentence as a new one (no id) or over the item
    // with `id`, to the engine only or published to the cloud. `word` absent:
    // the word on the word page. Fails with "invalid_word" before sending for
    // a word that is blank or longer than 100 characters, and hands the
    // engine's failure on; the status is then left to the caller.
    void saveContextSentenceEdit(const std::optional<QString> &word, const std::optional<QString> &id,
                                 const QString &sentence, const QString &translation, const QString &source,
                                 const QStringList &tags, bool cloud, const std::optional<QString> &cloudID,
                                 FailureDone done = {});
    // Counts one self-test on a sentence and reloads the list either way;
    // `done` hears whether the engine stored it.
    void recordContextReview(const QString &id, FailureDone done = {});
    using QuestionsDone = std::function<void(const J::Array &questions)>;
    // A cloze round over the sentences with `ids`, or over all of them for
    // none; empty when the engine has none or fails.
    void buildContextSentenceQuiz(const QStringList &ids, QuestionsDone done);
    // The saved cloze round when it can be resumed; none otherwise.
    void loadContextQuizProgress(std::function<void(const std::optional<J> &session)> done);
    // Saves the round to resume at `currentIndex`; a round that is over (or
    // empty) clears the saved one instead. `done` hears whether it was
    // stored; the caller tells the learner.
    void saveContextQuizProgress(const J::Array &questions, qint64 currentIndex, qint64 correctCount,
                                 qint64 wrongCount, const QList<ClozeAnswer> &wrongRecords,
                                 const MistakeKinds &mistakeKinds, FailureDone done = {});
    // `all`: also the flash-card progress the engine keeps.
    void clearContextQuizProgress(bool all, Done done = {});

    // ---- The mistake book (mistakes.cpp) ----
    void refreshActiveSpellingMistakes(Done done = {});
    // The list, then the unread mark, one after the other.
    void refreshMistakeBook(Done done = {});
    // Clears the unread mark at once, then tells the engine.
    void markMistakeBookViewed(Done done = {});
    // What recording an answer returned: the engine's reply, or none when
    // nothing was sent or the request failed; then `failure` says why.
    using MistakeResultDone = std::function<void(const std::optional<J> &result, const std::optional<CoreFailure> &failure)>;
    // Records a wrong answer for `word` (trimmed; blank sends nothing) and
    // reloads the book whether or not the engine took it. The optional texts
    // are sent trimmed, and only when something is left of them.
    void recordMistakeWrong(const QString &word, const QString &reason, const QString &wrongInput,
                            const QString &contextSentence, const QString &contextTranslation,
                            const QString &contextItemId, MistakeResultDone done = {});
    // Records a right answer; the book is reloaded when the word was in it.
    void recordMistakeRight(const QString &word, const QString &category, MistakeResultDone done = {});
    // Takes `word` out of the book of `category` and reloads the book either
    // way; the status says so only when the engine removed it.
    void removeMistake(const QString &word, const QString &category, Done done = {});
    // Words to drill, heaviest first as the engine picks them: only from
    // `filterWords` when given, at most `limit` when above 0. Empty on failure.
    void sampleMistakeWords(const QStringList &filterWords, qint64 limit, const QString &category,
                            std::function<void(const QStringList &words)> done);
    // A cloze round over the sentence mistakes of `words`, or of the whole
    // book for none; empty on failure.
    void buildSentenceMistakeQuiz(const QStringList &words, QuestionsDone done);

    // ---- Local data and caches (localdata.cpp) ----
    using CacheCategoryInfo = ::CacheCategoryInfo;
    // Measures the seven categories; never fails.
    void loadCacheCategories(std::function<void(const QList<CacheCategoryInfo> &categories)> done);
    // Clears one category and its owner's state; the done message, or empty
    // for an unknown id.
    void clearCacheCategory(const QString &id, std::function<void(const QString &message)> done = {});
    // Clears every category that holds data now, one after the other.
    void clearAllCaches(std::function<void(const QString &message)> done = {});
    static QString formatCacheBytes(qint64 bytes) { return CacheCategories::formatBytes(bytes); }

    // ---- Guided tour (tour.cpp) ----
    void startTour();
    void setTourStep(int index);

    // ---- Updates and uninstall ----
    // The update checker; present for the model's whole life. Until the
    // update subsystem installs its own, one that never offers an update.
    UpdateService &updates() const { return *m_updates; }
    void setUpdates(std::unique_ptr<UpdateService> updates);
    // Set by the uninstaller, so that termination skips saving preferences.
    bool removingApplication() const { return m_removingApplication; }
    void setRemovingApplication(bool value) { m_removingApplication = value; }

    // ---- Published fields ----
    bool ready() const { return m_ready; }
    void setReady(bool value) { assign(m_ready, value, &AppModel::readyChanged); }
    QString status() const { return m_status; }
    void setStatus(const QString &value) { assign(m_status, value, &AppModel::statusChanged); }
    qint64 wordCount() const { return m_wordCount; }
    void setWordCount(qint64 value) { assign(m_wordCount, value, &AppModel::wordCountChanged); }
    QString search() const { return m_search; }
    void setSearch(const QString &value) { assign(m_search, value, &AppModel::searchChanged); }
    QStringList suggestions() const { return m_suggestions; }
    void setSuggestions(const QStringList &value) { assign(m_suggestions, value, &AppModel::suggestionsChanged); }
    QStringList spellingSuggestions() const { return m_spellingSuggestions; }
    void setSpellingSuggestions(const QStringList &value) { assign(m_spellingSuggestions, value, &AppModel::spellingSuggestionsChanged); }
    J::Array extractedWords() const { return m_extractedWords; }
    void setExtractedWords(const J::Array &value) { assign(m_extractedWords, value, &AppModel::extractedWordsChanged); }
    J::Array contextSentences() const { return m_contextSentences; }
    void setContextSentences(const J::Array &value) { assign(m_contextSentences, value, &AppModel::contextSentencesChanged); }
    J::Array activeSpellingMistakes() const { return m_activeSpellingMistakes; }
    void setActiveSpellingMistakes(const J::Array &value) { assign(m_activeSpellingMistakes, value, &AppModel::activeSpellingMistakesChanged); }
    J::Array mistakeItems() const { return m_mistakeItems; }
    void setMistakeItems(const J::Array &value) { assign(m_mistakeItems, value, &AppModel::mistakeItemsChanged); }
    bool mistakeHasUnread() const { return m_mistakeHasUnread; }
    void setMistakeHasUnread(bool value) { assign(m_mistakeHasUnread, value, &AppModel::mistakeHasUnreadChanged); }
    J contrastReport() const { return m_contrastReport; }
    void setContrastReport(const J &value) { assign(m_contrastReport, value, &AppModel::contrastReportChanged); }
    QString contrastFocusWord() const { return m_contrastFocusWord; }
    void setContrastFocusWord(const QString &value) { assign(m_contrastFocusWord, value, &AppModel::contrastFocusWordChanged); }
    std::optional<PendingWordContext> pendingContext() const { return m_pendingContext; }
    void setPendingContext(const std::optional<PendingWordContext> &value) { assign(m_pendingContext, value, &AppModel::pendingContextChanged); }
    std::optional<J> editingContextSentence() const { return m_editingContextSentence; }
    void setEditingContextSentence(const std::optional<J> &value) { assign(m_editingContextSentence, value, &AppModel::editingContextSentenceChanged); }
    std::optional<J> morphemePracticeGroup() const { return m_morphemePracticeGroup; }
    void setMorphemePracticeGroup(const std::optional<J> &value) { assign(m_morphemePracticeGroup, value, &AppModel::morphemePracticeGroupChanged); }
    std::optional<QString> rootAffixFocusID() const { return m_rootAffixFocusID; }
    void setRootAffixFocusID(const std::optional<QString> &value) { assign(m_rootAffixFocusID, value, &AppModel::rootAffixFocusIDChanged); }
    bool recallMode() const { return m_recallMode; }
    void setRecallMode(bool value) { assign(m_recallMode, value, &AppModel::recallModeChanged); }
    double recallProgress() const { return m_recallProgress; }
    void setRecallProgress(double value) { assign(m_recallProgress, value, &AppModel::recallProgressChanged); }
    bool recallReady() const { return m_recallReady; }
    void setRecallReady(bool value) { assign(m_recallReady, value, &AppModel::recallReadyChanged); }
    J entry() const { return m_entry; }
    void setEntry(const J &value) { assign(m_entry, value, &AppModel::entryChanged); }
    J onlineDefinition() const { return m_onlineDefinition; }
    void setOnlineDefinition(const J &value) { assign(m_onlineDefinition, value, &AppModel::onlineDefinitionChanged); }
    bool definitionLoading() const { return m_definitionLoading; }
    void setDefinitionLoading(bool value) { assign(m_definitionLoading, value, &AppModel::definitionLoadingChanged); }
    QString word() const { return m_word; }
    void setWord(const QString &value) { assign(m_word, value, &AppModel::wordChanged); }
    J::Array notes() const { return m_notes; }
    void setNotes(const J::Array &value) { assign(m_notes, value, &AppModel::notesChanged); }
    J relations() const { return m_relations; }
    void setRelations(const J &value) { assign(m_relations, value, &AppModel::relationsChanged); }
    QSet<QString> expandedRelations() const { return m_expandedRelations; }
    void setExpandedRelations(const QSet<QString> &value) { assign(m_expandedRelations, value, &AppModel::expandedRelationsChanged); }
    QList<SearchRecord> history() const { return m_history; }
    void setHistory(const QList<SearchRecord> &value) { assign(m_history, value, &AppModel::historyChanged); }
    ViewLocation::Page page() const { return m_page; }
    void setPage(ViewLocation::Page value) { assign(m_page, value, &AppModel::pageChanged); }
    J::Array chineseResults() const { return m_chineseResults; }
    void setChineseResults(const J::Array &value) { assign(m_chineseResults, value, &AppModel::chineseResultsChanged); }
    QString chineseQuery() const { return m_chineseQuery; }
    void setChineseQuery(const QString &value) { assign(m_chineseQuery, value, &AppModel::chineseQueryChanged); }
    QString chineseHint() const { return m_chineseHint; }
    void setChineseHint(const QString &value) { assign(m_chineseHint, value, &AppModel::chineseHintChanged); }
    qint64 chineseLimit() const { return m_chineseLimit; }
    void setChineseLimit(qint64 value) { assign(m_chineseLimit, value, &AppModel::chineseLimitChanged); }
    qint64 chineseTotal() const { return m_chineseTotal; }
    void setChineseTotal(qint64 value) { assign(m_chineseTotal, value, &AppModel::chineseTotalChanged); }
    J::Array examples() const { return m_examples; }
    void setExamples(const J::Array &value) { assign(m_examples, value, &AppModel::examplesChanged); }
    qint64 exampleTotal() const { return m_exampleTotal; }
    void setExampleTotal(qint64 value) { assign(m_exampleTotal, value, &AppModel::exampleTotalChanged); }
    qint64 exampleOffset() const { return m_exampleOffset; }
    void setExampleOffset(qint64 value) { assign(m_exampleOffset, value, &AppModel::exampleOffsetChanged); }
    QString examplePaper() const { return m_examplePaper; }
    void setExamplePaper(const QString &value) { assign(m_examplePaper, value, &AppModel::examplePaperChanged); }
    bool examplesLoading() const { return m_examplesLoading; }
    void setExamplesLoading(bool value) { assign(m_examplesLoading, value, &AppModel::examplesLoadingChanged); }
    QString examplesError() const { return m_examplesError; }
    void setExamplesError(const QString &value) { assign(m_examplesError, value, &AppModel::examplesErrorChanged); }
    std::optional<int> loadingExampleIndex() const { return m_loadingExampleIndex; }
    void setLoadingExampleIndex(std::optional<int> value) { assign(m_loadingExampleIndex, value, &AppModel::loadingExampleIndexChanged); }
    QString translationInput() const { return m_translationInput; }
    void setTranslationInput(const QString &value) { assign(m_translationInput, value, &AppModel::translationInputChanged); }
    QString translationOutput() const { return m_translationOutput; }
    void setTranslationOutput(const QString &value) { assign(m_translationOutput, value, &AppModel::translationOutputChanged); }
    QString translationSource() const { return m_translationSource; }
    void setTranslationSource(const QString &value) { assign(m_translationSource, value, &AppModel::translationSourceChanged); }
    QString translationDirection() const { return m_translationDirection; }
    void setTranslationDirection(const QString &value) { assign(m_translationDirection, value, &AppModel::translationDirectionChanged); }
    QString translationProvider() const { return m_translationProvider; }
    void setTranslationProvider(const QString &value) { assign(m_translationProvider, value, &AppModel::translationProviderChanged); }
    bool translating() const { return m_translating; }
    void setTranslating(bool value) { assign(m_translating, value, &AppModel::translatingChanged); }
    QList<SavedAccount> accounts() const { return m_accounts; }
    void setAccounts(const QList<SavedAccount> &value) { assign(m_accounts, value, &AppModel::accountsChanged); }
    QString activeAccountID() const { return m_activeAccountID; }
    void setActiveAccountID(const QString &value) { assign(m_activeAccountID, value, &AppModel::activeAccountIDChanged); }
    bool loggedIn() const { return m_loggedIn; }
    void setLoggedIn(bool value) { assign(m_loggedIn, value, &AppModel::loggedInChanged); }
    QString accountStatus() const { return m_accountStatus; }
    void setAccountStatus(const QString &value) { assign(m_accountStatus, value, &AppModel::accountStatusChanged); }
    bool showLogin() const { return m_showLogin; }
    void setShowLogin(bool value) { assign(m_showLogin, value, &AppModel::showLoginChanged); }
    // The saved account a requested login must belong to; none: add an
    // account (or match any).
    std::optional<SavedAccount> loginTarget() const { return m_loginTarget; }
    void setLoginTarget(const std::optional<SavedAccount> &value) { assign(m_loginTarget, value, &AppModel::loginTargetChanged); }
    J::Array notepads() const { return m_notepads; }
    void setNotepads(const J::Array &value) { assign(m_notepads, value, &AppModel::notepadsChanged); }
    J selectedPad() const { return m_selectedPad; }
    void setSelectedPad(const J &value) { assign(m_selectedPad, value, &AppModel::selectedPadChanged); }
    bool selectingNotepad() const { return m_selectingNotepad; }
    void setSelectingNotepad(bool value) { assign(m_selectingNotepad, value, &AppModel::selectingNotepadChanged); }
    J::Array notebookRows() const { return m_notebookRows; }
    void setNotebookRows(const J::Array &value) { assign(m_notebookRows, value, &AppModel::notebookRowsChanged); }
    bool notebookLoading() const { return m_notebookLoading; }
    void setNotebookLoading(bool value) { assign(m_notebookLoading, value, &AppModel::notebookLoadingChanged); }
    QString todayStatus() const { return m_todayStatus; }
    void setTodayStatus(const QString &value) { assign(m_todayStatus, value, &AppModel::todayStatusChanged); }
    QString todayStatusError() const { return m_todayStatusError; }
    void setTodayStatusError(const QString &value) { assign(m_todayStatusError, value, &AppModel::todayStatusErrorChanged); }
    bool membership() const { return m_membership; }
    void setMembership(bool value) { assign(m_membership, value, &AppModel::membershipChanged); }
    bool writing() const { return m_writing; }
    void setWriting(bool value) { assign(m_writing, value, &AppModel::writingChanged); }
    QStringList pendingNotepadWords() const { return m_pendingNotepadWords; }
    void setPendingNotepadWords(const QStringList &value) { assign(m_pendingNotepadWords, value, &AppModel::pendingNotepadWordsChanged); }
    J::Array stubbornWords() const { return m_stubbornWords; }
    void setStubbornWords(const J::Array &value) { assign(m_stubbornWords, value, &AppModel::stubbornWordsChanged); }
    J::Array stubbornOrder() const { return m_stubbornOrder; }
    void setStubbornOrder(const J::Array &value) { assign(m_stubbornOrder, value, &AppModel::stubbornOrderChanged); }
    int stubbornIndex() const { return m_stubbornIndex; }
    void setStubbornIndex(int value) { assign(m_stubbornIndex, value, &AppModel::stubbornIndexChanged); }
    qint64 stubbornTotal() const { return m_stubbornTotal; }
    void setStubbornTotal(qint64 value) { assign(m_stubbornTotal, value, &AppModel::stubbornTotalChanged); }
    bool stubbornLoading() const { return m_stubbornLoading; }
    void setStubbornLoading(bool value) { assign(m_stubbornLoading, value, &AppModel::stubbornLoadingChanged); }
    QString stubbornHint() const { return m_stubbornHint; }
    void setStubbornHint(const QString &value) { assign(m_stubbornHint, value, &AppModel::stubbornHintChanged); }
    std::optional<AppSheet> sheet() const { return m_sheet; }
    void setSheet(std::optional<AppSheet> value) { assign(m_sheet, value, &AppModel::sheetChanged); }
    QString settingsPage() const { return m_settingsPage; }
    void setSettingsPage(const QString &value) { assign(m_settingsPage, value, &AppModel::settingsPageChanged); }
    std::optional<Notice> notice() const { return m_notice; }
    // A present notice asks the shell to present it (presentNotice).
    void setNotice(const std::optional<Notice> &value);
    std::optional<int> tourIndex() const { return m_tourIndex; }
    void setTourIndex(std::optional<int> value) { assign(m_tourIndex, value, &AppModel::tourIndexChanged); }
    bool canGoBack() const { return m_canGoBack; }
    void setCanGoBack(bool value) { assign(m_canGoBack, value, &AppModel::canGoBackChanged); }
    bool canGoForward() const { return m_canGoForward; }
    void setCanGoForward(bool value) { assign(m_canGoForward, value, &AppModel::canGoForwardChanged); }
    TitlebarMetrics titlebar() const { return m_titlebar; }
    void setTitlebar(const TitlebarMetrics &value) { assign(m_titlebar, value, &AppModel::titlebarChanged); }

signals:
    void readyChanged();
    void statusChanged();
    void wordCountChanged();
    void searchChanged();
    void suggestionsChanged();
    void spellingSuggestionsChanged();
    void extractedWordsChanged();
    void contextSentencesChanged();
    void activeSpellingMistakesChanged();
    void mistakeItemsChanged();
    void mistakeHasUnreadChanged();
    void contrastReportChanged();
    void contrastFocusWordChanged();
    void pendingContextChanged();
    void editingContextSentenceChanged();
    void morphemePracticeGroupChanged();
    void rootAffixFocusIDChanged();
    void recallModeChanged();
    void recallProgressChanged();
    void recallReadyChanged();
    void entryChanged();
    void onlineDefinitionChanged();
    void definitionLoadingChanged();
    void wordChanged();
    void notesChanged();
    void relationsChanged();
    void expandedRelationsChanged();
    void historyChanged();
    void pageChanged();
    void chineseResultsChanged();
    void chineseQueryChanged();
    void chineseHintChanged();
    void chineseLimitChanged();
    void chineseTotalChanged();
    void examplesChanged();
    void exampleTotalChanged();
    void exampleOffsetChanged();
    void examplePaperChanged();
    void examplesLoadingChanged();
    void examplesErrorChanged();
    void loadingExampleIndexChanged();
    void translationInputChanged();
    void translationOutputChanged();
    void translationSourceChanged();
    void translationDirectionChanged();
    void translationProviderChanged();
    void translatingChanged();
    void accountsChanged();
    void activeAccountIDChanged();
    void loggedInChanged();
    void accountStatusChanged();
    void showLoginChanged();
    void loginTargetChanged();
    void notepadsChanged();
    void selectedPadChanged();
    void selectingNotepadChanged();
    void notebookRowsChanged();
    void notebookLoadingChanged();
    void todayStatusChanged();
    void todayStatusErrorChanged();
    void membershipChanged();
    void writingChanged();
    void pendingNotepadWordsChanged();
    void stubbornWordsChanged();
    void stubbornOrderChanged();
    void stubbornIndexChanged();
    void stubbornTotalChanged();
    void stubbornLoadingChanged();
    void stubbornHintChanged();
    void stubbornSnapshotChanged();
    void lastStubbornFetchChanged();
    void sheetChanged();
    void settingsPageChanged();
    void noticeChanged();
    void tourIndexChanged();
    void canGoBackChanged();
    void canGoForwardChanged();
    void titlebarChanged();

private:
    template <typename T>
    void assign(T &field, const T &value, void (AppModel::*signal)())
    {
        field = value;
        emit(this->*signal)();
    }

    // ---- Task plumbing (appmodel.cpp) ----
    // Cancels the task in `slot` and stores a fresh token there.
    static CancelToken restart(CancelToken &slot);
    // An engine request whose reply runs only while the model exists.
    void send(const QString &method, J::Object params, quint64 timeoutSeconds, const CancelToken &task,
              std::function<void(const J &result, const std::optional<CoreFailure> &failure)> reply);
    // Runs `then` after `delay` on the main thread, unless `task` is
    // cancelled first or the model is gone.
    void after(std::chrono::milliseconds delay, const CancelToken &task, std::function<void()> then);
    // Whether callbacks may still touch the model (false while it is torn down).
    bool alive() const { return !m_closing; }

    void schedulePreferencesSave();
    void loadProfileFiles();

    // ---- notices.cpp ----
    // Writes `value` as "fileName" in the profile folder and waits for it;
    // the reason in Chinese when it could not.
    std::optional<QString> writeProfile(const J &value, const QString &fileName);
    // Writes "fileName" in the background (built from `content` there); a
    // failure sets the status "本地资料暂时无法保存。" once it is known.
    void saveProfile(const QString &fileName, std::function<J()> content);

    // ---- navigation.cpp ----
    void appendLocation(const ViewLocation &location);
    void navigationFlags();
    void recordHistory(const QString &word);
    void writeHistory();

    // ---- lookup.cpp / suggestions.cpp ----
    void cancelCloudWordLookup();
    void lookupChinese(const QString &text, qint64 version, bool navigate, const CancelToken &task);
    // A word or reverse lookup that failed while still current.
    void lookupFailed(const CoreFailure &failure);

    // ---- accounts.cpp / login.cpp / cloud.cpp / stubborn.cpp ----
    // Opens the settings sheet on the account page.
    void openAccountSettings();
    // The active saved account; none when `activeAccountID` names none.
    std::optional<SavedAccount> activeAccount() const;
    // Drops every piece of state derived from the previous account.
    void clearCloudState(bool keepStubborn);
    // Empties the shown stubborn list: snapshot, words, order, place, total.
    void clearStubbornList();
    // Unbinds the engine and reloads what stays local, unless the account
    // changed again since `version`.
    void clearWorkerAccount(qint64 version, Done done = {});
    void checkAccountConnection(qint64 version);
    void markAccountConnected(qint64 version);
    // Writes "accounts.json" in the background; a failure sets the status.
    void saveAccounts();
    // The cached stubborn list of `accountID`, shown before the engine binds.
    void showCachedStubborn(const QString &accountID);
    void setStubbornSnapshot(const std::optional<StubbornSnapshot> &value);
    void setLastStubbornFetch(const std::optional<QDateTime> &value);
    // Whether the cloud follow-ups of a word apply: an account is connected
    // and the word page shows a word.
    bool cloudWordShown() const;
    // Whether what was asked under `task` for the word shown now still
    // belongs to the word page when its reply comes.
    std::function<bool()> cloudWordCheck(const CancelToken &task) const;
    // One "study.add" exchange for the current word.
    void performAddToday(bool verifyOnly);
    // Whether the book text `content` holds `word` as a whole entry, ignoring case.
    static bool notepadContains(const QString &content, const QString &word);
    void addPendingNotepadWord(const QString &pair);
    void removePendingNotepadWord(const QString &pair);

    // ---- login.cpp ----
    struct LoginRun;
    void matchLogin(const std::shared_ptr<LoginRun> &run, qsizetype index);
    void decideLogin(const std::shared_ptr<LoginRun> &run);
    void endLogin(const std::shared_ptr<LoginRun> &run, const std::optional<CoreFailure> &failure);

    // ---- pronunciation.cpp ----
    void playSpeech(const QString &text, EnglishAccent accent, std::optional<int> exampleIndex, bool requireWordPage,
                    bool isSentenceOverride);
    // The player gave up on the sound of the current utterance.
    void playbackFailed();

    // ---- sentences.cpp ----
    // Asks `method` for a list and publishes it (a reply that is not a list
    // as an empty one); a failure leaves the field as it is.
    void refreshList(const QString &method, void (AppModel::*publish)(const J::Array &), Done done);
    // A reply that carries the whole sentence list ("items", present and not
    // null) replaces it; one that carries only the saved record ("item", with
    // an id) puts it in its place in the list, or at the end when new, as
    // the engine lists it; any other reply asks the engine for the list.
    void applyContextSentenceList(const J &reply, Done done);

    // ---- translation.cpp ----
    void cancelTranslation();
    // The English and the Chinese side of the current translation.
    QString englishSide() const;
    QString chineseSide() const;

    Environment m_env;
    bool m_closing = false;
    std::unique_ptr<Preferences> m_preferences;
    std::unique_ptr<CoreBridge> m_core;
    std::unique_ptr<CredentialVault> m_credentials;
    std::unique_ptr<ProfileWriter> m_profileWriter;
    std::unique_ptr<UpdateService> m_updates;

    bool m_ready = false;
    QString m_status = QStringLiteral("正在准备词典…");
    qint64 m_wordCount = 0;
    QString m_search;
    QStringList m_suggestions;
    QStringList m_spellingSuggestions;
    J::Array m_extractedWords;
    J::Array m_contextSentences;
    J::Array m_activeSpellingMistakes;
    J::Array m_mistakeItems;
    bool m_mistakeHasUnread = false;
    J m_contrastReport;
    QString m_contrastFocusWord;
    std::optional<PendingWordContext> m_pendingContext;
    std::optional<J> m_editingContextSentence;
    std::optional<J> m_morphemePracticeGroup;
    std::optional<QString> m_rootAffixFocusID;
    bool m_recallMode = false;
    double m_recallProgress = 0;
    bool m_recallReady = false;
    QString m_lastTranslationSourceLabel = QStringLiteral("段落翻译");
    CancelToken m_recallTimerTask;
    J m_entry;
    J m_onlineDefinition;
    bool m_definitionLoading = false;
    QString m_word;
    J::Array m_notes;
    J m_relations;
    QSet<QString> m_expandedRelations;
    QList<SearchRecord> m_history;
    ViewLocation::Page m_page = ViewLocation::Page::word;
    J::Array m_chineseResults;
    QString m_chineseQuery;
    QString m_chineseHint;
    qint64 m_chineseLimit = 160;
    qint64 m_chineseTotal = 0;
    J::Array m_examples;
    qint64 m_exampleTotal = 0;
    qint64 m_exampleOffset = 0;
    QString m_examplePaper = QStringLiteral("ALL");
    bool m_examplesLoading = false;
    QString m_examplesError;
    std::optional<int> m_loadingExampleIndex;
    QString m_translationInput;
    QString m_translationOutput;
    QString m_translationSource;
    QString m_translationDirection = QStringLiteral("en|zh-CN");
    QString m_translationProvider;
    bool m_translating = false;
    QList<SavedAccount> m_accounts;
    QString m_activeAccountID;
    bool m_loggedIn = false;
    QString m_accountStatus = QStringLiteral("未登录");
    bool m_showLogin = false;
    std::optional<SavedAccount> m_loginTarget;
    J::Array m_notepads;
    J m_selectedPad;
    bool m_selectingNotepad = false;
    J::Array m_notebookRows;
    bool m_notebookLoading = false;
    QString m_todayStatus;
    QString m_todayStatusError;
    bool m_membership = false;
    bool m_writing = false;
    QStringList m_pendingNotepadWords;
    J::Array m_stubbornWords;
    J::Array m_stubbornOrder;
    int m_stubbornIndex = 0;
    qint64 m_stubbornTotal = 0;
    bool m_stubbornLoading = false;
    QString m_stubbornHint;
    std::optional<AppSheet> m_sheet;
    QString m_settingsPage = QStringLiteral("常规");
    std::optional<Notice> m_notice;
    std::optional<int> m_tourIndex;
    bool m_canGoBack = false;
    bool m_canGoForward = false;
    TitlebarMetrics m_titlebar;

    bool m_removingApplication = false;
    QList<ViewLocation> m_navigation;
    int m_navigationIndex = -1;
    qint64 m_wordVersion = 0;
    qint64 m_accountVersion = 0;
    qint64 m_examplesVersion = 0;
    qint64 m_translationVersion = 0;
    CancelToken m_translationTask;
    CancelToken m_suggestionTask;
    CancelToken m_lookupTask;
    CancelToken m_accountTask;
    CancelToken m_cloudNotesTask;
    CancelToken m_studyStatusTask;
    std::optional<QDateTime> m_nextStudyRetry;
    qint64 m_notepadSelectionVersion = 0;
    bool m_savingLogin = false;
    CancelToken m_preferencesSave;
    std::optional<QDateTime> m_lastStubbornFetch;
    std::optional<QDateTime> m_nextStubbornRetry;
    CancelToken m_stubbornTask;
    std::optional<StubbornSnapshot> m_stubbornSnapshot;
    std::optional<QDateTime> m_nextAccountCheck;
    CancelToken m_pronunciationTask;
    // The player of the current utterance; absent when none plays.
    AudioPlayer *m_pronunciationPlayer = nullptr;
};
