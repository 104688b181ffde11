/*
 * Looks a word up and returns its meaning with a source label and attribution, or a default J when
 * nothing is found. The text is normalised first; a configured online source is then asked, and if
 * it gives no lines the local database answers, WordNet glosses before the ECDICT definition.
 * Failures of the online source are logged and fall through to the offline lookup, whereas a
 * cancellation is thrown and ends the call.
 */
#include "core/online/onlinedictionary.h"

#include "core/dictionary/dictionary.h"
#include "core/methodtable.h"
#include "core/net/httpfetch.h"
#include "core/related/headwords.h"
#include "core/related/sqlquery.h"
#include "core/text/wordforms.h"

#include <QNetworkReply>
#include <QNetworkRequest>

#include <optional>

namespace {

// A dictionary entry is a few kilobytes; anything far larger is not one.
constexpr qint64 maxReplyBytes = 1024 * 1024;
// Bounds the online and ECDICT lines. The WordNet query carries its own LIMIT 4, so a change here
// has to be made there too.
constexpr int maxLines = 4;

J definition(const QString &meaning, const QString &label, const QString &attribution)
{
    return J(J::Object{
        {QStringLiteral("meaning"), meaning},
        {QStringLiteral("sourceLabel"), label},
        {QStringLiteral("sourceAttribution"), attribution},
    });
}

// Takes both the full names found in online replies and the one-letter codes of synset.pos. A name
// not in the table gives an empty string, which parseReply treats as having no label.
QString partOfSpeechLabel(const QString &name)
{
    static const QHash<QString, QString> labels{
        {QStringLiteral("noun"), QStringLiteral("n.")},       {QStringLiteral("n"), QStringLiteral("n.")},
        {QStringLiteral("verb"), QStringLiteral("v.")},       {QStringLiteral("v"), QStringLiteral("v.")},
        {QStringLiteral("adjective"), QStringLiteral("adj.")}, {QStringLiteral("a"), QStringLiteral("adj.")},
        {QStringLiteral("adverb"), QStringLiteral("adv.")},   {QStringLiteral("r"), QStringLiteral("adv.")},
        {QStringLiteral("pronoun"), QStringLiteral("pron.")}, {QStringLiteral("preposition"), QStringLiteral("prep.")},
        {QStringLiteral("conjunction"), QStringLiteral("conj.")}, {QStringLiteral("interjection"), QStringLiteral("int.")},
    };
    return labels.value(name.trimmed().toLower());
}

// The lines of a Free Dictionary API reply, or nullopt when it is not one.
std::optional<QStringList> parseReply(const QByteArray &body)
{
    // Only a top-level array counts as a reply. An array without usable definitions gives an empty
    // list instead of nullopt, so fetch does not warn about it.
    const std::optional<J> reply = J::decode(body);
    if (!reply || !reply->isArray())
        return std::nullopt;
    QStringList lines;
    for (const J &entry : reply->arrayValue()) {
        for (const J &meaning : entry["meanings"].arrayValue()) {
            const QString pos = partOfSpeechLabel(meaning["partOfSpeech"].text());
            // Limits each meaning to two lines so that the first one cannot use up the whole
            // allowance: five noun definitions followed by three verb definitions give two "n."
            // lines and two "v." lines, which reaches maxLines.
            int perPart = 0;
            for (const J &item : meaning["definitions"].arrayValue()) {
                // Collapses inner line breaks as well, so a definition stays on one line once the
                // list is joined with newlines.
                const QString text = item["definition"].text().simplified();
                if (text.isEmpty() || lines.size() >= maxLines || perPart >= 2)
                    continue;
                lines.append(pos.isEmpty() ? text : pos + QLatin1Char(' ') + text);
                ++perPart;
            }
        }
    }
    return lines;
}

QUrl requestUrl(const QUrl &endpoint, const QString &word)
{
    // Encodes slashes, question marks and spaces too, so the word stays a single piece of the
    // address and cannot change its structure.
    const QString encoded = QString::fromLatin1(QUrl::toPercentEncoding(word));
    // In the fully encoded form a "{word}" in the configured address reads "%7Bword%7D", which is
    // why that spelling is searched for. Without the placeholder the word is appended after a
    // slash: a path ending in "/en" becomes "/en/run" for "run".
    QString address = endpoint.toString(QUrl::FullyEncoded);
    if (address.contains(QLatin1String("%7Bword%7D")))
        return QUrl(address.replace(QLatin1String("%7Bword%7D"), encoded), QUrl::StrictMode);
    if (!address.endsWith(QLatin1Char('/')))
        address += QLatin1Char('/');
    return QUrl(address + encoded, QUrl::StrictMode);
}

// The configured source's lines for `word`; empty on any failure (the
// offline sources then answer) and on a word the source does not know.
QStringList fetch(const OnlineDictionaryConfig &config, const QString &word, std::stop_token stop)
{
    QNetworkRequest request(requestUrl(config.endpoint, word));
    request.setHeader(QNetworkRequest::UserAgentHeader, QStringLiteral("Quivera.Core"));

    const HttpFetchResult reply = httpFetch(request, std::nullopt, config.timeout, maxReplyBytes, stop);
    // Tested before the error, because an aborted reply carries an error too and a cancellation
    // would otherwise pass for a source that did not answer.
    if (reply.cancelled)
        throw cancelledError();
    // A timeout needs no test of its own, since the abort leaves an error. An HTTP status such as
    // 404 is reported as an error by Qt as well, so a word unknown to the source can end here.
    if (reply.tooLarge || reply.error != QNetworkReply::NoError) {
        qWarning("Quivera.Core: the online dictionary did not answer (%s)", qPrintable(reply.errorString));
        return {};
    }
    const std::optional<QStringList> lines = parseReply(reply.body);
    if (!lines)
        qWarning("Quivera.Core: the online dictionary's reply was not understood");
    return lines.value_or(QStringList());
}

} // namespace

