#include "catalog/json/lenient_json.h"

#include "common/errors.h"
#include "common/logging.h"
#include "common/text.h"

#include <QRegularExpression>

#include <rapidjson/error/en.h>
#include <rapidjson/memorystream.h>
#include <rapidjson/reader.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstring>
#include <vector>

namespace vindrel::catalog {

namespace detail {
using MutableRootSink = void (*)(void* state, JsonValue& root);
bool parseJson(QByteArrayView text, rapidjson::MemoryPoolAllocator<>& allocator, bool streamList,
               void* state, ElementSink onElement, MutableRootSink onRoot, QString* error,
               bool* tooDeep, RestartSink onRestart = nullptr);

} // namespace detail

namespace {

// Numbers arrive as their text and are converted here: integers exactly in 64 bits, anything
// else (fractions, exponents, integers beyond 64 bits) as the nearest double.
constexpr unsigned kReadFlags = rapidjson::kParseNumbersAsStringsFlag;

constexpr double kInt64Limit = 9223372036854775808.0; // 2^63
constexpr qint64 kMaxEpochMs = 8640000000000000LL;
// Enough of an unreadable body to see what it was.
constexpr qsizetype kMaxInvalidJsonRawChars = 1024 * 1024;

QString utf8(const JsonValue& v) {
    return QString::fromUtf8(v.GetString(), qsizetype(v.GetStringLength()));
}

QString numberValueText(const JsonValue& v) {
    if (v.IsInt64())
        return numberText(qint64(v.GetInt64()));
    if (v.IsUint64())
        return numberText(double(v.GetUint64()));
    return numberText(v.GetDouble());
}

QString msg(const char* s) {
    return QString::fromLatin1(s);
}

bool isAsciiDigit(QChar c) {
    return c >= u'0' && c <= u'9';
}

// A decimal floating literal: sign, digits with an optional fraction, optional exponent.
std::optional<double> parseFloatingText(QStringView text) {
    QByteArray ascii;
    ascii.reserve(text.size());
    for (QChar c : text) {
        if (c.unicode() > 0x7f)
            return std::nullopt;
        ascii.append(char(c.unicode()));
    }
    qsizetype i = 0;
    const qsizetype n = ascii.size();
    if (i < n && (ascii[i] == '+' || ascii[i] == '-'))
        ++i;
    qsizetype digits = 0;
    while (i < n && std::isdigit(static_cast<unsigned char>(ascii[i]))) {
        ++i;
        ++digits;
    }
    if (i < n && ascii[i] == '.') {
        ++i;
        while (i < n && std::isdigit(static_cast<unsigned char>(ascii[i]))) {
            ++i;
            ++digits;
        }
    }
    if (digits == 0)
        return std::nullopt;
    if (i < n && (ascii[i] == 'e' || ascii[i] == 'E')) {
        ++i;
        if (i < n && (ascii[i] == '+' || ascii[i] == '-'))
            ++i;
        qsizetype expDigits = 0;
        while (i < n && std::isdigit(static_cast<unsigned char>(ascii[i]))) {
            ++i;
            ++expDigits;
        }
        if (expDigits == 0)
            return std::nullopt;
    }
    if (i != n)
        return std::nullopt;
    const char* begin = ascii.constData();
    if (*begin == '+')
        ++begin;
    double value = 0;
    const auto [end, ec] = std::from_chars(begin, ascii.constData() + n, value);
    if (ec == std::errc::result_out_of_range) {
        // Beyond double range: infinite or zero, as a reader of numbers would give.
        const bool negative = ascii.startsWith('-');
        const bool tiny = ascii.contains("e-") || ascii.contains("E-");
        return tiny ? (negative ? -0.0 : 0.0)
                    : (negative ? -std::numeric_limits<double>::infinity()
                                : std::numeric_limits<double>::infinity());
    }
    if (ec != std::errc() || end != ascii.constData() + n)
        return std::nullopt;
    return value;
}

std::optional<qint64> truncatedInteger(double d) {
    if (!std::isfinite(d))
        return std::nullopt;
    const double t = std::trunc(d);
    if (t >= kInt64Limit || t < -kInt64Limit)
        return std::nullopt;
    return qint64(t);
}

} // namespace

QString parseModeText(ParseMode) {
    return QStringLiteral("ParseMode.lenient");
}
QString backgroundParsingModeText(BackgroundParsingMode) {
    return QStringLiteral("BackgroundParsingMode.auto");
}
QString parsePayloadTypeText(ParsePayloadType) {
    return QStringLiteral("ParsePayloadType.json");
}

QString ParseWarning::toString() const {
    return QStringLiteral("ParseWarning(code: ") + code + QStringLiteral(", jsonPath: ") +
           jsonPath + QStringLiteral(", rawValue: ") + rawValue.value_or(QStringLiteral("null")) +
           QStringLiteral(", message: ") + message + u')';
}

QString JsonPath::toString() const {
    std::vector<const JsonPath*> chain;
    for (const JsonPath* p = this; p; p = p->parent_)
        chain.push_back(p);
    QString out = QStringLiteral("$");
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        const JsonPath* p = *it;
        if (!p->parent_)
            continue; // the root
        if (p->index_ >= 0) {
            out += u'[' + QString::number(p->index_) + u']';
        } else {
            out += u'.';
            out += QString::fromUtf8(p->key_.data(), qsizetype(p->key_.size()));
        }
    }
    return out;
}

