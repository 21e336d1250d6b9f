#include "catalog/service/provider_entry_rules.h"

#include "catalog/http/provider_http.h"
#include "catalog/xtream/xtream_api.h"
#include "common/text.h"
#include "common/url.h"

#include <QRegularExpression>

namespace vindrel::catalog {

namespace {

bool isDirectionMark(char32_t c) {
    return c == 0x061C || c == 0x200E || c == 0x200F || (c >= 0x202A && c <= 0x202E) ||
           (c >= 0x2066 && c <= 0x2069);
}

// Inside a name: a byte order mark, which joins nothing and shows nothing, and
// the interlinear annotation marks, which hide or set apart the text between them.
bool hidesText(char32_t c) {
    return c == 0xFEFF || (c >= 0xFFF9 && c <= 0xFFFB);
}

// Control characters, line and paragraph separators: they end or split a
// line wherever the text goes.
bool breaksLines(char32_t c) {
    const QChar::Category category = QChar::category(c);
    return category == QChar::Other_Control || category == QChar::Separator_Line ||
           category == QChar::Separator_Paragraph;
}

// Letters that show nothing (Hangul fillers, the blank braille pattern).
bool isBlankLetter(char32_t c) {
    return c == 0x115F || c == 0x1160 || c == 0x3164 || c == 0xFFA0 || c == 0x2800;
}

bool isVisible(char32_t c) {
    if (isBlankLetter(c) || QChar::isSpace(c) || c == 0xFEFF)
        return false;
    switch (QChar::category(c)) {
    case QChar::Other_Control:
    case QChar::Other_Format:
    case QChar::Other_NotAssigned:
    case QChar::Other_Surrogate:
    case QChar::Mark_NonSpacing:
    case QChar::Mark_Enclosing:
    case QChar::Separator_Space:
    case QChar::Separator_Line:
    case QChar::Separator_Paragraph:
        return false;
    default:
        return true;
    }
}

// An address holds no blank but the space, and nothing unseen.
bool isPlainAddressText(const QString& text) {
    if (!hasVisibleText(text))
        return false;
    for (char32_t c : text.toUcs4())
        if (breaksLines(c) || (QChar::isSpace(c) && c != U' ') ||
            QChar::category(c) == QChar::Other_Format)
            return false;
    return true;
}

} // namespace

bool hasVisibleText(QStringView text) {
    for (char32_t c : text.toUcs4())
        if (isVisible(c))
            return true;
    return false;
}

bool isShowableProviderName(QStringView text) {
    const QString name = trimText(text);
    if (name.size() > kMaxProviderNameLength || !hasVisibleText(name))
        return false;
    for (char32_t c : name.toUcs4())
        if (breaksLines(c) || isDirectionMark(c) || hidesText(c))
            return false;
    return true;
}

bool isXtreamServerAddress(const QString& text) {
    const QString address = trimText(text);
    if (!isPlainAddressText(address))
        return false;
    const bool withScheme = address.startsWith(QLatin1String("http://"), Qt::CaseInsensitive) ||
                            address.startsWith(QLatin1String("https://"), Qt::CaseInsensitive);
    const std::optional<QUrl> url = parseUrl(withScheme ? address : normalizeServerUrl(address));
    if (!url || url->host().isEmpty())
        return false;
    const QString scheme = url->scheme().toLower();
    if (scheme != u"http" && scheme != u"https")
        return false;
    if (withScheme)
        return true;
    // Without a scheme the text must start with a host: "name:80/x" with a
    // bare name reads as a scheme and its path everywhere else.
    const QString host = url->host();
    return host.contains(u'.') || host.contains(u':') || host == u"localhost";
}

bool isPlaylistAddress(const QString& text) {
    return isPlainAddressText(trimText(text)) && isDownloadAddress(text);
}

bool isProviderLogin(const QString& text, bool userName) {
    if (!hasVisibleText(text))
        return false;
    for (char32_t c : text.toUcs4())
        if (breaksLines(c))
            return false;
    static const QRegularExpression encodedControl(QStringLiteral("%(?:[01][0-9A-Fa-f]|7[Ff])"));
    return !userName || !encodedControl.match(text).hasMatch();
}

bool isAcceptableProviderConfig(const ProviderConfig& config) {
    if (const auto* xtream = std::get_if<XtreamConfig>(&config))
        return isXtreamServerAddress(xtream->serverUrl) &&
               isProviderLogin(xtream->username, true) && isProviderLogin(xtream->password, false);
    const auto& m3u = std::get<M3uConfig>(config);
    return isShowableProviderName(m3u.name) && isPlaylistAddress(m3u.playlistUrl) &&
           (!m3u.epgUrl || trimText(*m3u.epgUrl).isEmpty() || isPlaylistAddress(*m3u.epgUrl));
}

} // namespace vindrel::catalog
