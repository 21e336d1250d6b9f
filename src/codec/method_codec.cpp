/*
 * Writes values, method calls and replies as tagged bytes and reads them back. Encoding appends to
 * one byte vector through put, which calls itself for the contents of lists and maps. Decoding
 * moves a Reader once over the caller's buffer, and its value method mirrors put case by case, so
 * a change to one needs the same change to the other. Calls and replies are values laid end to
 * end, and a decoder must finish with expectEnd so that leftover bytes are refused. Malformed
 * input leaves as DecodeError.
 */
#include "codec/method_codec.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <utility>

namespace vindrel::codec {

namespace {

// These numbers are the wire format itself: renumbering one makes messages unreadable to a side
// built with the old numbers.
enum Tag : std::uint8_t {
    tagNull = 0,
    tagFalse = 1,
    tagTrue = 2,
    tagInt32 = 3,
    tagInt64 = 4,
    tagFloat64 = 5,
    tagText = 6,
    tagBytes = 7,
    tagList = 8,
    tagMap = 9,
};

// First byte of a non-empty reply. It is a separate numbering from Tag, so 0 here means success
// and not null.
enum ReplyTag : std::uint8_t { replySuccess = 0, replyError = 1 };

// Decoding grows lists and maps as their elements arrive beyond this: a count
// only says what the sender claims, and nested claims must not multiply.
constexpr std::size_t kMaxReserve = 1024;

// Writes the lowest byte first whatever the machine's own byte order: 0x01020304 in 4 bytes
// becomes 04 03 02 01.
void putLittleEndian(Bytes& out, std::uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i)
        out.push_back(std::uint8_t((value >> (8 * i)) & 0xFF));
}

// Sizes and counts: unsigned LEB128.
void putSize(Bytes& out, std::uint64_t size) {
    // The test comes last so that size 0 still writes one byte. For 300 the low seven bits are
    // 0x2C, sent as AC because more follows, then 300 >> 7 = 2 is sent as 02.
    do {
        std::uint8_t byte = size & 0x7F;
        size >>= 7;
        if (size)
            byte |= 0x80;
        out.push_back(byte);
    } while (size);
}

void put(Bytes& out, const Value& value) {
    switch (value.kind()) {
    case Value::Kind::null:
        out.push_back(tagNull);
        break;
    case Value::Kind::boolean:
        out.push_back(value.toBool() ? tagTrue : tagFalse);
        break;
    case Value::Kind::int32:
        out.push_back(tagInt32);
        // Narrowing to 32 bits before going unsigned keeps the two's complement pattern: -2 is
        // written as FE FF FF FF.
        putLittleEndian(out, std::uint32_t(std::int32_t(value.toInteger())), 4);
        break;
    case Value::Kind::int64:
        out.push_back(tagInt64);
        putLittleEndian(out, std::uint64_t(value.toInteger()), 8);
        break;
    case Value::Kind::float64: {
        out.push_back(tagFloat64);
        const double d = value.toDouble();
        std::uint64_t bits;
        // The bit pattern is copied, not the number converted, so NaN and -0.0 keep their exact
        // bits.
        std::memcpy(&bits, &d, sizeof bits);
        putLittleEndian(out, bits, 8);
        break;
    }
    case Value::Kind::text:
        out.push_back(tagText);
        // The size counts UTF-8 bytes, not characters: a lone é counts as 2.
        putSize(out, value.toText().size());
        out.insert(out.end(), value.toText().begin(), value.toText().end());
        break;
    case Value::Kind::bytes:
        out.push_back(tagBytes);
        putSize(out, value.toBytes().size());
        out.insert(out.end(), value.toBytes().begin(), value.toBytes().end());
        break;
    case Value::Kind::list:
        out.push_back(tagList);
        putSize(out, value.items().size());
        for (const auto& item : value.items())
            put(out, item);
        break;
    case Value::Kind::map:
        out.push_back(tagMap);
        putSize(out, value.entries().size());
        // Key comes before value, in stored order and with duplicates kept; the map case of
        // Reader::value relies on this layout.
        for (const auto& entry : value.entries()) {
            put(out, entry.key);
            put(out, entry.value);
        }
        break;
    }
}

// A cursor over bytes it does not own, so the buffer must outlive it. pos_ moves only after need
// has agreed, which keeps it at or below size_ and keeps left from wrapping around.
class Reader {
  public:
    // A null pointer counts as an empty buffer whatever size was given, so the first read throws
    // instead of touching it.
    Reader(const std::uint8_t* data, std::size_t size) : data_(data), size_(data ? size : 0) {}