void ParseContext::warn(const char* code, const JsonPath& path, const JsonValue* raw,
                        const QString& message) {
    if (warnings_.size() >= kMaxParseWarnings && !path.isRoot())
        return;
    ParseWarning w;
    w.code = QString::fromLatin1(code);
    w.jsonPath = path.toString();
    if (raw && raw->IsString()) {
        // Only a prefix is converted: the value may be the size of the body.
        qsizetype n =
            std::min<qsizetype>(qsizetype(raw->GetStringLength()), 4 * kMaxWarningRawChars);
        while (n < qsizetype(raw->GetStringLength()) && n > 0 &&
               (static_cast<unsigned char>(raw->GetString()[n]) & 0xC0) == 0x80)
            --n;
        w.rawValue = QString::fromUtf8(raw->GetString(), n).left(kMaxWarningRawChars);
    } else if (raw && !raw->IsNull()) {
        w.rawValue = jsonValueText(*raw).left(kMaxWarningRawChars);
    }
    w.message = message;
    warnings_.append(std::move(w));
}

void ParseContext::warnText(const char* code, const JsonPath& path, const QString& rawText,
                            const QString& message) {
    if (warnings_.size() >= kMaxParseWarnings && !path.isRoot())
        return;
    ParseWarning w;
    w.code = QString::fromLatin1(code);
    w.jsonPath = path.toString();
    w.rawValue = rawText;
    w.message = message;
    warnings_.append(std::move(w));
}

QString jsonValueText(const JsonValue& v) {
    switch (v.GetType()) {
    case rapidjson::kNullType:
        return QStringLiteral("null");
    case rapidjson::kFalseType:
        return QStringLiteral("false");
    case rapidjson::kTrueType:
        return QStringLiteral("true");
    case rapidjson::kStringType:
        return utf8(v);
    case rapidjson::kNumberType:
        return numberValueText(v);
    case rapidjson::kObjectType:
    case rapidjson::kArrayType:
        break;
    }
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    v.Accept(writer);
    return QString::fromUtf8(buffer.GetString(), qsizetype(buffer.GetSize()));
}

const JsonValue* jsonMember(const JsonValue& object, std::string_view key) {
    if (!object.IsObject())
        return nullptr;
    for (auto m = object.MemberBegin(); m != object.MemberEnd(); ++m) {
        if (m->name.GetStringLength() == key.size() &&
            std::memcmp(m->name.GetString(), key.data(), key.size()) == 0)
            return m->value.IsNull() ? nullptr : &m->value;
    }
    return nullptr;
}

const JsonValue& emptyJsonObject() {
    static const JsonValue empty(rapidjson::kObjectType);
    return empty;
}

// ---- rules on values ----

