/*
 * Converts small records to and from JSON, maps enum values to fixed texts, and prepares text for
 * display. Decoding is strict: the member readers return nullopt for a wrong kind, and fromJson()
 * then rejects the whole record. Dates pass through one pair of functions that shift between the
 * Unix epoch and the 2001 reference date. The enum classes use their value as an index into a text
 * array and search the same array on the way back, so both orders must agree.
 */
#include "records.h"

#include <QRegularExpression>
#include <QTextBoundaryFinder>

#include <array>
#include <cmath>

namespace {

// 2001-01-01T00:00:00Z in milliseconds since the Unix epoch.
constexpr qint64 referenceDateMSecs = 978'307'200'000;

// Decoders of the JSON form: a missing member or one of the wrong kind fails.
std::optional<QString> stringMember(const J &object, const char *key)
{
    const J &member = object[key];
    if (!member.isString())
        return std::nullopt;
    return member.text();
}

std::optional<bool> boolMember(const J &object, const char *key)
{
    const J &member = object[key];
    if (!member.isBool())
        return std::nullopt;
    return member.boolValue();
}

std::optional<QUuid> uuidFromText(const QString &text)
{
    // Only the bare 36-character form, as the file is written; no braces.
    if (text.size() != 36)
        return std::nullopt;
    const QUuid uuid = QUuid::fromString(text);
    // fromString() returns the null UUID for malformed text as well as for the all-zero text, so
    // the comparison lets only the latter through.
    if (uuid.isNull() && text != QUuid().toString(QUuid::WithoutBraces))
        return std::nullopt;
    return uuid;
}

// Written in upper case; uuidFromText() reads either case.
QString uuidText(const QUuid &uuid)
{
    return uuid.toString(QUuid::WithoutBraces).toUpper();
}

} // namespace

// Dates before the reference give negative seconds; 1500 ms after it gives 1.5.
double secondsSinceReferenceDate(const QDateTime &date)
{
    return double(date.toMSecsSinceEpoch() - referenceDateMSecs) / 1000.0;
}

std::optional<QDateTime> dateFromReferenceSeconds(double seconds)
{
    // Far beyond any date QDateTime holds, and small enough that the
    // millisecond count cannot overflow.
    constexpr double limit = 1e14;
    // At the limit, 1e14 seconds are 1e17 ms, well below the 64-bit maximum of about 9.2e18 even
    // with the reference added. NaN and infinity must go first because llround() has no defined
    // result for them.
    if (!std::isfinite(seconds) || std::abs(seconds) > limit)
        return std::nullopt;
    // Rounds to the nearest millisecond, since a decimal fraction is rarely exact in a double and
    // truncation could lose one. 1.5 becomes 1500 + 978307200000 = 978307201500.
    const QDateTime date = QDateTime::fromMSecsSinceEpoch(qint64(std::llround(seconds * 1000.0)) + referenceDateMSecs, Qt::UTC);
    if (!date.isValid())
        return std::nullopt;
    return date;
}

std::optional<QDateTime> dateFromJson(const J &value)
{
    if (!value.isNumber())
        return std::nullopt;
    return dateFromReferenceSeconds(value.doubleValue());
}

J dateToJson(const QDateTime &date)
{
    return J(secondsSinceReferenceDate(date));
}

QString statusMessage(const QString &message)
{
    // Trimming comes first, because a line break after the final "。" would hide it from
    // endsWith().
    QString text = message.trimmed();
    if (text.endsWith(QChar(0x3002)))
        text.chop(1);
    return text;
}

qsizetype graphemeCount(const QString &text)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype count = 0;
    // toNextBoundary() returns -1 past the end, which stops the loop; an empty text counts 0.
    while (finder.toNextBoundary() > 0)
        ++count;
    return count;
}

QString leftGraphemes(const QString &text, qsizetype count)
{
    if (count <= 0)
        return QString();
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype seen = 0;
    qsizetype end = 0;
    // `end` turns -1 when the text runs out, and `seen` is then still below `count`, so the whole
    // text is returned. For "abc", a count of 2 cuts at 2 and gives "ab", while 5 stops with 3
    // seen and gives "abc".
    while (seen < count && (end = finder.toNextBoundary()) > 0)
        ++seen;
    return seen < count ? text : text.left(end);
}

// Optional members without a value are left out, not written as null; fromJson() accepts both
// forms.
J SavedAccount::toJson() const
{
    J::Object members{
        {QStringLiteral("id"), J(id)},
        {QStringLiteral("name"), J(name)},
        {QStringLiteral("identity"), J(identity)},
        {QStringLiteral("needsLogin"), J(needsLogin)},
    };
    if (expiresAt)
        members.insert(QStringLiteral("expiresAt"), dateToJson(*expiresAt));
    if (localCredentialID)
        members.insert(QStringLiteral("localCredentialID"), J(uuidText(*localCredentialID)));
    return J(std::move(members));
}

