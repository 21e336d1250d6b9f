#pragma once
// XMLTV guide reading: a push parser over the body bytes (gzip or plain) that produces
// programmes as they are read, with the time window applied before anything is built.
#include "catalog/core/records.h"

#include <QByteArrayView>
#include <QDateTime>
#include <QSet>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>

namespace vindrel::catalog {

// Longest title or description kept of one programme, in UTF-8 bytes (cut at a character
// boundary).
inline constexpr size_t kMaxGuideTextBytes = 32 * 1024;

// Most bytes the reader holds for one token that has not ended yet (a start tag with its
// attributes, a comment, a processing instruction): past it the guide fails, instead of
// being buffered whole. Texts are read as they come and never count.
inline constexpr qint64 kMaxGuideTokenBytes = 4 * 1024 * 1024;

// Programmes are kept when they start before the end and do not end at or before the start.
struct GuideWindow {
    qint64 startMs = 0;
    qint64 endMs = 0;

    static GuideWindow fromTimes(const QDateTime& start, const QDateTime& end) {
        return {start.toMSecsSinceEpoch(), end.toMSecsSinceEpoch()};
    }
    QDateTime start() const;
    QDateTime end() const;
    // The window kept for a guide: catch-up days back (clamped to 1..14), 48 hours ahead.
    static GuideWindow around(const QDateTime& now, int maxCatchupDays);

    // The one rule shared by the reader and the purge of old rows.
    bool keeps(std::optional<qint64> startMs, std::optional<qint64> endMs) const {
        return startMs && *startMs < this->endMs && (!endMs || *endMs > this->startMs);
    }
};

bool inGuideWindow(const EpgProgram& program, const GuideWindow& window);

// Reads an XMLTV time ("20260305201500 +0200") or, failing that, an ISO-8601 text.
std::optional<QDateTime> parseXmltvTime(const std::optional<QString>& text);
// The same reading as epoch milliseconds, on the UTF-8 bytes of an attribute.
std::optional<qint64> parseXmltvTimeMs(std::string_view text);

struct GuideFilter {
    std::optional<GuideWindow> window;
    // When set, programmes of other channels are dropped: nothing looks them up.
    std::optional<QSet<QString>> channels;
};

// What a document holds before the first child of its root, as the reader saw it (after
// the UTF-8 repair): declaration, DOCTYPE and the root's start tag. A reader given it
// starts where that document's children start.
struct XmltvDocumentHead {
    QByteArray bytes;
    QByteArray closeTag; // ends the root
    qint64 lineBreaks = 0;
};

// Line breaks as the XML reader counts them: LF, CR, and CR LF as one.
qint64 xmlLineBreaks(QByteArrayView bytes);

// Parser of the XML text of a guide. Bytes are read as UTF-8 whatever the declaration
// says; malformed sequences become U+FFFD. An entity the guide never declares stays in
// the text as written.
class XmltvParser {
  public:
    using ProgramSink = std::function<void(EpgProgram&&)>;

    explicit XmltvParser(ProgramSink sink, GuideFilter filter = {});
    // Starts inside the root of the document whose head is given, as if it had just read
    // it; error lines count on from linesBefore line breaks.
    XmltvParser(ProgramSink sink, GuideFilter filter, const XmltvDocumentHead& head,
                qint64 linesBefore);
    ~XmltvParser();
    XmltvParser(const XmltvParser&) = delete;
    XmltvParser& operator=(const XmltvParser&) = delete;

    // Fail with FormatError on XML syntax errors; programmes read before stay delivered.
    void feed(QByteArrayView bytes);
    void finish();

    qint64 programmesSeen() const;

    // From the start of a document: keeps its head, up to maxBytes, for readers of later
    // pieces of it. Known once the root's start tag was read.
    void keepHead(qsizetype maxBytes);
    std::optional<XmltvDocumentHead> head() const;
    // Ends a piece of the document cut just before a child of its root: true when the
    // piece ends there well-formed. False proves nothing about the document itself.
    bool finishPiece();

    struct State; // opaque; public only for the C callbacks

  private:
    std::unique_ptr<State> d;
};

// The whole body pipeline: gzip detection and inflate, then XmltvParser.
class XmltvBodyParser {
  public:
    explicit XmltvBodyParser(XmltvParser::ProgramSink sink, GuideFilter filter = {});
    ~XmltvBodyParser();

    void feed(QByteArrayView bytes);
    void finish();

    bool wasGzip() const;
    qint64 xmlBytes() const;
    qint64 programmesSeen() const;

  private:
    struct State;
    std::unique_ptr<State> d;
};

} // namespace vindrel::catalog
