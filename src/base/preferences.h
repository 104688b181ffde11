/*
 * Declares a settings object whose values are read and changed through Qt properties, so that
 * bindings and slots can follow each one separately. Reading never touches the store: getters
 * return fields that were filled at construction. Changes stay in memory until save() is called,
 * which nothing in the class does by itself; changed() is the cue for it. A setting therefore
 * spans a property, a getter, a setter, a signal and a field here, plus its places in loading and
 * saving.
 */
#pragma once

#include "base/nativeshortcut.h"

#include <QByteArray>
#include <QDateTime>
#include <QObject>
#include <QString>
#include <QStringList>

#include <optional>

// A forward declaration is enough for the reference held below and spares users of this header the
// store's own.
class SettingsStore;

// The application's settings, loaded from the settings store at construction
// and written back by save(). Every setter emits changed(), even when the
// value stays the same (the model schedules its debounced save from it); the
// per-setting signal fires only when the value differs.
class Preferences final : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool closeToTray READ closeToTray WRITE setCloseToTray NOTIFY closeToTrayChanged)
    Q_PROPERTY(bool rememberClose READ rememberClose WRITE setRememberClose NOTIFY rememberCloseChanged)
    Q_PROPERTY(bool doubleCopy READ doubleCopy WRITE setDoubleCopy NOTIFY doubleCopyChanged)
    Q_PROPERTY(bool recallModeEnabled READ recallModeEnabled WRITE setRecallModeEnabled NOTIFY recallModeEnabledChanged)
    Q_PROPERTY(bool startAtLogin READ startAtLogin WRITE setStartAtLogin NOTIFY startAtLoginChanged)
    Q_PROPERTY(bool hoverEnabled READ hoverEnabled WRITE setHoverEnabled NOTIFY hoverEnabledChanged)
    Q_PROPERTY(bool hoverNearest READ hoverNearest WRITE setHoverNearest NOTIFY hoverNearestChanged)
    Q_PROPERTY(bool hoverTranslucent READ hoverTranslucent WRITE setHoverTranslucent NOTIFY hoverTranslucentChanged)
    Q_PROPERTY(bool hoverAutoAdd READ hoverAutoAdd WRITE setHoverAutoAdd NOTIFY hoverAutoAddChanged)
    Q_PROPERTY(int hoverDelay READ hoverDelay WRITE setHoverDelay NOTIFY hoverDelayChanged)
    Q_PROPERTY(int hoverModifiers READ hoverModifiers WRITE setHoverModifiers NOTIFY hoverModifiersChanged)
    Q_PROPERTY(QString hoverFontSize READ hoverFontSize WRITE setHoverFontSize NOTIFY hoverFontSizeChanged)
    Q_PROPERTY(bool alwaysOnTop READ alwaysOnTop WRITE setAlwaysOnTop NOTIFY alwaysOnTopChanged)
    Q_PROPERTY(bool useQuickLookupBar READ useQuickLookupBar WRITE setUseQuickLookupBar NOTIFY useQuickLookupBarChanged)
    Q_PROPERTY(QString flashcardAutoSpeak READ flashcardAutoSpeak WRITE setFlashcardAutoSpeak NOTIFY flashcardAutoSpeakChanged)
    Q_PROPERTY(bool showCountdown READ showCountdown WRITE setShowCountdown NOTIFY showCountdownChanged)
    Q_PROPERTY(QString examName READ examName WRITE setExamName NOTIFY examNameChanged)
    Q_PROPERTY(QDateTime examDate READ examDate WRITE setExamDate NOTIFY examDateChanged)
    Q_PROPERTY(QString stubbornSort READ stubbornSort WRITE setStubbornSort NOTIFY stubbornSortChanged)
    Q_PROPERTY(bool alphabetDescending READ alphabetDescending WRITE setAlphabetDescending NOTIFY alphabetDescendingChanged)
    Q_PROPERTY(bool concealMeanings READ concealMeanings WRITE setConcealMeanings NOTIFY concealMeaningsChanged)
    Q_PROPERTY(bool automaticUpdates READ automaticUpdates WRITE setAutomaticUpdates NOTIFY automaticUpdatesChanged)
    Q_PROPERTY(bool automaticDownloads READ automaticDownloads WRITE setAutomaticDownloads NOTIFY automaticDownloadsChanged)
    Q_PROPERTY(QString updateFrequency READ updateFrequency WRITE setUpdateFrequency NOTIFY updateFrequencyChanged)
    Q_PROPERTY(QString updateSource READ updateSource WRITE setUpdateSource NOTIFY updateSourceChanged)
    Q_PROPERTY(QString selectedNotepad READ selectedNotepad WRITE setSelectedNotepad NOTIFY selectedNotepadChanged)
    Q_PROPERTY(bool onboardingCompleted READ onboardingCompleted WRITE setOnboardingCompleted NOTIFY onboardingCompletedChanged)