std::optional<QString> readTextValue(const JsonValue* v, ParseContext& c, const JsonPath& path) {
    if (!v || v->IsNull())
        return std::nullopt;
    if (v->IsString())
        return utf8(*v);
    if (v->IsNumber())
        return numberValueText(*v);
    if (v->IsBool())
        return boolText(v->GetBool());
    c.warn("invalid_string", path, v, msg("Could not parse value as string."));
    return std::nullopt;
}

std::optional<qint64> readIntegerValue(const JsonValue* v, ParseContext& c, const JsonPath& path) {
    if (!v || v->IsNull())
        return std::nullopt;
    if (v->IsInt64())
        return qint64(v->GetInt64());
    if (v->IsNumber()) {
        const double d = v->IsUint64() ? double(v->GetUint64()) : v->GetDouble();
        if (const std::optional<qint64> t = truncatedInteger(d)) {
            if (double(*t) != d)
                c.warn("int_truncated", path, v,
                       msg("Value had decimal component and was truncated to int."));
            return t;
        }
    } else if (v->IsString()) {
        const QString text = trimText(utf8(*v));
        if (text.isEmpty())
            return std::nullopt;
        if (const std::optional<qint64> i = parseIntegerLiteral(text))
            return i;
        if (const std::optional<double> d = parseFloatingText(text)) {
            if (const std::optional<qint64> t = truncatedInteger(*d)) {
                if (double(*t) != *d)
                    c.warn("int_truncated", path, v,
                           msg("String number had decimal component and was truncated."));
                return t;
            }
        }
    }
    c.warn("invalid_int", path, v, msg("Could not parse value as int."));
    return std::nullopt;
}

std::optional<double> readFloatingValue(const JsonValue* v, ParseContext& c, const JsonPath& path) {
    if (!v || v->IsNull())
        return std::nullopt;
    if (v->IsNumber())
        return v->GetDouble();
    if (v->IsString()) {
        const QString text = trimText(utf8(*v));
        if (text.isEmpty())
            return std::nullopt;
        if (const std::optional<double> d = parseFloatingText(text); d && std::isfinite(*d))
            return d;
    }
    c.warn("invalid_double", path, v, msg("Could not parse value as double."));
    return std::nullopt;
}

std::optional<bool> readBooleanValue(const JsonValue* v, ParseContext& c, const JsonPath& path) {
    if (!v || v->IsNull())
        return std::nullopt;
    if (v->IsBool())
        return v->GetBool();
    if (v->IsNumber()) {
        const double d = v->GetDouble();
        if (d == 1)
            return true;
        if (d == 0)
            return false;
    } else if (v->IsString()) {
        const QString text = trimText(utf8(*v)).toLower();
        if (text.isEmpty())
            return std::nullopt;
        if (text == u"1" || text == u"true")
            return true;
        if (text == u"0" || text == u"false")
            return false;
    }
    c.warn("invalid_bool", path, v, msg("Could not parse value as bool."));
    return std::nullopt;
}

namespace {

QDateTime utcFromMs(qint64 ms) {
    return QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC);
}

std::optional<QDateTime> epochFromInteger(qint64 n) {
    // Below 100,000,000,000 the value counts as seconds.
    if (n > -100000000000LL && n < 100000000000LL)
        n *= 1000;
    if (n > kMaxEpochMs || n < -kMaxEpochMs)
        return std::nullopt;
    return utcFromMs(n);
}

// Calendar arithmetic: fields carry over (month 13 is January of the next year).
QDateTime utcFromFields(qint64 year, qint64 month, qint64 day, qint64 hour, qint64 minute,
                        qint64 second, qint64 ms) {
    if (year < -271820 || year > 275759)
        return {};
    const QDate first(int(year), 1, 1);
    const QDate date =
        first.addMonths(int(std::clamp<qint64>(month - 1, -4000000, 4000000))).addDays(day - 1);
    if (!date.isValid())
        return {};
    const qint64 offsetMs = ((hour * 60 + minute) * 60 + second) * 1000 + ms;
    return QDateTime(date, QTime(0, 0), Qt::UTC).addMSecs(offsetMs);
}

