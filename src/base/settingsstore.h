#pragma once

#include "base/j.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>
#include <variant>

// One stored setting. The kind is kept, because how a setting loads depends on
// what was stored (a date stored as text is no date; a hover delay stored as
// text reads as 0).
using SettingValue = std::variant<bool, qint64, double, QString, QDateTime, QByteArray>;

// The user's settings: typed values under the names the preferences use.
// Writes are synchronous. Two stored values are equal only when they have the
// same kind and equal contents (an integer 1 is not the bool true), so a save
// that compares before it writes also settles a value stored with the wrong
// kind.
class SettingsStore
{
public:
    using Entry = std::pair<QString, SettingValue>;

    virtual ~SettingsStore() = default;

    virtual std::optional<SettingValue> value(const QString &key) const = 0;
    // Stores all entries together; false when they could not be kept (then
    // none of them is).
    virtual bool setValues(const QList<Entry> &entries) = 0;
    virtual bool remove(const QString &key) = 0;

    bool set(const QString &key, const SettingValue &value) { return setValues({{key, value}}); }
    bool contains(const QString &key) const { return value(key).has_value(); }

    // Readings that never fail, for settings whose kind may be wrong:
    // bool: a bool as is; a number is true when not zero; a text is true when,
    //   after leading white space, a sign and zeros, it starts with Y, y, T, t
    //   or a digit 1-9 ("YES", "true", "1"); anything else or nothing is false.
    // integer: a bool is 0 or 1; a number is truncated toward zero (clamped to
    //   the 64-bit range, NaN is 0); a text that is a whole integer (white space
    //   around it allowed) is that integer; anything else or nothing is 0.
    // string, date, data: only a value of exactly that kind.
    bool boolValue(const QString &key) const;
    qint64 integerValue(const QString &key) const;
    std::optional<QString> stringValue(const QString &key) const;
    std::optional<QDateTime> dateValue(const QString &key) const;
    std::optional<QByteArray> dataValue(const QString &key) const;

    static bool boolReading(const SettingValue &value);
    static qint64 integerReading(const SettingValue &value);
};

// Settings held in memory only; tests read back what was written.
class MemorySettingsStore final : public SettingsStore
{
public:
    std::optional<SettingValue> value(const QString &key) const override;
    bool setValues(const QList<Entry> &entries) override;
    bool remove(const QString &key) override;

    // Keys set or removed, in order, since construction or clearWrites().
    QStringList writes() const { return m_writes; }
    void clearWrites() { m_writes.clear(); }
    QStringList keys() const { return m_values.keys(); }

private:
    QMap<QString, SettingValue> m_values;
    QStringList m_writes;
};

// Settings in a JSON file: "~/.config/Quivera/settings.json", owner-only,
// replaced atomically on every write. Each entry records its kind:
// {"hoverDelay": {"integer": 750}, "examDate": {"date": "2026-05-01T08:00:00.000Z"},
//  "shortcuts": {"data": "<base64>"}, …}. An entry this build cannot read is
// kept as it is. A file that exists but cannot be read is moved aside
// ("settings.json.bad-<time>") before anything is written; if even that fails,
// the store keeps its values in memory and writes nothing. So it does in a
// folder that belongs to another user or that others may write to: nothing
// there is read or written, and refusal() says why.
class JsonSettingsStore final : public SettingsStore
{
public:
    explicit JsonSettingsStore(QString path = defaultPath());

    static QString defaultPath();
    QString path() const { return m_path; }
    // False when the file cannot be replaced safely (see above).
    bool isWritable() const { return m_writable; }
    // Why the settings folder is not used, in Chinese; nullopt when it is.
    std::optional<QString> refusal() const { return m_refusal; }

    std::optional<SettingValue> value(const QString &key) const override;
    bool setValues(const QList<Entry> &entries) override;
    bool remove(const QString &key) override;

private:
    void load();
    bool write(const QMap<QString, SettingValue> &values) const;

    QString m_path;
    QMap<QString, SettingValue> m_values;
    // Entries of a kind this build does not know, written back unchanged.
    J::Object m_foreign;
    bool m_writable = true;
    std::optional<QString> m_refusal;
};
