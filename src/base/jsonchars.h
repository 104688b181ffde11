#pragma once

// The character rules that J's codec and JsonText share: what a JSON string
// holds as it stands, how the rest is escaped, which UTF-8 is valid, and how
// UTF-16 text is written.

#include <QStringView>
#include <QtGlobal>

#include <bit>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace jsonchars {

// What stands for a sequence that is no character (a lone surrogate, bytes
// that are not UTF-8).
constexpr char16_t replacementCharacter = 0xFFFD;

// One UTF-8 sequence at `p`: its length (1-4) and code point, or 0 when it is
// not a valid, shortest-form encoding of a Unicode scalar value.
inline int decodeUtf8(const unsigned char *p, const unsigned char *end, char32_t &codePoint)
{
    const unsigned char c0 = p[0];
    if (c0 < 0x80) {
        codePoint = c0;
        return 1;
    }
    const auto continuation = [](unsigned char c) { return (c & 0xC0) == 0x80; };
    const qsizetype left = end - p;
    if (c0 < 0xC2) // a stray continuation byte, or an overlong two-byte form
        return 0;
    if (c0 < 0xE0) {
        if (left < 2 || !continuation(p[1]))
            return 0;
        codePoint = char32_t(c0 & 0x1F) << 6 | (p[1] & 0x3F);
        return 2;
    }
    if (c0 < 0xF0) {
        if (left < 3 || !continuation(p[1]) || !continuation(p[2]))
            return 0;
        if ((c0 == 0xE0 && p[1] < 0xA0) || (c0 == 0xED && p[1] >= 0xA0)) // overlong; surrogate
            return 0;
        codePoint = char32_t(c0 & 0x0F) << 12 | char32_t(p[1] & 0x3F) << 6 | (p[2] & 0x3F);
        return 3;
    }
    if (c0 < 0xF5) {
        if (left < 4 || !continuation(p[1]) || !continuation(p[2]) || !continuation(p[3]))
            return 0;
        if ((c0 == 0xF0 && p[1] < 0x90) || (c0 == 0xF4 && p[1] >= 0x90)) // overlong; beyond U+10FFFF
            return 0;
        codePoint = char32_t(c0 & 0x07) << 18 | char32_t(p[1] & 0x3F) << 12 | char32_t(p[2] & 0x3F) << 6
            | (p[3] & 0x3F);
        return 4;
    }
    return 0;
}

// Below U+0300 every character is composed and none combines with the one
// before it, so text made only of such characters is its own NFC form (the
// form object keys are held in). Keys are nearly always ASCII: one pass.
inline bool mayChangeUnderNfc(QStringView text)
{
    for (const QChar c : text) {
        if (c.unicode() >= 0x300)
            return true;
    }
    return false;
}

// Plain string content: printable ASCII other than the quote and the
// backslash, copied as it stands.
inline bool isPlain(unsigned char c)
{
    return c >= 0x20 && c < 0x80 && c != '"' && c != '\\';
}

// The first byte at or after `p` that is not plain string content, or `end`;
// sixteen bytes at a time where SSE2 is there, else eight. In the eight-byte
// word the flag of the first such byte is exact: a borrow only reaches the
// bytes after it.
inline const unsigned char *plainRunEnd(const unsigned char *p, const unsigned char *end)
{
#if defined(__SSE2__)
    const __m128i quote = _mm_set1_epi8('"');
    const __m128i backslash = _mm_set1_epi8('\\');
    const __m128i space = _mm_set1_epi8(0x20);
    while (end - p >= 16) {
        const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
        // Signed, bytes from 0x80 up are below zero: one comparison finds
        // control bytes and multi-byte sequences.
        const __m128i stops = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(chunk, quote), _mm_cmpeq_epi8(chunk, backslash)),
                                           _mm_cmplt_epi8(chunk, space));
        if (const int mask = _mm_movemask_epi8(stops))
            return p + std::countr_zero(unsigned(mask));
        p += 16;
    }
