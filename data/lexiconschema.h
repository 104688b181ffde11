#pragma once

// The lexicon tables beside `words`, and the text rules that the builder
// (which writes them) and the engine (which reads them) must apply alike.
//
// A word's position is its id in `words`, which is stored in rank order.
//
//   suggest_top(prefix TEXT PRIMARY KEY, words TEXT) WITHOUT ROWID
//       the ten best completions of every prefix with many matches, joined
//       by `suggestSeparator`; shorter lists are read from words_by_key.
//   completions(id INTEGER PRIMARY KEY, words TEXT)
//       for the `completionWordCount` most useful words, the suggestions a
//       lookup of the word typed as stored shows, joined the same way.
//   reverse_grams(id INTEGER PRIMARY KEY, gram TEXT UNIQUE, count INTEGER, positions BLOB)
//       every Han character and pair of adjacent Han characters of the
//       Chinese senses, with the positions of the words using it.
//   reverse_senses(id INTEGER PRIMARY KEY, sense TEXT UNIQUE, positions BLOB)
//       the same for whole senses (exact matches).
//   reverse_ranked(id INTEGER PRIMARY KEY, gram TEXT UNIQUE, count INTEGER, items BLOB)
//       every gram of reverse_grams as a query, its words in the order a
//       learner wants them (see reverserank.h): count is all of them, items
//       the first `ReverseRank::rankedLimit`, each a varint of the position
//       shifted left once, the low bit set for an exact match.
// Position lists are ascending, delta-coded unsigned LEB128 varints.

