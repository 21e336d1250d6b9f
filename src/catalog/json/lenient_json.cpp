// The lenient decoder's warnings and paths, and its rules on values and on members.
#include "catalog/json/lenient_json.h"
#include "catalog/json/lenient_json_rules.h"

#include "common/errors.h"
#include "common/text.h"

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstring>
#include <vector>

namespace vindrel::catalog {

using namespace lenient;

namespace {

// Signed 64-bit integers keep all their digits. A larger unsigned one goes through double first,
// so 9223372036854775809 is rounded to 9223372036854775808 before it becomes text.
QString numberValueText(const JsonValue& v) {
    if (v.IsInt64())
        return numberText(qint64(v.GetInt64()));
    if (v.IsUint64())
        return numberText(double(v.GetUint64()));
    return numberText(v.GetDouble());
}

// A decimal floating literal: sign, digits with an optional fraction, optional exponent.
std::optional<double> parseFloatingText(QStringView text) {
    QByteArray ascii;
    ascii.reserve(text.size());
    for (QChar c : text) {
        // Must come before the narrowing to char below: U+0131 cut to one byte would be 0x31, the
        // digit 1.
        if (c.unicode() > 0x7f)
            return std::nullopt;
        ascii.append(char(c.unicode()));
    }
    // The scan checks the grammar before from_chars runs, because from_chars alone would also
    // accept words such as inf and nan.
    qsizetype i = 0;
    const qsizetype n = ascii.size();
    if (i < n && (ascii[i] == '+' || ascii[i] == '-'))
        ++i;
    // Counts digits on both sides of the point, so "5." and ".5" pass while "." and a lone sign
    // fail.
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
        // An exponent mark needs at least one digit after it: "1e" and "1e+" are rejected as a
        // whole, not read as 1.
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
    // std::from_chars accepts a leading minus but no leading plus, so the plus is stepped over
    // here.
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

} // namespace

namespace lenient {

// Drops the fraction toward zero (3.7 gives 3, -3.7 gives -3). Gives nothing for NaN, infinities
// and values that do not fit, which the integer rule then reports as invalid_int.
std::optional<qint64> truncatedInteger(double d) {
    if (!std::isfinite(d))
        return std::nullopt;
    const double t = std::trunc(d);
    // The two tests differ because qint64 holds -2^63 but not 2^63. They must precede the cast,
    // since converting an out-of-range double to an integer is undefined behaviour.
    if (t >= kInt64Limit || t < -kInt64Limit)
        return std::nullopt;
    return qint64(t);
}

} // namespace lenient

// Each of these three enums has a single enumerator, so the functions ignore their argument.
// Adding an enumerator means choosing the text by value here.
QString parseModeText(ParseMode) {
    return QStringLiteral("ParseMode.lenient");
}
QString backgroundParsingModeText(BackgroundParsingMode) {
    return QStringLiteral("BackgroundParsingMode.auto");
}
QString parsePayloadTypeText(ParsePayloadType) {
    return QStringLiteral("ParsePayloadType.json");
}

// An absent rawValue prints as null, so in this form it looks the same as a raw text that reads
// "null".
QString ParseWarning::toString() const {
    return QStringLiteral("ParseWarning(code: ") + code + QStringLiteral(", jsonPath: ") +
           jsonPath + QStringLiteral(", rawValue: ") + rawValue.value_or(QStringLiteral("null")) +
           QStringLiteral(", message: ") + message + u')';
}

// Follows the parent pointers from the leaf to the root, then writes the levels in reverse:
// root.index(3).key("info") gives $[3].info. Every ancestor must still be alive at this point.
QString JsonPath::toString() const {
    std::vector<const JsonPath*> chain;
    for (const JsonPath* p = this; p; p = p->parent_)
        chain.push_back(p);
    QString out = QStringLiteral("$");
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        const JsonPath* p = *it;
        if (!p->parent_)
            continue; // the root
        // An index of -1 marks a level that was made from a key.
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
    // Tested before any text is built, so once the limit is reached a dropped warning costs
    // neither a path string nor a copy of the value.
    if (warnings_.size() >= kMaxParseWarnings && !path.isRoot())
        return;
    ParseWarning w;
    w.code = QString::fromLatin1(code);
    w.jsonPath = path.toString();
    // The prefix is at most 262144 bytes. A UTF-16 unit takes at most three bytes of UTF-8, so
    // this is enough to fill the 65536 characters kept below.
    if (raw && raw->IsString()) {
        // Only a prefix is converted: the value may be the size of the body.
        qsizetype n =
            std::min<qsizetype>(qsizetype(raw->GetStringLength()), 4 * kMaxWarningRawChars);
        // Moves the cut back while it would fall on a continuation byte (10xxxxxx), so that no
        // character is split. A string that fits whole has n equal to its length and skips the
        // loop.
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

// Has the same limit as warn, for callers that already hold the value as text. The text is stored
// at full length, not cut to kMaxWarningRawChars.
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
    // Only lists and objects get here. Numbers inside them are formatted by the RapidJSON writer,
    // not by numberValueText as a number on its own is.
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    v.Accept(writer);
    return QString::fromUtf8(buffer.GetString(), qsizetype(buffer.GetSize()));
}

// Searches linearly and gives a pointer into the document, valid only as long as the document is.
// A value that is not an object has no members, so it gives null too.
const JsonValue* jsonMember(const JsonValue& object, std::string_view key) {
    if (!object.IsObject())
        return nullptr;
    for (auto m = object.MemberBegin(); m != object.MemberEnd(); ++m) {
        // The first member with the name decides, even when it is null: {"a":null,"a":1} reads as
        // absent. Comparing lengths first keeps memcmp within the name and lets names contain zero
        // bytes.
        if (m->name.GetStringLength() == key.size() &&
            std::memcmp(m->name.GetString(), key.data(), key.size()) == 0)
            return m->value.IsNull() ? nullptr : &m->value;
    }
    return nullptr;
}

// The static object outlives every document, so callers may keep the reference. It is shared by
// all of them and therefore const.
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
    // Only lists and objects are left here; every scalar has a text form.
    c.warn("invalid_string", path, v, msg("Could not parse value as string."));
    return std::nullopt;
}

// Tries the exact forms before the ones that go through double. Absent, null and blank text give
// nothing silently; a dropped fraction gives a value plus int_truncated; whatever remains gives
// nothing plus invalid_int.
std::optional<qint64> readIntegerValue(const JsonValue* v, ParseContext& c, const JsonPath& path) {
    if (!v || v->IsNull())
        return std::nullopt;
    if (v->IsInt64())
        return qint64(v->GetInt64());
    if (v->IsNumber()) {
        // An unsigned value reaching this line is above the signed range, so truncatedInteger
        // refuses it and the method ends in invalid_int.
        const double d = v->IsUint64() ? double(v->GetUint64()) : v->GetDouble();
        if (const std::optional<qint64> t = truncatedInteger(d)) {
            // Compares back with the source, so 12.0 gives 12 without a warning, while 12.5 gives
            // 12 with one.
            if (double(*t) != d)
                c.warn("int_truncated", path, v,
                       msg("Value had decimal component and was truncated to int."));
            return t;
        }
    } else if (v->IsString()) {
        const QString text = trimText(utf8(*v));
        if (text.isEmpty())
            return std::nullopt;
        // Tried before the floating form, because a double cannot hold every integer above 2^53:
        // 9007199254740993 would turn into 9007199254740992.
        if (const std::optional<qint64> i = parseIntegerLiteral(text))
            return i;
        if (const std::optional<double> d = parseFloatingText(text)) {
            // Text such as "1e400" parses to infinity, gets no integer here and falls through to
            // invalid_int.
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

// Numbers are taken as doubles without a warning, even when a large integer loses its low digits.
// Blank text counts as absent.
std::optional<double> readFloatingValue(const JsonValue* v, ParseContext& c, const JsonPath& path) {
    if (!v || v->IsNull())
        return std::nullopt;
    if (v->IsNumber())
        return v->GetDouble();
    if (v->IsString()) {
        const QString text = trimText(utf8(*v));
        if (text.isEmpty())
            return std::nullopt;
        // Infinity is refused here, so "1e400" ends as invalid_double rather than as a value.
        if (const std::optional<double> d = parseFloatingText(text); d && std::isfinite(*d))
            return d;
    }
    c.warn("invalid_double", path, v, msg("Could not parse value as double."));
    return std::nullopt;
}

// Accepts only 1, 0 and their text forms, in any letter case. A number such as 2, or a word such
// as "yes", gives nothing and invalid_bool; blank text gives nothing silently.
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

// Nothing means that there was no usable value at all, while a list whose elements were all
// unusable still gives an empty list.
std::optional<QStringList> readTextListValue(const JsonValue* v, ParseContext& c,
                                             const JsonPath& path) {
    if (!v || v->IsNull())
        return std::nullopt;
    // A lone scalar becomes a one-item list. An object is refused by readTextValue, which records
    // the warning itself.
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
            // The path uses the position in the source list, which can be ahead of the position in
            // the result once nulls or bad elements have been skipped.
            const JsonPath at = path.index(qsizetype(i));
            c.warn("invalid_string", at, &e, msg("Could not parse value as string."));
            continue;
        }
        out.append(e.IsString() ? utf8(e) : jsonValueText(e));
    }
    return out;
}

// Unreadable elements are left out, so positions in the result need not match the source:
// [1,"x",null,2.5] gives 1 and 2, with invalid_int at [1] and int_truncated at [3].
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
        // A named path per element is cheap: it holds a pointer and a number, and becomes text
        // only inside warn.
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

// The pointers refer to values inside the document and must not outlive it. The result is empty
// for null, for a scalar (with invalid_list) and for a list without objects.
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
        // Starts false for an empty object, so {} becomes a list holding that one empty object.
        // {"1":{},"2":{}} gives two items, while {"id":5,"info":{}} is one record and gives
        // itself.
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
        // Keeps the member values in document order; their names are not passed on.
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
    // This and the following member readers share one pattern. The temporary path lives until the
    // call returns, which is long enough because warnings store it as text. Since jsonMember gives
    // null for both, an absent member and a JSON null behave alike.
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
    // Needs its own variable: path keeps a pointer to it, and a temporary root would be gone
    // before the warning is written.
    const JsonPath rootPath;
    const JsonPath path = rootPath.key(key);
    const JsonValue* v = root ? jsonMember(*root, key) : nullptr;
    // Covers a document without a root, a root that is not an object, and a member that is absent
    // or null.
    if (!v) {
        c.warn("missing_object_field", path, nullptr, msg("Expected object field is missing."));
        return emptyJsonObject();
    }
    // Another kind of value is reported as invalid_map by asObjectValue, so no second warning is
    // added before the empty object is returned.
    if (const JsonValue* o = asObjectValue(v, c, path))
        return *o;
    return emptyJsonObject();
}

// Decides whether two aliases agree, from strict to loose: equal JSON, then equal as doubles, then
// equal as text. The last step lets 5 agree with "5" and true with "true", so a provider mixing
// types raises no conflict.
static bool sameAliasValue(const JsonValue& a, const JsonValue& b) {
    if (a == b)
        return true;
    if (a.IsNumber() && b.IsNumber())
        return a.GetDouble() == b.GetDouble();
    return jsonValueText(a) == jsonValueText(b);
}

// A key whose member is null is passed over for the next one. The choice depends on presence
// alone: a value that its field's rule later cannot read still wins over a readable alias.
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
        // Later values are compared with the chosen one, not with each other, and the loop runs on
        // so that each differing alias gets its own warning under its own path.
        if (!sameAliasValue(*chosen.value, *v)) {
            const JsonPath at = parent.key(key);
            c.warn("alias_conflict", at, v,
                   QStringLiteral("Conflicting alias values detected. \"") +
                       QString::fromUtf8(chosen.key.data(), qsizetype(chosen.key.size())) +
                       QStringLiteral("\" was chosen."));
        }
    }
    // The key is a view of the caller's text and the value points into the document, so the result
    // owns neither.
    return chosen;
}

} // namespace vindrel::catalog