#endif
    constexpr quint64 ones = 0x0101010101010101ull;
    constexpr quint64 highBits = ones * 0x80;
    while (end - p >= 8) {
        quint64 word;
        std::memcpy(&word, p, sizeof word);
        const quint64 quote = word ^ (ones * '"');
        const quint64 backslash = word ^ (ones * '\\');
        const quint64 stops = (((quote - ones) & ~quote) | ((backslash - ones) & ~backslash)
                               | ((word - ones * 0x20) & ~word) | word)
            & highBits;
        if (stops) {
            if constexpr (std::endian::native == std::endian::little)
                return p + std::countr_zero(stops) / 8;
            break; // the bytes below find it
        }
        p += sizeof word;
    }
    while (p < end && isPlain(*p))
        ++p;
    return p;
}

// The two-character escape of an ASCII byte that has one ('"', '\\' and the
// five control characters with a letter), or 0.
inline char shortEscape(unsigned char c)
{
    switch (c) {
    case '"': return '"';
    case '\\': return '\\';
    case '\b': return 'b';
    case '\f': return 'f';
    case '\n': return 'n';
    case '\r': return 'r';
    case '\t': return 't';
    default: return 0;
    }
}

// Writes the six-byte escape of a UTF-16 unit at `out`; returns the end.
inline char *writeUnicodeEscape(char *out, unsigned unit)
{
    static constexpr char hex[] = "0123456789abcdef";
    out[0] = '\\';
    out[1] = 'u';
    out[2] = hex[(unit >> 12) & 0xF];
    out[3] = hex[(unit >> 8) & 0xF];
    out[4] = hex[(unit >> 4) & 0xF];
    out[5] = hex[unit & 0xF];
    return out + 6;
}

// Writes the escape of an ASCII byte that is not plain: its two-character
// form where it has one, else the six-byte one. Returns the end.
inline char *writeEscape(char *out, unsigned char c)
{
    if (const char letter = shortEscape(c)) {
        out[0] = '\\';
        out[1] = letter;
        return out + 2;
    }
    return writeUnicodeEscape(out, c);
}

// Line and paragraph separators break lines for some readers, so they are
// escaped although a string may hold them.
inline bool isLineSeparator(char32_t codePoint)
{
    return codePoint == 0x2028 || codePoint == 0x2029;
}

// Writes the UTF-8 form of a code point from U+0080 up; returns the end.
inline char *writeUtf8(char *out, char32_t codePoint)
{
    if (codePoint < 0x800) {
        out[0] = char(0xC0 | (codePoint >> 6));
        out[1] = char(0x80 | (codePoint & 0x3F));
        return out + 2;
    }
    if (codePoint < 0x10000) {
        out[0] = char(0xE0 | (codePoint >> 12));
        out[1] = char(0x80 | ((codePoint >> 6) & 0x3F));
        out[2] = char(0x80 | (codePoint & 0x3F));
        return out + 3;
    }
    out[0] = char(0xF0 | (codePoint >> 18));
    out[1] = char(0x80 | ((codePoint >> 12) & 0x3F));
    out[2] = char(0x80 | ((codePoint >> 6) & 0x3F));
    out[3] = char(0x80 | (codePoint & 0x3F));
    return out + 4;
}

// Writes UTF-16 text as a JSON string literal, quotes included, at `out`,
// which has room for six bytes for each unit and the two quotes; returns the
// end. A lone surrogate is no character and UTF-8 cannot hold it: it is
// written as U+FFFD.
inline char *writeUtf16String(char *out, const char16_t *p, const char16_t *end)
{
    *out++ = '"';
    for (; p < end; ++p) {
        const char16_t unit = *p;
        if (unit < 0x80) {
            if (isPlain((unsigned char)unit))
                *out++ = char(unit);
            else
                out = writeEscape(out, (unsigned char)unit);
            continue;
        }
        char32_t codePoint = unit;
        if (unit >= 0xD800 && unit < 0xE000) {
            if (unit < 0xDC00 && p + 1 < end && p[1] >= 0xDC00 && p[1] < 0xE000) {
                codePoint = 0x10000 + (char32_t(unit - 0xD800) << 10) + (p[1] - 0xDC00);
                ++p;
            } else {
                codePoint = replacementCharacter;
            }
        }
        out = isLineSeparator(codePoint) ? writeUnicodeEscape(out, unsigned(codePoint)) : writeUtf8(out, codePoint);
    }
    *out++ = '"';
    return out;
}

} // namespace jsonchars
