/*
 * Reads, converts and saves typed settings, in memory or in a JSON file. The typed getters go
 * through the virtual value() and then either convert leniently (bool, integer) or insist on the
 * exact kind. The JSON store loads once in its constructor, sorting entries into decoded values
 * and foreign ones that it cannot decode. Each change builds a full copy of the values, writes it
 * together with the foreign entries, and replaces the values in memory only after the write
 * succeeded.
 */
#include "settingsstore.h"

#include "base/profilefiles.h"

#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QtDebug>

#include <cmath>

namespace {

// The way the platform reads a text as a bool: leading white space, an
// optional sign and zeros are skipped; then Y, T or a digit 1-9 means true.
bool textAsBool(const QString &text)
{
    qsizetype i = 0;
    while (i < text.size() && text.at(i).isSpace())
        ++i;
    if (i < text.size() && (text.at(i) == QLatin1Char('+') || text.at(i) == QLatin1Char('-')))
        ++i;
    while (i < text.size() && text.at(i) == QLatin1Char('0'))
        ++i;
    if (i == text.size())
        return false;
    // Only this first character after the prefix decides: " -007" stops at 7 and is true, while
    // "0.5" stops at the point and is false.
    const QChar c = text.at(i);
    return c == QLatin1Char('Y') || c == QLatin1Char('y') || c == QLatin1Char('T') || c == QLatin1Char('t')
           || (c >= QLatin1Char('1') && c <= QLatin1Char('9'));
}

// Integers of up to 2^53 are exact as JSON numbers; larger ones are written
// as text so they survive the file.
constexpr qint64 exactIntegerLimit = qint64(1) << 53;

// Wraps a value in an object whose single member is named after its kind. decodeValue() must
// accept every form produced here, or a saved setting would come back as a foreign entry.
J encodeValue(const SettingValue &value)
{
    struct Encoder
    {
        J::Object operator()(bool v) const { return {{QStringLiteral("bool"), J(v)}}; }
        J::Object operator()(qint64 v) const
        {
            // 9007199254740992 is still written as a number, 9007199254740993 as text.
            if (v >= -exactIntegerLimit && v <= exactIntegerLimit)
                return {{QStringLiteral("integer"), J(v)}};
            return {{QStringLiteral("integer"), J(QString::number(v))}};
        }
        J::Object operator()(double v) const { return {{QStringLiteral("double"), J(v)}}; }
        J::Object operator()(const QString &v) const { return {{QStringLiteral("string"), J(v)}}; }
        J::Object operator()(const QDateTime &v) const
        {
            // Stored in UTC to the millisecond, so the moment survives but the original time zone
            // does not.
            return {{QStringLiteral("date"), J(v.toUTC().toString(Qt::ISODateWithMs))}};
        }
        J::Object operator()(const QByteArray &v) const
        {
            return {{QStringLiteral("data"), J(QString::fromLatin1(v.toBase64()))}};
        }
    };
    return J(std::visit(Encoder{}, value));
}

// Accepts only the exact forms that encodeValue() writes. For anything else it returns nullopt,
// which makes load() keep the entry as foreign instead of losing it.
std::optional<SettingValue> decodeValue(const J &entry)
{
    const J::Object &members = entry.objectValue();
    // Also guards firstKey() and first() below, which must not be called on an empty map.
    if (members.size() != 1)
        return std::nullopt;
    const QString kind = members.firstKey();
    const J &payload = members.first();
    if (kind == QLatin1String("bool") && payload.isBool())
        return SettingValue(payload.boolValue());
    if (kind == QLatin1String("integer")) {
        // A number must be whole and within the exact range before it is taken. 1.5 fails here, is
        // no string either, and so ends as nullopt.
        if (payload.isNumber() && std::trunc(payload.doubleValue()) == payload.doubleValue()
            && std::abs(payload.doubleValue()) <= double(exactIntegerLimit))
            return SettingValue(payload.intValue());
        bool ok = false;
        const qint64 number = payload.text().toLongLong(&ok);
        if (payload.isString() && ok)
            return SettingValue(number);
        return std::nullopt;
    }
    if (kind == QLatin1String("double") && payload.isNumber())
        return SettingValue(payload.doubleValue());
    if (kind == QLatin1String("string") && payload.isString())
        return SettingValue(payload.text());
    if (kind == QLatin1String("date") && payload.isString()) {
        const QDateTime date = QDateTime::fromString(payload.text(), Qt::ISODateWithMs);
        if (date.isValid())
            return SettingValue(date);
        return std::nullopt;
    }
    if (kind == QLatin1String("data") && payload.isString()) {
        // With this option one invalid character fails the whole decoding; by default Qt would
        // skip it and return altered bytes.
        auto decoded = QByteArray::fromBase64Encoding(payload.text().toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
        if (decoded)
            return SettingValue(*decoded);
    }
    return std::nullopt;
}

// Rejects values that would not survive the file: JSON has no way to write infinity or NaN, and an
// invalid date has no text to read back. Both stores check this, so the memory store refuses the
// same values as the JSON one.
bool isStorable(const SettingValue &value)
{
    if (const auto *number = std::get_if<double>(&value))
        return std::isfinite(*number);
    if (const auto *date = std::get_if<QDateTime>(&value))
        return date->isValid();
    return true;
}

} // namespace

bool SettingsStore::boolReading(const SettingValue &value)
{
    if (const auto *flag = std::get_if<bool>(&value))
        return *flag;
    if (const auto *integer = std::get_if<qint64>(&value))
        return *integer != 0;
    // NaN compares unequal to 0, so without the second test it would read as true.
    if (const auto *number = std::get_if<double>(&value))
        return *number != 0 && !std::isnan(*number);
    if (const auto *text = std::get_if<QString>(&value))
        return textAsBool(*text);
    return false;
}

qint64 SettingsStore::integerReading(const SettingValue &value)
{
    if (const auto *flag = std::get_if<bool>(&value))
        return *flag ? 1 : 0;
    if (const auto *integer = std::get_if<qint64>(&value))
        return *integer;
    if (const auto *number = std::get_if<double>(&value))
        return J(*number).intValue(); // J's own truncation and clamp
    if (const auto *text = std::get_if<QString>(&value)) {
        bool ok = false;
        // Text is parsed whole or not at all: "12.5" gives 0, although the double 12.5 gives 12.
        // Text beyond the 64-bit range also gives 0 and is not clamped.
        const qint64 parsed = text->trimmed().toLongLong(&ok);
        return ok ? parsed : 0;
    }
    return 0;
}

bool SettingsStore::boolValue(const QString &key) const
{
    const auto stored = value(key);
    return stored && boolReading(*stored);
}

qint64 SettingsStore::integerValue(const QString &key) const
{
    const auto stored = value(key);
    return stored ? integerReading(*stored) : 0;
}

std::optional<QString> SettingsStore::stringValue(const QString &key) const
{
    const auto stored = value(key);
    if (stored && std::holds_alternative<QString>(*stored))
        return std::get<QString>(*stored);
    return std::nullopt;
}

std::optional<QDateTime> SettingsStore::dateValue(const QString &key) const
{
    const auto stored = value(key);
    if (stored && std::holds_alternative<QDateTime>(*stored))
        return std::get<QDateTime>(*stored);
    return std::nullopt;
}

std::optional<QByteArray> SettingsStore::dataValue(const QString &key) const
{
    const auto stored = value(key);
    if (stored && std::holds_alternative<QByteArray>(*stored))
        return std::get<QByteArray>(*stored);
    return std::nullopt;
}

std::optional<SettingValue> MemorySettingsStore::value(const QString &key) const
{
    const auto it = m_values.constFind(key);
    if (it == m_values.constEnd())
        return std::nullopt;
    return *it;
}

bool MemorySettingsStore::setValues(const QList<Entry> &entries)
{
    // All entries are checked before the first is inserted, so a bad one leaves both the values
    // and the write log unchanged.
    for (const Entry &entry : entries) {
        if (!isStorable(entry.second))
            return false;
    }
    for (const Entry &entry : entries) {
        m_values.insert(entry.first, entry.second);
        m_writes.append(entry.first);
    }
    return true;
}

bool MemorySettingsStore::remove(const QString &key)
{
    m_values.remove(key);
    // Logged even when the key was not there, unlike JsonSettingsStore::remove(), which skips the
    // write in that case.
    m_writes.append(key);
    return true;
}

JsonSettingsStore::JsonSettingsStore(QString path) : m_path(std::move(path))
{
    load();
}

QString JsonSettingsStore::defaultPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
           + QStringLiteral("/Quivera/settings.json");
}

