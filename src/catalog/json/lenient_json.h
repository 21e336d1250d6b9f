#pragma once
// Lenient reading of provider JSON into typed records.
//
// Built on RapidJSON: object members stay in document order (lists sent as objects keyed
// "1", "2", "10" come out in that order) and integers beyond 64 bits are read as doubles.
// Every field goes through a coercion rule that gives a value, or nothing, or nothing plus a
// ParseWarning naming the JSON path; no shape problem ever fails a decode.
//
// Paths are built only when a warning is recorded: a JsonPath is a chain of stack objects
// (parent pointer plus key or index). Keep each level in its own variable:
//
//     const JsonPath item = root.index(i);       // $[i]
//     const JsonPath info = item.key("info");    // $[i].info
//
// A root list is decoded as a stream (decodeObjectList): each element is built, mapped and
// dropped before the next one is read, so memory stays near the body plus the records.
#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <algorithm>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string_view>

#include <rapidjson/document.h>

namespace vindrel::catalog {

using JsonValue = rapidjson::Value;

enum class ParseMode { lenient };
enum class BackgroundParsingMode { automatic }; // text form "BackgroundParsingMode.auto"
enum class ParsePayloadType { json };

QString parseModeText(ParseMode mode);
QString backgroundParsingModeText(BackgroundParsingMode mode);
QString parsePayloadTypeText(ParsePayloadType type);

// Bodies of at least this size are decoded on a background worker.
inline constexpr qint64 kBackgroundParseThresholdBytes = 131072;

// Deepest nesting of lists and objects a decode accepts. Provider answers need a handful of
// levels; a bound keeps a hostile body from exhausting the stack of the reader (or of any
// code that walks the values afterwards).
inline constexpr int kMaxJsonDepth = 256;

struct ParseOptions {
    ParseMode mode = ParseMode::lenient;
    BackgroundParsingMode backgroundMode = BackgroundParsingMode::automatic;
    qint64 backgroundThresholdBytes = kBackgroundParseThresholdBytes;
};

inline constexpr ParseOptions kParseOptions{};

struct ParseWarning {
    QString code;
    QString jsonPath;
    std::optional<QString> rawValue; // the value's text form; none for an absent value
    QString message;

    QString toString() const;
};

class JsonPath {
  public:
    JsonPath() = default; // the root, "$"
    JsonPath key(std::string_view name) const {
        JsonPath p;
        p.parent_ = this;
        p.key_ = name;
        return p;
    }
    JsonPath index(qsizetype i) const {
        JsonPath p;
        p.parent_ = this;
        p.index_ = i;
        return p;
    }
    QString toString() const;
    bool isRoot() const { return parent_ == nullptr; }

  private:
    const JsonPath* parent_ = nullptr;
    std::string_view key_;
    qsizetype index_ = -1;
};

// Warnings one decode keeps below the root ("$" itself is always kept), and the characters
// of a raw value a warning quotes: a hostile list of millions of odd values, or one odd
// value of hundreds of megabytes, must not grow the warnings without bound.
inline constexpr qsizetype kMaxParseWarnings = 10000;
inline constexpr qsizetype kMaxWarningRawChars = 64 * 1024;

class ParseContext {
  public:
    explicit ParseContext(const ParseOptions& options = kParseOptions) : options_(options) {}
    const ParseOptions& options() const { return options_; }
    const QList<ParseWarning>& warnings() const { return warnings_; }
    void warn(const char* code, const JsonPath& path, const JsonValue* raw, const QString& message);
    void warnText(const char* code, const JsonPath& path, const QString& rawText,
                  const QString& message);
    void clearWarnings() { warnings_.clear(); }
    // Forgets the warnings recorded after the first `count`.
    void dropWarningsFrom(qsizetype count) {
        if (count < warnings_.size())
            warnings_.resize(count);
    }

