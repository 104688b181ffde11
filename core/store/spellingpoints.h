#pragma once

#include "base/j.h"

#include <QString>

class StudyDatabase;

// The words the learner misspells in the spelling drill, with the last
// wrong spelling: the drill's two-choice question comes from it. A word
// stays active until it is spelt right several times in a row.
class SpellingPoints
{
public:
    static constexpr int successesToSettle = 3;

    explicit SpellingPoints(StudyDatabase &database);

    // {word, mistakeCount, lastWrongInput}.
    J recordMistake(const QString &word, const QString &typed);
    // {word, active}: whether the word is still a weak point.
    J recordSuccess(const QString &word);
    // [{word, mistakeCount, lastWrongInput, updatedAt}], latest first.
    J::Array active();
    // The two-choice drill for a word misspelt before: {correctOption,
    // wrongOption, explanation, lastWrongInput, contextMask, question,
    // mistakeCount}; "correctOption" is empty when there is none.
    J drill(const QString &word);
    qint64 clear();

    // The drill of `word` against one wrong spelling of it.
    static J drillFor(const QString &word, const QString &wrong, qint64 mistakeCount);

private:
    StudyDatabase &m_database;
};