    std::size_t left() const { return size_ - pos_; }

    std::uint8_t byte() {
        need(1);
        return data_[pos_++];
    }

    std::uint64_t littleEndian(int bytes) {
        // One check covers the whole width, so a number cut short throws before any of its bytes
        // is read.
        need(std::size_t(bytes));
        std::uint64_t value = 0;
        for (int i = 0; i < bytes; ++i)
            value |= std::uint64_t(data_[pos_ + std::size_t(i)]) << (8 * i);
        pos_ += std::size_t(bytes);
        return value;
    }

    // A size that cannot exceed what is left: every element takes one byte at least.
    std::size_t size() {
        std::uint64_t value = 0;
        for (int shift = 0;; shift += 7) {
            // Shifts 0, 7, 14, 21 and 28 allow five bytes; a sixth is refused before it is read,
            // which bounds the loop and the shift. AC 02 gives 0x2C + (2 << 7) = 300.
            if (shift > 28)
                throw DecodeError("codec: size too large");
            const std::uint8_t b = byte();
            value |= std::uint64_t(b & 0x7F) << shift;
            if (!(b & 0x80))
                break;
        }
        // Once the value is known to fit in what is left, the cast below cannot lose bits, even
        // where size_t has 32.
        if (value > left())
            throw DecodeError("codec: size beyond the message");
        return std::size_t(value);
    }

    // Returns a pointer into the buffer rather than a copy; callers copy the bytes out at once.
    const std::uint8_t* take(std::size_t n) {
        need(n);
        const std::uint8_t* at = data_ + pos_;
        pos_ += n;
        return at;
    }

    // Reads one value and, for lists and maps, calls itself one level deeper. The root is depth 0,
    // so a value at depth 64 is still read and one at 65 throws before its tag is looked at.
    Value value(int depth) {
        if (depth > kMaxDepth)
            throw DecodeError("codec: nesting too deep");
        switch (byte()) {
        case tagNull:
            return {};
        case tagFalse:
            return Value(false);
        case tagTrue:
            return Value(true);
        case tagInt32:
            // The reverse of the casts in put: FF FF FF FF becomes 0xFFFFFFFF and then -1.
            return Value(std::int32_t(std::uint32_t(littleEndian(4))));
        case tagInt64:
            return Value(std::int64_t(littleEndian(8)));
        case tagFloat64: {
            const std::uint64_t bits = littleEndian(8);
            double d;
            std::memcpy(&d, &bits, sizeof d);
            return Value(d);
        }
        case tagText: {
            const std::size_t n = size();
            const auto* at = take(n);
            std::string text(reinterpret_cast<const char*>(at), n);
            // The check runs on decoding, so a text with broken UTF-8 fails the whole message and
            // no Value is made from it.
            if (!isValidUtf8(text))
                throw DecodeError("codec: text is not valid UTF-8");
            return Value(std::move(text));
        }
        case tagBytes: {
            const std::size_t n = size();
            const auto* at = take(n);
            return Value(Bytes(at, at + n));
        }
        case tagList: {
            const std::size_t n = size();
            Value::List items;
            items.reserve(std::min(n, kMaxReserve));
            for (std::size_t i = 0; i < n; ++i)
                items.push_back(value(depth + 1));
            return Value(std::move(items));
        }
        case tagMap: {
            const std::size_t n = size();
            // Every entry takes two bytes at least.
            if (n > left() / 2)
                throw DecodeError("codec: size beyond the message");
            Value::Map entries;
            entries.reserve(std::min(n, kMaxReserve));
            for (std::size_t i = 0; i < n; ++i) {
                // Two statements fix the reading order to key, then value. Keys may be of any
                // kind, so they are subject to the depth limit too.
                Value key = value(depth + 1);
                Value val = value(depth + 1);
                entries.push_back({std::move(key), std::move(val)});
            }
            return Value(std::move(entries));
        }
        default:
            throw DecodeError("codec: unknown value tag");
        }
    }