  private:
    ParseOptions options_;
    QList<ParseWarning> warnings_;
};

template <class T> struct ParseResult {
    T value{};
    QList<ParseWarning> warnings;
};

// Text form of any JSON value: texts as they are, numbers by the one number rule, booleans
// "true"/"false", lists and objects as compact JSON in document order.
QString jsonValueText(const JsonValue& value);

// The member's value, or null when absent or JSON null.
const JsonValue* jsonMember(const JsonValue& object, std::string_view key);

// ---- coercion rules on one value (null: none, no warning) ----
std::optional<QString> readTextValue(const JsonValue* v, ParseContext& c, const JsonPath& path);
std::optional<qint64> readIntegerValue(const JsonValue* v, ParseContext& c, const JsonPath& path);
std::optional<double> readFloatingValue(const JsonValue* v, ParseContext& c, const JsonPath& path);
std::optional<bool> readBooleanValue(const JsonValue* v, ParseContext& c, const JsonPath& path);
std::optional<QDateTime> readDateTimeValue(const JsonValue* v, ParseContext& c,
                                           const JsonPath& path);
std::optional<QStringList> readTextListValue(const JsonValue* v, ParseContext& c,
                                             const JsonPath& path);
std::optional<QList<qint64>> readIntegerListValue(const JsonValue* v, ParseContext& c,
                                                  const JsonPath& path);
// The object itself; null for none (no warning) and for other values (invalid_map).
const JsonValue* asObjectValue(const JsonValue* v, ParseContext& c, const JsonPath& path);
// The objects of a list (or of a list sent as an object), in order.
QList<const JsonValue*> readObjectListValue(const JsonValue* v, ParseContext& c,
                                            const JsonPath& path);

// ---- the same rules on a member of an object; the path is parent + "." + key ----
std::optional<QString> readText(const JsonValue& o, std::string_view key, ParseContext& c,
                                const JsonPath& parent);
std::optional<qint64> readInteger(const JsonValue& o, std::string_view key, ParseContext& c,
                                  const JsonPath& parent);
std::optional<double> readFloating(const JsonValue& o, std::string_view key, ParseContext& c,
                                   const JsonPath& parent);
std::optional<bool> readBoolean(const JsonValue& o, std::string_view key, ParseContext& c,
                                const JsonPath& parent);
std::optional<QDateTime> readDateTime(const JsonValue& o, std::string_view key, ParseContext& c,
                                      const JsonPath& parent);
std::optional<QStringList> readTextList(const JsonValue& o, std::string_view key, ParseContext& c,
                                        const JsonPath& parent);
std::optional<QList<qint64>> readIntegerList(const JsonValue& o, std::string_view key,
                                             ParseContext& c, const JsonPath& parent);
const JsonValue* asObject(const JsonValue& o, std::string_view key, ParseContext& c,
                          const JsonPath& parent);
QList<const JsonValue*> readObjectList(const JsonValue& o, std::string_view key, ParseContext& c,
                                       const JsonPath& parent);
// A member of the root object that must be an object: an empty object when absent or none
// (missing_object_field) or not an object (invalid_map).
const JsonValue& readObjectField(const JsonValue* root, std::string_view key, ParseContext& c);

// The value of the first present key (keys in priority order); the others that differ are
// recorded as alias_conflict. value is null when none is present.
struct AliasValue {
    const JsonValue* value = nullptr;
    std::string_view key;
};
AliasValue resolveAliases(const JsonValue& o, std::initializer_list<std::string_view> keys,
                          ParseContext& c, const JsonPath& parent);

// An empty JSON object, for "replace none by an empty object".
const JsonValue& emptyJsonObject();

// ---- decoding ----

// Removes a UTF-8 byte-order mark in front of a body.
QByteArrayView withoutByteOrderMark(QByteArrayView utf8);

// A whole JSON document in memory (root is null for invalid JSON, after invalid_json).
class JsonDocument {
  public:
    JsonDocument();
    ~JsonDocument();
    JsonDocument(JsonDocument&& other) noexcept;
    JsonDocument& operator=(JsonDocument&&) = delete;
    const JsonValue* root() const { return valid_ ? &root_ : nullptr; }
    // The text nests deeper than kMaxJsonDepth (it then has no root either).
    bool tooDeep() const { return tooDeep_; }

    // Parses UTF-8 text; invalid JSON is recorded in the context and gives no root.
    static JsonDocument parse(QByteArrayView utf8, ParseContext& context);