std::optional<qint64> fieldValue(QStringView text) {
    return parseIntegerLiteral(text);
}

// ISO 8601 as described for provider dates: the zone may follow a time only.
QDateTime parseIso(const QString& text) {
    thread_local const QRegularExpression format(
        QStringLiteral("^([+-]?\\d{4,6})-?(\\d\\d)-?(\\d\\d)"
                       "(?:[ T](\\d\\d)(?::?(\\d\\d)(?::?(\\d\\d)(?:[.,](\\d+))?)?)?"
                       "( ?[zZ]| ?([-+])(\\d\\d)(?::?(\\d\\d))?)?)?$"));
    const QRegularExpressionMatch m = format.match(text);
    if (!m.hasMatch())
        return {};
    auto num = [&](int group) -> qint64 {
        const QStringView s = m.capturedView(group);
        return s.isEmpty() ? 0 : s.toLongLong();
    };
    qint64 ms = 0;
    if (const QStringView fraction = m.capturedView(7); !fraction.isEmpty()) {
        QString three = fraction.left(3).toString();
        while (three.size() < 3)
            three += u'0';
        ms = three.toLongLong();
    }
    QDateTime t = utcFromFields(num(1), num(2), num(3), num(4), num(5), num(6), ms);
    if (!t.isValid())
        return {};
    if (!m.capturedView(9).isEmpty()) {
        const qint64 offsetMinutes = num(10) * 60 + num(11);
        t = t.addSecs((m.capturedView(9) == u"-" ? 1 : -1) * offsetMinutes * 60);
    }
    return t;
}

bool endsWithZone(const QString& s) {
    const qsizetype n = s.size();
    if (n == 0)
        return false;
    if (s.endsWith(u'Z') || s.endsWith(u'z'))
        return true;
    auto sign = [](QChar c) { return c == u'+' || c == u'-'; };
    if (n >= 6 && sign(s[n - 6]) && s[n - 3] == u':')
        return true;
    return n >= 5 && sign(s[n - 5]);
}

QDateTime parseDateText(const QString& text) {
    const qsizetype n = text.size();
    // 1. Epoch digits: an optional "-" and exactly 10 or 13 digits.
    {
        const qsizetype start = text.startsWith(u'-') ? 1 : 0;
        const qsizetype digits = n - start;
        if (digits == 10 || digits == 13) {
            bool all = true;
            for (qsizetype i = start; i < n && all; ++i)
                all = isAsciiDigit(text[i]);
            if (all) {
                if (const std::optional<QDateTime> t = epochFromInteger(text.toLongLong()))
                    return *t;
                return {};
            }
        }
    }
    // 2. YYYY-MM-DD.
    if (n == 10 && text[4] == u'-' && text[7] == u'-') {
        const auto y = fieldValue(QStringView(text).mid(0, 4));
        const auto mo = fieldValue(QStringView(text).mid(5, 2));
        const auto d = fieldValue(QStringView(text).mid(8, 2));
        if (y && mo && d)
            return utcFromFields(*y, *mo, *d, 0, 0, 0, 0);
    }
    // 3. YYYY-MM-DD HH:MM:SS (or with "T").
    if (n == 19 && text[4] == u'-' && text[7] == u'-' && (text[10] == u' ' || text[10] == u'T') &&
        text[13] == u':' && text[16] == u':') {
        const QStringView v(text);
        const auto y = fieldValue(v.mid(0, 4));
        const auto mo = fieldValue(v.mid(5, 2));
        const auto d = fieldValue(v.mid(8, 2));
        const auto h = fieldValue(v.mid(11, 2));
        const auto mi = fieldValue(v.mid(14, 2));
        const auto s = fieldValue(v.mid(17, 2));
        if (y && mo && d && h && mi && s)
            return utcFromFields(*y, *mo, *d, *h, *mi, *s, 0);
    }
    // 4. ISO 8601, the first blank read as "T", UTC unless a zone is given.
    QString iso = text;
    if (const qsizetype blank = iso.indexOf(u' '); blank >= 0)
        iso[blank] = u'T';
    if (!endsWithZone(iso))
        iso += u'Z';
    return parseIso(iso);
}

} // namespace