    void expectEnd() const {
        if (left() != 0)
            throw DecodeError("codec: bytes after the message");
    }

  private:
    // Compares with what is left instead of adding to pos_, since that sum could overflow for a
    // huge count.
    void need(std::size_t n) const {
        if (n > left())
            throw DecodeError("codec: message is truncated");
    }

    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t pos_ = 0;
};

} // namespace

Value::Value() = default;
Value::Value(std::nullptr_t) {}
// Booleans and both integer widths share int_; kind_ alone tells them apart.
Value::Value(bool value) : kind_(Kind::boolean), int_(value ? 1 : 0) {}
Value::Value(std::int32_t value) : kind_(Kind::int32), int_(value) {}
Value::Value(std::int64_t value) : kind_(Kind::int64), int_(value) {}
Value::Value(double value) : kind_(Kind::float64), double_(value) {}
// A null pointer gives an empty text, not a null value; std::string must not be built from a null
// pointer.
Value::Value(const char* utf8) : kind_(Kind::text), text_(utf8 ? utf8 : "") {}
Value::Value(std::string utf8) : kind_(Kind::text), text_(std::move(utf8)) {}
Value::Value(Bytes bytes) : kind_(Kind::bytes), bytes_(std::move(bytes)) {}
Value::Value(List items) : kind_(Kind::list), list_(std::move(items)) {}
Value::Value(Map entries) : kind_(Kind::map), map_(std::move(entries)) {}
Value::Value(const Value&) = default;
// The default move copies kind_ but moves the containers out, so a moved-from Value may still
// claim to be a text or list. Assign to it before using it again.
Value::Value(Value&&) noexcept = default;
Value& Value::operator=(const Value&) = default;
Value& Value::operator=(Value&&) noexcept = default;
Value::~Value() = default;

double Value::toDouble() const {
    if (kind_ == Kind::float64)
        return double_;
    // Integers are accepted as doubles, but an int64 beyond 2^53 in size may be rounded.
    if (isInteger())
        return double(int_);
    return 0;
}

// A linear search that skips keys of other kinds. For a value that is not a map, map_ is empty and
// the answer is nullptr. The pointer leads into this value's own storage, so it lasts only while
// that map is left unchanged.
const Value* Value::find(std::string_view key) const {
    for (const auto& entry : map_)
        if (entry.key.isText() && entry.key.toText() == key)
            return &entry.value;
    return nullptr;
}

bool Value::operator==(const Value& other) const {
    // Kinds must match first, so int32 5 and int64 5 are not equal.
    if (kind_ != other.kind_)
        return false;
    switch (kind_) {
    case Kind::null:
        return true;
    case Kind::boolean:
    case Kind::int32:
    case Kind::int64:
        return int_ == other.int_;
    // The same rule makes 0.0 and -0.0 unequal.
    case Kind::float64:
        // Bitwise, so that NaN round trips compare equal.
        return std::bit_cast<std::uint64_t>(double_) == std::bit_cast<std::uint64_t>(other.double_);
    case Kind::text:
        return text_ == other.text_;
    case Kind::bytes:
        return bytes_ == other.bytes_;
    case Kind::list:
        return list_ == other.list_;
    case Kind::map:
        // Entries are compared in order, so the same pairs in another order make a different map.
        return map_ == other.map_;
    }
    return false;
}

MethodReply MethodReply::success(Value value) {
    MethodReply reply;
    reply.kind = Kind::success;
    reply.value = std::move(value);
    return reply;
}

MethodReply MethodReply::error(std::string code, std::optional<std::string> message,
                               Value details) {
    MethodReply reply;
    reply.kind = Kind::error;
    reply.errorCode = std::move(code);
    reply.errorMessage = std::move(message);
    reply.errorDetails = std::move(details);
    return reply;
}

Bytes encodeValue(const Value& value) {
    Bytes out;
    put(out, value);
    return out;
}

Value decodeValue(const std::uint8_t* data, std::size_t size) {
    Reader reader(data, size);
    Value value = reader.value(0);
    reader.expectEnd();
    return value;
}

