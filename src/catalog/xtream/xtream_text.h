#pragma once
// Value-to-text helpers of the Xtream mapping, and the guess that undoes base64 titles.
#include <QString>
#include <QStringList>
#include <optional>

namespace vindrel::catalog {

// Longest Xtream text kept (names, icons, plots, titles), in UTF-16 code units, as
// playlist texts are capped.
inline constexpr qsizetype kMaxXtreamTextChars = 32 * 1024;
// Items of a text list kept (backdrop paths): only the first is ever used.
inline constexpr qsizetype kMaxXtreamListTexts = 64;

// The text cut to kMaxXtreamTextChars, never between the halves of a surrogate pair.
QString cappedXtreamText(QString text);
// The first kMaxXtreamTextChars of UTF-8 bytes as text; only a prefix is ever converted,
// and a sequence cut by it is left out whole.
QString cappedXtreamText(const char* utf8, qsizetype bytes);

// None stays none; otherwise the value's text form, trimmed; empty gives none.
std::optional<QString> nonEmptyText(const std::optional<QString>& value);
std::optional<QString> nonEmptyText(std::optional<qint64> value);
std::optional<QString> nonEmptyText(std::optional<double> value);
// None stays none; otherwise the value's text form, untrimmed.
std::optional<QString> textOrNull(const std::optional<QString>& value);
std::optional<QString> textOrNull(std::optional<qint64> value);
std::optional<QString> textOrNull(std::optional<double> value);
// nonEmptyText of the first element only; none for none or an empty list.
std::optional<QString> firstNonEmptyText(const std::optional<QStringList>& list);

// Guide titles and descriptions that some servers send as base64 of UTF-8 text come back
// decoded; anything else is returned unchanged. Short plain words that happen to be valid
// base64 ("Film", "Kids", "Vida", "Cinema") stay as they are: a text is only decoded when it
// looks like an encoder's output (padded, or at least 8 characters) and decodes to readable
// text.
QString decodeMaybeBase64(const QString& text);

} // namespace vindrel::catalog
