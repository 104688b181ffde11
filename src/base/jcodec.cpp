/*
 * Turns UTF-8 JSON into J values and back. Reader is a recursive-descent parser with one cursor
 * over the raw bytes; the first failure records its reason and place, and every level then returns
 * false. Writer walks a value recursively into a buffer and copies the finished text out once.
 * Both count nesting against maxDepth in the same way, so a depth that one writes the other
 * accepts. The name cache and the write buffer belong to the thread, so threads need no locks, but
 * one thread must not have two Writers in use at once.
 */
#include "jcodec.h"

#include "jsonchars.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <memory>
#include <string>

namespace jcodec {

// Builds the objects the reader has read, whose keys it composed already.
class Builder
{
public:
    // QMap takes over the finished tree without inserting again. A key that is not composed would
    // be kept as it is, and lookups would miss it.
    static J object(std::map<QString, J> &&members) { return J(J::Object(std::move(members)), J::KeysComposed()); }
};

namespace {

using jsonchars::decodeUtf8;
using jsonchars::plainRunEnd;
using jsonchars::replacementCharacter;

// Integers of this size and below are exact in a double.
constexpr double exactIntegerLimit = 9007199254740992.0; // 2^53
// In bytes: the size the write buffer starts with and returns to after a huge text.
constexpr std::size_t initialBuffer = 4096;

inline int hexDigit(unsigned char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    // Setting this bit turns 'A' (0x41) into 'a' (0x61), so one range covers both cases: 'B' gives
    // 11. No byte other than a hex letter lands in that range.
    c |= 0x20;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

inline bool isDigit(unsigned char c)
{
    return c >= '0' && c <= '9';
}

QString composedKey(const QString &name)
{
    return jsonchars::mayChangeUnderNfc(name) ? name.normalized(QString::NormalizationForm_C) : name;
}

// A string's UTF-16 units as they are decoded: on the stack up to a
// definition's usual length, so the finished text costs one allocation.
class Units
{
public:
    Units() = default;
    // m_data may point into m_local, so a copied object would write into the buffer of the one it
    // came from.
    Units(const Units &) = delete;
    Units &operator=(const Units &) = delete;

    void appendAscii(const unsigned char *p, qsizetype length)
    {
        char16_t *out = room(length);
        for (qsizetype i = 0; i < length; ++i)
            out[i] = p[i];
        m_size += length;
    }

    void append(char16_t unit)
    {
        *room(1) = unit;
        ++m_size;
    }

    void appendCodePoint(char32_t codePoint)
    {
        if (codePoint < 0x10000) {
            append(char16_t(codePoint));
            return;
        }
        // U+1F600 less 0x10000 is 0xF600. Its upper bits, 0x3D, give 0xD83D, and its lower ten,
        // 0x200, give 0xDE00.
        char16_t *out = room(2);
        out[0] = char16_t(0xD800 + ((codePoint - 0x10000) >> 10));
        out[1] = char16_t(0xDC00 + ((codePoint - 0x10000) & 0x3FF));
        m_size += 2;
    }

    QString text() const { return QString(reinterpret_cast<const QChar *>(m_data), m_size); }

private:
    // Returns the place to write once `more` units fit, without counting them: the caller adds to
    // m_size after writing. The pointer holds only until the next call, which may move the buffer.
    char16_t *room(qsizetype more)
    {
        if (m_capacity - m_size < more)
            grow(more);
        return m_data + m_size;
    }

    void grow(qsizetype more)
    {
        // Doubling keeps repeated appends cheap, and a longer run gets just what it needs: with
        // 1000 of 1024 units used and 5000 to come, the capacity becomes 6000.
        const qsizetype capacity = std::max(m_capacity * 2, m_size + more);
        auto heap = std::make_unique_for_overwrite<char16_t[]>(std::size_t(capacity));
        // Copied before m_heap is replaced, because m_data may point into the buffer that m_heap
        // still owns.
        std::memcpy(heap.get(), m_data, std::size_t(m_size) * sizeof(char16_t));
        m_heap = std::move(heap);
        m_data = m_heap.get();
        m_capacity = capacity;
    }

    char16_t m_local[1024];
    std::unique_ptr<char16_t[]> m_heap;
    char16_t *m_data = m_local;
    qsizetype m_size = 0;
    qsizetype m_capacity = qsizetype(std::size(m_local));
};

// Member names read lately on this thread. Replies repeat the same few names,
// and a shared copy of a cached one costs no allocation.
class NameCache
{
public:
    // Also the size of a slot's byte array, so a longer name has to bypass the cache.
    static constexpr qsizetype longestName = 32;

    // An ASCII name without escapes.
    QString name(const unsigned char *p, qsizetype length)
    {
        const char *bytes = reinterpret_cast<const char *>(p);
        if (length > longestName)
            return QString::fromLatin1(bytes, length);
        // The ends and the middle tell the names of one protocol apart;
        // a clash costs only an allocation.
        quint32 hash = quint32(length) * 0x9E3779B1u;
        // An empty name has no bytes to read, so its hash comes from the length alone.
        if (length > 0)
            hash ^= quint32(p[0]) << 16 ^ quint32(p[length / 2]) << 8 ^ p[length - 1];
        hash *= 0x85EBCA6Bu;
        // The top byte of the product, 0 to 255, picks one of the 256 slots. The high bits of a
        // multiplication depend on all the bits below them, which spreads similar names.
        Slot &slot = m_slots[(hash >> 24) % m_slots.size()];
        // The hash only chooses the slot; length and bytes decide whether the name is the same. On
        // a clash the newer name takes the slot, and texts handed out earlier keep their own share
        // of the old one.
        if (slot.length != length || std::memcmp(slot.bytes, p, std::size_t(length)) != 0) {
            slot.name = QString::fromLatin1(bytes, length);
            slot.length = length;
            std::memcpy(slot.bytes, p, std::size_t(length));
        }
        return slot.name;
    }

private:
    struct Slot
    {
        QString name;
        // No real length is -1, so an unused slot never matches, not even for the empty name.
        qsizetype length = -1;
        unsigned char bytes[longestName];
    };
    std::array<Slot, 256> m_slots;
};

// Values are immutable, so one empty array and one empty object serve every
// reply that has one.
const J &emptyArray()
{
    static const J value{J::Array()};
    return value;
}

const J &emptyObject()
{
    static const J value{J::Object()};
    return value;
}

// Reads one text, once. Each read function expects m_p on the first byte of its item and on
// success leaves it just past the last. None of them skips the space that follows; that is up to
// the caller.
class Reader
{
public:
    Reader(QByteArrayView text, qsizetype maxValues)
        : m_begin(reinterpret_cast<const unsigned char *>(text.data()))
        , m_p(m_begin)
        , m_end(m_begin + text.size())
        , m_valuesLeft(maxValues < 0 ? std::numeric_limits<qsizetype>::max() : maxValues)
    {
    }

    std::optional<J> document(J::DecodeError *error)
    {
        J value;
        skipSpace();
        if (readValue(value, 0)) {
            skipSpace();
            // Only space may follow the value: "1 2" fails with offset 2, the place of the second
            // number.
            if (m_p == m_end)
                return value;
            fail("unexpected text after the value");
        }
        if (error) {
            error->kind = m_errorKind;
            error->offset = m_errorAt - m_begin;
            error->reason = m_error;
        }
        return std::nullopt;
    }

private:
    // Returns false so that a caller can fail and return in one statement. The offset is where m_p
    // stands at the call, so a caller that wants to point elsewhere moves m_p first. `what` must
    // be a string literal or live as long, since only the pointer is passed on.
    bool fail(const char *what, J::DecodeError::Kind kind = J::DecodeError::Kind::Syntax)
    {
        m_error = what;
        m_errorKind = kind;
        m_errorAt = m_p;
        return false;
    }

    void skipSpace()
    {
        // The first comparison turns most bytes away with one test. Only these four count as space
        // in JSON, so a form feed ends the run.
        while (m_p < m_end && *m_p <= ' ' && (*m_p == ' ' || *m_p == '\n' || *m_p == '\r' || *m_p == '\t'))
            ++m_p;
    }

    bool literal(const char *word, std::size_t length)
    {
        // Only the word itself is compared: "nullx" passes here and fails at the x, where the
        // caller expects something else.
        if (std::size_t(m_end - m_p) < length || std::memcmp(m_p, word, length) != 0)
            return fail("invalid literal");
        m_p += length;
        return true;
    }

    // `depth` is the number of containers around this value; a container is passed one more,
    // counting itself.
    bool readValue(J &out, int depth)
    {
        if (m_p == m_end)
            return fail("unexpected end of text");
        // Each value costs one before its kind is known, containers included. A limit of 3 admits
        // [1,2], an array and two numbers, but not [1,2,3]. A negative limit was replaced by the
        // largest count in the constructor.
        if (--m_valuesLeft < 0)
            return fail("too many values", J::DecodeError::Kind::TooManyValues);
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
            if (!readString(text, false))
                return false;
            out = J(std::move(text));
            return true;
        }
        case '[':
            return readArray(out, depth + 1);
        case '{':
            return readObject(out, depth + 1);
        // Any other byte goes to the number reader, which reports it if no number can start with
        // it.
        default:
            return readNumber(out);
        }
    }

