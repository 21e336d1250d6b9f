/*
 * Converts value trees, method calls and replies between the Qt-based types and the core codec's
 * own. Encoding copies the tree with toCore, lets the core produce the bytes and copies those into
 * a QByteArray. Decoding lends the core the caller's buffer and rebuilds the result with fromCore,
 * all inside decoding(), so that a DecodeError from either step leaves as FormatError. Nothing is
 * kept between calls.
 */
#include "platform/codec.h"

#include "codec/method_codec.h"
#include "common/errors.h"

#include <bit>
#include <cstdint>
#include <cstring>
#include <limits>

// The byte format lives in codec/, shared with the Windows program; this layer
// maps its values to Qt's types.
namespace vindrel::platform {

// Breaks the build when the two limits drift apart. fromCore recurses once per nesting level
// without counting, so it relies on the core's limit.
static_assert(kMaxCodecDepth == codec::kMaxDepth);

namespace {

// Recurses through lists and maps and keeps the exact kind: an int64 holding 5 stays an int64 and
// is not shrunk to int32.
codec::Value toCore(const CodecValue& value) {
    switch (value.kind()) {
    case CodecValue::Kind::null:
        return {};
    case CodecValue::Kind::boolean:
        return codec::Value(value.toBool());
    case CodecValue::Kind::int32:
        // This narrowing loses nothing, because only the qint32 constructor sets Kind::int32.
        return codec::Value(std::int32_t(value.toInteger()));
    case CodecValue::Kind::int64:
        return codec::Value(std::int64_t(value.toInteger()));
    case CodecValue::Kind::float64:
        return codec::Value(value.toDouble());
    case CodecValue::Kind::text:
        return codec::Value(value.toText().toStdString());
    case CodecValue::Kind::bytes: {
        const QByteArray& b = value.toBytes();
        return codec::Value(codec::Bytes(b.begin(), b.end()));
    }
    case CodecValue::Kind::list: {
        codec::Value::List items;
        items.reserve(value.items().size());
        for (const auto& item : value.items())
            items.push_back(toCore(item));
        return codec::Value(std::move(items));
    }
    case CodecValue::Kind::map: {
        codec::Value::Map entries;
        entries.reserve(value.entries().size());
        // Pairs are appended in order and keys are never compared, so duplicate and non-text keys
        // survive.
        for (const auto& entry : value.entries())
            entries.push_back({toCore(entry.key), toCore(entry.value)});
        return codec::Value(std::move(entries));
    }
    }
    return {};
}

QString fromUtf8(const std::string& text) {
    // The explicit length keeps embedded NUL characters; malformed UTF-8 turns into replacement
    // characters instead of failing.
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

CodecValue fromCore(const codec::Value& value) {
    switch (value.kind()) {
    case codec::Value::Kind::null:
        return {};
    case codec::Value::Kind::boolean:
        return CodecValue(value.toBool());
    case codec::Value::Kind::int32:
        return CodecValue(qint32(value.toInteger()));
    case codec::Value::Kind::int64:
        return CodecValue(qint64(value.toInteger()));
    case codec::Value::Kind::float64:
        return CodecValue(value.toDouble());
    case codec::Value::Kind::text:
        return CodecValue(fromUtf8(value.toText()));
    case codec::Value::Kind::bytes: {
        const auto& b = value.toBytes();
        // This constructor makes a deep copy, so the result outlives the core value it came from.
        return CodecValue(QByteArray(reinterpret_cast<const char*>(b.data()), qsizetype(b.size())));
    }
    case codec::Value::Kind::list: {
        CodecValue::List items;
        items.reserve(value.items().size());
        for (const auto& item : value.items())
            items.push_back(fromCore(item));
        return CodecValue(std::move(items));
    }
    case codec::Value::Kind::map: {
        CodecValue::Map entries;
        entries.reserve(value.entries().size());
        for (const auto& entry : value.entries())
            entries.push_back({fromCore(entry.key), fromCore(entry.value)});
        return CodecValue(std::move(entries));
    }
    }
    return {};
}

QByteArray toQt(const codec::Bytes& bytes) {
    return QByteArray(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size()));
}

// The pointer is borrowed: it holds only while the array lives unmodified.
const std::uint8_t* raw(const QByteArray& data) {
    return reinterpret_cast<const std::uint8_t*>(data.constData());
}

// The core's failures become the project's format error.
template <class F> auto decoding(F&& f) {
    try {
        // Only DecodeError is translated; any other exception passes through unchanged.
        return f();
    } catch (const codec::DecodeError& e) {
        throw FormatError(QString::fromUtf8(e.what()));
    }
}

} // namespace

CodecValue::CodecValue(List items) : kind_(Kind::list), list_(std::move(items)) {}
CodecValue::CodecValue(Map entries) : kind_(Kind::map), map_(std::move(entries)) {}

CodecValue CodecValue::integer(qint64 value) {
    // Both bounds are inclusive: 2147483647 becomes an int32, 2147483648 stays an int64. The
    // choice matters to operator==, which tells the two kinds apart.
    if (value >= std::numeric_limits<qint32>::min() && value <= std::numeric_limits<qint32>::max())
        return CodecValue(qint32(value));
    return CodecValue(value);
}

// Large integers may round: 9007199254740993 comes back as 9007199254740992. A boolean gives 0
// even when true, since it does not count as an integer.
double CodecValue::toDouble() const {
    if (kind_ == Kind::float64)
        return double_;
    if (isInteger())
        return double(int_);
    return 0;
}

// Scans linearly; a value that is no map has no entries and gives nullptr. The kind check is
// needed because toText() of a non-text key is empty and would match an empty search key. The
// pointer leads into this value's own map, so it must not be used after the value is changed or
// destroyed.
const CodecValue* CodecValue::find(const QString& key) const {
    for (const auto& entry : map_)
        if (entry.key.isText() && entry.key.toText() == key)
            return &entry.value;
    return nullptr;
}

bool CodecValue::operator==(const CodecValue& other) const {
    // The kind is part of the value: an int32 of 5 differs from an int64 of 5.
    if (kind_ != other.kind_)
        return false;
    switch (kind_) {
    case Kind::null:
        return true;
    case Kind::boolean:
    case Kind::int32:
    case Kind::int64:
        return int_ == other.int_;
    // Comparing bits also makes 0.0 and -0.0 unequal.
    case Kind::float64:
        // Bitwise, so that NaN round trips compare equal.
        return std::bit_cast<std::uint64_t>(double_) == std::bit_cast<std::uint64_t>(other.double_);
    case Kind::text:
        return text_ == other.text_;
    case Kind::bytes:
        return bytes_ == other.bytes_;
    case Kind::list:
        return list_ == other.list_;
    // Entry order counts: the same pairs in another order are unequal.
    case Kind::map:
        return map_ == other.map_;
    }
    return false;
}

QByteArray encodeValue(const CodecValue& value) {
    return toQt(codec::encodeValue(toCore(value)));
}

CodecValue decodeValue(const QByteArray& data) {
    return decoding([&] { return fromCore(codec::decodeValue(raw(data), size_t(data.size()))); });
}

QByteArray encodeMethodCall(const MethodCall& call) {
    return toQt(codec::encodeMethodCall({call.method.toStdString(), toCore(call.argument)}));
}

MethodCall decodeMethodCall(const QByteArray& data) {
    return decoding([&] {
        codec::MethodCall call = codec::decodeMethodCall(raw(data), size_t(data.size()));
        return MethodCall{fromUtf8(call.method), fromCore(call.argument)};
    });
}

// Passes on only the fields that belong to the reply's kind; notImplemented encodes the core reply
// just as it was default-constructed.
QByteArray encodeReply(const MethodReply& reply) {
    codec::MethodReply core;
    switch (reply.kind) {
    case MethodReply::Kind::notImplemented:
        break;
    case MethodReply::Kind::success:
        core = codec::MethodReply::success(toCore(reply.value));
        break;
    case MethodReply::Kind::error:
        // A missing message stays missing and is not turned into an empty text.
        core = codec::MethodReply::error(
            reply.errorCode.toStdString(),
            reply.errorMessage ? std::optional<std::string>(reply.errorMessage->toStdString())
                               : std::nullopt,
            toCore(reply.errorDetails));
        break;
    }
    return toQt(codec::encodeReply(core));
}

MethodReply decodeReply(const QByteArray& data) {
    return decoding([&] {
        const codec::MethodReply core = codec::decodeReply(raw(data), size_t(data.size()));
        switch (core.kind) {
        case codec::MethodReply::Kind::success:
            return MethodReply::success(fromCore(core.value));
        case codec::MethodReply::Kind::error:
            return MethodReply::error(fromUtf8(core.errorCode),
                                      core.errorMessage
                                          ? std::optional<QString>(fromUtf8(*core.errorMessage))
                                          : std::nullopt,
                                      fromCore(core.errorDetails));
        case codec::MethodReply::Kind::notImplemented:
            break;
        }
        // Shared by notImplemented and by a kind outside the enumerators, so each path returns a
        // reply.
        return MethodReply::notImplemented();
    });
}

} // namespace vindrel::platform
