/*
 * Turns loosely typed sentence, mistake and quiz records into grades, labels and checked values,
 * without keeping any state. Grading yields an enum and a second function words it, so code that
 * compares grades does not depend on the displayed text. A cloze round is written with each wrong
 * answer cut down to an id and a label; resumeQuizSession finds the full question and option again
 * among the saved questions. It expects a session that isResumableQuizSession has accepted.
 */
#include "model/sentencerecords.h"

#include <QHash>

#include <algorithm>
#include <limits>

SentenceOrigin sentenceOrigin(const J &item)
{
    // The cloud id is tested first: a record that says origin "cloud" but has no id still counts
    // as local.
    if (item["cloudId"].text().isEmpty())
        return SentenceOrigin::local;
    return item["origin"].text() == u"cloud" ? SentenceOrigin::cloud : SentenceOrigin::unsynced;
}

QString sentenceOriginBadge(SentenceOrigin origin)
{
    switch (origin) {
    case SentenceOrigin::cloud:
        return QStringLiteral("云端");
    case SentenceOrigin::unsynced:
        return QStringLiteral("待同步");
    case SentenceOrigin::local:
        // There is no default case, so a compiler can warn when a new enumerator is left out; the
        // text after the switch serves local.
        break;
    }
    return QStringLiteral("本地");
}

MistakeTier mistakeTier(qint64 weight)
{
    // 6 and above is heavy, 3 to 5 consolidating, and 2 or less, zero and negative weights
    // included, nearly mastered.
    if (weight >= 6)
        return MistakeTier::heavy;
    return weight >= 3 ? MistakeTier::consolidating : MistakeTier::nearlyMastered;
}

QString mistakeTierLabel(MistakeTier tier)
{
    switch (tier) {
    case MistakeTier::heavy:
        return QStringLiteral("重点易错");
    case MistakeTier::consolidating:
        return QStringLiteral("待巩固");
    case MistakeTier::nearlyMastered:
        break;
    }
    return QStringLiteral("快掌握");
}

namespace {

bool inBook(const J &item, QStringView category, QStringView reasonMark)
{
    const QString stated = item["category"].text();
    // A stated category settles the matter: "Spelling" matches the spelling book, while an unknown
    // one matches neither, whatever the reason says. `category` must be passed in lower case.
    if (!stated.isEmpty())
        return stated.toLower() == category;
    return item["lastReason"].text().contains(reasonMark);
}

} // namespace

bool isSpellingMistake(const J &item)
{
    return inBook(item, u"spelling", u"拼写");
}

bool isSentenceMistake(const J &item)
{
    return inBook(item, u"sentence", u"例句");
}

bool isResumableQuizSession(const J &session)
{
    const J &questions = session["questions"];
    // With 5 questions an index of 4 can be resumed, while 5 means the round is finished.
    return questions.isArray() && !questions.arrayValue().isEmpty()
        && session["currentIndex"].intValue() < questions.arrayValue().size();
}

J::Array quizWrongRecordsJson(const QList<ClozeAnswer> &answers)
{
    J::Array records;
    for (const ClozeAnswer &answer : answers) {
        records.append(J::Object{{QStringLiteral("itemId"), answer.question["itemId"].text()},
                                 {QStringLiteral("chosenLabel"), answer.option["label"].text()}});
    }
    return records;
}

J::Object quizMistakeKindsJson(const MistakeKinds &kinds)
{
    J::Object counted;
    for (auto kind = kinds.cbegin(); kind != kinds.cend(); ++kind) {
        if (kind.value() >= 1)
            counted.insert(kind.key(), kind.value());
    }
    return counted;
}

ResumedQuiz resumeQuizSession(const J &session)
{
    ResumedQuiz resumed;
    resumed.questions = session["questions"].arrayValue();
    // The index lies below the question count (see isResumableQuizSession),
    // so it fits an int once raised to 0.
    resumed.currentIndex = int(std::clamp<qint64>(session["currentIndex"].intValue(), 0, resumed.questions.size()));
    // Clamped while still 64 bits wide; narrowing first could turn a huge count into a negative or
    // unrelated one.
    resumed.correctCount = int(std::clamp<qint64>(session["correctCount"].intValue(), 0, std::numeric_limits<int>::max()));
    resumed.wrongCount = int(std::clamp<qint64>(session["wrongCount"].intValue(), 0, std::numeric_limits<int>::max()));

    QHash<QString, qsizetype> byItem;
    for (qsizetype i = 0; i < resumed.questions.size(); ++i) {
        const QString id = resumed.questions[i]["itemId"].text().toLower();
        // insert() overwrites, which makes the last question with an id win. Questions without an
        // id are left out, so a record with an empty itemId finds nothing.
        if (!id.isEmpty())
            byItem.insert(id, i);
    }
    for (const J &record : session["wrongRecords"].arrayValue()) {
        const auto found = byItem.constFind(record["itemId"].text().toLower());
        if (found == byItem.cend())
            continue;
        const J &question = resumed.questions[*found];
        const QString label = record["chosenLabel"].text();
        const J::Array &options = question["options"].arrayValue();
        const auto option = std::find_if(options.cbegin(), options.cend(), [&](const J &candidate) {
            return candidate["label"].text().compare(label, Qt::CaseInsensitive) == 0;
        });
        if (option != options.cend())
            resumed.wrongRecords.append({question, *option});
    }

    const J::Object &kinds = session["mistakeKinds"].objectValue();
    for (auto kind = kinds.cbegin(); kind != kinds.cend(); ++kind) {
        const qint64 count = kind.value().intValue();
        // {"a": 2, "b": 0} keeps only "a"; a count that is not a JSON number is dropped too.
        if (kind.value().isNumber() && count >= 1)
            resumed.mistakeKinds.insert(kind.key(), count);
    }
    return resumed;
}
