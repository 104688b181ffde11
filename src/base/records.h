#pragma once

#include "base/j.h"

#include <QDateTime>
#include <QHashFunctions>
#include <QList>
#include <QString>
#include <QUuid>

#include <functional>
#include <optional>

// The small value types the model, its features and the screens pass around,
// with the JSON forms of those that live in profile files.

// Profile files keep dates as seconds (with fraction) since
// 2001-01-01T00:00:00Z. Every reader and writer goes through these two, so the
// form is the same everywhere. Dates carry millisecond precision.
double secondsSinceReferenceDate(const QDateTime &date);
// Nullopt for a number that is not finite or lies outside the dates QDateTime
// can hold.
std::optional<QDateTime> dateFromReferenceSeconds(double seconds);

// Reads of the JSON form that fail rather than fall back to a neutral value:
// a record with a member of the wrong kind does not decode.
std::optional<QDateTime> dateFromJson(const J &value);
J dateToJson(const QDateTime &date);

// An error message cleaned for the one-line status display: surrounding white
// space and line breaks trimmed, then one trailing "。" dropped.
QString statusMessage(const QString &message);

// Lengths as the user sees them: user-perceived characters (grapheme
// clusters), so "é" written as e + accent or an emoji with a skin tone is one.
qsizetype graphemeCount(const QString &text);
QString leftGraphemes(const QString &text, qsizetype count);

// One saved account of the vocabulary service.
struct SavedAccount
{
    QString id;
    QString name;
    QString identity;
    std::optional<QDateTime> expiresAt;
    bool needsLogin = false;
    std::optional<QUuid> localCredentialID;

    J toJson() const;
    static std::optional<SavedAccount> fromJson(const J &value);

    // How an identity is shown: e-mail addresses in full, phone numbers with
    // the middle digits masked ("138****5678").
    static QString displayIdentity(const QString &identity);

    friend bool operator==(const SavedAccount &, const SavedAccount &) = default;
};

// One entry of the lookup history; spellings that differ only in letter case
// are one entry.
struct SearchRecord
{
    QString word;
    QDateTime date;
    qint64 count = 0;

    QString identity() const { return word.toLower(); }

    J toJson() const;
    static std::optional<SearchRecord> fromJson(const J &value);

    friend bool operator==(const SearchRecord &, const SearchRecord &) = default;
};

// One entry of the back/forward stack.
struct ViewLocation
{
    // The page the main window shows.
    class Page
    {
    public:
        enum Value { word, chinese, translation };
        constexpr Page(Value value) : m_value(value) {}
        constexpr Value value() const { return m_value; }
        QString text() const;
        static std::optional<Page> fromText(QStringView text);
        friend constexpr bool operator==(Page, Page) = default;
        friend size_t qHash(Page page, size_t seed = 0) { return ::qHash(int(page.m_value), seed); }

    private:
        Value m_value;
    };

    Page page = Page::word;
    QString query;
    QString input;
    QString translated;
    QString direction;

    friend bool operator==(const ViewLocation &, const ViewLocation &) = default;
};

// The modal sheets of the main window; the text value is also the identity.
class AppSheet
{
public:
    enum Value {
        settings,
        history,
        stubborn,
        mnemonic,
        notepad,
        todayPlan,
        dashboard,
        contextReview,
        contextEditor,
        morphemePractice,
        mistakeBook,
        wordContrast,
        rootAffixGuide,
    };
    constexpr AppSheet(Value value) : m_value(value) {}
    constexpr Value value() const { return m_value; }
    QString text() const;
    // Only the exact text value builds a sheet ("Settings" does not).
    static std::optional<AppSheet> fromText(QStringView text);
    static QList<AppSheet> all();
    friend constexpr bool operator==(AppSheet, AppSheet) = default;
    friend size_t qHash(AppSheet sheet, size_t seed = 0) { return ::qHash(int(sheet.m_value), seed); }

private:
    Value m_value;
};

// The accent of a pronunciation; the text value is what the engine receives.
class EnglishAccent
{
public:
    enum Value { british, american };
    constexpr EnglishAccent(Value value) : m_value(value) {}
    constexpr Value value() const { return m_value; }
    QString text() const;
    static std::optional<EnglishAccent> fromText(QStringView text);
    static QList<EnglishAccent> all();
    friend constexpr bool operator==(EnglishAccent, EnglishAccent) = default;
    friend size_t qHash(EnglishAccent accent, size_t seed = 0) { return ::qHash(int(accent.m_value), seed); }

private:
    Value m_value;
};

// A modal message. Every notice made gets a fresh id, which is its identity:
// the shell uses it to tell whether the notice it shows is still current, so
// two notices with the same texts are still different notices.
struct Notice
{
    QUuid id = QUuid::createUuid();
    QString title;
    QString message;
    std::optional<QString> confirm = std::nullopt;
    bool destructive = false;
    // What the first button does.
    std::function<void()> action = nullptr;

    friend bool operator==(const Notice &a, const Notice &b) { return a.id == b.id; }
};

// A sentence a looked-up word came from, waiting to be saved with the word.
struct PendingWordContext
{
    QString word;
    QString matchedForm;
    QString sentence;
    QString translation;
    QString source;

    friend bool operator==(const PendingWordContext &, const PendingWordContext &) = default;
};

// Where titlebar content may go, in points: `leading` from the left edge,
// `center` from the top down to the window buttons' centre line.
struct TitlebarMetrics
{
    double leading = 85;
    double center = 20;
    bool isFullScreen = false;

    friend bool operator==(const TitlebarMetrics &, const TitlebarMetrics &) = default;
};
