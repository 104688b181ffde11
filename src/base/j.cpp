/*
 * Implements a value whose arrays and objects sit behind shared pointers to constant data, so
 * copying is cheap and a stored container is not altered in place. Accessors test the held kind
 * and fall back to a neutral value, a static one where they return a reference. Keys are composed
 * to NFC when an object is built, here or in the decoder, and lookups compose theirs the same way;
 * the two sides must change together. Conversion to and from text is left to jcodec, and
 * destruction uses per-thread state to limit its recursion.
 */
#include "j.h"

#include "jcodec.h"
#include "jsonchars.h"

#include <QDebug>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>
#include <vector>

namespace {

using jsonchars::mayChangeUnderNfc;

// Lives until the program ends, so a chained read such as value["a"]["b"] can go on over missing
// members: each step returns this same null.
const J &nullValue()
{
    static const J value;
    return value;
}

const J::Array &emptyArray()
{
    static const J::Array value;
    return value;
}

const J::Object &emptyObject()
{
    static const J::Object value;
    return value;
}

QString composed(const QString &text)
{
    return mayChangeUnderNfc(text) ? text.normalized(QString::NormalizationForm_C) : text;
}

// Rebuilds the whole map at the first key that changes, otherwise hands back the one it got.
// Insertion follows key order and overwrites: "e" with U+0301 sorts before U+00E9, so the value
// under U+00E9 stays.
J::Object withComposedKeys(J::Object members)
{
    for (auto it = members.cbegin(); it != members.cend(); ++it) {
        // The quick check may raise a false alarm; comparing the composed key spares a rebuild
        // that would change nothing.
        if (!mayChangeUnderNfc(it.key()) || composed(it.key()) == it.key())
            continue;
        J::Object rebuilt;
        for (auto member = members.cbegin(); member != members.cend(); ++member)
            rebuilt.insert(composed(member.key()), member.value());
        return rebuilt;
    }
    return members;
}

// Destruction of nested values: how deep it recurses before the rest waits
// in a list that the outermost destructor works through.
constexpr int maxTeardownDepth = 128;

// `deferred` is set while an outermost container is being destroyed on this thread, and `depth`
// counts the container destructors running at that moment.
struct Teardown
{
    int depth = 0;
    std::vector<J> *deferred = nullptr;
};

// Trivially destructible, so values destroyed at exit may still use it; in
// the static TLS block, as the library is loaded with the program, so that
// reaching it costs no call.
thread_local Teardown teardown __attribute__((tls_model("initial-exec")));

} // namespace

J::~J()
{
    if (m_value.index() < std::size_t(Kind::Array))
        return;
    Teardown &state = teardown;
    if (state.deferred) {
        if (state.depth >= maxTeardownDepth) {
            state.deferred->push_back(std::move(*this));
            return;
        }
        ++state.depth;
        // Releases the payload inside the body, while the level is counted. Left to the member's
        // own destructor, the nested values would go after the count had dropped again.
        m_value = std::monostate();
        --state.depth;
        return;
    }
    std::vector<J> deferred;
    state.deferred = &deferred;
    // The outermost value is level 1. In a single chain of nested arrays, level 129 therefore
    // finds depth 128 and is put off; taken from the list it starts again at 0.
    state.depth = 1;
    m_value = std::monostate();
    state.depth = 0;
    // `deferred` is still set, so destroying `next` takes the counted path above and may add to
    // the list again. The loop ends when nothing was added.
    while (!deferred.empty()) {
        J next = std::move(deferred.back());
        deferred.pop_back();
    }
    state.deferred = nullptr;
}

J::J(Array value) : m_value(std::make_shared<const Array>(std::move(value))) {}

J::J(Object value) : m_value(std::make_shared<const Object>(withComposedKeys(std::move(value)))) {}

// The keys must be composed already: one that is not would be stored as it is and missed by
// lookups, which compose theirs.
J::J(Object value, KeysComposed) : m_value(std::make_shared<const Object>(std::move(value))) {}

J J::strings(const QStringList &texts)
{
    Array items;
    items.reserve(texts.size());
    for (const QString &text : texts)
        items.append(J(text));
    return J(std::move(items));
}

std::optional<J> J::decode(QByteArrayView utf8, QString *error)
{
    if (!error)
        return jcodec::read(utf8, nullptr);
    DecodeError failure;
    std::optional<J> value = jcodec::read(utf8, &failure);
    // On success *error keeps whatever it held before.
    if (!value)
        *error = failure.message();
    return value;
}

std::optional<J> J::decode(QByteArrayView utf8, DecodeError &error, qsizetype maxValues)
{
    // A negative limit means no limit to the reader, so it becomes 0 here, with which even the
    // text 1 fails.
    return jcodec::read(utf8, &error, std::max<qsizetype>(maxValues, 0));
}

