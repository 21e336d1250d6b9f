#include "catalog/xmltv/xmltv_input.h"

#include "catalog/xmltv/xmltv_parser.h"

#include <algorithm>
#include <bit>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace vindrel::catalog {

namespace {

bool isSpace(char c) {
    return c == ' ' || (c >= '\t' && c <= '\r');
}

// Length of the UTF-8 sequence starting at s[0..n), 0 when it is malformed, -1 when
// the bytes end before the sequence does.
int utf8SequenceLength(const unsigned char* s, qsizetype n) {
    const unsigned char c = s[0];
    int len;
    unsigned char lo = 0x80, hi = 0xBF;
    if (c >= 0xC2 && c <= 0xDF) {
        len = 2;
    } else if (c >= 0xE0 && c <= 0xEF) {
        len = 3;
        if (c == 0xE0)
            lo = 0xA0;
        else if (c == 0xED)
            hi = 0x9F;
    } else if (c >= 0xF0 && c <= 0xF4) {
        len = 4;
        if (c == 0xF0)
            lo = 0x90;
        else if (c == 0xF4)
            hi = 0x8F;
    } else {
        return 0;
    }
    for (int k = 1; k < len; ++k) {
        if (k >= n)
            return -1;
        const unsigned char b = s[k];
        if (b < lo || b > hi)
            return 0;
        lo = 0x80;
        hi = 0xBF;
    }
    return len;
}

// How many bytes of a malformed sequence one U+FFFD replaces (its longest valid prefix).
int malformedPrefixLength(const unsigned char* s, qsizetype n) {
    const unsigned char c = s[0];
    if (c < 0xC2 || c > 0xF4)
        return 1;
    unsigned char lo = 0x80, hi = 0xBF;
    if (c == 0xE0)
        lo = 0xA0;
    else if (c == 0xED)
        hi = 0x9F;
    else if (c == 0xF0)
        lo = 0x90;
    else if (c == 0xF4)
        hi = 0x8F;
    int k = 1;
    while (k < n && k < 4 && s[k] >= lo && s[k] <= hi) {
        ++k;
        lo = 0x80;
        hi = 0xBF;
    }
    return k;
}

const char kReplacement[] = "\xEF\xBF\xBD";
constexpr quint64 kHighBits = 0x8080808080808080ULL;

} // namespace

QByteArrayView Utf8Repair::next(QByteArrayView bytes, bool final) {
    joined_.clear();
    if (!pending_.isEmpty()) {
        joined_ = pending_ + QByteArray(bytes.data(), bytes.size());
        pending_.clear();
        bytes = joined_;
    }
    const auto* s = reinterpret_cast<const unsigned char*>(bytes.data());
    const qsizetype n = bytes.size();
    qsizetype i = 0;
    qsizetype clean = 0; // start of the run not yet handed over
    bool repairing = false;
    repaired_.clear();
    while (i < n) {
        if (s[i] < 0x80) {
            ++i;
            // Guides are mostly ASCII: skip it eight bytes at a time.
            quint64 word;
            while (i + 8 <= n && (std::memcpy(&word, s + i, 8), (word & kHighBits) == 0))
                i += 8;
            continue;
        }
        const int len = utf8SequenceLength(s + i, n - i);
        if (len > 0) {
            i += len;
            continue;
        }
        if (len < 0 && !final) {
            break; // incomplete at the end: wait for the next chunk
        }
        if (!repairing) {
            repairing = true;
            repaired_.reserve(n + 16);
        }
        repaired_.append(reinterpret_cast<const char*>(s + clean), i - clean);
        repaired_.append(kReplacement, 3);
        i += len < 0 ? n - i : malformedPrefixLength(s + i, n - i);
        clean = i;
    }
    if (i < n)
        pending_ = QByteArray(reinterpret_cast<const char*>(s + i), n - i);
    if (!repairing)
        return QByteArrayView(reinterpret_cast<const char*>(s), i);
    repaired_.append(reinterpret_cast<const char*>(s + clean), i - clean);
    return repaired_;
}

