#pragma once
// M3U playlist grammar: a push parser that turns playlist bytes into entries as
// they arrive, plus the pure helpers it is made of.
#include "catalog/core/records.h"
#include "common/errors.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QHash>
#include <QList>
#include <QString>
#include <QUrl>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace vindrel::catalog {

struct M3uEntry {
    QString id;
    QString title;
    ContentType type = ContentType::live;
    QString group;
    QUrl url; // without the "|" options
    OptText logo;
    OptText tvg_id;
    OptText user_agent;
    OptText referrer;
    OptText catchup_mode;
    OptText catchup_source;
    std::optional<int> catchup_days;

    bool operator==(const M3uEntry&) const = default;
};

// Attributes of an "#EXTM3U" / "#EXTINF" line: lower-case keys, values as written,
// a later key replacing an earlier one. Lines hold a handful, so a flat list serves them;
// past a few pairs a hash keeps the cost linear in the line. The attributes of an
// "#EXTINF" line sit on top of the playlist header's, which they share instead of copying
// (a header of thousands of attributes is not copied for each entry).
class M3uAttributes {
  public:
    std::optional<QString> value(QStringView key) const;
    bool contains(QStringView key) const { return value(key).has_value(); }
    void insert(const QString& key, const QString& value);
    // Every pair of other, replacing the values of keys already present.
    void overwriteWith(const M3uAttributes& other);
    // Lookups that miss these pairs go on to base's.
    void setBase(const M3uAttributes& base);
    // Pairs of its own and of its base (a key in both counts twice).
    qsizetype size() const;
    bool isEmpty() const { return size() == 0; }

  private:
    std::optional<qsizetype> find(QStringView key) const;

    QList<std::pair<QString, QString>> pairs_;
    QHash<QString, qsizetype> index_; // filled once pairs_ outgrows a short scan
    std::shared_ptr<const M3uAttributes> base_;
};

// Longest text kept of one title or attribute value, in UTF-16 units; longer ones are cut
// at a character boundary. Real values are far shorter; a hostile playlist must not make
// each pending entry hold megabytes.
inline constexpr qsizetype kMaxEntryTextChars = 32 * 1024;
// The text cut to at most maxChars, never between the two halves of a surrogate pair.
QString cappedText(QStringView text, qsizetype maxChars = kMaxEntryTextChars);

// Header name -> value, names already normalised ("user-agent", "referer").
using M3uHeaders = QHash<QString, QString>;

// Every key="value" pair of a directive line.
M3uAttributes parseAttributes(QStringView line);
// The display title of an "#EXTINF" line: the text after the first comma outside quotes,
// else the attribute tvg-name, else "".
QString extinfTitle(QStringView line, const M3uAttributes& attributes);
// Request headers of an "#EXTVLCOPT:" or "#EXTHTTP:" line; nothing for other lines.
M3uHeaders parseDirectiveHeaders(QStringView line);
// Request headers of the "|" options of a URL line (the text after the "|").
M3uHeaders parseUrlOptions(QStringView text);
// "user-agent", "referer" or none.
std::optional<QString> normalizeHeaderName(QStringView name);
// Header values end up in HTTP requests: control characters are removed, blanks trimmed.
QString cleanHeaderValue(QStringView value);
// The first URL of a guide URL attribute that may list several, comma-separated.
std::optional<QString> firstGuideUrl(const std::optional<QString>& attribute);

ContentType classifyM3uEntry(const QString& group, const QString& title, const QUrl& url);
std::optional<int> m3uCatchupDays(const M3uAttributes& attributes);
// The catch-up fields an entry takes from its attributes.
struct M3uCatchup {
    OptText mode;
    OptText source;
    std::optional<int> days;
};
M3uCatchup m3uCatchup(const M3uAttributes& attributes);
QString m3uCategoryId(QStringView group);
std::optional<QString> m3uExtension(const QUrl& url);
// "m3u_" + the signed 64-bit FNV-1a hash of group + "\n" + line, in hexadecimal.
QString m3uEntryId(const QString& group, const QString& line);
quint64 fnv1a64(QByteArrayView bytes);

CatalogItem catalogItemFromM3u(const M3uEntry& entry);

// "La lista M3U no contiene contenido reproducible."
UserFacingError nothingPlayableError();