// Name and argument follow each other without a count. Method "link" with a null argument gives 06
// 04 6C 69 6E 6B 00: text tag, size 4, four letters, null tag.
Bytes encodeMethodCall(const MethodCall& call) {
    Bytes out;
    put(out, Value(call.method));
    put(out, call.argument);
    return out;
}

MethodCall decodeMethodCall(const std::uint8_t* data, std::size_t size) {
    Reader reader(data, size);
    Value name = reader.value(0);
    if (!name.isText())
        throw DecodeError("codec: method name is not a text");
    // The argument is required even when it is null: a message that ends after the name throws as
    // truncated. It starts again at depth 0, as it is a root of its own.
    Value argument = reader.value(0);
    reader.expectEnd();
    return {name.toText(), std::move(argument)};
}

Bytes encodeReply(const MethodReply& reply) {
    Bytes out;
    switch (reply.kind) {
    case MethodReply::Kind::notImplemented:
        break;
    case MethodReply::Kind::success:
        out.push_back(replySuccess);
        put(out, reply.value);
        break;
    case MethodReply::Kind::error:
        out.push_back(replyError);
        put(out, Value(reply.errorCode));
        // A missing message is written as null so that an error has three values in fixed places.
        // An empty message is written as a text of size 0, so decodeReply can tell the two apart.
        put(out, reply.errorMessage ? Value(*reply.errorMessage) : Value());
        put(out, reply.errorDetails);
        break;
    }
    return out;
}

MethodReply decodeReply(const std::uint8_t* data, std::size_t size) {
    // This must come before the Reader is used: reading a tag from an empty buffer would throw,
    // while an empty reply is a valid answer.
    if (!data || size == 0)
        return MethodReply::notImplemented();
    Reader reader(data, size);
    const std::uint8_t tag = reader.byte();
    if (tag == replySuccess) {
        Value value = reader.value(0);
        reader.expectEnd();
        return MethodReply::success(std::move(value));
    }
    if (tag == replyError) {
        Value code = reader.value(0);
        Value message = reader.value(0);
        Value details = reader.value(0);
        reader.expectEnd();
        // The kinds are checked after all three values and the end are read, so a truncated reply
        // is reported as truncated. Details may be of any kind.
        if (!code.isText() || !(message.isNull() || message.isText()))
            throw DecodeError("codec: malformed error reply");
        return MethodReply::error(code.toText(),
                                  message.isNull() ? std::nullopt
                                                   : std::optional<std::string>(message.toText()),
                                  std::move(details));
    }
    throw DecodeError("codec: unknown reply kind");
}

// Rebuilds each code point from its bytes and checks its range, because a well-formed bit pattern
// alone does not rule out forbidden values. Empty text is valid.
bool isValidUtf8(std::string_view text) {
    const auto* s = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t n = text.size();
    std::size_t i = 0;
    while (i < n) {
        const unsigned char c = s[i];
        if (c < 0x80) {
            ++i;
            continue;
        }
        int extra;
        std::uint32_t cp;
        std::uint32_t min;
        // The lead byte's high bits give the number of bytes to follow, and min is the smallest
        // code point that needs that length. A stray continuation byte such as 0x80 matches no
        // case and is refused.
        if ((c & 0xE0) == 0xC0) {
            extra = 1, cp = c & 0x1F, min = 0x80;
        } else if ((c & 0xF0) == 0xE0) {
            extra = 2, cp = c & 0x0F, min = 0x800;
        } else if ((c & 0xF8) == 0xF0) {
            extra = 3, cp = c & 0x07, min = 0x10000;
        } else {
            return false;
        }
        // n - i counts the lead byte as well, so E2 82 at the end has 2 bytes left where 3 are
        // needed, and 2 <= 2 refuses it before the loop reads past the end.
        if (n - i <= std::size_t(extra))
            return false;
        for (int k = 1; k <= extra; ++k) {
            const unsigned char cc = s[i + std::size_t(k)];
            if ((cc & 0xC0) != 0x80)
                return false;
            // Each following byte adds six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC.
            cp = (cp << 6) | (cc & 0x3F);
        }
        // C0 80 yields 0, below its min of 0x80, so it is refused as overlong; ED A0 80 yields
        // 0xD800, a surrogate.
        if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        i += std::size_t(extra) + 1;
    }
    return true;
}

} // namespace vindrel::codec