std::optional<QDateTime> readDateTimeValue(const JsonValue* v, ParseContext& c,
                                           const JsonPath& path) {
    if (!v || v->IsNull())
        return std::nullopt;
    if (v->IsNumber()) {
        std::optional<QDateTime> t;
        if (v->IsInt64()) {
            t = epochFromInteger(v->GetInt64());
        } else {
            const double d = v->IsUint64() ? double(v->GetUint64()) : v->GetDouble();
            if (!std::isfinite(d)) {
                c.warn("invalid_datetime", path, v, msg("Epoch value was not finite."));
                return std::nullopt;
            }
            if (const std::optional<qint64> i = truncatedInteger(d))
                t = epochFromInteger(*i);
        }
        if (t)
            return t;
    } else if (v->IsString()) {
        const QString text = trimText(utf8(*v));
        if (text.isEmpty())
            return std::nullopt;
        const QDateTime t = parseDateText(text);
        if (t.isValid())
            return t;
    }
    c.warn("invalid_datetime", path, v, msg("Could not parse value as UTC DateTime."));
    return std::nullopt;
}

std::optional<QStringList> readTextListValue(const JsonValue* v, ParseContext& c,
                                             const JsonPath& path) {
    if (!v || v->IsNull())
        return std::nullopt;
    if (!v->IsArray()) {
        if (std::optional<QString> one = readTextValue(v, c, path))
            return QStringList{*one};
        return std::nullopt;
    }
    QStringList out;
    out.reserve(qsizetype(v->Size()));
    for (rapidjson::SizeType i = 0; i < v->Size(); ++i) {
        const JsonValue& e = (*v)[i];
        if (e.IsNull())
            continue;
        if (e.IsArray() || e.IsObject()) {
            const JsonPath at = path.index(qsizetype(i));
            c.warn("invalid_string", at, &e, msg("Could not parse value as string."));
            continue;
        }
        out.append(e.IsString() ? utf8(e) : jsonValueText(e));
    }
    return out;
}

std::optional<QList<qint64>> readIntegerListValue(const JsonValue* v, ParseContext& c,
                                                  const JsonPath& path) {
    if (!v || v->IsNull())
        return std::nullopt;
    if (!v->IsArray()) {
        if (std::optional<qint64> one = readIntegerValue(v, c, path))
            return QList<qint64>{*one};
        return std::nullopt;
    }
    QList<qint64> out;
    out.reserve(qsizetype(v->Size()));
    for (rapidjson::SizeType i = 0; i < v->Size(); ++i) {
        const JsonPath at = path.index(qsizetype(i));
        if (std::optional<qint64> n = readIntegerValue(&(*v)[i], c, at))
            out.append(*n);
    }
    return out;
}

const JsonValue* asObjectValue(const JsonValue* v, ParseContext& c, const JsonPath& path) {
    if (!v || v->IsNull())
        return nullptr;
    if (v->IsObject())
        return v;
    c.warn("invalid_map", path, v, msg("Expected an object/map value."));
    return nullptr;
}

QList<const JsonValue*> readObjectListValue(const JsonValue* v, ParseContext& c,
                                            const JsonPath& path) {
    QList<const JsonValue*> out;
    if (!v || v->IsNull())
        return out;
    if (v->IsArray()) {
        out.reserve(qsizetype(v->Size()));
        for (rapidjson::SizeType i = 0; i < v->Size(); ++i) {
            const JsonValue& e = (*v)[i];
            if (e.IsNull())
                continue;
            if (e.IsObject()) {
                out.append(&e);
            } else {
                const JsonPath at = path.index(qsizetype(i));
                c.warn("invalid_map", at, &e, msg("Expected an object/map value."));
            }
        }
        return out;
    }
    if (v->IsObject()) {
        bool allObjects = v->MemberCount() > 0;
        for (auto m = v->MemberBegin(); m != v->MemberEnd() && allObjects; ++m)
            allObjects = m->value.IsObject();
        if (!allObjects) {
            c.warn("single_object_list_normalized", path, v,
                   msg("Single object was normalized into a one-item list."));
            out.append(v);
            return out;
        }
        c.warn("map_values_list_normalized", path, v,
               msg("Object values were normalized into a list of objects."));
        for (auto m = v->MemberBegin(); m != v->MemberEnd(); ++m)
            out.append(&m->value);
        return out;
    }
    c.warn("invalid_list", path, v, msg("Expected a list value."));
    return out;
}