    bool readArray(J &out, int depth)
    {
        // Tested before the bracket is taken, so the offset names the container that is one too
        // deep. The limit also bounds the recursion, and with it the stack.
        if (depth > maxDepth)
            return fail("nesting too deep", J::DecodeError::Kind::TooDeep);
        ++m_p; // [
        skipSpace();
        // With the empty array settled here, the loop can demand a value every time round. That is
        // what makes "[1,]" fail at the closing bracket.
        if (m_p < m_end && *m_p == ']') {
            ++m_p;
            out = emptyArray();
            return true;
        }
        J::Array items;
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
            return fail("nesting too deep", J::DecodeError::Kind::TooDeep);
        ++m_p; // {
        skipSpace();
        if (m_p < m_end && *m_p == '}') {
            ++m_p;
            out = emptyObject();
            return true;
        }
        // Built as the map QMap wraps, so keys and values move in. Writers
        // sort their members, so the end is the place to try first.
        std::map<QString, J> members;
        for (;;) {
            skipSpace();
            // Reached after a comma as well, so {"a":1,} fails at the closing brace.
            if (m_p == m_end || *m_p != '"')
                return fail("expected a member name");
            // Comes back composed, so the comparison and the map below already work on the final
            // spelling.
            QString key;
            if (!readString(key, true))
                return false;
            skipSpace();
            if (m_p == m_end || *m_p != ':')
                return fail("expected ':'");
            ++m_p;
            skipSpace();
            J member;
            if (!readValue(member, depth))
                return false;
            // In order, one comparison places the member; a repeated name
            // replaces the earlier member.
            if (!members.empty() && members.rbegin()->first < key)
                members.emplace_hint(members.end(), std::move(key), std::move(member));
            else
                members.insert_or_assign(std::move(key), std::move(member));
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
            out = Builder::object(std::move(members));
            return true;
        }
    }