void JsonSettingsStore::load()
{
    m_refusal = unsafeFolder(QFileInfo(m_path).absolutePath());
    if (m_refusal) {
        m_writable = false;
        qWarning("Settings not read: %s", qPrintable(*m_refusal));
        return;
    }
    const QFileInfo info(m_path);
    // exists() follows links and is false for a dangling one, so links are tested separately; a
    // dangling link goes on to fail at opening and is handled as an unreadable file. With nothing
    // there at all, the store starts empty and stays writable, and the first save creates the
    // file.
    if (!info.exists() && !info.isSymLink())
        return;

    std::optional<J> document;
    QFile file(m_path);
    if (file.open(QIODevice::ReadOnly))
        document = J::decode(file.readAll());
    // A file that could not be opened leaves the document empty, so it takes the same path as one
    // with invalid JSON or a top level that is not an object.
    if (!document || !document->isObject()) {
        // Keep the user's file: move it aside so the next write cannot
        // replace it. If it cannot be moved, never write over it.
        const QString moved = moveAside(m_path);
        m_writable = !moved.isEmpty();
        qWarning("Settings file %s could not be read; %s", qPrintable(m_path),
                 moved.isEmpty() ? "it is left untouched and settings will not be saved"
                                 : qPrintable(QStringLiteral("moved to ") + moved));
        return;
    }

    const J::Object &entries = document->objectValue();
    for (auto it = entries.begin(); it != entries.end(); ++it) {
        if (auto decoded = decodeValue(it.value()))
            m_values.insert(it.key(), std::move(*decoded));
        else
            m_foreign.insert(it.key(), it.value());
    }
}

