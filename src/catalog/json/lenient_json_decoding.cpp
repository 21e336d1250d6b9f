// Decoding JSON text: whole documents, and root lists handed out element by element.
#include "catalog/json/lenient_json.h"
#include "catalog/json/lenient_json_rules.h"

#include "catalog/core/catalog_logging.h"
#include "common/errors.h"
#include "common/text.h"

#include <rapidjson/error/en.h>
#include <rapidjson/memorystream.h>
#include <rapidjson/reader.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <algorithm>
#include <charconv>
#include <cstring>
#include <vector>

namespace vindrel::catalog {

using namespace lenient;

namespace {

// Numbers arrive as their text and are converted here: integers exactly in 64 bits, anything
// else (fractions, exponents, integers beyond 64 bits) as the nearest double.
constexpr unsigned kReadFlags = rapidjson::kParseNumbersAsStringsFlag;

// Enough of an unreadable body to see what it was.
constexpr qsizetype kMaxInvalidJsonRawChars = 1024 * 1024;

} // namespace

// The result is a view into the caller's bytes, not a copy. Since parseJson reads the shortened
// view, byte offsets in error texts count from after the mark.
QByteArrayView withoutByteOrderMark(QByteArrayView utf8) {
    if (utf8.startsWith("\xEF\xBB\xBF"))
        return utf8.sliced(3);
    return utf8;
}

static QString parseErrorText(rapidjson::ParseErrorCode code, size_t offset) {
    return QString::fromUtf8(rapidjson::GetParseError_En(code)) + QStringLiteral(" (at byte ") +
           QString::number(offset) + u')';
}

// The allocator lives on the heap because root_ points into its memory: moving the document moves
// only the pointer, and the values stay where they are.
JsonDocument::JsonDocument() : allocator_(std::make_unique<rapidjson::MemoryPoolAllocator<>>()) {}
JsonDocument::~JsonDocument() = default;
JsonDocument::JsonDocument(JsonDocument&& other) noexcept
    : allocator_(std::move(other.allocator_)), root_(std::move(other.root_)), valid_(other.valid_),
      tooDeep_(other.tooDeep_) {
    // The initializers have already read the flag, so only the source is marked invalid, having
    // lost its allocator and root.
    other.valid_ = false;
}

// Builds the whole document, root lists included, because streamList is false; that is also why a
// null element sink is fine. On failure the result has a null root, and the error goes to the
// context as a warning.
JsonDocument JsonDocument::parse(QByteArrayView text, ParseContext& context) {
    JsonDocument out;
    struct Keep {
        JsonDocument* doc;
    } keep{&out};
    auto onRoot = [](void* state, JsonValue& root) {
        JsonDocument* doc = static_cast<Keep*>(state)->doc;
        // Takes the value out of the builder without copying. Its strings and members remain in
        // out.allocator_, which the same document owns.
        doc->root_ = std::move(root);
    };
    QString error;
    if (!detail::parseJson(text, *out.allocator_, false, &keep, nullptr, onRoot, &error,
                           &out.tooDeep_)) {
        // The root may already have been stored when the failure came, for instance when more text
        // follows a complete object.
        out.root_.SetNull();
        detail::recordInvalidJson(context, text, error);
        return out;
    }
    out.valid_ = true;
    return out;
}

void throwTooDeep() {
    throw FormatError(QStringLiteral("The JSON text nests deeper than ") +
                      QString::number(kMaxJsonDepth) + QStringLiteral(" levels."));
}

namespace detail {

void recordInvalidJson(ParseContext& context, QByteArrayView utf8, const QString& error) {
    const JsonPath root;
    // Converts no more of the body than can be kept. A UTF-16 unit comes from at most four UTF-8
    // bytes, so four times the limit is enough to fill it, and a sequence split at the cut lies in
    // the part that truncate drops.
    QString raw = QString::fromUtf8(utf8.first(std::min(utf8.size(), kMaxInvalidJsonRawChars * 4)));
    if (raw.size() > kMaxInvalidJsonRawChars)
        raw.truncate(kMaxInvalidJsonRawChars);
    context.warnText("invalid_json", root, raw,
                     QStringLiteral("Failed to decode JSON body: ") + error);
}

namespace {

// SAX handler that builds values; elements of a root list are handed out one by one and
// their memory reused, any other root is built whole.
class StreamBuilder {
  public:
    // The reader calls the handler in text order. Finished values and keys wait on stack_ until
    // their container closes, are then packed into one value, and that value passes through
    // value() to the enclosing level. depth_ counts the open containers, a streamed root list
    // included.
    StreamBuilder(rapidjson::MemoryPoolAllocator<>& allocator, bool streamList, void* state,
                  ElementSink onElement, MutableRootSink onRoot)
        : allocator_(allocator), state_(state), onElement_(onElement), onRoot_(onRoot),
          streamList_(streamList) {
        stack_.reserve(256);
    }

