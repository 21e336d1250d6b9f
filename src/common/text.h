#pragma once
// Text rules used everywhere: trimming, integer literals, the one text form of numbers.
#include <QString>
#include <QStringView>
#include <chrono>
#include <optional>

namespace vindrel {

// True for Unicode white space and U+FEFF (the byte-order mark).
bool isTrimmable(QChar c);

// Removes Unicode white space and U+FEFF at both ends.
QString trimText(QStringView text);

// Reads an integer literal: blanks around, optional sign, decimal digits or
// "0x" followed by hexadecimal digits. None when the text is not one or overflows.
std::optional<qint64> parseIntegerLiteral(QStringView text);

// Integers in plain decimal.
QString numberText(qint64 value);

// Other numbers in the shortest form that reads back to the same value, always
// with a fractional part ("8.0"); exponent form from 1e21 up and below 1e-6.
QString numberText(double value);

// A playback time: MM:SS below one hour, H:MM:SS from one hour on; negative counts as zero.
QString formatPlaybackTime(std::chrono::milliseconds time);

inline QString boolText(bool value) {
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

} // namespace vindrel