std::optional<SavedAccount> SavedAccount::fromJson(const J &value)
{
    const auto id = stringMember(value, "id");
    const auto name = stringMember(value, "name");
    const auto identity = stringMember(value, "identity");
    const auto needsLogin = boolMember(value, "needsLogin");
    if (!id || !name || !identity || !needsLogin)
        return std::nullopt;

    // Positional, so the values must follow the field order of SavedAccount; the two nullopts
    // stand for expiresAt and localCredentialID, filled in below.
    SavedAccount account{*id, *name, *identity, std::nullopt, *needsLogin, std::nullopt};
    // Optional members: absent or null means none; any other wrong kind fails.
    if (const J &expires = value["expiresAt"]; !expires.isNull()) {
        account.expiresAt = dateFromJson(expires);
        // Without this test an unreadable date would pass for an account with no expiry.
        if (!account.expiresAt)
            return std::nullopt;
    }
    if (const J &credential = value["localCredentialID"]; !credential.isNull()) {
        if (!credential.isString())
            return std::nullopt;
        account.localCredentialID = uuidFromText(credential.text());
        if (!account.localCredentialID)
            return std::nullopt;
    }
    return account;
}

// The order of the tests matters: text with "@" is returned as it is, then an already masked
// number is recognised, then a plain phone number; anything else comes back unchanged.
QString SavedAccount::displayIdentity(const QString &identity)
{
    if (identity.contains(QLatin1Char('@')))
        return identity;

    const QString t = identity.trimmed();
    // Matches numbers that arrive masked and brings their marks to one style: "138••5678" becomes
    // "138****5678". The phone pattern below does not admit these marks.
    static const QRegularExpression masked(QStringLiteral("^[+0-9]{3}[.*\u2022\u2026\u00B7]+[0-9]{4}$"));
    if (masked.match(t).hasMatch())
        return t.left(3) + QStringLiteral("****") + t.right(4);

    QString digits;
    for (const QChar c : t) {
        if (c.isNumber() || c == QLatin1Char('+'))
            digits.append(c);
    }
    static const QRegularExpression phone(QStringLiteral("^\\+?[0-9 ()-]+$"));
    // The length counts digits and "+" but not spaces, hyphens or parentheses. Seven is the least
    // at which the first three and last four do not overlap. "138 1234 5678" gives 11 digits and
    // shows as "138****5678".
    if (digits.size() >= 7 && digits.size() <= 19 && phone.match(t).hasMatch())
        return digits.left(3) + QStringLiteral("****") + digits.right(4);

    return identity;
}

J SearchRecord::toJson() const
{
    return J(J::Object{
        {QStringLiteral("word"), J(word)},
        {QStringLiteral("date"), dateToJson(date)},
        {QStringLiteral("count"), J(count)},
    });
}

std::optional<SearchRecord> SearchRecord::fromJson(const J &value)
{
    const auto word = stringMember(value, "word");
    const auto date = dateFromJson(value["date"]);
    // The bound of 9.0e15 lies just under 2^53, up to which a double holds each whole number
    // exactly. It also stops infinity, which equals its own trunc(); NaN fails that comparison.
    // Zero and negative counts pass.
    const J &count = value["count"];
    // A count must be a whole number; 2.5 is as wrong as "2".
    if (!word || !date || !count.isNumber() || std::trunc(count.doubleValue()) != count.doubleValue()
        || std::abs(count.doubleValue()) > 9.0e15)
        return std::nullopt;
    return SearchRecord{*word, *date, count.intValue()};
}

namespace {

// Indexed by Page::Value, so entries must stand in the order of that enum.
constexpr std::array pageTexts{u"word", u"chinese", u"translation"};

// Indexed by AppSheet::Value: contextEditor is 8 and finds the ninth entry. A new sheet needs its
// text at the same position here, and all() takes its length from this array.
constexpr std::array sheetTexts{
    u"settings",      u"history",       u"stubborn",         u"mnemonic",    u"notepad",
    u"todayPlan",     u"dashboard",     u"contextReview",    u"contextEditor", u"morphemePractice",
    u"mistakeBook",   u"wordContrast",  u"rootAffixGuide",
};

constexpr std::array accentTexts{u"en-GB", u"en-US"};

// An exact, case-sensitive search. The fromText() functions cast the index straight to the enum,
// which requires the array to have no more entries than the enum.
template <typename Texts>
std::optional<int> indexOfText(const Texts &texts, QStringView text)
{
    for (std::size_t i = 0; i < texts.size(); ++i) {
        if (text == QStringView(texts[i]))
            return int(i);
    }
    return std::nullopt;
}

} // namespace

QString ViewLocation::Page::text() const
{
    return QStringView(pageTexts[m_value]).toString();
}

std::optional<ViewLocation::Page> ViewLocation::Page::fromText(QStringView text)
{
    if (const auto index = indexOfText(pageTexts, text))
        return Page(Value(*index));
    return std::nullopt;
}

QString AppSheet::text() const
{
    return QStringView(sheetTexts[m_value]).toString();
}

std::optional<AppSheet> AppSheet::fromText(QStringView text)
{
    if (const auto index = indexOfText(sheetTexts, text))
        return AppSheet(Value(*index));
    return std::nullopt;
}

// Lists the sheets in enum order by casting each array index back to a value.
QList<AppSheet> AppSheet::all()
{
    QList<AppSheet> sheets;
    for (std::size_t i = 0; i < sheetTexts.size(); ++i)
        sheets.append(AppSheet(Value(i)));
    return sheets;
}

QString EnglishAccent::text() const
{
    return QStringView(accentTexts[m_value]).toString();
}

std::optional<EnglishAccent> EnglishAccent::fromText(QStringView text)
{
    if (const auto index = indexOfText(accentTexts, text))
        return EnglishAccent(Value(*index));
    return std::nullopt;
}

QList<EnglishAccent> EnglishAccent::all()
{
    // Listed by hand, so a new accent must be added here as well as to the enum and accentTexts.
    return {british, american};
}