    // Most strings are plain ASCII: found sixteen bytes at a time and
    // widened in one step; member names come from the thread's cache.
    bool readString(QString &out, bool name)
    {
        ++m_p; // opening quote
        const unsigned char *start = m_p;
        // Stops at a byte that needs a closer look. If that is the closing quote, the whole string
        // is plain ASCII, and widening it as Latin-1 is exact.
        m_p = plainRunEnd(m_p, m_end);
        if (m_p < m_end && *m_p == '"') {
            const qsizetype length = m_p - start;
            ++m_p;
            out = name ? m_names.name(start, length)
                       : QString::fromLatin1(reinterpret_cast<const char *>(start), length);
            return true;
        }
        // m_p stays on the byte that ended the plain run, and `start` lets the slower path copy
        // that run without scanning it again.
        if (!readMixedString(start, out))
            return false;
        // Keys are held composed: canonically equivalent names are one
        // member, and the later one wins as for any repeated name.
        if (name)
            out = composedKey(out);
        return true;
    }

    // Past the plain start of a string that holds escapes or other than
    // ASCII: decoded from UTF-8 and validated in the same pass. Kept out of
    // line so its buffer is not on the stack of every nesting level.
    Q_NEVER_INLINE bool readMixedString(const unsigned char *start, QString &out)
    {
        Units units;
        units.appendAscii(start, m_p - start);
        // Each turn deals with what stopped the last scan and then copies the next plain run. In
        // "ab\ncd" the run "ab" is in already; the first turn adds the line break and "cd", and
        // the second meets the closing quote.
        for (;;) {
            if (m_p == m_end)
                return fail("unterminated string");
            const unsigned char c = *m_p;
            if (c == '"') {
                ++m_p;
                out = units.text();
                return true;
            }
            if (c >= 0x80) {
                // Neighbouring characters outside ASCII are taken in one go, so Chinese text does
                // not start a plain scan after each character.
                do {
                    char32_t codePoint;
                    // A length of 0 means an invalid sequence. m_p has not moved yet, so the
                    // offset is that of its first byte.
                    const int length = decodeUtf8(m_p, m_end, codePoint);
                    if (length == 0)
                        return fail("invalid UTF-8", J::DecodeError::Kind::InvalidUtf8);
                    units.appendCodePoint(codePoint);
                    m_p += length;
                } while (m_p < m_end && *m_p >= 0x80);
            } else if (c == '\\') {
                if (!readEscape(units))
                    return false;
            } else if (c < 0x20) {
                return fail("unescaped control character in a string");
            }
            const unsigned char *run = m_p;
            m_p = plainRunEnd(m_p, m_end);
            units.appendAscii(run, m_p - run);
        }
    }