    bool Null() { return value(JsonValue()); }
    bool Bool(bool b) { return value(JsonValue(b)); }
    bool Int(int i) { return value(JsonValue(i)); }
    bool Uint(unsigned u) { return value(JsonValue(u)); }
    bool Int64(int64_t i) { return value(JsonValue(i)); }
    bool Uint64(uint64_t u) { return value(JsonValue(u)); }
    bool Double(double d) { return value(JsonValue(d)); }
    // With kReadFlags numbers arrive here as text; the typed number callbacks complete the
    // interface the reader expects of a handler.
    bool RawNumber(const char* s, rapidjson::SizeType n, bool) { return value(number(s, n)); }
    bool String(const char* s, rapidjson::SizeType n, bool) {
        // The characters are copied into the allocator, since the reader's pointer is good only
        // during the call.
        return value(JsonValue(s, n, allocator_));
    }
    bool Key(const char* s, rapidjson::SizeType n, bool) {
        // Pushed directly, not through value(), because a key alone is not a finished value. Keys
        // and values thus alternate on the stack, which EndObject relies on.
        stack_.emplace_back(s, n, allocator_);
        return true;
    }
    bool StartObject() {
        started_ = true;
        return deeper();
    }
    bool EndObject(rapidjson::SizeType members) {
        JsonValue object(rapidjson::kObjectType);
        // The closing object's entries are the topmost ones, two per member: with 3 members the
        // last 6. Anything below belongs to containers still open.
        const size_t first = stack_.size() - 2 * size_t(members);
        for (size_t i = first; i < stack_.size(); i += 2)
            object.AddMember(stack_[i], stack_[i + 1], allocator_);
        stack_.resize(first);
        // Must precede value(), which goes by the depth of the enclosing level. An object in a
        // streamed list drops from depth 2 to 1 here and is then recognised as an element.
        --depth_;
        return value(std::move(object));
    }
    bool StartArray() {
        // Only a list that is the first thing in the text is streamed. It opens level 1 but leaves
        // nothing on the stack, as its elements are handed out instead of collected.
        if (depth_ == 0 && !started_ && streamList_) {
            started_ = true;
            streamingList_ = true;
            depth_ = 1;
            return true;
        }
        return deeper();
    }

    bool tooDeep() const { return tooDeep_; }
    bool EndArray(rapidjson::SizeType elements) {
        // The end of the streamed list. No value is built, so onRoot is not called for such a
        // list, even when it is empty.
        if (streamingList_ && depth_ == 1) {
            depth_ = 0;
            return true;
        }
        JsonValue array(rapidjson::kArrayType);
        array.Reserve(elements, allocator_);
        const size_t first = stack_.size() - size_t(elements);
        for (size_t i = first; i < stack_.size(); ++i)
            array.PushBack(stack_[i], allocator_);
        stack_.resize(first);
        --depth_;
        return value(std::move(array));
    }

  private:
    // Returning false stops the reader, which then reports a termination error.
    bool deeper() {
        // The root container is level 1, so kMaxJsonDepth nested containers pass and the next one
        // stops the reader. That also bounds the recursion of rapidjson's default parser.
        if (++depth_ > kMaxJsonDepth) {
            tooDeep_ = true;
            return false;
        }
        return true;
    }

    // Tries the narrowest exact type first: 5 becomes int64, 9223372036854775808 fits only uint64,
    // and 18446744073709551616 ends up as a double. The test p == end makes sure the whole token
    // was used.
    static JsonValue number(const char* s, rapidjson::SizeType n) {
        const char* end = s + n;
        if (!std::memchr(s, '.', n) && !std::memchr(s, 'e', n) && !std::memchr(s, 'E', n)) {
            int64_t i = 0;
            if (auto [p, ec] = std::from_chars(s, end, i); ec == std::errc() && p == end)
                return JsonValue(i);
            uint64_t u = 0;
            if (auto [p, ec] = std::from_chars(s, end, u); ec == std::errc() && p == end)
                return JsonValue(u);
        }
        double d = 0;
        const auto [p, ec] = std::from_chars(s, end, d);
        // from_chars leaves d untouched when out of range, so the result is chosen here. A
        // negative exponent means too small: 1e-400 becomes 0.0 and -1e-400 becomes -0.0.
        if (ec == std::errc::result_out_of_range) {
            const bool negative = *s == '-';
            const char* e = static_cast<const char*>(std::memchr(s, 'e', n));
            if (!e)
                e = static_cast<const char*>(std::memchr(s, 'E', n));
            const bool tiny = e && e + 1 < end && e[1] == '-';
            d = tiny ? 0.0 : std::numeric_limits<double>::infinity();
            if (negative)
                d = -d;
        }
        return JsonValue(d);
    }