#include <QString>
#include <QStringView>

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace LexiconSchema {

inline constexpr char suggestSeparator = '\x1f';
inline constexpr int suggestLimit = 10;
// Prefixes with more matches than this get a precomputed top list.
inline constexpr int suggestScanLimit = 48;
inline constexpr int completionWordCount = 100000;
inline constexpr int maxSpellingKey = 24;

// The case-insensitive form of a headword or a query.
inline QString lexiconKey(QStringView word)
{
    return word.toString().toLower();
}

// A key the spelling index may hold: ASCII letters, hyphen and apostrophe.
inline bool isSpellingKey(std::string_view key)
{
    if (key.size() < 2 || key.size() > std::size_t(maxSpellingKey) || key[0] < 'a' || key[0] > 'z')
        return false;
    for (const char c : key) {
        if (!((c >= 'a' && c <= 'z') || c == '-' || c == '\''))
            return false;
    }
    return true;
}

// Han ideographs as a Chinese reader means them (\p{Han} without radicals).
inline bool isHan(char32_t c)
{
    return (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0x3400 && c <= 0x4DBF) || (c >= 0xF900 && c <= 0xFAFF)
        || (c >= 0x20000 && c <= 0x3134F) || c == 0x3007 || c == 0x3005;
}

// Where a sense comes from, when a label says so: "[网络]" marks a web
// gloss, "[医]", "[计]" … a field's term, "[人名]", "[地名]" … a name.
enum class SenseLabel : std::uint8_t { None, Web, Domain, Name };

inline SenseLabel senseLabel(std::u32string_view name)
{
    if (name == U"网络")
        return SenseLabel::Web;
    for (const std::u32string_view mark : {U"人名", U"地名", U"子名", U"姓"}) {
        if (name.find(mark) != std::u32string_view::npos)
            return SenseLabel::Name;
    }
    return SenseLabel::Domain;
}

// One sense of an ECDICT translation: a piece of a line between separators.
struct Sense
{
    // Its Han characters outside brackets and labels: "漂亮的" of "(指人)漂亮的".
    std::u32string text;
    // Runs of Han characters a query may fall in: those of the text and of
    // the explanations in brackets, none of a label.
    std::vector<std::u32string> runs;
    // Nothing but Han characters, spaces and punctuation outside brackets:
    // only then can a query be the whole sense.
    bool whole = false;
    std::uint16_t line = 0;  // line of the translation, from 0
    std::uint16_t index = 0; // place in its line, from 0
    SenseLabel label = SenseLabel::None;
};

// The Chinese senses of one ECDICT translation, ready for matching.
struct Senses
{
    // Runs of Han characters: a query matches a word when it is a part of one.
    std::vector<std::u32string> runs;
    // Whole senses made of Han characters only (brackets dropped): a query
    // equal to one is an exact match.
    std::vector<std::u32string> exact;
};

inline bool isIgnorable(char32_t c)
{
    return c == U' ' || c == U'\t' || (c < 0x80 && !((c >= U'0' && c <= U'9') || (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z')))
        || (c >= 0x2000 && c <= 0x206F) || (c >= 0x3000 && c <= 0x303F && c != 0x3005 && c != 0x3007)
        || (c >= 0xFF00 && c <= 0xFF0F) || (c >= 0xFF1A && c <= 0xFF20) || c == 0x00B7;
}

// Where the label opening at `at` closes before `end`: "<…>" (at the first
// '>', so a stray '<' as in "<<圣经>" stays inside), "[…]" or "【…】"; npos
// when it does not.
inline std::size_t labelClose(std::u32string_view text, std::size_t at, std::size_t end)
{
    const char32_t close = text[at] == U'<' ? U'>' : text[at] == U'[' ? U']' : text[at] == U'【' ? U'】' : 0;
    if (!close)
        return std::u32string_view::npos;
    const std::size_t found = text.find(close, at + 1);
    return found < end ? found : std::u32string_view::npos;
}

// One piece between separators. A register label such as "<正, 书, 尤英>"
// is no sense and holds none; a leading "[医]" labels the sense.
inline void addSense(std::u32string_view piece, std::uint16_t line, std::uint16_t index, SenseLabel lineLabel,
                     std::vector<Sense> &out)
{
    Sense sense;
    sense.line = line;
    sense.index = index;
    sense.label = lineLabel;
    std::size_t from = 0;
    while (from < piece.size() && (piece[from] == U' ' || piece[from] == U'\t'))
        ++from;
    if (from < piece.size() && (piece[from] == U'[' || piece[from] == U'【')) {
        const std::size_t close = labelClose(piece, from, piece.size());
        if (close != std::u32string_view::npos) {
            sense.label = senseLabel(piece.substr(from + 1, close - from - 1));
            from = close + 1;
        }
    }
    piece.remove_prefix(from);

    std::u32string run;
    const auto endRun = [&] {
        if (!run.empty())
            sense.runs.push_back(std::move(run));
        run.clear();
    };
    int depth = 0;
    bool onlyHan = true;
    for (std::size_t i = 0; i < piece.size(); ++i) {
        const char32_t c = piece[i];
        if (c == U'<') {
            const std::size_t close = labelClose(piece, i, piece.size());
            if (close != std::u32string_view::npos) {
                endRun();
                i = close;
                continue;
            }
        }
        if (isHan(c))
            run.push_back(c);
        else
            endRun();
        if (c == U'(' || c == U'（' || c == U'[' || c == U'【' || c == U'<' || c == U'《') {
            ++depth;
        } else if (c == U')' || c == U'）' || c == U']' || c == U'】' || c == U'>' || c == U'》') {
            depth = depth > 0 ? depth - 1 : 0;
        } else if (depth == 0) {
            if (isHan(c))
                sense.text.push_back(c);
            else if (!isIgnorable(c))
                onlyHan = false;
        }
    }
    endRun();
    if (sense.text.empty() && sense.runs.empty())
        return;
    // The text is searchable too, so an exact match is always a match.
    if (!sense.text.empty())
        sense.runs.push_back(sense.text);
    sense.whole = onlyHan && !sense.text.empty();
    out.push_back(std::move(sense));
}

// Splits `translation` (ECDICT's form: lines joined by backslash-n) into
// senses. A line's part-of-speech marks and its "[网络]"-style label are no
// part of any sense; separators inside brackets or labels do not split.
inline std::vector<Sense> senseList(QStringView translation)
{
    std::vector<Sense> out;
    const std::u32string text = translation.toString().toStdU32String();
    const std::u32string_view view(text);
    std::size_t lineStart = 0;
    std::uint16_t lineNumber = 0;
    while (lineStart <= text.size()) {
        std::size_t next = text.find(U"\\n", lineStart);
        if (next == std::u32string::npos)
            next = text.size();
        std::size_t lineEnd = next;
        // Some lines end in a written "\r" before the "\n".
        if (lineEnd >= lineStart + 2 && text[lineEnd - 2] == U'\\' && text[lineEnd - 1] == U'r')
            lineEnd -= 2;
        SenseLabel label = SenseLabel::None;
        std::size_t at = lineStart;
        // Part-of-speech marks ("vt. & vi.") and a label, in either order.
        for (;;) {
            std::size_t cursor = at;
            while (cursor < lineEnd && text[cursor] == U' ')
                ++cursor;
            if (cursor < lineEnd && (text[cursor] == U'[' || text[cursor] == U'【')) {
                const std::size_t close = labelClose(view, cursor, lineEnd);
                if (close != std::u32string_view::npos) {
                    label = senseLabel(view.substr(cursor + 1, close - cursor - 1));
                    at = close + 1;
                    continue;
                }
            }
            std::size_t letters = cursor;
            while (letters < lineEnd && ((text[letters] >= U'a' && text[letters] <= U'z') || (text[letters] >= U'A' && text[letters] <= U'Z')))
                ++letters;
            if (letters > cursor && letters < lineEnd && text[letters] == U'.') {
                at = letters + 1;
                continue;
            }
            if (cursor < lineEnd && text[cursor] == U'&') {
                at = cursor + 1;
                continue;
            }
            break;
        }
        int depth = 0;
        std::uint16_t index = 0;
        std::size_t senseStart = at;
        for (std::size_t i = at; i <= lineEnd; ++i) {
            const char32_t c = i < lineEnd ? text[i] : U',';
            if (c == U'<') {
                const std::size_t close = labelClose(view, i, lineEnd);
                if (close != std::u32string_view::npos) {
                    i = close;
                    continue;
                }
            }
            if (c == U'(' || c == U'（' || c == U'[' || c == U'【')
                ++depth;
            else if ((c == U')' || c == U'）' || c == U']' || c == U'】') && depth > 0)
                --depth;
            else if (depth == 0 && (c == U',' || c == U'，' || c == U';' || c == U'；')) {
                if (i > senseStart) {
                    const std::size_t before = out.size();
                    addSense(view.substr(senseStart, i - senseStart), lineNumber, index, label, out);
                    index += out.size() > before ? 1 : 0;
                }
                senseStart = i + 1;
            }
        }
        if (next == text.size())
            break;
        lineStart = next + 2;
        ++lineNumber;
    }
    return out;
}

// The runs and whole senses of `translation`, for the reverse index.
inline Senses parseSenses(QStringView translation)
{
    Senses out;
    for (Sense &sense : senseList(translation)) {
        for (std::u32string &run : sense.runs)
            out.runs.push_back(std::move(run));
        if (sense.whole)
            out.exact.push_back(std::move(sense.text));
    }
    return out;
}

inline void appendVarint(std::string &out, std::uint32_t value)
{
    while (value >= 0x80) {
        out.push_back(char(std::uint8_t(value) | 0x80));
        value >>= 7;
    }
    out.push_back(char(value));
}

// Encodes ascending positions.
inline std::string encodePositions(const std::vector<std::uint32_t> &positions)
{
    std::string out;
    out.reserve(positions.size() * 2);
    std::uint32_t previous = 0;
    for (const std::uint32_t position : positions) {
        appendVarint(out, position - previous);
        previous = position;
    }
    return out;
}

// Decodes at most `limit` positions (all when negative). Stops at a
// truncated or malformed value.
inline void decodePositions(const unsigned char *data, std::size_t size, std::vector<std::uint32_t> &out,
                            long long limit = -1)
{
    out.clear();
    std::uint32_t previous = 0;
    std::size_t at = 0;
    while (at < size && (limit < 0 || (long long)out.size() < limit)) {
        std::uint32_t delta = 0;
        int shift = 0;
        bool complete = false;
        while (at < size && shift < 35) {
            const std::uint8_t byte = data[at++];
            delta |= std::uint32_t(byte & 0x7F) << shift;
            shift += 7;
            if (!(byte & 0x80)) {
                complete = true;
                break;
            }
        }
        if (!complete)
            return;
        previous += delta;
        out.push_back(previous);
    }
}

} // namespace LexiconSchema