OnlineDictionaryConfig OnlineDictionaryConfig::fromEnvironment()
{
    OnlineDictionaryConfig config;
    const QUrl url(qEnvironmentVariable("QUIVERA_ONLINE_DICTIONARY_URL").trimmed());
    if (isHttpAddress(url))
        config.endpoint = url;
    const QString label = qEnvironmentVariable("QUIVERA_ONLINE_DICTIONARY_LABEL").trimmed();
    config.label = label.isEmpty() ? QStringLiteral("在线词典") : label;
    const QString attribution = qEnvironmentVariable("QUIVERA_ONLINE_DICTIONARY_ATTRIBUTION").trimmed();
    // Falls back to the endpoint's host, so the endpoint has to be settled before this line.
    config.attribution = attribution.isEmpty() ? config.endpoint.host() : attribution;
    return config;
}

namespace OnlineDictionary {

J defineOffline(const Dictionary &dictionary, const QString &text)
{
    // define passes a word that is already normalised, but this function can also be called
    // directly with raw text.
    const std::optional<QString> word = Headwords::normalise(text);
    if (!word || !dictionary.isReady())
        return J();
    sqlite3 *db = dictionary.handle();

    // WordNet's glosses of the word, else of its lemma, commonest sense first.
    QStringList keys{*word};
    WordForms forms(dictionary);
    // The lemma is a second choice, added only when it differs from the word. If lemmaOf gives
    // "run" for "ran", the keys are "ran", "run", and "run" is queried only when "ran" has no
    // non-empty gloss.
    if (const std::optional<WordRow> lemma = forms.lemmaOf(*word); lemma && lemma->word.toLower() != *word)
        keys.append(lemma->word.toLower());
    SqlQuery glosses(db, "SELECT synset.pos, synset.gloss FROM wordnet_senses AS sense"
                         " JOIN wordnet_synsets AS synset ON synset.id = sense.synset_id"
                         " WHERE sense.lemma = ?1 ORDER BY sense.sense_rank, synset.pos LIMIT 4");
    for (const QString &key : keys) {
        QStringList lines;
        glosses.reset().bind(1, key);
        while (glosses.next()) {
            const QString gloss = glosses.text(1).trimmed();
            if (!gloss.isEmpty())
                lines.append(partOfSpeechLabel(glosses.text(0)) + QLatin1Char(' ') + gloss);
        }
        if (!lines.isEmpty())
            return definition(lines.join(QLatin1Char('\n')), QStringLiteral("WordNet 3.0"), QStringLiteral("Princeton University"));
    }

    // The comparison in ORDER BY yields 1 or 0, so with DESC a row that satisfies it comes before
    // one matched only through NOCASE; id settles the rest.
    SqlQuery english(db, "SELECT definition FROM words WHERE word = ?1 COLLATE NOCASE"
                         " ORDER BY word = ?1 DESC, id LIMIT 1");
    english.bind(1, *word);
    if (english.next()) {
        QStringList lines;
        // The separator is a backslash followed by the letter n, two characters in the stored
        // text, not a real line break.
        for (const QString &line : english.text(0).split(QStringLiteral("\\n"))) {
            if (!line.trimmed().isEmpty() && lines.size() < maxLines)
                lines.append(line.trimmed());
        }
        if (!lines.isEmpty())
            return definition(lines.join(QLatin1Char('\n')), QStringLiteral("ECDICT 英文释义"), QStringLiteral("ECDICT（MIT 许可）"));
    }
    return J();
}

J define(const Dictionary &dictionary, const OnlineDictionaryConfig &config, const QString &text, std::stop_token stop)
{
    const std::optional<QString> word = Headwords::normalise(text);
    if (!word)
        return J();
    if (config.isConfigured()) {
        const QStringList lines = fetch(config, *word, stop);
        if (!lines.isEmpty())
            return definition(lines.join(QLatin1Char('\n')), config.label, config.attribution);
    }
    // Catches a stop that came after the online reply was collected, or when no online source is
    // configured, before the database work begins.
    if (stop.stop_requested())
        throw cancelledError();
    return defineOffline(dictionary, *word);
}

} // namespace OnlineDictionary
