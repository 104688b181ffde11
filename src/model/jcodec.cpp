/*
 * Turns JSON text in UTF-8 into a tree of J values and back. Reading is recursive descent over a
 * single cursor: a failure notes a message with the cursor's place, and false then travels back up
 * through the callers. Writing walks the tree the same way and appends to a buffer that belongs to
 * the thread, not to the Writer, so two Writers must not be in use on one thread at once. The
 * finished text is copied out before the Writer goes.
 */
#include "jcodec.h"

#include <QVarLengthArray>

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>

namespace jcodec {

namespace {

// Stands in for a surrogate without its partner in both directions: when an escape names one and
// when a QString holds one.
constexpr char16_t replacementCharacter = 0xFFFD;
// Integers of this size and below are exact in a double.
constexpr double exactIntegerLimit = 9007199254740992.0; // 2^53
// The thread's buffer starts at this size and is put back to it once it has grown past 256 times
// as much, which is 1 MiB.
constexpr std::size_t initialBuffer = 4096;

// One UTF-8 sequence at `p`: its length (1-4) and code point, or 0 when it is
// not a valid, shortest-form encoding of a Unicode scalar value.
inline int decodeUtf8(const unsigned char *p, const unsigned char *end, char32_t &codePoint)
{
    // The first byte is read without a check, so p must be below end. codePoint is set only when
    // the result is not 0.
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
        // C3 A9 gives 3 << 6 | 0x29, which is U+00E9.
        codePoint = char32_t(c0 & 0x1F) << 6 | (p[1] & 0x3F);
        return 2;
    }
    if (c0 < 0xF0) {
        if (left < 3 || !continuation(p[1]) || !continuation(p[2]))
            return 0;
        // The lead byte alone does not rule these out: after E0 a second byte below A0 would
        // encode less than U+0800, and after ED one from A0 up would give D800 to DFFF.
        if ((c0 == 0xE0 && p[1] < 0xA0) || (c0 == 0xED && p[1] >= 0xA0)) // overlong; surrogate
            return 0;
        // E2 82 AC gives 0x2000 | 0x80 | 0x2C, which is U+20AC.
        codePoint = char32_t(c0 & 0x0F) << 12 | char32_t(p[1] & 0x3F) << 6 | (p[2] & 0x3F);
        return 3;
    }
    // Lead bytes from F5 up would exceed U+10FFFF with any continuation, so they drop to the final
    // return.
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

inline int hexDigit(unsigned char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    // Setting this bit folds A to F onto a to f, and no other byte lands in that range: 'B' is
    // 0x42, becomes 0x62 and gives 11.
    c |= 0x20;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

inline bool isDigit(unsigned char c)
{
    return c >= '0' && c <= '9';
}

// Parses one text, once. It keeps pointers into the caller's bytes, which must outlive it, and m_p
// stays at or before m_end throughout.
class Reader
{
public:
    explicit Reader(QByteArrayView text)
        : m_begin(reinterpret_cast<const unsigned char *>(text.data()))
        , m_p(m_begin)
        , m_end(m_begin + text.size())
    {
    }

    // Accepts exactly one value with optional white space around it, so empty text fails as well
    // as trailing text. error may be null and is touched only on failure. The offset counts bytes,
    // not characters.
    std::optional<J> document(QString *error)
    {
        J value;
        skipSpace();
        if (readValue(value, 0)) {
            skipSpace();
            if (m_p == m_end)
                return value;
            fail("unexpected text after the value");
        }
        if (error)
            *error = QStringLiteral("%1 at offset %2").arg(QLatin1String(m_error)).arg(m_errorAt - m_begin);
        return std::nullopt;
    }

private:
    // Returns false so that a caller can report and leave in one statement. The message is kept as
    // a pointer, so it must outlive the Reader, as a string literal does. The position is that of
    // m_p at the call, which is why some callers move m_p back first.
    bool fail(const char *what)
    {
        m_error = what;
        m_errorAt = m_p;
        return false;
    }

    void skipSpace()
    {
        while (m_p < m_end && (*m_p == ' ' || *m_p == '\n' || *m_p == '\r' || *m_p == '\t'))
            ++m_p;
    }

    // A mismatch leaves m_p at the word's first byte. What follows the word is the caller's
    // concern: nullx reads as null and then fails on the x.
    bool literal(const char *word, std::size_t length)
    {
        if (std::size_t(m_end - m_p) < length || std::memcmp(m_p, word, length) != 0)
            return fail("invalid literal");
        m_p += length;
        return true;
    }

    // The first byte is enough to tell the kinds of value apart, so nothing is ever tried and
    // undone. The caller must have skipped white space. depth is the number of containers already
    // open around this value, and out is assigned only on success.
    bool readValue(J &out, int depth)
    {
        if (m_p == m_end)
            return fail("unexpected end of text");
        switch (*m_p) {
        case 'n':
            if (!literal("null", 4))
                return false;
            out = J();
            return true;
        case 't':
            if (!literal("true", 4))
                return false;
            out = J(true);
            return true;
        case 'f':
            if (!literal("false", 5))
                return false;
            out = J(false);
            return true;
        case '"': {
            QString text;
            if (!readString(text))
                return false;
            out = J(std::move(text));
            return true;
        }
        case '[':
            return readArray(out, depth + 1);
        case '{':
            return readObject(out, depth + 1);
        // Stray characters land here too, and readNumber reports them.
        default:
            return readNumber(out);
        }
    }

    bool readArray(J &out, int depth)
    {
        // Checked before going down into the items, which bounds the recursion and so the call
        // stack. Exactly maxDepth containers inside one another still pass.
        if (depth > maxDepth)
            return fail("nesting too deep");
        ++m_p; // [
        J::Array items;
        skipSpace();
        // The empty array is settled here because the loop demands a value first. That demand also
        // makes [1,] fail: after the comma readValue meets the bracket, and readNumber rejects it.
        if (m_p < m_end && *m_p == ']') {
            ++m_p;
            out = J(std::move(items));
            return true;
        }
        for (;;) {
            skipSpace();
            J item;
            if (!readValue(item, depth))
                return false;
            items.append(std::move(item));
            skipSpace();
            if (m_p == m_end)
                return fail("unterminated array");
            if (*m_p == ',') {
                ++m_p;
                continue;
            }
            if (*m_p != ']')
                return fail("expected ',' or ']'");
            ++m_p;
            out = J(std::move(items));
            return true;
        }
    }

    bool readObject(J &out, int depth)
    {
        if (depth > maxDepth)
            return fail("nesting too deep");
        ++m_p; // {
        J::Object members;
        skipSpace();
        // As with arrays, the empty case comes first. In the loop a closing brace right after a
        // comma fails as a missing member name.
        if (m_p < m_end && *m_p == '}') {
            ++m_p;
            out = J(std::move(members));
            return true;
        }
        for (;;) {
            skipSpace();
            if (m_p == m_end || *m_p != '"')
                return fail("expected a member name");
            QString key;
            if (!readString(key))
                return false;
            skipSpace();
            if (m_p == m_end || *m_p != ':')
                return fail("expected ':'");
            ++m_p;
            skipSpace();
            J member;
            if (!readValue(member, depth))
                return false;
            // A repeated name replaces the earlier member.
            members.insert(std::move(key), std::move(member));
            skipSpace();
            if (m_p == m_end)
                return fail("unterminated object");
            if (*m_p == ',') {
                ++m_p;
                continue;
            }
            if (*m_p != '}')
                return fail("expected ',' or '}'");
            ++m_p;
            out = J(std::move(members));
            return true;
        }
    }

    // Expects m_p on the opening quote. Plain ASCII converts directly, other bytes are checked as
    // UTF-8 first, and the first backslash hands the whole string to readEscapedString.
    bool readString(QString &out)
    {
        ++m_p; // opening quote
        const unsigned char *start = m_p;
        bool ascii = true;
        // The common case: no escape, so the bytes convert as they stand.
        while (m_p < m_end) {
            const unsigned char c = *m_p;
            if (c == '"') {
                const qsizetype length = m_p - start;
                const char *bytes = reinterpret_cast<const char *>(start);
                // Latin-1 and UTF-8 agree below 0x80, so this gives the same text without a
                // validity scan.
                if (ascii) {
                    out = QString::fromLatin1(bytes, length);
                } else {
                    // QString::fromUtf8 puts replacement characters for bad bytes instead of
                    // failing, so they have to be caught before the call.
                    if (!validUtf8(start, m_p))
                        return false;
                    out = QString::fromUtf8(bytes, length);
                }
                ++m_p;
                return true;
            }
            if (c == '\\')
                return readEscapedString(start, out);
            if (c < 0x20)
                return fail("unescaped control character in a string");
            if (c >= 0x80)
                ascii = false;
            ++m_p;
        }
        return fail("unterminated string");
    }

    // Here end is the closing quote, so a sequence cut short by it fails even though more bytes
    // follow in the text.
    bool validUtf8(const unsigned char *p, const unsigned char *end)
    {
        while (p < end) {
            if (*p < 0x80) {
                ++p;
                continue;
            }
            char32_t codePoint;
            const int length = decodeUtf8(p, end, codePoint);
            if (length == 0) {
                // Moves the cursor back so that the reported offset is that of the bad sequence,
                // not of the closing quote.
                m_p = p;
                return fail("invalid UTF-8");
            }
            p += length;
        }
        return true;
    }

    // The slow path, from the string's first byte, decoding into UTF-16.
    bool readEscapedString(const unsigned char *start, QString &out)
    {
        // Up to 256 units stay on the stack; longer strings move to the heap.
        QVarLengthArray<char16_t, 256> units;
        // The part readString has already scanned is read again, since it was neither converted
        // nor checked as UTF-8.
        m_p = start;
        while (m_p < m_end) {
            const unsigned char c = *m_p;
            if (c == '"') {
                ++m_p;
                out = QString(reinterpret_cast<const QChar *>(units.constData()), units.size());
                return true;
            }
            if (c < 0x20)
                return fail("unescaped control character in a string");
            if (c < 0x80 && c != '\\') {
                units.append(c);
                ++m_p;
                continue;
            }
            if (c >= 0x80) {
                char32_t codePoint;
                const int length = decodeUtf8(m_p, m_end, codePoint);
                if (length == 0)
                    return fail("invalid UTF-8");
                appendCodePoint(units, codePoint);
                m_p += length;
                continue;
            }
            if (!readEscape(units))
                return false;
        }
        return fail("unterminated string");
    }

    // Code points above U+FFFF become a surrogate pair: U+1F600 less 0x10000 is 0xF600, whose
    // upper bits give D83D and whose low ten bits give DE00.
    static void appendCodePoint(QVarLengthArray<char16_t, 256> &units, char32_t codePoint)
    {
        if (codePoint < 0x10000) {
            units.append(char16_t(codePoint));
        } else {
            units.append(char16_t(0xD800 + ((codePoint - 0x10000) >> 10)));
            units.append(char16_t(0xDC00 + ((codePoint - 0x10000) & 0x3FF)));
        }
    }

    // Four hex digits at `p`, or -1.
    int hex4(const unsigned char *p) const
    {
        if (m_end - p < 4)
            return -1;
        int value = 0;
        for (int i = 0; i < 4; ++i) {
            const int digit = hexDigit(p[i]);
            if (digit < 0)
                return -1;
            // Each digit shifts in four bits: 00e9 gives 0, 0, 0xE and then 0xE9.
            value = value << 4 | digit;
        }
        return value;
    }

    // Decodes one escape, starting on its backslash, and appends one unit, or two for a surrogate
    // pair.
    bool readEscape(QVarLengthArray<char16_t, 256> &units)
    {
        ++m_p; // backslash
        if (m_p == m_end)
            return fail("unterminated string");
        const unsigned char c = *m_p++;
        switch (c) {
        case '"': units.append(u'"'); return true;
        case '\\': units.append(u'\\'); return true;
        case '/': units.append(u'/'); return true;
        case 'b': units.append(u'\b'); return true;
        case 'f': units.append(u'\f'); return true;
        case 'n': units.append(u'\n'); return true;
        case 'r': units.append(u'\r'); return true;
        case 't': units.append(u'\t'); return true;
        case 'u': break;
        default:
            // Steps back onto the offending character, for the offset in the message.
            --m_p;
            return fail("invalid escape");
        }
        const int unit = hex4(m_p);
        if (unit < 0)
            return fail("invalid \\u escape");
        m_p += 4;
        if (unit >= 0xD800 && unit < 0xDC00) {
            // A high surrogate counts only with the low one right after it.
            if (m_end - m_p >= 6 && m_p[0] == '\\' && m_p[1] == 'u') {
                const int low = hex4(m_p + 2);
                if (low >= 0xDC00 && low < 0xE000) {
                    units.append(char16_t(unit));
                    units.append(char16_t(low));
                    m_p += 6;
                    return true;
                }
            }
            units.append(replacementCharacter);
            return true;
        }
        // A low surrogate that gets this far has no high one before it, as a pair is consumed
        // whole above.
        units.append(unit >= 0xDC00 && unit < 0xE000 ? replacementCharacter : char16_t(unit));
        return true;
    }

    // Checks the JSON grammar by hand before converting, because std::from_chars also takes forms
    // that JSON forbids, such as 01, 1. and inf. readValue has already made sure that there is a
    // byte to look at.
    bool readNumber(J &out)
    {
        const unsigned char *start = m_p;
        const bool negative = *m_p == '-';
        if (negative)
            ++m_p;
        if (m_p < m_end && *m_p == '.')
            return fail("number without integer digits");
        if (m_p == m_end || !isDigit(*m_p))
            return fail(negative ? "invalid number" : "unexpected character");
        const unsigned char *integerStart = m_p;
        // A zero must be the only integer digit: 0.5 passes and 05 fails.
        if (*m_p == '0') {
            ++m_p;
            if (m_p < m_end && isDigit(*m_p))
                return fail("leading zero in a number");
        } else {
            while (m_p < m_end && isDigit(*m_p))
                ++m_p;
        }
        const qsizetype integerDigits = m_p - integerStart;
        // A fraction or an exponent clears this even when the value is whole, as in 1e3, and sends
        // the number to from_chars.
        bool plainInteger = true;
        if (m_p < m_end && *m_p == '.') {
            plainInteger = false;
            ++m_p;
            if (m_p == m_end || !isDigit(*m_p))
                return fail("number without fraction digits");
            while (m_p < m_end && isDigit(*m_p))
                ++m_p;
        }
        if (m_p < m_end && (*m_p == 'e' || *m_p == 'E')) {
            plainInteger = false;
            ++m_p;
            if (m_p < m_end && (*m_p == '+' || *m_p == '-'))
                ++m_p;
            if (m_p == m_end || !isDigit(*m_p))
                return fail("number without exponent digits");
            while (m_p < m_end && isDigit(*m_p))
                ++m_p;
        }

        // Counts, limits and offsets: up to 15 digits convert exactly by hand.
        if (plainInteger && integerDigits <= 15) {
            // The largest case, 999999999999999, is below 2^53 and far inside qint64, so neither
            // the sum nor the conversion to double loses a digit.
            qint64 value = 0;
            for (const unsigned char *d = integerStart; d < m_p; ++d)
                value = value * 10 + (*d - '0');
            out = J(double(negative ? -value : value));
            return true;
        }
        double value = 0;
        const auto *first = reinterpret_cast<const char *>(start);
        const auto *last = reinterpret_cast<const char *>(m_p);
        const std::from_chars_result result = std::from_chars(first, last, value);
        // from_chars gives the same error for too large and too small, and overflows() tells them
        // apart: 1e400 is refused, while 1e-400 reads as zero.
        if (result.ec == std::errc::result_out_of_range) {
            if (overflows(integerStart, m_p)) {
                m_p = start;
                return fail("number out of range");
            }
            value = negative ? -0.0 : 0.0; // too small: the nearest double is zero
        } else if (result.ec != std::errc() || result.ptr != last) {
            m_p = start;
            return fail("invalid number");
        }
        out = J(value);
        return true;
    }

    // For a number from_chars found out of range: whether it is too large
    // (rather than too small), from its decimal magnitude.
    static bool overflows(const unsigned char *p, const unsigned char *end)
    {
        // Counts the integer digits from the first nonzero one, or else the zeros after the point
        // as a negative: 123.4 gives 3 and 0.001 gives -2. With the exponent added, 1e400 comes to
        // 401 and 0.001e-400 to -402, so the sign alone decides.
        qint64 magnitude = 0; // position of the first significant digit
        bool seen = false;
        bool fraction = false;
        for (; p < end && *p != 'e' && *p != 'E'; ++p) {
            if (*p == '.') {
                fraction = true;
                continue;
            }
            if (!seen && *p == '0') {
                if (fraction)
                    --magnitude;
                continue;
            }
            seen = true;
            if (!fraction)
                ++magnitude;
        }
        qint64 exponent = 0;
        if (p < end) {
            ++p;
            const bool negative = *p == '-';
            if (*p == '+' || *p == '-')
                ++p;
            // The cap keeps a long run of exponent digits from overflowing qint64. Only the sign
            // of the final sum matters, so the exact exponent is not needed.
            for (; p < end; ++p)
                exponent = std::min<qint64>(exponent * 10 + (*p - '0'), qint64(1) << 40);
            if (negative)
                exponent = -exponent;
        }
        return magnitude + exponent > 0;
    }

    const unsigned char *m_begin;
    const unsigned char *m_p;
    const unsigned char *m_end;
    const char *m_error = "";
    const unsigned char *m_errorAt = nullptr;
};

// Builds one text. m_size starts at 0 while the buffer keeps its old bytes, so only the first
// m_size bytes mean anything. Copying is barred because a copy would share the thread's buffer but
// keep its own size.
class Writer
{
public:
    Writer() = default;
    Writer(const Writer &) = delete;
    Writer &operator=(const Writer &) = delete;
    // Swapping in a fresh string frees the memory, where a resize would shorten the string and
    // keep its capacity.
    ~Writer()
    {
        // One huge text must not pin its buffer for the thread's lifetime.
        if (m_buffer.size() > initialBuffer * 256)
            std::string(initialBuffer, '\0').swap(m_buffer);
    }

    // Stops at the first number that has no JSON form and returns false up the tree. The buffer
    // then holds half a text, which must not be taken.
    bool writeValue(const J &value)
    {
        switch (value.kind()) {
        case J::Kind::Null:
            append("null", 4);
            return true;
        case J::Kind::Bool:
            value.boolValue() ? append("true", 4) : append("false", 5);
            return true;
        case J::Kind::Number:
            return writeNumber(value.doubleValue());
        case J::Kind::String:
            writeString(value.text());
            return true;
        case J::Kind::Array: {
            const J::Array &items = value.arrayValue();
            put('[');
            for (qsizetype i = 0; i < items.size(); ++i) {
                if (i > 0)
                    put(',');
                if (!writeValue(items[i]))
                    return false;
            }
            put(']');
            return true;
        }
        case J::Kind::Object: {
            const J::Object &members = value.objectValue();
            put('{');
            bool first = true;
            for (auto it = members.cbegin(); it != members.cend(); ++it) {
                if (!first)
                    put(',');
                first = false;
                writeString(it.key());
                put(':');
                if (!writeValue(it.value()))
                    return false;
            }
            put('}');
            return true;
        }
        }
        return false;
    }

    // The text so far, as a byte array of exactly its size.
    QByteArray take() const { return QByteArray(m_data, m_size); }

private:
    // May move the buffer, so a pointer taken from m_data before the call is stale after it. The
    // text so far survives, and doubling keeps the moves few.
    void reserve(qsizetype more)
    {
        if (m_size + more <= qsizetype(m_buffer.size()))
            return;
        m_buffer.resize(std::max<std::size_t>(std::size_t(m_size + more), m_buffer.size() * 2));
        m_data = m_buffer.data();
    }

    void put(char c)
    {
        reserve(1);
        m_data[m_size++] = c;
    }

    void append(const char *text, qsizetype length)
    {
        reserve(length);
        std::memcpy(m_data + m_size, text, std::size_t(length));
        m_size += length;
    }

    bool writeNumber(double number)
    {
        // JSON has no form for NaN or infinity.
        if (!std::isfinite(number))
            return false;
        // The longest output is 24 characters, as in -2.2250738585072014e-308, so to_chars cannot
        // run out of room and its error code need not be read.
        reserve(32);
        char *first = m_data + m_size;
        char *last = first + 32;
        std::to_chars_result result;
        // Whole numbers below the limit go out as plain digits, so a million is 1000000 and not
        // 1e+06.
        if (std::abs(number) < exactIntegerLimit && std::trunc(number) == number)
            result = std::to_chars(first, last, qint64(number));
        else
            result = std::to_chars(first, last, number); // shortest form that reads back the same
        m_size = result.ptr - m_data;
        return true;
    }

    void escape(char16_t unit)
    {
        static constexpr char hex[] = "0123456789abcdef";
        char *out = m_data + m_size;
        out[0] = '\\';
        out[1] = 'u';
        out[2] = hex[(unit >> 12) & 0xF];
        out[3] = hex[(unit >> 8) & 0xF];
        out[4] = hex[(unit >> 4) & 0xF];
        out[5] = hex[unit & 0xF];
        m_size += 6;
    }

    // Characters are written through out with no check on each, so the room reserved beforehand is
    // what keeps them in bounds. Wherever the buffer may have moved, out has to be loaded again.
    void writeString(const QString &text)
    {
        const char16_t *p = reinterpret_cast<const char16_t *>(text.constData());
        const char16_t *end = p + text.size();
        // Three bytes a unit covers everything but the six-byte escapes,
        // which reserve their own room.
        reserve(text.size() * 3 + 2);
        char *out = m_data;
        out[m_size++] = '"';
        for (; p < end; ++p) {
            const char16_t unit = *p;
            if (unit < 0x80) {
                if (unit >= 0x20 && unit != '"' && unit != '\\') {
                    out[m_size++] = char(unit);
                    continue;
                }
                // Stays 0 for a control character that has no two-byte escape.
                char short_ = 0;
                switch (unit) {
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
                    out[m_size++] = '\\';
                    out[m_size++] = short_;
                } else {
                    // Makes room for this escape and three bytes for each unit still to come, so
                    // the unchecked writes after it stay covered.
                    reserve(6 + (end - p) * 3);
                    out = m_data;
                    escape(unit);
                }
                continue;
            }
            if (unit < 0x800) {
                out[m_size++] = char(0xC0 | (unit >> 6));
                out[m_size++] = char(0x80 | (unit & 0x3F));
                continue;
            }
            if (unit >= 0xD800 && unit < 0xE000) {
                if (unit < 0xDC00 && p + 1 < end && p[1] >= 0xDC00 && p[1] < 0xE000) {
                    // D83D DE00 gives 0x10000 + 0xF400 + 0x200, which is U+1F600, written as F0 9F
                    // 98 80. These four bytes fit in the six reserved for the two units.
                    const char32_t codePoint = 0x10000 + (char32_t(unit - 0xD800) << 10) + (p[1] - 0xDC00);
                    ++p;
                    out[m_size++] = char(0xF0 | (codePoint >> 18));
                    out[m_size++] = char(0x80 | ((codePoint >> 12) & 0x3F));
                    out[m_size++] = char(0x80 | ((codePoint >> 6) & 0x3F));
                    out[m_size++] = char(0x80 | (codePoint & 0x3F));
                    continue;
                }
                // Not a character: the text cannot hold it as UTF-8.
                writeThreeBytes(out, replacementCharacter);
                continue;
            }
            if (unit == 0x2028 || unit == 0x2029) {
                // Line and paragraph separators break lines for some readers.
                reserve(6 + (end - p) * 3);
                out = m_data;
                escape(unit);
                continue;
            }
            writeThreeBytes(out, unit);
        }
        // The closing quote: the first reserve counted it.
        reserve(1);
        m_data[m_size++] = '"';
    }

    // Meant for units from 0x800 up, since smaller ones would come out overlong. 0x20AC gives E2
    // 82 AC.
    void writeThreeBytes(char *out, char16_t unit)
    {
        out[m_size++] = char(0xE0 | (unit >> 12));
        out[m_size++] = char(0x80 | ((unit >> 6) & 0x3F));
        out[m_size++] = char(0x80 | (unit & 0x3F));
    }

    // Reused from one text to the next on the same thread, so writing costs
    // one allocation: the result's.
    static thread_local std::string m_buffer;
    // Fetched anew for each Writer, since an earlier one may have moved or replaced the buffer.
    char *m_data = m_buffer.data();
    qsizetype m_size = 0;
};

thread_local std::string Writer::m_buffer = std::string(initialBuffer, '\0');

} // namespace

std::optional<J> read(QByteArrayView utf8, QString *error)
{
    return Reader(utf8).document(error);
}

// A NaN or an infinity anywhere in the tree means no result at all, so a partial text does not get
// out.
std::optional<QByteArray> write(const J &value)
{
    Writer writer;
    if (!writer.writeValue(value))
        return std::nullopt;
    return writer.take();
}

} // namespace jcodec