QString J::DecodeError::message() const
{
    return QStringLiteral("%1 at offset %2").arg(QLatin1String(reason)).arg(offset);
}

std::optional<QByteArray> J::encode() const
{
    return jcodec::write(*this);
}

// The key wraps the caller's characters without copying them: member reads
// sit on every reply's path.
const J &J::operator[](QStringView key) const
{
    if (const auto *object = std::get_if<ObjectPtr>(&m_value)) {
        // The borrowed key points into the caller's characters and is valid for this lookup alone;
        // it must not be stored.
        const auto it = (*object)->constFind(mayChangeUnderNfc(key)
                                                 ? key.toString().normalized(QString::NormalizationForm_C)
                                                 : QString::fromRawData(key.data(), key.size()));
        if (it != (*object)->constEnd())
            return it.value();
    }
    return nullValue();
}

// Names are short ASCII literals: widened on the stack, so that a read by
// literal allocates nothing either.
const J &J::operator[](const char *key) const
{
    char16_t units[64];
    qsizetype length = 0;
    for (; key[length] != '\0'; ++length) {
        // A name of 64 characters still fits. The 65th, or a byte outside ASCII, sends the whole
        // name through a QString.
        if (length == qsizetype(std::size(units)) || uchar(key[length]) >= 0x80)
            return (*this)[QString::fromUtf8(key)];
        units[length] = char16_t(key[length]);
    }
    return (*this)[QStringView(units, length)];
}

bool J::contains(QStringView key) const
{
    const auto *object = std::get_if<ObjectPtr>(&m_value);
    if (!object)
        return false;
    if (mayChangeUnderNfc(key))
        return (*object)->contains(key.toString().normalized(QString::NormalizationForm_C));
    return (*object)->contains(QString::fromRawData(key.data(), key.size()));
}

QString J::text() const
{
    if (const auto *string = std::get_if<QString>(&m_value))
        return *string;
    return {};
}

qint64 J::intValue() const
{
    const auto *number = std::get_if<double>(&m_value);
    // NaN fails both range tests below, and converting it to an integer would be undefined.
    if (!number || std::isnan(*number))
        return 0;
    const double truncated = std::trunc(*number);
    // 2^63 is exactly representable; anything at or beyond it clamps.
    constexpr double limit = 9223372036854775808.0;
    if (truncated >= limit)
        return std::numeric_limits<qint64>::max();
    // -2^63 is itself a valid qint64, so only smaller values clamp, while the upper test has to
    // include its limit. -2.7 gives -2, and 1e30 gives the largest qint64.
    if (truncated < -limit)
        return std::numeric_limits<qint64>::min();
    return qint64(truncated);
}

double J::doubleValue() const
{
    if (const auto *number = std::get_if<double>(&m_value))
        return *number;
    return 0;
}

bool J::boolValue() const
{
    if (const auto *flag = std::get_if<bool>(&m_value))
        return *flag;
    return false;
}

const J::Array &J::arrayValue() const
{
    if (const auto *array = std::get_if<ArrayPtr>(&m_value))
        return **array;
    return emptyArray();
}

QStringList J::texts() const
{
    QStringList list;
    for (const J &item : arrayValue())
        list.append(item.text());
    return list;
}

const J::Object &J::objectValue() const
{
    if (const auto *object = std::get_if<ObjectPtr>(&m_value))
        return **object;
    return emptyObject();
}

bool operator==(const J &a, const J &b)
{
    if (a.kind() != b.kind())
        return false;
    switch (a.kind()) {
    case J::Kind::Null:
        return true;
    case J::Kind::Bool:
        return a.boolValue() == b.boolValue();
    case J::Kind::Number:
        // As doubles compare: 0 equals -0, and NaN differs even from itself.
        return a.doubleValue() == b.doubleValue();
    case J::Kind::String: {
        const QString &x = std::get<QString>(a.m_value);
        const QString &y = std::get<QString>(b.m_value);
        // The plain comparison settles the common case before two normalizations are paid for.
        return x == y || x.normalized(QString::NormalizationForm_C) == y.normalized(QString::NormalizationForm_C);
    }
    case J::Kind::Array:
        return a.arrayValue() == b.arrayValue();
    case J::Kind::Object:
        return a.objectValue() == b.objectValue();
    }
    return false;
}

QDebug operator<<(QDebug debug, const J &value)
{
    QDebugStateSaver saver(debug);
    const auto text = value.encode();
    debug.noquote() << "J(" << (text ? QString::fromUtf8(*text) : QStringLiteral("<not encodable>")) << ')';
    return debug;
}
