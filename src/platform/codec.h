#pragma once
// The binary method codec spoken on the channels between the program and the
// application library. Values are tagged: null, bool, int32, int64, double,
// UTF-8 text, bytes, list and map (entries kept in order, keys of any kind).
#include <QByteArray>
#include <QString>
#include <optional>
#include <vector>

namespace vindrel::platform {

struct CodecEntry;

class CodecValue {
  public:
    enum class Kind { null, boolean, int32, int64, float64, text, bytes, list, map };
    using List = std::vector<CodecValue>;
    using Map = std::vector<CodecEntry>;

    // Defined below CodecEntry: building a Map member needs the complete entry type.
    CodecValue();
    CodecValue(std::nullptr_t);
    CodecValue(bool value);
    CodecValue(qint32 value);
    CodecValue(qint64 value);
    CodecValue(double value);
    CodecValue(const QString& value);
    CodecValue(const char* utf8);
    CodecValue(const QByteArray& value);
    CodecValue(List items);
    CodecValue(Map entries);

    // An integer in the smallest of the two integer kinds that holds it.
    static CodecValue integer(qint64 value);

    Kind kind() const { return kind_; }
    bool isNull() const { return kind_ == Kind::null; }
    bool isBool() const { return kind_ == Kind::boolean; }
    bool isInteger() const { return kind_ == Kind::int32 || kind_ == Kind::int64; }
    bool isNumber() const { return isInteger() || kind_ == Kind::float64; }
    bool isText() const { return kind_ == Kind::text; }
    bool isList() const { return kind_ == Kind::list; }
    bool isMap() const { return kind_ == Kind::map; }

    // Accessors answer a neutral value for another kind.
    bool toBool() const { return kind_ == Kind::boolean && int_ != 0; }
    qint64 toInteger() const { return isInteger() ? int_ : 0; }
    double toDouble() const;
    const QString& toText() const { return text_; }
    const QByteArray& toBytes() const { return bytes_; }
    const List& items() const { return list_; }
    const Map& entries() const { return map_; }

    // The value of the first map entry whose key is this text; none when absent.
    const CodecValue* find(const QString& key) const;

    bool operator==(const CodecValue& other) const;

  private:
    Kind kind_ = Kind::null;
    qint64 int_ = 0;
    double double_ = 0;
    QString text_;
    QByteArray bytes_;
    List list_;
    Map map_;
};

struct CodecEntry {
    CodecValue key;
    CodecValue value;
    bool operator==(const CodecEntry&) const = default;
};

inline CodecValue::CodecValue() = default;
inline CodecValue::CodecValue(std::nullptr_t) {}
inline CodecValue::CodecValue(bool value) : kind_(Kind::boolean), int_(value ? 1 : 0) {}
inline CodecValue::CodecValue(qint32 value) : kind_(Kind::int32), int_(value) {}
inline CodecValue::CodecValue(qint64 value) : kind_(Kind::int64), int_(value) {}
inline CodecValue::CodecValue(double value) : kind_(Kind::float64), double_(value) {}
inline CodecValue::CodecValue(const QString& value) : kind_(Kind::text), text_(value) {}
inline CodecValue::CodecValue(const char* utf8)
    : kind_(Kind::text), text_(QString::fromUtf8(utf8)) {}
inline CodecValue::CodecValue(const QByteArray& value) : kind_(Kind::bytes), bytes_(value) {}

// Nesting deeper than this is refused on decoding: input from the other side
// must not be able to exhaust the stack.
inline constexpr int kMaxCodecDepth = 64;

QByteArray encodeValue(const CodecValue& value);
// Fails with FormatError on truncated, malformed or trailing input.
CodecValue decodeValue(const QByteArray& data);

struct MethodCall {
    QString method;
    CodecValue argument;
};

QByteArray encodeMethodCall(const MethodCall& call);
MethodCall decodeMethodCall(const QByteArray& data);

// A reply: success with a value, an error, or the empty message for a method
// that nobody serves.
struct MethodReply {
    enum class Kind { success, error, notImplemented };
    Kind kind = Kind::notImplemented;
    CodecValue value;  // success
    QString errorCode; // error
    std::optional<QString> errorMessage;
    CodecValue errorDetails;

    static MethodReply success(CodecValue value) {
        return {Kind::success, std::move(value), {}, {}, {}};
    }
    static MethodReply error(QString code, std::optional<QString> message = {},
                             CodecValue details = {}) {
        return {Kind::error, {}, std::move(code), std::move(message), std::move(details)};
    }
    static MethodReply notImplemented() { return {}; }
};

QByteArray encodeReply(const MethodReply& reply);
MethodReply decodeReply(const QByteArray& data);

} // namespace vindrel::platform
