#include "platform/codec.h"

#include "common/errors.h"

#include <QStringDecoder>
#include <algorithm>
#include <cstring>
#include <limits>

namespace vindrel::platform {

namespace {

enum Tag : quint8 {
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

enum ReplyTag : quint8 { replySuccess = 0, replyError = 1 };

void putLittleEndian(QByteArray& out, quint64 value, int bytes) {
    for (int i = 0; i < bytes; ++i)
        out.append(char((value >> (8 * i)) & 0xFF));
}

// Sizes and counts: unsigned LEB128.
void putSize(QByteArray& out, quint64 size) {
    do {
        quint8 byte = size & 0x7F;
        size >>= 7;
        if (size)
            byte |= 0x80;
        out.append(char(byte));
    } while (size);
}

void put(QByteArray& out, const CodecValue& value) {
    switch (value.kind()) {
    case CodecValue::Kind::null:
        out.append(char(tagNull));
        break;
    case CodecValue::Kind::boolean:
        out.append(char(value.toBool() ? tagTrue : tagFalse));
        break;
    case CodecValue::Kind::int32:
        out.append(char(tagInt32));
        putLittleEndian(out, quint32(qint32(value.toInteger())), 4);
        break;
    case CodecValue::Kind::int64:
        out.append(char(tagInt64));
        putLittleEndian(out, quint64(value.toInteger()), 8);
        break;
    case CodecValue::Kind::float64: {
        out.append(char(tagFloat64));
        const double d = value.toDouble();
        quint64 bits;
        std::memcpy(&bits, &d, sizeof bits);
        putLittleEndian(out, bits, 8);
        break;
    }
    case CodecValue::Kind::text: {
        out.append(char(tagText));
        const QByteArray utf8 = value.toText().toUtf8();
        putSize(out, quint64(utf8.size()));
        out.append(utf8);
        break;
    }
    case CodecValue::Kind::bytes:
        out.append(char(tagBytes));
        putSize(out, quint64(value.toBytes().size()));
        out.append(value.toBytes());
        break;
    case CodecValue::Kind::list:
        out.append(char(tagList));
        putSize(out, value.items().size());
        for (const auto& item : value.items())
            put(out, item);
        break;
    case CodecValue::Kind::map:
        out.append(char(tagMap));
        putSize(out, value.entries().size());
        for (const auto& entry : value.entries()) {
            put(out, entry.key);
            put(out, entry.value);
        }
        break;
    }
}

// A size read from the message is only a claim: each element takes a byte at least, but a
// value takes far more memory than that, and nested lists would each reserve for the whole
// message. Beyond this many elements the containers grow as the elements really arrive.
constexpr qsizetype kMaxReservedElements = 1024;

class Reader {
  public:
    explicit Reader(const QByteArray& data) : data_(data) {}

    bool atEnd() const { return pos_ == data_.size(); }

    quint8 byte() {
        need(1);
        return quint8(data_[pos_++]);
    }

    quint64 littleEndian(int bytes) {
        need(bytes);
        quint64 value = 0;
        for (int i = 0; i < bytes; ++i)
            value |= quint64(quint8(data_[pos_ + i])) << (8 * i);
        pos_ += bytes;
        return value;
    }

    // A size that cannot exceed what is left: every element takes one byte at least.
    qsizetype size() {
        quint64 value = 0;
        for (int shift = 0;; shift += 7) {
            if (shift > 28)
                throw FormatError(QStringLiteral("codec: size too large"));
            const quint8 b = byte();
            value |= quint64(b & 0x7F) << shift;
            if (!(b & 0x80))
                break;
        }
        if (value > quint64(data_.size() - pos_))
            throw FormatError(QStringLiteral("codec: size beyond the message"));
        return qsizetype(value);
    }

    QByteArray bytes(qsizetype n) {
        need(n);
        QByteArray out = data_.mid(pos_, n);
        pos_ += n;
        return out;
    }

    CodecValue value(int depth) {
        if (depth > kMaxCodecDepth)
            throw FormatError(QStringLiteral("codec: nesting too deep"));
        switch (byte()) {
        case tagNull:
            return {};
        case tagFalse:
            return CodecValue(false);
        case tagTrue:
            return CodecValue(true);
        case tagInt32:
            return CodecValue(qint32(quint32(littleEndian(4))));
        case tagInt64:
            return CodecValue(qint64(littleEndian(8)));
        case tagFloat64: {
            const quint64 bits = littleEndian(8);
            double d;
            std::memcpy(&d, &bits, sizeof d);
            return CodecValue(d);
        }
        case tagText: {
            const QByteArray utf8 = bytes(size());
            QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
            QString text = decoder(utf8);
            if (decoder.hasError())
                throw FormatError(QStringLiteral("codec: text is not valid UTF-8"));
            return CodecValue(text);
        }
        case tagBytes:
            return CodecValue(bytes(size()));
        case tagList: {
            const qsizetype n = size();
            CodecValue::List items;
            items.reserve(size_t(std::min(n, kMaxReservedElements)));
            for (qsizetype i = 0; i < n; ++i)
                items.push_back(value(depth + 1));
            return CodecValue(std::move(items));
        }
        case tagMap: {
            const qsizetype n = size();
            CodecValue::Map entries;
            entries.reserve(size_t(std::min(n, kMaxReservedElements)));
            for (qsizetype i = 0; i < n; ++i) {
                CodecValue key = value(depth + 1);
                CodecValue val = value(depth + 1);
                entries.push_back({std::move(key), std::move(val)});
            }
            return CodecValue(std::move(entries));
        }
        default:
            throw FormatError(QStringLiteral("codec: unknown value tag"));
        }
    }

