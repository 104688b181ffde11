#pragma once

#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// The words spelling suggestions choose from, as the builder stored them
// (see data/spellingschema.h): a trie in preorder for searching by edit
// distance, and a sound-key table for words that sound alike. Read once
// from the dictionary into memory (about 4 MB), then shared read-only.
class SpellingIndex
{
public:
    // The index of the dictionary file at `path`; null when the file has
    // none or a damaged one.
    static std::unique_ptr<const SpellingIndex> read(const QString &path);

    std::uint32_t wordCount() const { return std::uint32_t(m_costs.size()); }
    // The word as suggested ("English").
    std::string_view spelling(std::uint32_t word) const;
    // Its key ("english").
    std::string key(std::uint32_t word) const;
    // ln(rank score): lower is a more common or more useful word.
    double cost(std::uint32_t word) const;
    // The word whose key is `key`, or -1.
    std::int64_t find(std::string_view key) const;

    // Calls `found(word, distance)` for every word within `bound` edits
    // (insertions, deletions, substitutions, adjacent swaps) of `typed`,
    // or within `bound` - 1 when the word begins with another letter. Only
    // the branches of the trie that can still end within the bound are
    // walked.
    void search(std::string_view typed, int bound, const std::function<void(std::uint32_t, int)> &found) const;

    // The cheapest `limit` words whose sound key equals `typed`'s.
    void soundsLike(std::string_view typed, std::size_t limit, std::vector<std::uint32_t> &out) const;

    std::size_t memoryBytes() const;

private:
    std::vector<std::uint8_t> m_labels;
    std::vector<std::uint32_t> m_ends;
    std::vector<std::uint32_t> m_terms;
    std::vector<char> m_keys;
    std::vector<std::uint32_t> m_keyStarts;
    std::vector<std::uint16_t> m_costs;
    std::vector<std::uint64_t> m_sounds; // hash << 32 | word
};
