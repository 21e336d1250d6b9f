#pragma once
// What a provider entry may hold, wherever it comes from: the add-provider
// form and a provider received from another installation take the same
// texts. A name is shown as it is and an address and login are sent to a
// server, so nothing invisible, nothing that reorders the text around it and
// no line break gets in.
#include "catalog/core/provider_config.h"

#include <QString>
#include <QStringView>

namespace vindrel::catalog {

// Names longer than this (UTF-16 code units, after trimming) are refused.
inline constexpr qsizetype kMaxProviderNameLength = 80;

// Whether the text shows anything: not only blanks, U+FEFF, format
// characters (U+200B, U+00AD, tags...), marks without a base or fillers.
// A required field without it is empty.
bool hasVisibleText(QStringView text);

// A provider's or a playlist's name: visible, at most kMaxProviderNameLength
// after trimming, without control characters, line or paragraph separators,
// direction marks, U+FEFF or the interlinear annotation marks (U+FFF9 to U+FFFB).
bool isShowableProviderName(QStringView text);

// An Xtream server address as the catalog reads it: an http or https URL
// with a host, or a host (a dotted name, an address or "localhost") with an
// optional port and path, which gets "http://" in front. "javascript:80/x",
// "/etc/passwd" and "//host/x" are none of these.
bool isXtreamServerAddress(const QString& text);

// A playlist or guide address as the download takes it: http or https with a host.
bool isPlaylistAddress(const QString& text);

// A user name or password: not blank, no control characters or line
// separators; a user name also no percent-encoded control character, which
// a panel might decode into its log or its headers.
bool isProviderLogin(const QString& text, bool userName);

// Every text of the configuration passes its rule above.
bool isAcceptableProviderConfig(const ProviderConfig& config);

} // namespace vindrel::catalog
