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

struct Spans
{
    J::Array first;
    J::Array second;
};
// Both words cut into letter groups, the groups where they differ marked.
Spans spans(const QString &first, const QString &second);

} // namespace WordContrast