    // Takes each finished value to one of three places: the element sink at level 1 of a streamed
    // list, the root sink at level 0, or the stack of the container being built.
    bool value(JsonValue&& v) {
        started_ = true;
        if (streamingList_ && depth_ == 1) {
            // The element is valid only during this call. Its memory is released right afterwards,
            // so a sink must copy what it wants to keep; in return the memory needed follows the
            // largest element, not the list.
            onElement_(state_, v, index_++);
            stack_.clear();
            allocator_.Clear();
            return true;
        }
        if (depth_ == 0) {
            onRoot_(state_, v);
            return true;
        }
        stack_.push_back(std::move(v));
        return true;
    }

    rapidjson::MemoryPoolAllocator<>& allocator_;
    std::vector<JsonValue> stack_;
    void* state_;
    ElementSink onElement_;
    MutableRootSink onRoot_;
    bool streamList_;
    int depth_ = 0;
    bool started_ = false;
    bool streamingList_ = false;
    bool tooDeep_ = false;
    qsizetype index_ = 0;
};

} // namespace

namespace {

bool parseOnce(QByteArrayView body, rapidjson::MemoryPoolAllocator<>& allocator, bool streamList,
               void* state, ElementSink onElement, MutableRootSink onRoot, QString* error,
               bool* tooDeep, bool* numberTooBig) {
    rapidjson::MemoryStream stream(body.data(), size_t(body.size()));
    StreamBuilder builder(allocator, streamList, state, onElement, onRoot);
    rapidjson::Reader reader;
    const rapidjson::ParseResult ok = reader.Parse<kReadFlags>(stream, builder);
    if (!ok) {
        // A refusal by deeper() reaches the reader as a plain termination error, so the builder's
        // flag is asked for the real cause, here and for the message.
        if (tooDeep)
            *tooDeep = builder.tooDeep();
        *numberTooBig = ok.Code() == rapidjson::kParseErrorNumberTooBig;
        *error = builder.tooDeep() ? QStringLiteral("nesting deeper than %1 levels (at byte %2)")
                                         .arg(kMaxJsonDepth)
                                         .arg(ok.Offset())
                                   : parseErrorText(ok.Code(), ok.Offset());
        return false;
    }
    // The reader takes a NUL byte for the end of its input. Comparing positions catches a body
    // that has a NUL and further bytes after its root.
    if (stream.Tell() != size_t(body.size())) {
        *error = parseErrorText(rapidjson::kParseErrorDocumentRootNotSingular, stream.Tell());
        return false;
    }
    return true;
}

// Decimal digits of a JSON number token at text[i]; its end.
qsizetype digitsEnd(QByteArrayView text, qsizetype i) {
    while (i < text.size() && text[i] >= '0' && text[i] <= '9')
        ++i;
    return i;
}

} // namespace

// Walks the raw text once and puts quotes around numbers too large for a double, so that they
// arrive as strings. Example: 25e306 has magnitude 2, and 2 + 306 = 308 is over 307, so it is
// quoted; 2.5e306 gives 307 and stays. None is returned when nothing was changed.
std::optional<QByteArray> quoteOutOfRangeNumbers(QByteArrayView text) {
    QByteArray out;
    bool changed = false;
    qsizetype copied = 0;
    const qsizetype n = text.size();
    qsizetype i = 0;
    while (i < n) {
        const char c = text[i];
        if (c == '"') {
            // Skip the string, escapes included.
            for (++i; i < n && text[i] != '"'; ++i)
                if (text[i] == '\\')
                    ++i;
            ++i;
            continue;
        }
        if (c != '-' && (c < '0' || c > '9')) {
            ++i;
            continue;
        }
        const qsizetype begin = i;
        if (text[i] == '-')
            ++i;
        const qsizetype intBegin = i;
        i = digitsEnd(text, i);
        // Leading zeros add nothing to the size: the "0" of 0.5 gives magnitude 0, while 123 gives
        // 3.
        qsizetype zeros = intBegin;
        while (zeros < i && text[zeros] == '0')
            ++zeros;
        // Power of ten just above the value, before the exponent.
        qint64 magnitude = i - zeros;
        if (i < n && text[i] == '.') {
            const qsizetype fracBegin = ++i;
            i = digitsEnd(text, i);
            // Without integer digits the first non-zero decimal sets the size: 0.0012 has two
            // leading zeros and gives -2, since it lies below 10^-2.
            if (magnitude == 0) {
                qsizetype lead = fracBegin;
                while (lead < i && text[lead] == '0')
                    ++lead;
                magnitude = -(lead - fracBegin);
            }
        }
        qint64 exponent = 0;
        if (i < n && (text[i] == 'e' || text[i] == 'E')) {
            ++i;
            bool negative = false;
            if (i < n && (text[i] == '+' || text[i] == '-'))
                negative = text[i++] == '-';
            // The cap keeps an exponent of many digits from overflowing while leaving it far above
            // the limit tested below.
            for (; i < n && text[i] >= '0' && text[i] <= '9'; ++i)
                exponent = std::min<qint64>(exponent * 10 + (text[i] - '0'), 1000000000);
            if (negative)
                exponent = -exponent;
        }
        // Doubles end near 1.8e308; the reader refuses a little earlier for long integers.
        if (magnitude + exponent > 307) {
            // out holds everything up to copied. The untouched stretch before the number is added
            // first, then the number in quotes.
            out.append(text.data() + copied, begin - copied);
            out.append('"');
            out.append(text.data() + begin, i - begin);
            out.append('"');
            copied = i;
            changed = true;
        }
    }
    if (!changed)
        return std::nullopt;
    out.append(text.data() + copied, n - copied);
    return out;
}

// Parses once, and a second time only if the reader stopped at a number too big for it. Every
// other error is final, and so is the outcome of the second pass.
bool parseJson(QByteArrayView text, rapidjson::MemoryPoolAllocator<>& allocator, bool streamList,
               void* state, ElementSink onElement, MutableRootSink onRoot, QString* error,
               bool* tooDeep, RestartSink onRestart) {
    const QByteArrayView body = withoutByteOrderMark(text);
    bool numberTooBig = false;
    if (parseOnce(body, allocator, streamList, state, onElement, onRoot, error, tooDeep,
                  &numberTooBig))
        return true;
    if (!numberTooBig)
        return false;
    const std::optional<QByteArray> quoted = quoteOutOfRangeNumbers(body);
    if (!quoted)
        return false;
    qCWarning(lcCatalog) << "a JSON answer holds numbers beyond the range of a double; each is"
                            " read as its field's unreadable value";
    // The first pass may already have handed out elements, and the second starts again at index 0.
    // The receiver must drop what it gathered, or the early elements would be there twice.
    if (onRestart)
        onRestart(state);
    // Frees what the first pass left half built, so that the second has the whole buffer again.
    allocator.Clear();
    return parseOnce(*quoted, allocator, streamList, state, onElement, onRoot, error, tooDeep,
                     &numberTooBig);
}

bool streamJson(QByteArrayView text, void* state, ElementSink onElement, RootSink onRoot,
                QString* error, bool* tooDeep, RestartSink onRestart) {
    // Elements are built in this buffer, which is reused for each of them.
    std::vector<char> buffer(256 * 1024);
    rapidjson::MemoryPoolAllocator<> allocator(buffer.data(), buffer.size());
    // Carries the caller's state and sinks through the single state pointer. It can live on the
    // stack because parseJson makes all its calls before returning.
    struct Forward {
        void* state;
        ElementSink onElement;
        RootSink onRoot;
        RestartSink onRestart;
    } forward{state, onElement, onRoot, onRestart};
    auto element = [](void* s, const JsonValue& v, qsizetype i) {
        auto* f = static_cast<Forward*>(s);
        f->onElement(f->state, v, i);
    };
    // Adapts the root sink to the mutable kind parseJson wants. The root's memory goes with the
    // local allocator, so it too is valid only during the call.
    auto root = [](void* s, JsonValue& v) {
        auto* f = static_cast<Forward*>(s);
        f->onRoot(f->state, v);
    };
    auto restart = [](void* s) {
        auto* f = static_cast<Forward*>(s);
        if (f->onRestart)
            f->onRestart(f->state);
    };
    return parseJson(text, allocator, true, &forward, element, root, error, tooDeep, restart);
}

} // namespace detail

} // namespace vindrel::catalog