public:
    // Loads every setting from `store`; `now` fixes the default exam date
    // (30 days later). The store must outlive the object.
    Preferences(SettingsStore &store, const QDateTime &now, QObject *parent = nullptr);

    // The getters return the values in memory, which may be newer than the stored ones until
    // save() has run.
    bool closeToTray() const { return m_closeToTray; }
    bool rememberClose() const { return m_rememberClose; }
    bool doubleCopy() const { return m_doubleCopy; }
    bool recallModeEnabled() const { return m_recallModeEnabled; }
    bool startAtLogin() const { return m_startAtLogin; }
    bool hoverEnabled() const { return m_hoverEnabled; }
    bool hoverNearest() const { return m_hoverNearest; }
    bool hoverTranslucent() const { return m_hoverTranslucent; }
    bool hoverAutoAdd() const { return m_hoverAutoAdd; }
    // Within 100 to 3000 after loading, but a setter call can put it outside; code that uses it as
    // a delay must not rely on the range.
    int hoverDelay() const { return m_hoverDelay; }
    int hoverModifiers() const { return m_hoverModifiers; }
    QString hoverFontSize() const { return m_hoverFontSize; }
    bool alwaysOnTop() const { return m_alwaysOnTop; }
    bool useQuickLookupBar() const { return m_useQuickLookupBar; }
    QString flashcardAutoSpeak() const { return m_flashcardAutoSpeak; }
    bool showCountdown() const { return m_showCountdown; }
    // Can be longer than the 40 graphemes that are stored.
    QString examName() const { return m_examName; }
    // Starts as the stored date or the default, but setExamDate() does not test validity, so an
    // invalid date can be returned after a call with one.
    QDateTime examDate() const { return m_examDate; }
    QString stubbornSort() const { return m_stubbornSort; }
    bool alphabetDescending() const { return m_alphabetDescending; }
    bool concealMeanings() const { return m_concealMeanings; }
    bool automaticUpdates() const { return m_automaticUpdates; }
    bool automaticDownloads() const { return m_automaticDownloads; }
    QString updateFrequency() const { return m_updateFrequency; }
    QString updateSource() const { return m_updateSource; }
    QString selectedNotepad() const { return m_selectedNotepad; }
    bool onboardingCompleted() const { return m_onboardingCompleted; }
    // Returns a copy, so editing the result changes nothing here; the edited map has to go back
    // through setShortcuts().
    ShortcutMap shortcuts() const { return m_shortcuts; }

    // Every setter only updates memory and emits signals. None of them writes to the store or
    // reports an error, and values are taken as given, without range or list checks.
    void setCloseToTray(bool value);
    void setRememberClose(bool value);
    void setDoubleCopy(bool value);
    void setRecallModeEnabled(bool value);
    void setStartAtLogin(bool value);
    void setHoverEnabled(bool value);
    void setHoverNearest(bool value);
    void setHoverTranslucent(bool value);
    void setHoverAutoAdd(bool value);
    void setHoverDelay(int value);
    void setHoverModifiers(int value);
    void setHoverFontSize(const QString &value);
    void setAlwaysOnTop(bool value);
    void setUseQuickLookupBar(bool value);
    void setFlashcardAutoSpeak(const QString &value);
    void setShowCountdown(bool value);
    void setExamName(const QString &value);
    void setExamDate(const QDateTime &value);
    void setStubbornSort(const QString &value);
    void setAlphabetDescending(bool value);
    void setConcealMeanings(bool value);
    void setAutomaticUpdates(bool value);
    void setAutomaticDownloads(bool value);
    void setUpdateFrequency(const QString &value);
    void setUpdateSource(const QString &value);
    void setSelectedNotepad(const QString &value);
    void setOnboardingCompleted(bool value);
    void setShortcuts(const ShortcutMap &value);

    // Writes every setting whose stored value differs, and nothing else.
    // False when the store could not keep the changes.
    bool save();

    // The keys save() compares one by one: every setting except
    // "startAtLogin" and "shortcuts", which have rules of their own.
    static const QStringList &savedKeys();

    // These three lists hold the values load() accepts for their settings. They are shared static
    // objects, so the references stay valid and callers need no copy.
    static const QStringList &flashcardAccents();
    static const QStringList &stubbornSorts();
    static const QStringList &updateSources();

    // The stored form of `shortcuts`: compact JSON with sorted keys at every
    // level; nullopt when it cannot be encoded.
    static std::optional<QByteArray> encodeShortcuts(const ShortcutMap &shortcuts);
    // The defaults with every stored entry laid over them; the defaults alone
    // when the data is not a JSON object of valid hot keys.
    static ShortcutMap decodeShortcuts(const QByteArray &data);

