/*
 * Builds JSON text straight into one growing buffer, with no value tree in between. Callers chain
 * open, key, the value methods and close in the order of the text, and separate() puts the commas
 * before keys and values. Neither the nesting nor the pairing of keys with values is checked, so
 * the order of calls has to be right.
 */
#include "model/jsontext.h"

#include "model/jsonchars.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstring>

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
        const unsigned char *plainEnd = jsonchars::plainRunEnd(p, end);
        std::memcpy(out, p, std::size_t(plainEnd - p));
        out += plainEnd - p;
        p = plainEnd;
        if (p == end)
            break;
        const unsigned char c = *p;
        if (c < 0x80) {
            if (const char short_ = jsonchars::shortEscape(c)) {
                *out++ = '\\';
                *out++ = short_;
            } else {
                out = jsonchars::writeUnicodeEscape(out, c);
            }
            ++p;
            continue;
        }
        char32_t codePoint;
        const int length = jsonchars::decodeUtf8(p, end, codePoint);
        // Skips a single byte and tries again at the next, so one bad byte does not cost the text
        // after it.
        if (length == 0) {
            std::memcpy(out, "\xEF\xBF\xBD", 3);
            out += 3;
            ++p;
        } else if (codePoint == 0x2028 || codePoint == 0x2029) {
            out = jsonchars::writeUnicodeEscape(out, unsigned(codePoint));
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

// Returns the place to write next but leaves m_size alone; the caller adds what it wrote. Pointers
// from an earlier call may be stale afterwards.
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
    // One bit per level tells whether it holds a value yet: in [1,2] the 1 finds it clear and sets
    // it, and the 2 finds it set and puts the comma.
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
    // An earlier sibling may have left this level's bit set, as in [[1],[2]].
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
    // The name goes in unescaped, so it must hold no quote, backslash or control character.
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
    // A qint64 takes at most 20 characters, and the quotes two more.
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