// Cuts playlist bytes, fed in chunks of any size, into lines at "\r" or "\n". Blank
// lines between "\r\n" are handed over like any other; lines longer than kMaxLineBytes
// are dropped instead of letting a body without line breaks grow without bound.
class M3uLineSplitter {
  public:
    static constexpr qsizetype kMaxLineBytes = 4 * 1024 * 1024;
    using LineSink = std::function<void(QByteArrayView)>;

    void feed(QByteArrayView bytes, const LineSink& line);
    // The last line when the body does not end with a line break.
    void finish(const LineSink& line);
    // A line begun in an earlier chunk waits for its end.
    bool hasPartial() const { return !partial_.isEmpty() || partialTooLong_; }

  private:
    QByteArray partial_;
    bool partialTooLong_ = false;
};

// What the parser carries from one line to the next: the attributes of the latest
// "#EXTM3U" line, and what the lines since the last accepted URL line left pending.
struct M3uParserState {
    M3uAttributes headerAttributes;
    M3uAttributes pendingAttributes;
    QString pendingTitle;
    M3uHeaders pendingHeaders;

    // Whatever is pending changes the next entry.
    bool hasPending() const {
        return !pendingAttributes.isEmpty() || !pendingTitle.isEmpty() || !pendingHeaders.isEmpty();
    }
};

// Push parser of one playlist. Feed the body in chunks of any size; finish() reads the
// last line and fails with the user text when no entry was produced.
class M3uPlaylistParser {
  public:
    using EntrySink = std::function<void(M3uEntry&&)>;
    // Called with the guide URL (or none) of every "#EXTM3U" line.
    using GuideUrlSink = std::function<void(const std::optional<QString>&)>;

    explicit M3uPlaylistParser(EntrySink entrySink, GuideUrlSink guideUrlSink = {});
    // A parser that continues a playlist from a given point: the state there, and the
    // number of URL lines accepted before it (which numbers untitled entries).
    M3uPlaylistParser(EntrySink entrySink, GuideUrlSink guideUrlSink, M3uParserState start,
                      qsizetype acceptedBefore);
    M3uPlaylistParser(const M3uPlaylistParser&) = delete;
    M3uPlaylistParser& operator=(const M3uPlaylistParser&) = delete;

    // Offered the raw "#EXTINF" and URL lines of an entry, when nothing pends before
    // them and the header sets no attribute an entry reads (M3uFastEntries::headerAllows);
    // true when it took the entry, false to leave it to this parser. Entries it takes
    // count like any other but do not reach the entry sink.
    using FastEntrySink = std::function<bool(QByteArrayView extinf, QByteArrayView url)>;
    void setFastEntrySink(FastEntrySink sink);

    void feed(QByteArrayView bytes);
    void finish();
    // Reads the last line of a part of a playlist, without the check for entries.
    void finishPart();

    qsizetype acceptedUrlLines() const { return acceptedUrlLines_; }
    M3uParserState state() const;
    // Entries (by their position among this parser's entries) whose title is the
    // numbered "Elemento N", with the N given.
    const std::vector<std::pair<qsizetype, qsizetype>>& numberedTitles() const {
        return numberedTitles_;
    }

    static constexpr qsizetype kMaxLineBytes = M3uLineSplitter::kMaxLineBytes;

  private:
    void lineBytes(QByteArrayView bytes);
    void decodedLine(QByteArrayView bytes);
    void line(const QString& text);
    bool hasPending() const {
        return !pendingAttributes_.isEmpty() || !pendingTitle_.isEmpty() ||
               !pendingHeaders_.isEmpty();
    }
    void urlLine(const QString& text);
    const QString& internGroup(const QString& group);

    EntrySink entrySink_;
    GuideUrlSink guideUrlSink_;
    M3uLineSplitter lines_;
    M3uLineSplitter::LineSink lineSink_;
    M3uAttributes headerAttributes_;
    M3uAttributes pendingAttributes_;
    QString pendingTitle_;
    M3uHeaders pendingHeaders_;
    qsizetype acceptedUrlLines_ = 0;
    qsizetype entries_ = 0;
    std::vector<std::pair<qsizetype, qsizetype>> numberedTitles_;
    FastEntrySink fastEntrySink_;
    bool fastHeader_ = false; // the header leaves entries to the fast sink
    bool holdingExtinf_ = false;
    QByteArray heldExtinf_; // the "#EXTINF" line offered with the next line
    // Playlists repeat a few group names many times; sharing one copy saves memory.
    QHash<QString, QString> groups_;
};

} // namespace vindrel::catalog