signals:
    // After every write of any setting.
    void changed();
    // Each signal below carries the new value and fires before changed(). Loading emits none of
    // them, so a listener has to read the starting value through the getter.
    void closeToTrayChanged(bool value);
    void rememberCloseChanged(bool value);
    void doubleCopyChanged(bool value);
    void recallModeEnabledChanged(bool value);
    void startAtLoginChanged(bool value);
    void hoverEnabledChanged(bool value);
    void hoverNearestChanged(bool value);
    void hoverTranslucentChanged(bool value);
    void hoverAutoAddChanged(bool value);
    void hoverDelayChanged(int value);
    void hoverModifiersChanged(int value);
    void hoverFontSizeChanged(const QString &value);
    void alwaysOnTopChanged(bool value);
    void useQuickLookupBarChanged(bool value);
    void flashcardAutoSpeakChanged(const QString &value);
    void showCountdownChanged(bool value);
    void examNameChanged(const QString &value);
    void examDateChanged(const QDateTime &value);
    void stubbornSortChanged(const QString &value);
    void alphabetDescendingChanged(bool value);
    void concealMeaningsChanged(bool value);
    void automaticUpdatesChanged(bool value);
    void automaticDownloadsChanged(bool value);
    void updateFrequencyChanged(const QString &value);
    void updateSourceChanged(const QString &value);
    void selectedNotepadChanged(const QString &value);
    void onboardingCompletedChanged(bool value);
    // Fires when any part of any hot key differs, including only its label, because the comparison
    // of NativeShortcut covers all members.
    void shortcutsChanged(const ShortcutMap &value);

private:
    // Defined in the source file, which works because only the setters there use it; a call from
    // another source file would not link.
    template <typename T, typename Signal>
    void write(T &field, const T &value, Signal signal);
    // Called once, by the constructor. It emits nothing, so calling it later would change fields
    // without telling any listener.
    void load();
    // The fallback applies only when the key is absent, not when false is stored.
    bool loadBool(const QString &key, bool fallback) const;

    // Not owned: the reference is used by save() as well as during construction.
    SettingsStore &m_store;
    // The initial values below are the defaults: load() mostly passes each field as its own
    // fallback, so they must be set before it runs, as member initialisers are.
    bool m_closeToTray = false;
    bool m_rememberClose = false;
    bool m_doubleCopy = false;
    bool m_recallModeEnabled = false;
    bool m_startAtLogin = false;
    bool m_hoverEnabled = false;
    bool m_hoverNearest = false;
    bool m_hoverTranslucent = false;
    bool m_hoverAutoAdd = false;
    // Lies inside the accepted range, so saving it unchanged stores 750.
    int m_hoverDelay = 750;
    // Kept as int, while the store holds 64-bit integers; loading limits the number to what int
    // can hold.
    int m_hoverModifiers = 0;
    QString m_hoverFontSize = QStringLiteral("standard");
    bool m_alwaysOnTop = false;
    bool m_useQuickLookupBar = false;
    // Must be a member of flashcardAccents(), since load() passes it through that check when
    // nothing is stored.
    QString m_flashcardAutoSpeak = QStringLiteral("off");
    bool m_showCountdown = false;
    QString m_examName = QStringLiteral("考试");
    // Has no initial value because the default depends on the time given to the constructor, which
    // sets it before loading.
    QDateTime m_examDate;
    // Must be one of stubbornSorts(), and matches the fallback load() uses for unknown text.
    QString m_stubbornSort = QStringLiteral("review");
    bool m_alphabetDescending = false;
    bool m_concealMeanings = false;
    // The one switch that starts on. load() repeats this default as a literal, and the same goes
    // for the sort direction, concealed meanings and automatic downloads.
    bool m_automaticUpdates = true;
    bool m_automaticDownloads = false;
    QString m_updateFrequency = QStringLiteral("daily");
    // Also the value left in place when the store names a source that is not in updateSources().
    QString m_updateSource = QStringLiteral("ghfast");
    // Empty until something is stored or set; the empty text is saved like any other value.
    QString m_selectedNotepad;
    bool m_onboardingCompleted = false;
    // Starts with the built-in hot keys, so the map is usable even when the store has no hot keys
    // or unreadable ones.
    ShortcutMap m_shortcuts = NativeShortcut::defaults();
};
