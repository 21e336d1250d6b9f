/*
 * Copies a JSON body arriving in chunks while cutting overlong strings short, keeping their
 * closing quotes. Quote and escape state outlives each append(), so chunks may split anywhere but
 * must come in order. Dropped bytes go through checkDropped(), and isValidUtf8() joins that
 * verdict with a check of the kept ones.
 */
#include "catalog/json/capped_json_body.h"

#include <cstring>
#include <utility>

namespace vindrel::catalog {

namespace {

bool isHex(unsigned char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Needs a byte that passed isHex(); setting 0x20 folds case, so 'F' gives 15.
unsigned hexValue(unsigned char c) {
    return c <= '9' ? unsigned(c - '0') : unsigned((c | 0x20) - 'a' + 10);
}

} // namespace

CappedJsonBody::CappedJsonBody(qsizetype maxStringBytes) : maxStringBytes_(maxStringBytes) {}

// due_ counts the continuation bytes still owed, and low_ to high_ bounds the next one. After 0xE0
// it must be at least 0xA0, which refuses overlong forms; after 0xED at most 0x9F, which refuses
// surrogates.
void CappedJsonBody::checkDropped(unsigned char b) {
    if (due_ > 0) {
        if (b < low_ || b > high_)
            droppedValid_ = false;
        --due_;
        low_ = 0x80;
        high_ = 0xBF;
        return;
    }
    if (b < 0x80)
        return;
    if (b >= 0xC2 && b <= 0xDF) {
        due_ = 1;
    } else if (b >= 0xE0 && b <= 0xEF) {
        due_ = 2;
        if (b == 0xE0)
            low_ = 0xA0;
        else if (b == 0xED)
            high_ = 0x9F;
    } else if (b >= 0xF0 && b <= 0xF4) {
        due_ = 3;
        if (b == 0xF0)
            low_ = 0x90;
        else if (b == 0xF4)
            high_ = 0x8F;
    } else {
        droppedValid_ = false;
    }
}

void CappedJsonBody::append(QByteArrayView chunk) {
    received_ += chunk.size();
    const auto* p = reinterpret_cast<const unsigned char*>(chunk.data());
    const auto* const end = p + chunk.size();
    const unsigned char* run = p; // bytes from here on are still to be kept
    const auto keepRun = [&](const unsigned char* upTo) {
        if (upTo > run)
            body_.append(reinterpret_cast<const char*>(run), upTo - run);
        run = upTo;
    };
    while (p < end) {
        if (!inString_) {
            const void* quote = std::memchr(p, '"', std::size_t(end - p));
            if (!quote) {
                p = end;
                break;
            }
            p = static_cast<const unsigned char*>(quote) + 1;
            inString_ = true;
            dropping_ = false;
            stringBytes_ = 0;
            escape_ = 0;
            highSurrogate_ = false;
            continue;
        }
        const unsigned char b = *p;
        if (escape_ == 0 && b == '"') {
            if (dropping_) {
                if (due_ > 0)
                    droppedValid_ = false; // a sequence cut by the closing quote
                due_ = 0;
                // Keeping resumes at the quote itself, so the shortened string still ends.
                run = p;
            }
            inString_ = false;
            ++p;
            continue;
        }
        if (!dropping_ && escape_ == 0 && !highSurrogate_ && stringBytes_ >= maxStringBytes_ &&
            (b & 0xC0) != 0x80) {
            // A character starts here and the string has its share: the rest goes.
            keepRun(p);
            dropping_ = true;
        }
        if (escape_ == 1) {
            if (b == 'u') {
                escape_ = 2;
                escapeValue_ = 0;
            } else {
                escape_ = 0;
                highSurrogate_ = false;
            }
        } else if (escape_ >= 2) {
            // Not hex: the reader refuses the body; the escape is over either way.
            escapeValue_ = isHex(b) ? (escapeValue_ << 4) | hexValue(b) : 0;
            // Four digits carry escape_ from 2 to 6. A value like 0xD83D then delays the cut until
            // its partner escape is read.
            if (!isHex(b) || ++escape_ == 6) {
                escape_ = 0;
                highSurrogate_ = escapeValue_ >= 0xD800 && escapeValue_ <= 0xDBFF;
            }
        } else if (b == '\\') {
            escape_ = 1;
        } else {
            highSurrogate_ = false;
        }
        if (dropping_) {
            checkDropped(b);
            run = p + 1;
        } else {
            ++stringBytes_;
        }
        ++p;
    }
    // The chunk's kept tail is copied now, because run does not survive the call; while dropping,
    // it is empty.
    keepRun(p);
}

bool CappedJsonBody::isValidUtf8() const {
    return droppedValid_ && due_ == 0 && QByteArrayView(body_).isValidUtf8();
}

} // namespace vindrel::catalog
