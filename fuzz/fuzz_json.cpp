// J::decode and J::encode on any bytes: whatever decodes encodes, as one
// line, and reads back as the same value and the same text; a bounded decode
// accepts nothing the plain one refuses; nothing crashes or leaks.

#include "base/j.h"

#include <cstddef>
#include <cstdint>

namespace {

void check(bool condition)
{
    if (!condition)
        __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArrayView text(reinterpret_cast<const char *>(data), qsizetype(size));
    QString error;
    const std::optional<J> value = J::decode(text, &error);

    J::DecodeError bounded;
    const std::optional<J> limited = J::decode(text, bounded, 64);
    check(!limited || (value && *limited == *value));
    check(limited || (bounded.offset >= 0 && bounded.offset <= text.size()));

    if (!value) {
        check(!error.isEmpty());
        return 0;
    }
    const std::optional<QByteArray> encoded = value->encode();
    check(encoded.has_value());
    check(!encoded->contains('\n') && !encoded->contains('\r'));
    const std::optional<J> back = J::decode(*encoded);
    check(back && *back == *value);
    check(back->encode() == encoded);
    return 0;
}
