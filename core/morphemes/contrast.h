#pragma once

#include "base/j.h"

#include <QCache>
#include <QString>

#include <mutex>
#include <optional>

struct EngineServices;

// The contrast report of "dictionary.contrast": the word beside its
// look-alike spellings ("similar", the same list the related words show)
// or its synonyms ("synonyms", the curated synonym groups, else WordNet's).
namespace WordContrast {

// The reports asked for lately, without the user's notes, by request: a
// person goes back and forth between a word's look-alikes and synonyms and
// between its focus words, and the dictionary does not change meanwhile.
class ReportCache
{
public:
    std::optional<J::Object> find(const QString &key);
    void insert(const QString &key, const J::Object &report);

private:
    std::mutex m_mutex;
    QCache<QString, J::Object> m_reports{256};
};

// The report, kept in `cache`; the notes in it are read afresh each time.
J report(EngineServices &services, ReportCache &cache, const QString &word, const QString &mode,
         const QString &focusWord);

// The synonym card's verdict: how the two words differ in register and
// force, read off their usage notes ("正式用词", "语气较强"), for the card to
// show above the notes themselves; empty when the notes tell no such
// difference.
QString verdict(const QString &target, const QString &targetNote, const QString &candidate, const QString &candidateNote);

struct Spans
{
    J::Array first;
    J::Array second;
};
// Both words cut into letter groups, the groups where they differ marked.
Spans spans(const QString &first, const QString &second);

} // namespace WordContrast