qsizetype copyWellFormedUtf8(char* to, QByteArrayView from) {
    const auto* s = reinterpret_cast<const unsigned char*>(from.data());
    const qsizetype n = from.size();
    qsizetype i = 0;
    while (i < n) {
#if defined(__SSE2__)
        // Sixteen bytes at a time while they are ASCII: copied, then looked at.
        while (i + 16 <= n) {
            const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(to + i), block);
            if (_mm_movemask_epi8(block) != 0)
                break;
            i += 16;
        }
        if (i >= n)
            break;
#endif
        if (s[i] < 0x80) {
            to[i] = char(s[i]);
            ++i;
            continue;
        }
        const int len = utf8SequenceLength(s + i, n - i);
        if (len <= 0)
            break; // malformed, or cut by the end
        std::memcpy(to + i, s + i, std::size_t(len));
        i += len;
    }
    return i;
}

QByteArray relaxXmlDeclaration(QByteArray head) {
    qsizetype at = 0;
    if (head.startsWith("\xEF\xBB\xBF"))
        at = 3;
    if (head.mid(at, 5) != "<?xml")
        return head;
    const qsizetype end = head.indexOf("?>", at);
    if (end < 0)
        return head;
    const qsizetype key = head.indexOf("standalone", at);
    if (key < 0 || key > end)
        return head;
    qsizetype i = key + 10;
    while (i < end && isSpace(head[i]))
        ++i;
    if (i >= end || head[i] != '=')
        return head;
    ++i;
    while (i < end && isSpace(head[i]))
        ++i;
    if (i + 5 <= end && (head[i] == '"' || head[i] == '\'') && head.mid(i + 1, 3) == "yes" &&
        head[i + 4] == head[i])
        head.replace(i + 1, 3, "no");
    return head;
}

qint64 xmlLineBreaks(QByteArrayView bytes) {
    const char* const s = bytes.data();
    const qsizetype n = bytes.size();
    qint64 breaks = 0;
    qsizetype i = 0;
#if defined(__SSE2__)
    // Sixteen bytes at a time, without a popcount (the build does not assume one): each
    // compare gives 0xFF for an LF, subtracted from per-byte counters, which are summed
    // before any of them can reach 256.
    const __m128i lf = _mm_set1_epi8('\n');
    while (i + 16 <= n) {
        __m128i counters = _mm_setzero_si128();
        const qsizetype stop = std::min<qsizetype>(n - 15, i + 255 * 16);
        for (; i < stop; i += 16) {
            const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
            counters = _mm_sub_epi8(counters, _mm_cmpeq_epi8(block, lf));
        }
        const __m128i sums = _mm_sad_epu8(counters, _mm_setzero_si128());
        breaks += _mm_cvtsi128_si64(sums) + _mm_cvtsi128_si64(_mm_unpackhi_epi64(sums, sums));
    }
#else
    // Eight bytes at a time: the high bit of each byte of `found` says "this one is LF".
    constexpr quint64 kLow7 = 0x7F7F7F7F7F7F7F7FULL;
    for (; i + 8 <= n; i += 8) {
        quint64 word;
        std::memcpy(&word, s + i, 8);
        const quint64 x = word ^ 0x0A0A0A0A0A0A0A0AULL;
        const quint64 found = ~(((x & kLow7) + kLow7) | x | kLow7);
        breaks += std::popcount(found);
    }
#endif
    for (; i < n; ++i)
        breaks += s[i] == '\n';
    // A CR alone is a break too; CR LF counts once, at its LF. CRs are rare.
    for (const char* cr = s;
         (cr = static_cast<const char*>(std::memchr(cr, '\r', size_t(s + n - cr)))) != nullptr;
         ++cr)
        breaks += cr + 1 == s + n || cr[1] != '\n';
    return breaks;
}

} // namespace vindrel::catalog
