// Playlist text as lines, and lines as entries and guide addresses.
#include "catalog/m3u/m3u_parser.h"

#include "catalog/m3u/m3u_fast_entry.h"
#include "catalog/m3u/m3u_words.h"
#include "common/errors.h"
#include "common/text.h"
#include "common/url.h"

#include <QStringDecoder>

#include <cstring>

namespace vindrel::catalog {

namespace {

// Header value from the pending headers, else from the first attribute that has one.
std::optional<QString> headerValue(const M3uHeaders& headers, const QString& name,
                                   const M3uAttributes& attributes,
                                   std::initializer_list<QStringView> keys) {
    // A pending header wins even when its value is empty, while an attribute that is empty after
    // cleaning gives way to the next key.
    const auto it = headers.constFind(name);
    if (it != headers.constEnd())
        return *it;
    for (QStringView key : keys) {
        if (auto value = attributes.value(key)) {
            QString clean = cleanHeaderValue(*value);
            if (!clean.isEmpty())
                return clean;
        }
    }
    return std::nullopt;
}

} // namespace

// partial_ holds the start of a line begun in earlier chunks, begin the start of the current line
// in this one. Chunks "ab" and "c\nd" hand over "abc" and leave "d" waiting. The view given to the
// sink points into the chunk or partial_, so it holds only during the call.
void M3uLineSplitter::feed(QByteArrayView bytes, const LineSink& line) {
    const char* data = bytes.data();
    const qsizetype n = bytes.size();
    qsizetype begin = 0;
    // The next "\n" at or after begin (n: none), searched again only once passed, so
    // that a body of "\r" breaks alone is not searched to its end for every line.
    qsizetype nextNewline = -1;
    for (qsizetype i = 0; i < n; ++i) {
        if (nextNewline < i) {
            const auto* nl =
                static_cast<const char*>(std::memchr(data + i, '\n', std::size_t(n - i)));
            nextNewline = nl ? nl - data : n;
        }
        // The search for "\r" stops at the known "\n", so i lands on whichever break comes first.
        const auto* cr =
            static_cast<const char*>(std::memchr(data + i, '\r', std::size_t(nextNewline - i)));
        i = cr ? cr - data : nextNewline;
        if (i == n)
            break;
        if (partial_.isEmpty() && !partialTooLong_) {
            if (i - begin <= kMaxLineBytes)
                line(QByteArrayView(data + begin, i - begin));
        } else {
            if (!partialTooLong_ && partial_.size() + (i - begin) <= kMaxLineBytes) {
                partial_.append(data + begin, i - begin);
                line(partial_);
            }
            partial_.clear();
            partialTooLong_ = false;
        }
        begin = i + 1;
    }
    if (begin < n && !partialTooLong_) {
        // An overlong start is freed and only the flag is kept; it makes later chunks skip bytes
        // until the next break, where the flag is reset and normal lines resume.
        if (partial_.size() + (n - begin) > kMaxLineBytes) {
            partial_.clear();
            partialTooLong_ = true;
        } else {
            partial_.append(data + begin, n - begin);
        }
    }
}

void M3uLineSplitter::finish(const LineSink& line) {
    if (!partial_.isEmpty() && !partialTooLong_)
        line(partial_);
    partial_.clear();
    partialTooLong_ = false;
}

M3uPlaylistParser::M3uPlaylistParser(EntrySink entrySink, GuideUrlSink guideUrlSink)
    : M3uPlaylistParser(std::move(entrySink), std::move(guideUrlSink), M3uParserState(), 0) {}

// acceptedBefore only shifts the numbering: with 100, an untitled first entry becomes "Elemento
// 101". entries_ still starts at 0, so finish() looks only at what this parser produced.
M3uPlaylistParser::M3uPlaylistParser(EntrySink entrySink, GuideUrlSink guideUrlSink,
                                     M3uParserState start, qsizetype acceptedBefore)
    : entrySink_(std::move(entrySink)), guideUrlSink_(std::move(guideUrlSink)),
      lineSink_([this](QByteArrayView raw) { lineBytes(raw); }),
      headerAttributes_(std::move(start.headerAttributes)),
      pendingAttributes_(std::move(start.pendingAttributes)),
      pendingTitle_(std::move(start.pendingTitle)),
      pendingHeaders_(std::move(start.pendingHeaders)), acceptedUrlLines_(acceptedBefore) {}

void M3uPlaylistParser::feed(QByteArrayView bytes) {
    // "\r\n" yields an empty line in between, which is skipped like any blank line.
    lines_.feed(bytes, lineSink_);
}

void M3uPlaylistParser::setFastEntrySink(FastEntrySink sink) {
    fastEntrySink_ = std::move(sink);
    fastHeader_ = fastEntrySink_ && M3uFastEntries::headerAllows(headerAttributes_);
}

void M3uPlaylistParser::finishPart() {
    lines_.finish(lineSink_);
    // An "#EXTINF" line with nothing after it is still held in raw form; decoding it moves it into
    // the pending fields, so state() is complete only after this step.
    if (holdingExtinf_) {
        holdingExtinf_ = false;
        decodedLine(heldExtinf_);
    }
}

void M3uPlaylistParser::finish() {
    finishPart();
    if (entries_ == 0)
        throw nothingPlayableError();
}

M3uParserState M3uPlaylistParser::state() const {
    return M3uParserState{headerAttributes_, pendingAttributes_, pendingTitle_, pendingHeaders_};
}

void M3uPlaylistParser::lineBytes(QByteArrayView raw) {
    // The splitter already dropped lines over kMaxLineBytes.
    // Cheap skip of blank lines before decoding.
    qsizetype b = 0;
    // A blank line leaves before the pairing below, so the empty line that "\r\n" yields does not
    // part a held "#EXTINF" from its URL.
    while (b < raw.size() && (raw[b] == ' ' || raw[b] == '\t'))
        ++b;
    if (b == raw.size())
        return;
    if (fastHeader_) {
        if (holdingExtinf_) {
            holdingExtinf_ = false;
            if (fastEntrySink_(heldExtinf_, raw)) {
                ++acceptedUrlLines_;
                ++entries_;
                return;
            }
            // The sink declined the pair: the held line is decoded first and the current one after
            // it, which keeps playlist order.
            decodedLine(heldExtinf_);
        } else if (raw.startsWith("#EXTINF") && !hasPending()) {
            // Held until the next line shows whether the pair makes a plain entry.
            heldExtinf_.resize(raw.size());
            // Copied because raw points into the splitter's input or partial_, which may be gone
            // by the next line.
            std::memcpy(heldExtinf_.data(), raw.data(), std::size_t(raw.size()));
            holdingExtinf_ = true;
            return;
        }
    }
    decodedLine(raw);
}

void M3uPlaylistParser::decodedLine(QByteArrayView raw) {
    const QString text = trimText(QString::fromUtf8(raw));
    if (text.isEmpty())
        return;
    line(text);
}

void M3uPlaylistParser::line(const QString& text) {
    if (text.startsWith(u"#EXTM3U", Qt::CaseInsensitive)) {
        headerAttributes_ = parseAttributes(text);
        if (guideUrlSink_) {
            auto url = headerAttributes_.value(u"url-tvg");
            if (!url)
                url = headerAttributes_.value(u"x-tvg-url");
            guideUrlSink_(firstGuideUrl(url));
        }
        fastHeader_ = fastEntrySink_ && M3uFastEntries::headerAllows(headerAttributes_);
        return;
    }
    if (text.startsWith(u"#EXTINF")) {
        pendingAttributes_ = parseAttributes(text);
        // The base must be set before the title is read, since extinfTitle may fall back to a
        // tvg-name from the playlist header. Pending headers are left alone, so directives placed
        // before the "#EXTINF" line still count.
        pendingAttributes_.setBase(headerAttributes_);
        pendingTitle_ = extinfTitle(text, pendingAttributes_);
        return;
    }
    if (text.startsWith(u'#')) {
        const M3uHeaders headers = parseDirectiveHeaders(text);
        for (auto it = headers.cbegin(); it != headers.cend(); ++it)
            pendingHeaders_.insert(it.key(), it.value());
        return;
    }
    // Other text is ignored without touching what is pending, which waits for a line with one of
    // these prefixes, matched in lower case only.
    if (!text.startsWith(u"http://") && !text.startsWith(u"https://") &&
        !text.startsWith(u"rtmp://") && !text.startsWith(u"rtsp://"))
        return;
    urlLine(text);
}

void M3uPlaylistParser::urlLine(const QString& text) {
    const qsizetype bar = text.indexOf(u'|');
    QString urlText;
    M3uHeaders optionHeaders;
    if (bar >= 0) {
        urlText = trimText(QStringView(text).first(bar));
        optionHeaders = parseUrlOptions(QStringView(text).sliced(bar + 1));
    } else {
        urlText = text;
    }
    // Options count towards the pending headers even when the URL itself is unusable.
    for (auto it = optionHeaders.cbegin(); it != optionHeaders.cend(); ++it)
        pendingHeaders_.insert(it.key(), it.value());
    // An unusable URL returns before the count and the clearing below, so the pending title,
    // attributes and headers pass to the next URL line unless replaced.
    const auto url = parseLenientUrl(urlText);
    if (!url)
        return;

    const auto& attributes = pendingAttributes_;
    QString group = trimText(attributes.value(u"group-title").value_or(QString()));
    if (group.isEmpty())
        group = QStringLiteral("General");
    ++acceptedUrlLines_;

    M3uEntry entry;
    entry.group = internGroup(group);
    if (!pendingTitle_.isEmpty()) {
        entry.title = pendingTitle_;
    } else if (QString name = trimText(attributes.value(u"tvg-name").value_or(QString()));
               !name.isEmpty()) {
        entry.title = name;
    } else {
        // For the third accepted URL line of a playlist read from its start, the title is
        // "Elemento 3" and the stored pair is (2, 3): entries_ is raised only at the end, so here
        // it is still the zero-based position.
        entry.title = QStringLiteral("Elemento ") + QString::number(acceptedUrlLines_);
        numberedTitles_.emplace_back(entries_, acceptedUrlLines_);
    }
    entry.url = *url;
    entry.type = classifyM3uEntry(entry.group, entry.title, entry.url);
    // The id covers the whole trimmed line, so the same URL with other "|" options is hashed as a
    // different entry.
    entry.id = m3uEntryId(entry.group, text);
    entry.logo = attributes.value(u"tvg-logo");
    entry.tvg_id = attributes.value(u"tvg-id");
    entry.user_agent = headerValue(pendingHeaders_, QStringLiteral("user-agent"), attributes,
                                   {u"http-user-agent", u"user-agent"});
    entry.referrer = headerValue(pendingHeaders_, QStringLiteral("referer"), attributes,
                                 {u"http-referrer", u"http-referer"});
    M3uCatchup catchup = m3uCatchup(attributes);
    entry.catchup_mode = std::move(catchup.mode);
    entry.catchup_source = std::move(catchup.source);
    entry.catchup_days = catchup.days;

    // Cleared only now because attributes refers to pendingAttributes_, and before the sink runs
    // so that state() already shows nothing pending. The header's attributes stay for later
    // entries.
    pendingHeaders_.clear();
    pendingTitle_.clear();
    pendingAttributes_ = M3uAttributes();
    ++entries_;
    entrySink_(std::move(entry));
}

// QString shares its data implicitly, so entries of one group point to one buffer. The reference
// may dangle after the next insertion; urlLine copies it at once.
const QString& M3uPlaylistParser::internGroup(const QString& group) {
    auto it = groups_.find(group);
    if (it == groups_.end())
        it = groups_.insert(group, group);
    return *it;
}

} // namespace vindrel::catalog