    // Four hex digits at `p`, or -1.
    int hex4(const unsigned char *p) const
    {
        if (m_end - p < 4)
            return -1;
        // Four bits a digit: "00E9" gives 0, 0, 14 and then 14 * 16 + 9 = 233, which is U+00E9.
        int value = 0;
        for (int i = 0; i < 4; ++i) {
            const int digit = hexDigit(p[i]);
            if (digit < 0)
                return -1;
            value = value << 4 | digit;
        }
        return value;
    }

    bool readEscape(Units &units)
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
            // Back onto the letter after the backslash, so that the offset points at it.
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
                // hex4 checks the bounds itself, and its -1 fails the range test below like any
                // other unit that is no low surrogate.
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
        // A low surrogate that gets here had no high one before it. Replacing it keeps escapes
        // from leaving half a pair in the text.
        units.append(unit >= 0xDC00 && unit < 0xE000 ? replacementCharacter : char16_t(unit));
        return true;
    }

    // Checks the grammar by hand before converting, because from_chars also takes forms that JSON
    // forbids, such as "01" and "1.". The scan also tells plain integers from numbers with a
    // fraction or an exponent.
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
        // A leading zero has to be the whole integer part: 0.5 and 0e1 pass, 05 does not.
        if (*m_p == '0') {
            ++m_p;
            if (m_p < m_end && isDigit(*m_p))
                return fail("leading zero in a number");
        } else {
            while (m_p < m_end && isDigit(*m_p))
                ++m_p;
        }
        // Counted without the sign, so -123 has three digits.
        const qsizetype integerDigits = m_p - integerStart;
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
            // The largest value here, 999999999999999, lies below 2^53, so the double holds it
            // exactly. A number of 16 digits may lie above that.
            qint64 value = 0;
            for (const unsigned char *d = integerStart; d < m_p; ++d)
                value = value * 10 + (*d - '0');
            out = J(negative ? -double(value) : double(value)); // "-0" keeps its sign
            return true;
        }
        double value = 0;
        const auto *first = reinterpret_cast<const char *>(start);
        const auto *last = reinterpret_cast<const char *>(m_p);
        // Unlike strtod it ignores the locale, so the decimal point is always a dot. The range
        // starts at the minus sign, which it accepts.
        const std::from_chars_result result = std::from_chars(first, last, value);
        // The same code stands for too large and too small, and `value` is left unset by the call,
        // so the digits themselves have to tell the two apart.
        if (result.ec == std::errc::result_out_of_range) {
            if (overflows(integerStart, m_p)) {
                // The offset should name the start of the number rather than its end.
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
        // 1e400 has magnitude 1 and exponent 400, a sum of 401: too large. 0.001e-400 has
        // magnitude -2 and exponent -400, a sum of -402: too small. The range of a double ends
        // near 10^308 and 10^-324, so for a number outside it the sign of the sum decides.
        qint64 magnitude = 0; // position of the first significant digit
        bool seen = false;
        bool fraction = false;
        for (; p < end && *p != 'e' && *p != 'E'; ++p) {
            if (*p == '.') {
                fraction = true;
                continue;
            }
            // Zeros before the first significant digit count only behind the point, where each one
            // makes the number ten times smaller.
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
            // The cap keeps an exponent of any length from overflowing: 2^40 times ten plus a
            // digit still fits a qint64.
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
    qsizetype m_valuesLeft;
    const char *m_error = "";
    J::DecodeError::Kind m_errorKind = J::DecodeError::Kind::Syntax;
    const unsigned char *m_errorAt = nullptr;
    // Per thread: replies repeat their member names.
    static thread_local NameCache m_names;
};

thread_local NameCache Reader::m_names;

// The text is the first m_size bytes of the buffer; what lies behind them is spare room or left
// over from an earlier text. When writing fails the text is incomplete and must not be taken.
class Writer
{
public:
    Writer() = default;
    Writer(const Writer &) = delete;
    Writer &operator=(const Writer &) = delete;
    // The threshold is 4096 * 256 bytes, or 1 MiB. Swapping with a new string gives the large
    // block back, whereas resizing down would keep its capacity.
    ~Writer()
    {
        // One huge text must not pin its buffer for the thread's lifetime.
        if (m_buffer.size() > initialBuffer * 256)
            std::string(initialBuffer, '\0').swap(m_buffer);
    }

    // `depth`: the arrays and objects around `value`.
    bool writeValue(const J &value, int depth)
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
            // An outermost array has depth 0 and is the first level, so exactly maxDepth levels
            // pass. Reader counts the container itself and therefore compares with > instead.
            if (depth >= maxDepth)
                return false;
            const J::Array &items = value.arrayValue();
            put('[');
            for (qsizetype i = 0; i < items.size(); ++i) {
                if (i > 0)
                    put(',');
                if (!writeValue(items[i], depth + 1))
                    return false;
            }
            put(']');
            return true;
        }
        case J::Kind::Object: {
            if (depth >= maxDepth)
                return false;
            const J::Object &members = value.objectValue();
            put('{');
            bool first = true;
            // The map runs in key order, so the text does not depend on the order of insertion,
            // and reading it back finds each name after the one before.
            for (auto it = members.cbegin(); it != members.cend(); ++it) {
                if (!first)
                    put(',');
                first = false;
                writeString(it.key());
                put(':');
                if (!writeValue(it.value(), depth + 1))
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
    void reserve(qsizetype more)
    {
        if (m_size + more <= qsizetype(m_buffer.size()))
            return;
        // At least doubled, so many small appends cost few moves: a full buffer of 4096 bytes that
        // needs 10 more grows to 8192.
        m_buffer.resize(std::max<std::size_t>(std::size_t(m_size + more), m_buffer.size() * 2));
        // Resizing may move the bytes, so m_data has to follow, and a pointer taken before the
        // call is stale.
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
        // JSON cannot express NaN or an infinity; false here makes the whole text fail.
        if (!std::isfinite(number))
            return false;
        // The longest shortest form of a double, such as -2.2250738585072014e-308, has 24
        // characters, so the conversions below cannot run out of room. Reserving comes before
        // `first` is taken, as it may move the buffer.
        reserve(32);
        char *first = m_data + m_size;
        char *last = first + 32;
        // Negative zero is written by hand, as a qint64 would lose its sign. Whole numbers go
        // through qint64, so that 1e15 comes out as 1000000000000000 and not as 1e+15.
        std::to_chars_result result;
        if (number == 0 && std::signbit(number))
            result = {std::copy_n("-0", 2, first), std::errc()};
        else if (std::abs(number) < exactIntegerLimit && std::trunc(number) == number)
            result = std::to_chars(first, last, qint64(number));
        else
            result = std::to_chars(first, last, number); // shortest form that reads back the same
        m_size = result.ptr - m_data;
        return true;
    }

    void writeString(const QString &text)
    {
        const auto *p = reinterpret_cast<const char16_t *>(text.constData());
        // Six bytes a unit cover the longest escape.
        reserve(text.size() * 6 + 2);
        // The function returns the position behind the last byte it wrote, and the distance from
        // the start is the new size.
        m_size = jsonchars::writeUtf16String(m_data + m_size, p, p + text.size()) - m_data;
    }

    // Reused from one text to the next on the same thread, so writing costs
    // one allocation: the result's.
    static thread_local std::string m_buffer;
    char *m_data = m_buffer.data();
    qsizetype m_size = 0;
};

// Filled rather than merely reserved, because the size of the string is what reserve() takes as
// the room there is.
thread_local std::string Writer::m_buffer = std::string(initialBuffer, '\0');

} // namespace

std::optional<J> read(QByteArrayView utf8, J::DecodeError *error, qsizetype maxValues)
{
    return Reader(utf8, maxValues).document(error);
}

std::optional<QByteArray> write(const J &value)
{
    Writer writer;
    // A partial text stays behind in the buffer and is overwritten by the next Writer, which
    // starts again at size 0.
    if (!writer.writeValue(value, 0))
        return std::nullopt;
    return writer.take();
}

} // namespace jcodec