// Saves the given candidate map and leaves the members alone, so that callers can adopt the map on
// success or drop it on failure.
bool JsonSettingsStore::write(const QMap<QString, SettingValue> &values) const
{
    if (!m_writable)
        return false;
    // Foreign entries go in first and values second, so a new value replaces a foreign entry of
    // the same name even though setValues() removes that entry from m_foreign only afterwards.
    J::Object entries = m_foreign;
    for (auto it = values.begin(); it != values.end(); ++it)
        entries.insert(it.key(), encodeValue(it.value()));
    const std::optional<QByteArray> bytes = J(std::move(entries)).encode();
    if (!bytes)
        return false;
    // The folder is prepared and checked before each write, not just at loading; an error here
    // leaves the existing file as it was.
    if (auto error = ensurePrivateFolder(QFileInfo(m_path).absolutePath())) {
        qWarning("Settings not saved: %s", qPrintable(*error));
        return false;
    }
    if (auto error = writeFileAtomically(m_path, *bytes)) {
        qWarning("Settings not saved: %s", qPrintable(*error));
        return false;
    }
    return true;
}

std::optional<SettingValue> JsonSettingsStore::value(const QString &key) const
{
    const auto it = m_values.constFind(key);
    if (it == m_values.constEnd())
        return std::nullopt;
    return *it;
}

bool JsonSettingsStore::setValues(const QList<Entry> &entries)
{
    // Changes go into a copy, so returning early on an unstorable value leaves the store
    // untouched. If a key occurs twice in the list, the later entry wins.
    QMap<QString, SettingValue> next = m_values;
    for (const Entry &entry : entries) {
        if (!isStorable(entry.second))
            return false;
        next.insert(entry.first, entry.second);
    }
    // Only what reached the file counts as stored, so a failed write is
    // retried by the next save that compares.
    if (!write(next))
        return false;
    // The file now holds the new values under these names; a foreign entry left here would
    // reappear in the file once its key was removed.
    for (const Entry &entry : entries)
        m_foreign.remove(entry.first);
    m_values = std::move(next);
    return true;
}

bool JsonSettingsStore::remove(const QString &key)
{
    // Removing an unknown key counts as success and does not touch the file.
    if (!m_values.contains(key) && !m_foreign.contains(key))
        return true;
    QMap<QString, SettingValue> next = m_values;
    next.remove(key);
    // write() merges m_foreign into the file, so the entry must be out of it before the write. The
    // copy allows it to be put back if the write fails, which keeps memory in step with the file.
    const J foreign = m_foreign.value(key);
    const bool hadForeign = m_foreign.remove(key) > 0;
    if (!write(next)) {
        if (hadForeign)
            m_foreign.insert(key, foreign);
        return false;
    }
    m_values = std::move(next);
    return true;
}
