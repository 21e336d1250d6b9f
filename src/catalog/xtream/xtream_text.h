#pragma once
// Value-to-text helpers of the Xtream mapping, and the guess that undoes base64 titles.
#include <QString>
#include <QStringList>
#include <optional>

namespace vindrel::catalog {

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
