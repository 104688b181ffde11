/*
 * Settings live in plain fields: load() fills them from the store once, the setters change them in
 * memory, and save() writes back only what differs from the store. Values are checked or limited
 * on the way in from the store and partly on the way out, but not in the setters, so a field can
 * hold something that a later load replaces. Most settings pass through one list of keys and one
 * list of values matched by position; the login setting and the hot keys are handled separately.
 */
#include "preferences.h"

#include "base/records.h"
#include "base/settingsstore.h"

#include <algorithm>
#include <limits>

namespace {

constexpr int minimumHoverDelay = 100;
constexpr int maximumHoverDelay = 3000;
// Counted in graphemes, not code units, and applied only by save().
constexpr qsizetype examNameLimit = 40;

// Used on both loading and saving: 50 becomes 100, 5000 becomes 3000 and 750 stays. Taking 64 bits
// lets a huge stored number be limited before it is narrowed to int.
int clampedHoverDelay(qint64 delay)
{
    return int(std::clamp<qint64>(delay, minimumHoverDelay, maximumHoverDelay));
}

} // namespace

Preferences::Preferences(SettingsStore &store, const QDateTime &now, QObject *parent)
    : QObject(parent), m_store(store)
{
    // Thirty calendar days in the user's time zone: across a daylight-saving
    // change that is not 30 × 24 hours.
    const QDateTime examDefault = now.toLocalTime().addDays(30);
    // The default must be in place before load(), which replaces it only when the store holds a
    // valid date.
    m_examDate = examDefault.isValid() ? examDefault : now;
    load();
}

// The order is part of the contract: save() pairs the key at each index with the value at the same
// index of its own list. A new key needs its value at the matching position there, and a line in
// load().
const QStringList &Preferences::savedKeys()
{
    static const QStringList keys{
        QStringLiteral("closeToTray"),        QStringLiteral("rememberClose"),
        QStringLiteral("doubleCopy"),         QStringLiteral("recallModeEnabled"),
        QStringLiteral("hoverEnabled"),       QStringLiteral("hoverNearest"),
        QStringLiteral("hoverTranslucent"),   QStringLiteral("hoverAutoAdd"),
        QStringLiteral("hoverDelay"),         QStringLiteral("hoverModifiers"),
        QStringLiteral("hoverFontSize"),      QStringLiteral("alwaysOnTop"),
        QStringLiteral("useQuickLookupBar"),  QStringLiteral("flashcardAutoSpeak"),
        QStringLiteral("showCountdown"),      QStringLiteral("examName"),
        QStringLiteral("examDate"),           QStringLiteral("stubbornSort"),
        QStringLiteral("alphabetDescending"), QStringLiteral("concealMeanings"),
        QStringLiteral("automaticUpdates"),   QStringLiteral("automaticDownloads"),
        QStringLiteral("updateFrequency"),    QStringLiteral("updateSource"),
        QStringLiteral("selectedNotepad"),    QStringLiteral("onboardingCompleted"),
    };
    return keys;
}

// load() turns a stored value outside this list into "off"; the setter does not consult it.
const QStringList &Preferences::flashcardAccents()
{
    static const QStringList values{QStringLiteral("off"), QStringLiteral("en-GB"), QStringLiteral("en-US")};
    return values;
}

const QStringList &Preferences::stubbornSorts()
{
    static const QStringList values{QStringLiteral("review"), QStringLiteral("alphabetical"), QStringLiteral("random")};
    return values;
}

const QStringList &Preferences::updateSources()
{
    static const QStringList values{QStringLiteral("ghfast"), QStringLiteral("auto"), QStringLiteral("gh-proxy"),
                                    QStringLiteral("official")};
    return values;
}

std::optional<QByteArray> Preferences::encodeShortcuts(const ShortcutMap &shortcuts)
{
    // J objects encode their members in key order, which gives the sorted,
    // byte-stable form the save compares against.
    J::Object members;
    for (auto it = shortcuts.begin(); it != shortcuts.end(); ++it)
        members.insert(it.key(), it.value().toJson());
    return J(std::move(members)).encode();
}

