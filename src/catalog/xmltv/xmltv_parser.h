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

// Parser of the XML text of a guide. Bytes are read as UTF-8 whatever the declaration
// says; malformed sequences become U+FFFD. An entity the guide never declares stays in
// the text as written.
class XmltvParser {
  public:
    using ProgramSink = std::function<void(EpgProgram&&)>;

    explicit XmltvParser(ProgramSink sink, GuideFilter filter = {});
    ~XmltvParser();
    XmltvParser(const XmltvParser&) = delete;
    XmltvParser& operator=(const XmltvParser&) = delete;

    // Fail with FormatError on XML syntax errors; programmes read before stay delivered.
    void feed(QByteArrayView bytes);
    void finish();

    qint64 programmesSeen() const;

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
