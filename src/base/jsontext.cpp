/*
 * Appends JSON tokens to one growing buffer. Each public call first lets separate() decide on a
 * comma, then asks reserve() for the worst-case room, writes through the returned pointer and adds
 * only the bytes really written to m_size. Nesting depth, the bit for each level and the after-key
 * flag carry the comma state from call to call, so calls must come in document order.
 */
#include "base/jsontext.h"

#include "base/jsonchars.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace {

// Writes `utf8` as a JSON string literal, quotes included, at `out`, which has
// room for six bytes for each byte and the two quotes; returns the end.
char *writeUtf8String(char *out, QByteArrayView utf8)
{
    const auto *p = reinterpret_cast<const unsigned char *>(utf8.data());
    const auto *end = p + utf8.size();
    *out++ = '"';
    while (p < end) {
        // Copies the longest plain run in one go, so the code below handles only the single byte
        // or sequence that stopped it.
        const unsigned char *plainEnd = jsonchars::plainRunEnd(p, end);
        std::memcpy(out, p, std::size_t(plainEnd - p));
        out += plainEnd - p;
        p = plainEnd;
        if (p == end)
            break;
        if (*p < 0x80) {
            out = jsonchars::writeEscape(out, *p);
            ++p;
            continue;
        }
        char32_t codePoint;
        const int length = jsonchars::decodeUtf8(p, end, codePoint);
        if (length == 0) {
            // A replacement character (three bytes) stands for one byte.
            out = jsonchars::writeUtf8(out, jsonchars::replacementCharacter);
            // Skips one byte only, so decoding resumes at the next byte and a valid character
            // after a broken lead byte is kept.
            ++p;
        } else if (jsonchars::isLineSeparator(codePoint)) {
            out = jsonchars::writeUnicodeEscape(out, unsigned(codePoint));
            p += length;
        } else {
            std::memcpy(out, p, std::size_t(length));
            out += length;
            p += length;
        }
    }
    *out++ = '"';
    return out;
}

} // namespace

char *JsonText::reserve(qsizetype more)
{
    // m_size stays as it is: the caller advances it after writing. Growing moves the text, so a
    // pointer from an earlier call is no longer valid.
    if (m_size + more > m_capacity) {
        const qsizetype capacity = std::max<qsizetype>({m_size + more, m_capacity * 2, 1024});
        auto data = std::make_unique_for_overwrite<char[]>(std::size_t(capacity));
        if (m_size > 0)
            std::memcpy(data.get(), m_data.get(), std::size_t(m_size));
        m_data = std::move(data);
        m_capacity = capacity;
    }
    return m_data.get() + m_size;
}

void JsonText::separate()
{
    // The comma, if due, went before the key, so its value takes none. In {"a":1,"b":2} key a sets
    // the level's bit, 1 only clears the flag, and key b finds the bit and writes the comma.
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
    // Must run before the depth changes, since the comma belongs to the enclosing level. The new
    // level's bit is then cleared because an earlier sibling at the same depth may have left it
    // set.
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
    char *out = reserve(utf8.size() * 6 + 2);
    m_size += writeUtf8String(out, utf8) - out;
    return *this;
}

JsonText &JsonText::string(const QString &text)
{
    separate();
    const auto *p = reinterpret_cast<const char16_t *>(text.constData());
    char *out = reserve(text.size() * 6 + 2);
    m_size += jsonchars::writeUtf16String(out, p, p + text.size()) - out;
    return *this;
}

JsonText &JsonText::numberText(qint64 value)
{
    separate();
    // The longest value, -9223372036854775808, takes 20 characters, plus two quotes.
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

JsonText &JsonText::real(double value)
{
    // Integers of this size and below are exact in a double.
    constexpr double exactIntegerLimit = 9007199254740992.0; // 2^53
    separate();
    char *out = reserve(32);
    std::to_chars_result result;
    // Negative zero needs its own branch, as the cast to qint64 would drop the sign. The
    // whole-number branch keeps 1e15 as 1000000000000000, where to_chars on the double would pick
    // the shorter 1e+15.
    if (!std::isfinite(value))
        result = {std::copy_n("0", 1, out), std::errc()};
    else if (value == 0 && std::signbit(value))
        result = {std::copy_n("-0", 2, out), std::errc()};
    else if (std::abs(value) < exactIntegerLimit && std::trunc(value) == value)
        result = std::to_chars(out, out + 32, qint64(value));
    else
        result = std::to_chars(out, out + 32, value);
    m_size += result.ptr - out;
    return *this;
}

JsonText &JsonText::raw(QByteArrayView json)
{
    separate();
    std::memcpy(reserve(json.size()), json.data(), std::size_t(json.size()));
    m_size += json.size();
    return *this;
}

JsonText &JsonText::boolean(bool value)
{
    separate();
    const qsizetype length = value ? 4 : 5;
    std::memcpy(reserve(length), value ? "true" : "false", std::size_t(length));
    m_size += length;
    return *this;
}

JsonText &JsonText::null()
{
    separate();
    std::memcpy(reserve(4), "null", 4);
    m_size += 4;
    return *this;
}
