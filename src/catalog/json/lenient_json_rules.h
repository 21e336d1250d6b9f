#pragma once
// What the lenient decoder's rules share between their files.
#include "catalog/json/lenient_json.h"

#include <QString>
#include <optional>

namespace vindrel::catalog {

namespace lenient {

inline constexpr double kInt64Limit = 9223372036854775808.0; // 2^63
inline constexpr qint64 kMaxEpochMs = 8640000000000000LL;

inline QString utf8(const JsonValue& v) {
    return QString::fromUtf8(v.GetString(), qsizetype(v.GetStringLength()));
}

inline QString msg(const char* s) {
    return QString::fromLatin1(s);
}

inline bool isAsciiDigit(QChar c) {
    return c >= u'0' && c <= u'9';
}

// The integer part of d; none when it is not finite or past 64 bits.
std::optional<qint64> truncatedInteger(double d);

} // namespace lenient

namespace detail {
using MutableRootSink = void (*)(void* state, JsonValue& root);
bool parseJson(QByteArrayView text, rapidjson::MemoryPoolAllocator<>& allocator, bool streamList,
               void* state, ElementSink onElement, MutableRootSink onRoot, QString* error,
               bool* tooDeep, RestartSink onRestart = nullptr);
} // namespace detail

} // namespace vindrel::catalog
