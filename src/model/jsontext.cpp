#include "model/jsontext.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstring>

namespace {

constexpr char hexDigits[] = "0123456789abcdef";

char *writeEscape(char *out, unsigned code)
{
    out[0] = '\\';
    out[1] = 'u';
    out[2] = hexDigits[(code >> 12) & 0xF];
    out[3] = hexDigits[(code >> 8) & 0xF];
    out[4] = hexDigits[(code >> 4) & 0xF];
    out[5] = hexDigits[code & 0xF];
    return out + 6;
}

// The length of the well-formed UTF-8 sequence at `p` (2–4), or 0 when it
// is not one: overlong forms, surrogates and code points past U+10FFFF.
int sequenceLength(const unsigned char *p, const unsigned char *end)
{
    const unsigned char lead = p[0];
    const auto continuation = [&](int i) { return p + i < end && (p[i] & 0xC0) == 0x80; };
    if (lead >= 0xC2 && lead <= 0xDF)
        return continuation(1) ? 2 : 0;
    if (lead >= 0xE0 && lead <= 0xEF) {
        if (!continuation(1) || !continuation(2))
            return 0;
        if ((lead == 0xE0 && p[1] < 0xA0) || (lead == 0xED && p[1] >= 0xA0))
            return 0;
        return 3;
    }
    if (lead >= 0xF0 && lead <= 0xF4) {
        if (!continuation(1) || !continuation(2) || !continuation(3))
            return 0;
        if ((lead == 0xF0 && p[1] < 0x90) || (lead == 0xF4 && p[1] >= 0x90))
            return 0;
        return 4;
    }
    return 0;
}

} // namespace

void appendJsonString(JsonText &text, QByteArrayView utf8)
{
    const auto *p = reinterpret_cast<const unsigned char *>(utf8.data());
    const auto *end = p + utf8.size();
    // Six bytes per input byte cover the longest escape; a replacement
    // character (three bytes) stands for at least one.
    char *const begin = text.reserve(utf8.size() * 6 + 2);
    char *out = begin;
    *out++ = '"';
    while (p < end) {
        // Eight plain ASCII bytes at a time: none below 0x20, none at or
        // above 0x80, no quote, no backslash.
        while (end - p >= 8) {
            std::uint64_t word;
            std::memcpy(&word, p, 8);
            constexpr std::uint64_t ones = 0x0101010101010101ull;
            constexpr std::uint64_t highs = 0x8080808080808080ull;
            const auto hasZeroByte = [](std::uint64_t v) { return (v - ones) & ~v & highs; };
            const std::uint64_t special = (word & highs) | ((word - ones * 0x20) & ~word & highs)
                | hasZeroByte(word ^ (ones * '"')) | hasZeroByte(word ^ (ones * '\\'));
            if (special)
                break;
            std::memcpy(out, p, 8);
            out += 8;
            p += 8;
        }
        if (p == end)
            break;
        const unsigned char c = *p;
        if (c >= 0x20 && c < 0x80 && c != '"' && c != '\\') {
            *out++ = char(c);
            ++p;
            continue;
        }
        if (c < 0x80) {
            char short_ = 0;
            switch (c) {
            case '"': short_ = '"'; break;
            case '\\': short_ = '\\'; break;
            case '\b': short_ = 'b'; break;
            case '\f': short_ = 'f'; break;
            case '\n': short_ = 'n'; break;
            case '\r': short_ = 'r'; break;
            case '\t': short_ = 't'; break;
            default: break;
            }
            if (short_) {
                *out++ = '\\';
                *out++ = short_;
            } else {
                out = writeEscape(out, c);
            }
            ++p;
            continue;
        }
        const int length = sequenceLength(p, end);
        if (length == 0) {
            std::memcpy(out, "\xEF\xBF\xBD", 3);
            out += 3;
            ++p;
        } else if (length == 3 && c == 0xE2 && p[1] == 0x80 && (p[2] == 0xA8 || p[2] == 0xA9)) {
            out = writeEscape(out, p[2] == 0xA8 ? 0x2028 : 0x2029);
            p += 3;
        } else {
            std::memcpy(out, p, std::size_t(length));
            out += length;
            p += length;
        }
    }
    *out++ = '"';
    text.m_size += out - begin;
}

char *JsonText::reserve(qsizetype more)
{
    if (m_size + more > m_capacity) {
        const qsizetype capacity = std::max<qsizetype>({m_size + more, m_capacity * 2, 1024});
        auto data = std::make_unique<char[]>(std::size_t(capacity));
        if (m_size > 0)
            std::memcpy(data.get(), m_data.get(), std::size_t(m_size));
        m_data = std::move(data);
        m_capacity = capacity;
    }
    return m_data.get() + m_size;
}

void JsonText::separate()
{
    if (m_afterKey) {
        m_afterKey = false;
        return;
    }
    const std::uint64_t bit = std::uint64_t(1) << (m_depth & 63);
    if (m_hasValue & bit)
        put(',');
    m_hasValue |= bit;
}

JsonText &JsonText::open(char bracket)
{
    separate();
    put(bracket);
    ++m_depth;
    m_hasValue &= ~(std::uint64_t(1) << (m_depth & 63));
    return *this;
}

JsonText &JsonText::close(char bracket)
{
    put(bracket);
    --m_depth;
    return *this;
}

JsonText &JsonText::key(QByteArrayView name)
{
    separate();
    char *out = reserve(name.size() + 3);
    *out++ = '"';
    std::memcpy(out, name.data(), std::size_t(name.size()));
    out += name.size();
    *out++ = '"';
    *out = ':';
    m_size += name.size() + 3;
    m_afterKey = true;
    return *this;
}

JsonText &JsonText::string(QByteArrayView utf8)
{
    separate();
    appendJsonString(*this, utf8);
    return *this;
}

JsonText &JsonText::numberText(qint64 value)
{
    separate();
    char *out = reserve(24);
    *out = '"';
    char *last = std::to_chars(out + 1, out + 23, value).ptr;
    *last++ = '"';
    m_size += last - out;
    return *this;
}

JsonText &JsonText::number(qint64 value)
{
    separate();
    char *out = reserve(22);
    m_size += std::to_chars(out, out + 22, value).ptr - out;
    return *this;
}

JsonText &JsonText::null()
{
    separate();
    std::memcpy(reserve(4), "null", 4);
    m_size += 4;
    return *this;
}