// ---- rules on members ----

std::optional<QString> readText(const JsonValue& o, std::string_view key, ParseContext& c,
                                const JsonPath& parent) {
    return readTextValue(jsonMember(o, key), c, parent.key(key));
}
std::optional<qint64> readInteger(const JsonValue& o, std::string_view key, ParseContext& c,
                                  const JsonPath& parent) {
    return readIntegerValue(jsonMember(o, key), c, parent.key(key));
}
std::optional<double> readFloating(const JsonValue& o, std::string_view key, ParseContext& c,
                                   const JsonPath& parent) {
    return readFloatingValue(jsonMember(o, key), c, parent.key(key));
}
std::optional<bool> readBoolean(const JsonValue& o, std::string_view key, ParseContext& c,
                                const JsonPath& parent) {
    return readBooleanValue(jsonMember(o, key), c, parent.key(key));
}
std::optional<QDateTime> readDateTime(const JsonValue& o, std::string_view key, ParseContext& c,
                                      const JsonPath& parent) {
    return readDateTimeValue(jsonMember(o, key), c, parent.key(key));
}
std::optional<QStringList> readTextList(const JsonValue& o, std::string_view key, ParseContext& c,
                                        const JsonPath& parent) {
    return readTextListValue(jsonMember(o, key), c, parent.key(key));
}
std::optional<QList<qint64>> readIntegerList(const JsonValue& o, std::string_view key,
                                             ParseContext& c, const JsonPath& parent) {
    return readIntegerListValue(jsonMember(o, key), c, parent.key(key));
}
const JsonValue* asObject(const JsonValue& o, std::string_view key, ParseContext& c,
                          const JsonPath& parent) {
    return asObjectValue(jsonMember(o, key), c, parent.key(key));
}
QList<const JsonValue*> readObjectList(const JsonValue& o, std::string_view key, ParseContext& c,
                                       const JsonPath& parent) {
    return readObjectListValue(jsonMember(o, key), c, parent.key(key));
}

const JsonValue& readObjectField(const JsonValue* root, std::string_view key, ParseContext& c) {
    const JsonPath rootPath;
    const JsonPath path = rootPath.key(key);
    const JsonValue* v = root ? jsonMember(*root, key) : nullptr;
    if (!v) {
        c.warn("missing_object_field", path, nullptr, msg("Expected object field is missing."));
        return emptyJsonObject();
    }
    if (const JsonValue* o = asObjectValue(v, c, path))
        return *o;
    return emptyJsonObject();
}

static bool sameAliasValue(const JsonValue& a, const JsonValue& b) {
    if (a == b)
        return true;
    if (a.IsNumber() && b.IsNumber())
        return a.GetDouble() == b.GetDouble();
    return jsonValueText(a) == jsonValueText(b);
}

AliasValue resolveAliases(const JsonValue& o, std::initializer_list<std::string_view> keys,
                          ParseContext& c, const JsonPath& parent) {
    AliasValue chosen;
    for (std::string_view key : keys) {
        const JsonValue* v = jsonMember(o, key);
        if (!v)
            continue;
        if (!chosen.value) {
            chosen = {v, key};
            continue;
        }
        if (!sameAliasValue(*chosen.value, *v)) {
            const JsonPath at = parent.key(key);
            c.warn("alias_conflict", at, v,
                   QStringLiteral("Conflicting alias values detected. \"") +
                       QString::fromUtf8(chosen.key.data(), qsizetype(chosen.key.size())) +
                       QStringLiteral("\" was chosen."));
        }
    }
    return chosen;
}

// ---- decoding ----

QByteArrayView withoutByteOrderMark(QByteArrayView utf8) {
    if (utf8.startsWith("\xEF\xBB\xBF"))
        return utf8.sliced(3);
    return utf8;
}