  private:
    std::unique_ptr<rapidjson::MemoryPoolAllocator<>> allocator_;
    JsonValue root_;
    bool valid_ = false;
    bool tooDeep_ = false;
};

// A body nested deeper than kMaxJsonDepth is not read leniently: it fails the request as
// unreadable data (FormatError).
[[noreturn]] void throwTooDeep();

// Decodes a body whose root is one record (an object answer).
template <class R, class Mapper> ParseResult<R> decodeJson(QByteArrayView utf8, Mapper mapper) {
    ParseContext context;
    JsonDocument doc = JsonDocument::parse(utf8, context);
    if (doc.tooDeep())
        throwTooDeep();
    ParseResult<R> result;
    result.value = mapper(doc.root(), context);
    result.warnings = context.warnings();
    return result;
}

namespace detail {
using ElementSink = void (*)(void* state, const JsonValue& element, qsizetype rawIndex);
using RootSink = void (*)(void* state, const JsonValue& root);
// Streams the root: each element of a root list goes to onElement as soon as it is complete,
// any other root to onRoot. False (with the decoder's message) for invalid JSON; tooDeep
// tells whether the text nested deeper than kMaxJsonDepth.
// A number beyond the range of a double makes the reader start over on a copy where such
// numbers are texts (each then reads as its field's unreadable value): onRestart is told to
// forget what the first pass handed out.
using RestartSink = void (*)(void* state);
bool streamJson(QByteArrayView utf8, void* state, ElementSink onElement, RootSink onRoot,
                QString* error, bool* tooDeep = nullptr, RestartSink onRestart = nullptr);
// The text with every number whose magnitude overflows a double written as a JSON text
// instead (quoted); none when it has no such number.
std::optional<QByteArray> quoteOutOfRangeNumbers(QByteArrayView utf8);
void recordInvalidJson(ParseContext& context, QByteArrayView utf8, const QString& error);
} // namespace detail

// Reads a body whose root is a list of records (read as an object list at "$") one object
// at a time: visit(const JsonValue& object, ParseContext&, const JsonPath& path) runs for
// each, path being $[k] with k counting the objects handed out; restart() means that what
// was visited so far is to be forgotten (the body is read again, see streamJson). Invalid
// JSON is recorded in the context as if nothing had been read, after restart().
template <class Visit, class Restart>
void visitObjectList(QByteArrayView utf8, ParseContext& context, Visit visit, Restart restart) {
    struct State {
        Visit& visit;
        Restart& restart;
        ParseContext& context;
        const JsonPath root;
        qsizetype objects = 0;
    } state{visit, restart, context, JsonPath(), 0};

    auto onElement = [](void* s, const JsonValue& element, qsizetype rawIndex) {
        State& st = *static_cast<State*>(s);
        if (element.IsNull())
            return;
        if (!element.IsObject()) {
            const JsonPath at = st.root.index(rawIndex);
            st.context.warn("invalid_map", at, &element,
                            QStringLiteral("Expected an object/map value."));
            return;
        }
        const JsonPath at = st.root.index(st.objects++);
        st.visit(element, st.context, at);
    };
    auto onRoot = [](void* s, const JsonValue& rootValue) {
        State& st = *static_cast<State*>(s);
        const QList<const JsonValue*> items = readObjectListValue(&rootValue, st.context, st.root);
        for (qsizetype i = 0; i < items.size(); ++i) {
            const JsonPath at = st.root.index(i);
            st.visit(*items[i], st.context, at);
        }
    };
    auto onRestart = [](void* s) {
        State& st = *static_cast<State*>(s);
        st.restart();
        st.context.clearWarnings();
        st.objects = 0;
    };
    QString error;
    bool tooDeep = false;
    if (!detail::streamJson(utf8, &state, onElement, onRoot, &error, &tooDeep, onRestart)) {
        if (tooDeep)
            throwTooDeep();
        // As if nothing had been read: invalid JSON gives no value at all.
        restart();
        context.clearWarnings();
        detail::recordInvalidJson(context, utf8, error);
    }
}

// Decodes a body whose root is a list of records (read as an object list at "$"); mapper is
// Record(const JsonValue& object, ParseContext&, const JsonPath& path), path being $[k] with
// k counting the objects handed out.
template <class Record, class Mapper>
ParseResult<QList<Record>> decodeObjectList(QByteArrayView utf8, Mapper mapper) {
    ParseContext context;
    QList<Record> records;
    // Room for as many records as the body could plausibly hold, so that a large list never
    // moves all its records into a bigger block (old and new would be resident together).
    // What is never filled is never touched, so it costs address space, not memory.
    records.reserve(std::min<qsizetype>(utf8.size() / 128, 4 * 1024 * 1024));
    visitObjectList(
        utf8, context,
        [&](const JsonValue& object, ParseContext& c, const JsonPath& at) {
            records.append(mapper(object, c, at));
        },
        [&] { records.clear(); });
    ParseResult<QList<Record>> result;
    result.value = std::move(records);
    result.warnings = context.warnings();
    return result;
}

} // namespace vindrel::catalog