    void expectEnd() const {
        if (!atEnd())
            throw FormatError(QStringLiteral("codec: bytes after the message"));
    }

  private:
    void need(qsizetype n) const {
        if (n < 0 || n > data_.size() - pos_)
            throw FormatError(QStringLiteral("codec: message is truncated"));
    }

    const QByteArray& data_;
    qsizetype pos_ = 0;
};

} // namespace

CodecValue::CodecValue(List items) : kind_(Kind::list), list_(std::move(items)) {}
CodecValue::CodecValue(Map entries) : kind_(Kind::map), map_(std::move(entries)) {}

CodecValue CodecValue::integer(qint64 value) {
    if (value >= std::numeric_limits<qint32>::min() && value <= std::numeric_limits<qint32>::max())
        return CodecValue(qint32(value));
    return CodecValue(value);
}

double CodecValue::toDouble() const {
    if (kind_ == Kind::float64)
        return double_;
    if (isInteger())
        return double(int_);
    return 0;
}

const CodecValue* CodecValue::find(const QString& key) const {
    for (const auto& entry : map_)
        if (entry.key.isText() && entry.key.toText() == key)
            return &entry.value;
    return nullptr;
}

bool CodecValue::operator==(const CodecValue& other) const {
    if (kind_ != other.kind_)
        return false;
    switch (kind_) {
    case Kind::null:
        return true;
    case Kind::boolean:
    case Kind::int32:
    case Kind::int64:
        return int_ == other.int_;
    case Kind::float64:
        // Bitwise, so that NaN round trips compare equal.
        return std::memcmp(&double_, &other.double_, sizeof double_) == 0;
    case Kind::text:
        return text_ == other.text_;
    case Kind::bytes:
        return bytes_ == other.bytes_;
    case Kind::list:
        return list_ == other.list_;
    case Kind::map:
        return map_ == other.map_;
    }
    return false;
}

QByteArray encodeValue(const CodecValue& value) {
    QByteArray out;
    put(out, value);
    return out;
}

CodecValue decodeValue(const QByteArray& data) {
    Reader reader(data);
    CodecValue value = reader.value(0);
    reader.expectEnd();
    return value;
}

QByteArray encodeMethodCall(const MethodCall& call) {
    QByteArray out;
    put(out, CodecValue(call.method));
    put(out, call.argument);
    return out;
}

MethodCall decodeMethodCall(const QByteArray& data) {
    Reader reader(data);
    CodecValue name = reader.value(0);
    if (!name.isText())
        throw FormatError(QStringLiteral("codec: method name is not a text"));
    CodecValue argument = reader.value(0);
    reader.expectEnd();
    return {name.toText(), std::move(argument)};
}

QByteArray encodeReply(const MethodReply& reply) {
    QByteArray out;
    switch (reply.kind) {
    case MethodReply::Kind::notImplemented:
        break;
    case MethodReply::Kind::success:
        out.append(char(replySuccess));
        put(out, reply.value);
        break;
    case MethodReply::Kind::error:
        out.append(char(replyError));
        put(out, CodecValue(reply.errorCode));
        put(out, reply.errorMessage ? CodecValue(*reply.errorMessage) : CodecValue());
        put(out, reply.errorDetails);
        break;
    }
    return out;
}

MethodReply decodeReply(const QByteArray& data) {
    if (data.isEmpty())
        return MethodReply::notImplemented();
    Reader reader(data);
    const quint8 tag = reader.byte();
    if (tag == replySuccess) {
        CodecValue value = reader.value(0);
        reader.expectEnd();
        return MethodReply::success(std::move(value));
    }
    if (tag == replyError) {
        CodecValue code = reader.value(0);
        CodecValue message = reader.value(0);
        CodecValue details = reader.value(0);
        reader.expectEnd();
        if (!code.isText() || !(message.isNull() || message.isText()))
            throw FormatError(QStringLiteral("codec: malformed error reply"));
        return MethodReply::error(code.toText(),
                                  message.isNull() ? std::nullopt
                                                   : std::optional<QString>(message.toText()),
                                  std::move(details));
    }
    throw FormatError(QStringLiteral("codec: unknown reply kind"));
}

} // namespace vindrel::platform