ShortcutMap Preferences::decodeShortcuts(const QByteArray &data)
{
    // Starting from the defaults means that an action missing from the stored data still has a hot
    // key.
    ShortcutMap merged = NativeShortcut::defaults();
    const std::optional<J> document = J::decode(data);
    if (!document || !document->isObject())
        return merged;
    // Entries are gathered apart from the result, so that a bad one found late leaves the defaults
    // untouched by the good ones before it.
    ShortcutMap stored;
    const J::Object &entries = document->objectValue();
    for (auto it = entries.begin(); it != entries.end(); ++it) {
        const std::optional<NativeShortcut> shortcut = NativeShortcut::fromJson(it.value());
        // One bad entry makes the whole map unreadable.
        if (!shortcut)
            return merged;
        stored.insert(it.key(), *shortcut);
    }
    // Stored entries replace defaults of the same name. Names that have no default are kept as
    // well, so the result can hold more actions than the defaults do.
    merged.insert(stored);
    return merged;
}

// Asking contains() first tells a stored false from a missing key; only the missing key takes the
// fallback.
bool Preferences::loadBool(const QString &key, bool fallback) const
{
    return m_store.contains(key) ? m_store.boolValue(key) : fallback;
}

// Assigns the fields directly, without signals: it runs inside the constructor, and a changed()
// here would ask for a save of what was just read. Fields passed as their own fallback keep their
// initial value when the key is missing.
void Preferences::load()
{
    const auto loadString = [this](const QString &key, const QString &fallback) {
        return m_store.stringValue(key).value_or(fallback);
    };
    const auto oneOf = [](const QString &value, const QStringList &allowed, const QString &fallback) {
        return allowed.contains(value) ? value : fallback;
    };

    m_closeToTray = loadBool(QStringLiteral("closeToTray"), m_closeToTray);
    m_rememberClose = loadBool(QStringLiteral("rememberClose"), m_rememberClose);
    m_doubleCopy = loadBool(QStringLiteral("doubleCopy"), m_doubleCopy);
    m_recallModeEnabled = loadBool(QStringLiteral("recallModeEnabled"), m_recallModeEnabled);
    m_startAtLogin = loadBool(QStringLiteral("startAtLogin"), m_startAtLogin);
    m_hoverEnabled = loadBool(QStringLiteral("hoverEnabled"), m_hoverEnabled);
    m_hoverNearest = loadBool(QStringLiteral("hoverNearest"), m_hoverNearest);
    m_hoverTranslucent = loadBool(QStringLiteral("hoverTranslucent"), m_hoverTranslucent);
    m_hoverAutoAdd = loadBool(QStringLiteral("hoverAutoAdd"), m_hoverAutoAdd);

    // Present but not a number reads as 0, which the clamp makes 100.
    if (m_store.contains(QStringLiteral("hoverDelay")))
        m_hoverDelay = clampedHoverDelay(m_store.integerValue(QStringLiteral("hoverDelay")));
    // Limited to the int range before the cast, because a plain narrowing would lose the upper
    // bits: 4294967296 would become 0 instead of 2147483647.
    m_hoverModifiers = int(std::clamp<qint64>(m_store.integerValue(QStringLiteral("hoverModifiers")),
                                              std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
    m_hoverFontSize = loadString(QStringLiteral("hoverFontSize"), m_hoverFontSize);

    m_alwaysOnTop = loadBool(QStringLiteral("alwaysOnTop"), m_alwaysOnTop);
    m_useQuickLookupBar = loadBool(QStringLiteral("useQuickLookupBar"), m_useQuickLookupBar);
    // A missing key yields the field's initial value, which is in the list; a stored value outside
    // the list yields "off".
    m_flashcardAutoSpeak = oneOf(loadString(QStringLiteral("flashcardAutoSpeak"), m_flashcardAutoSpeak),
                                 flashcardAccents(), QStringLiteral("off"));
    m_showCountdown = loadBool(QStringLiteral("showCountdown"), m_showCountdown);
    // Loaded whole; only the stored copy is cut.
    m_examName = loadString(QStringLiteral("examName"), m_examName);
    // A missing or invalid date leaves the default that the constructor worked out.
    if (const auto date = m_store.dateValue(QStringLiteral("examDate")); date && date->isValid())
        m_examDate = *date;
    m_stubbornSort = oneOf(loadString(QStringLiteral("stubbornSort"), m_stubbornSort), stubbornSorts(),
                           QStringLiteral("review"));
    // This and the next three pass their fallback as a literal instead of the field, so a changed
    // default has to be changed both here and in the header.
    m_alphabetDescending = loadBool(QStringLiteral("alphabetDescending"), false);
    m_concealMeanings = loadBool(QStringLiteral("concealMeanings"), false);
    m_automaticUpdates = loadBool(QStringLiteral("automaticUpdates"), true);
    m_automaticDownloads = loadBool(QStringLiteral("automaticDownloads"), false);
    m_updateFrequency = loadString(QStringLiteral("updateFrequency"), m_updateFrequency);
    // An unknown source is ignored, not mapped to a fixed choice, so the field keeps its initial
    // value.
    if (const auto source = m_store.stringValue(QStringLiteral("updateSource")); source && updateSources().contains(*source))
        m_updateSource = *source;
    m_selectedNotepad = loadString(QStringLiteral("selectedNotepad"), m_selectedNotepad);
    m_onboardingCompleted = loadBool(QStringLiteral("onboardingCompleted"), m_onboardingCompleted);

    // Without stored data the field keeps the default hot keys it was initialised with.
    if (const auto data = m_store.dataValue(QStringLiteral("shortcuts")))
        m_shortcuts = decodeShortcuts(*data);
}

bool Preferences::save()
{
    // Adjusted for storage only; the properties keep what was set.
    const QList<SettingValue> values{
        m_closeToTray,
        m_rememberClose,
        m_doubleCopy,
        m_recallModeEnabled,
        m_hoverEnabled,
        m_hoverNearest,
        m_hoverTranslucent,
        m_hoverAutoAdd,
        qint64(clampedHoverDelay(m_hoverDelay)),
        qint64(m_hoverModifiers),
        m_hoverFontSize,
        m_alwaysOnTop,
        m_useQuickLookupBar,
        m_flashcardAutoSpeak,
        m_showCountdown,
        leftGraphemes(m_examName, examNameLimit),
        m_examDate,
        m_stubbornSort,
        m_alphabetDescending,
        m_concealMeanings,
        m_automaticUpdates,
        m_automaticDownloads,
        m_updateFrequency,
        m_updateSource,
        m_selectedNotepad,
        m_onboardingCompleted,
    };
    // Catches a key or value added to only one of the lists, in builds where assertions are
    // active. It cannot notice two entries in the wrong order.
    Q_ASSERT(values.size() == savedKeys().size());

    QList<SettingsStore::Entry> changes;
    for (qsizetype i = 0; i < values.size(); ++i) {
        const QString &key = savedKeys().at(i);
        const std::optional<SettingValue> stored = m_store.value(key);
        // A key that is not stored yet is written even when the value is the default. Limits
        // applied by load() reach the store here too: a stored delay of 50 was loaded as 100,
        // differs, and is replaced.
        if (!stored || *stored != values.at(i))
            changes.append({key, values.at(i)});
    }

    // A false setting with nothing stored writes nothing.
    if (m_store.boolValue(QStringLiteral("startAtLogin")) != m_startAtLogin)
        changes.append({QStringLiteral("startAtLogin"), m_startAtLogin});

    // A map that cannot be encoded is not saved; the rest is.
    if (const std::optional<QByteArray> encoded = encodeShortcuts(m_shortcuts)) {
        // With nothing stored the left side is empty and differs from the encoded map, so the
        // first save writes the hot keys even if they are the defaults.
        if (m_store.dataValue(QStringLiteral("shortcuts")) != encoded)
            changes.append({QStringLiteral("shortcuts"), *encoded});
    }

    if (changes.isEmpty())
        return true;
    // The changes go to the store in one call, and its result is the only sign of failure the
    // caller gets.
    return m_store.setValues(changes);
}

// The shared path of all setters. T is deduced from both the field and the value, so the two must
// have exactly the same type.
template <typename T, typename Signal>
void Preferences::write(T &field, const T &value, Signal signal)
{
    const bool differs = !(field == value);
    // Assigned even when equal, because equal is not always identical: two QDateTime values for
    // the same instant in different time zones compare equal, and the new one should be kept.
    field = value;
    // The field already holds the new value when the signals go out, so a slot that calls the
    // getter sees it. The setting's own signal comes before changed().
    if (differs)
        emit(this->*signal)(field);
    emit changed();
}

void Preferences::setCloseToTray(bool value)
{
    write(m_closeToTray, value, &Preferences::closeToTrayChanged);
}

void Preferences::setRememberClose(bool value)
{
    write(m_rememberClose, value, &Preferences::rememberCloseChanged);
}

void Preferences::setDoubleCopy(bool value)
{
    write(m_doubleCopy, value, &Preferences::doubleCopyChanged);
}

void Preferences::setRecallModeEnabled(bool value)
{
    write(m_recallModeEnabled, value, &Preferences::recallModeEnabledChanged);
}

void Preferences::setStartAtLogin(bool value)
{
    write(m_startAtLogin, value, &Preferences::startAtLoginChanged);
}

void Preferences::setHoverEnabled(bool value)
{
    write(m_hoverEnabled, value, &Preferences::hoverEnabledChanged);
}

void Preferences::setHoverNearest(bool value)
{
    write(m_hoverNearest, value, &Preferences::hoverNearestChanged);
}

void Preferences::setHoverTranslucent(bool value)
{
    write(m_hoverTranslucent, value, &Preferences::hoverTranslucentChanged);
}

void Preferences::setHoverAutoAdd(bool value)
{
    write(m_hoverAutoAdd, value, &Preferences::hoverAutoAddChanged);
}

// The value is not limited here: after setHoverDelay(50) the getter returns 50, save() stores 100,
// and the next start loads 100.
void Preferences::setHoverDelay(int value)
{
    write(m_hoverDelay, value, &Preferences::hoverDelayChanged);
}

void Preferences::setHoverModifiers(int value)
{
    write(m_hoverModifiers, value, &Preferences::hoverModifiersChanged);
}

// Any text is accepted, and load() does not check it against a list either.
void Preferences::setHoverFontSize(const QString &value)
{
    write(m_hoverFontSize, value, &Preferences::hoverFontSizeChanged);
}

void Preferences::setAlwaysOnTop(bool value)
{
    write(m_alwaysOnTop, value, &Preferences::alwaysOnTopChanged);
}

void Preferences::setUseQuickLookupBar(bool value)
{
    write(m_useQuickLookupBar, value, &Preferences::useQuickLookupBarChanged);
}

// Text outside flashcardAccents() is kept and saved as given, but the next load turns it into
// "off".
void Preferences::setFlashcardAutoSpeak(const QString &value)
{
    write(m_flashcardAutoSpeak, value, &Preferences::flashcardAutoSpeakChanged);
}

void Preferences::setShowCountdown(bool value)
{
    write(m_showCountdown, value, &Preferences::showCountdownChanged);
}

// A name of 45 graphemes stays whole in memory until the application ends; the stored copy has 40,
// and that is what the next start shows.
void Preferences::setExamName(const QString &value)
{
    write(m_examName, value, &Preferences::examNameChanged);
}

void Preferences::setExamDate(const QDateTime &value)
{
    write(m_examDate, value, &Preferences::examDateChanged);
}

// Not checked against stubbornSorts(); a value outside that list is read back as "review" at the
// next load.
void Preferences::setStubbornSort(const QString &value)
{
    write(m_stubbornSort, value, &Preferences::stubbornSortChanged);
}

void Preferences::setAlphabetDescending(bool value)
{
    write(m_alphabetDescending, value, &Preferences::alphabetDescendingChanged);
}

void Preferences::setConcealMeanings(bool value)
{
    write(m_concealMeanings, value, &Preferences::concealMeaningsChanged);
}

void Preferences::setAutomaticUpdates(bool value)
{
    write(m_automaticUpdates, value, &Preferences::automaticUpdatesChanged);
}

void Preferences::setAutomaticDownloads(bool value)
{
    write(m_automaticDownloads, value, &Preferences::automaticDownloadsChanged);
}

void Preferences::setUpdateFrequency(const QString &value)
{
    write(m_updateFrequency, value, &Preferences::updateFrequencyChanged);
}

// Not checked against updateSources(); an unlisted value can be saved, but the next load ignores
// it.
void Preferences::setUpdateSource(const QString &value)
{
    write(m_updateSource, value, &Preferences::updateSourceChanged);
}

void Preferences::setSelectedNotepad(const QString &value)
{
    write(m_selectedNotepad, value, &Preferences::selectedNotepadChanged);
}

void Preferences::setOnboardingCompleted(bool value)
{
    write(m_onboardingCompleted, value, &Preferences::onboardingCompletedChanged);
}

// Replaces the whole map instead of merging. An action left out is gone for this run, but
// decodeShortcuts() lays the stored map over the defaults, so a default action returns at the next
// load.
void Preferences::setShortcuts(const ShortcutMap &value)
{
    write(m_shortcuts, value, &Preferences::shortcutsChanged);
}