static QString parseErrorText(rapidjson::ParseErrorCode code, size_t offset) {
    return QString::fromUtf8(rapidjson::GetParseError_En(code)) + QStringLiteral(" (at byte ") +
           QString::number(offset) + u')';
}

JsonDocument::JsonDocument() : allocator_(std::make_unique<rapidjson::MemoryPoolAllocator<>>()) {}
JsonDocument::~JsonDocument() = default;
JsonDocument::JsonDocument(JsonDocument&& other) noexcept
    : allocator_(std::move(other.allocator_)), root_(std::move(other.root_)), valid_(other.valid_),
      tooDeep_(other.tooDeep_) {
    other.valid_ = false;
}

JsonDocument JsonDocument::parse(QByteArrayView text, ParseContext& context) {
    JsonDocument out;
    struct Keep {
        JsonDocument* doc;
    } keep{&out};
    auto onRoot = [](void* state, JsonValue& root) {
        JsonDocument* doc = static_cast<Keep*>(state)->doc;
        doc->root_ = std::move(root);
    };
    QString error;
    if (!detail::parseJson(text, *out.allocator_, false, &keep, nullptr, onRoot, &error,
                           &out.tooDeep_)) {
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
    bool RawNumber(const char* s, rapidjson::SizeType n, bool) { return value(number(s, n)); }
    bool String(const char* s, rapidjson::SizeType n, bool) {
        return value(JsonValue(s, n, allocator_));
    }
    bool Key(const char* s, rapidjson::SizeType n, bool) {
        stack_.emplace_back(s, n, allocator_);
        return true;
    }
    bool StartObject() {
        started_ = true;
        return deeper();
    }
    bool EndObject(rapidjson::SizeType members) {
        JsonValue object(rapidjson::kObjectType);
        const size_t first = stack_.size() - 2 * size_t(members);
        for (size_t i = first; i < stack_.size(); i += 2)
            object.AddMember(stack_[i], stack_[i + 1], allocator_);
        stack_.resize(first);
        --depth_;
        return value(std::move(object));
    }
    bool StartArray() {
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
        if (++depth_ > kMaxJsonDepth) {
            tooDeep_ = true;
            return false;
        }
        return true;
    }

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

    bool value(JsonValue&& v) {
        started_ = true;
        if (streamingList_ && depth_ == 1) {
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
        if (tooDeep)
            *tooDeep = builder.tooDeep();
        *numberTooBig = ok.Code() == rapidjson::kParseErrorNumberTooBig;
        *error = builder.tooDeep() ? QStringLiteral("nesting deeper than %1 levels (at byte %2)")
                                         .arg(kMaxJsonDepth)
                                         .arg(ok.Offset())
                                   : parseErrorText(ok.Code(), ok.Offset());
        return false;
    }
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
        qsizetype zeros = intBegin;
        while (zeros < i && text[zeros] == '0')
            ++zeros;
        // Power of ten just above the value, before the exponent.
        qint64 magnitude = i - zeros;
        if (i < n && text[i] == '.') {
            const qsizetype fracBegin = ++i;
            i = digitsEnd(text, i);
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
            for (; i < n && text[i] >= '0' && text[i] <= '9'; ++i)
                exponent = std::min<qint64>(exponent * 10 + (text[i] - '0'), 1000000000);
            if (negative)
                exponent = -exponent;
        }
        // Doubles end near 1.8e308; the reader refuses a little earlier for long integers.
        if (magnitude + exponent > 307) {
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
    if (onRestart)
        onRestart(state);
    allocator.Clear();
    return parseOnce(*quoted, allocator, streamList, state, onElement, onRoot, error, tooDeep,
                     &numberTooBig);
}

bool streamJson(QByteArrayView text, void* state, ElementSink onElement, RootSink onRoot,
                QString* error, bool* tooDeep, RestartSink onRestart) {
    // Elements are built in this buffer, which is reused for each of them.
    std::vector<char> buffer(256 * 1024);
    rapidjson::MemoryPoolAllocator<> allocator(buffer.data(), buffer.size());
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
