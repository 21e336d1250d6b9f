#pragma once
// The byte format of the channels between the program and the application
// library, in standard C++ only: the Windows program (no Qt) and the
// application library compile this same code. Values are tagged: null, bool,
// int32, int64, double, UTF-8 text, bytes, list and map (entries kept in
// order, keys of any kind). A call is a method name and one value; a reply is
// success with a value, an error, or the empty message (not implemented).
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace vindrel::codec {

// Malformed, truncated or trailing input.
class DecodeError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

struct Entry;

class Value {
  public:
    enum class Kind { null, boolean, int32, int64, float64, text, bytes, list, map };
    using Bytes = std::vector<std::uint8_t>;
    using List = std::vector<Value>;
    using Map = std::vector<Entry>;

    // Out of line: Entry is still incomplete here.
    Value();
    Value(std::nullptr_t);
    Value(bool value);
    Value(std::int32_t value);
    Value(std::int64_t value);
    Value(double value);
    Value(const char* utf8);
    Value(std::string utf8);
    Value(Bytes bytes);
    Value(List items);
    Value(Map entries);
    Value(const Value&);
    Value(Value&&) noexcept;
    Value& operator=(const Value&);
    Value& operator=(Value&&) noexcept;
    ~Value();

    Kind kind() const { return kind_; }
    bool isNull() const { return kind_ == Kind::null; }
    bool isBool() const { return kind_ == Kind::boolean; }
    bool isInteger() const { return kind_ == Kind::int32 || kind_ == Kind::int64; }
    bool isText() const { return kind_ == Kind::text; }
    bool isMap() const { return kind_ == Kind::map; }

    // Accessors answer a neutral value for another kind.
    bool toBool() const { return kind_ == Kind::boolean && int_ != 0; }
    std::int64_t toInteger() const { return isInteger() ? int_ : 0; }
    double toDouble() const;
    const std::string& toText() const { return text_; }
    const Bytes& toBytes() const { return bytes_; }
    const List& items() const { return list_; }
    const Map& entries() const { return map_; }

    // The value of the first map entry whose key is this text; none when absent.
    const Value* find(std::string_view key) const;

    bool operator==(const Value& other) const;

  private:
    Kind kind_ = Kind::null;
    std::int64_t int_ = 0;
    double double_ = 0;
    std::string text_;
    Bytes bytes_;
    List list_;
    Map map_;
};

struct Entry {
    Value key;
    Value value;
    bool operator==(const Entry& other) const { return key == other.key && value == other.value; }
};

// Nesting deeper than this is refused on decoding: input from the other side
// must not be able to exhaust the stack.
inline constexpr int kMaxDepth = 64;

using Bytes = Value::Bytes;

Bytes encodeValue(const Value& value);
// Fails with DecodeError.
Value decodeValue(const std::uint8_t* data, std::size_t size);

struct MethodCall {
    std::string method;
    Value argument;
};

Bytes encodeMethodCall(const MethodCall& call);
MethodCall decodeMethodCall(const std::uint8_t* data, std::size_t size);

struct MethodReply {
    enum class Kind { success, error, notImplemented };
    Kind kind = Kind::notImplemented;
    Value value;           // success
    std::string errorCode; // error
    std::optional<std::string> errorMessage;
    Value errorDetails;

    static MethodReply success(Value value);
    static MethodReply error(std::string code, std::optional<std::string> message = {},
                             Value details = {});
    static MethodReply notImplemented() { return {}; }
};

// notImplemented encodes as no bytes at all.
Bytes encodeReply(const MethodReply& reply);
MethodReply decodeReply(const std::uint8_t* data, std::size_t size);

// Strict UTF-8: no overlong forms, surrogates or values beyond U+10FFFF.
bool isValidUtf8(std::string_view text);

} // namespace vindrel::codec
