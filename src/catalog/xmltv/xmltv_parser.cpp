#include "catalog/xmltv/xmltv_parser.h"

#include "catalog/core/import_timings.h"
#include "catalog/http/gzip_stream.h"
#include "catalog/xmltv/html_entities.h"
#include "common/errors.h"
#include "common/text.h"

#include <QRegularExpression>
#include <QTimeZone>
#include <bit>
#include <climits>
#include <cstring>
#include <expat.h>
#include <string>

namespace vindrel::catalog {

namespace {

constexpr qint64 kDayMs = 24LL * 3600 * 1000;
constexpr int kMaxZoneHours = 14;

// Days from 1970-01-01 to the given proleptic Gregorian date (month 1..12).
qint64 daysFromCivil(qint64 y, qint64 m, qint64 d) {
    y -= m <= 2;
    const qint64 era = (y >= 0 ? y : y - 399) / 400;
    const qint64 yoe = y - era * 400;
    const qint64 doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const qint64 doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

qint64 floorDiv(qint64 a, qint64 b) {
    return a / b - ((a % b != 0) && ((a < 0) != (b < 0)));
}

// Field values carry over as in calendar arithmetic (month 13 is January of the next year).
qint64 utcMs(qint64 year, qint64 month, qint64 day, qint64 hour, qint64 minute, qint64 second) {
    const qint64 months = year * 12 + (month - 1);
    const qint64 y = floorDiv(months, 12);
    const qint64 m = months - y * 12 + 1;
    const qint64 days = daysFromCivil(y, m, 1) + (day - 1);
    return (((days * 24 + hour) * 60 + minute) * 60 + second) * 1000;
}

template <class Char> bool isDigit(Char c) {
    return c >= '0' && c <= '9';
}

template <class Char> qint64 digits(const Char* s, int n) {
    qint64 v = 0;
    for (int i = 0; i < n; ++i)
        v = v * 10 + (s[i] - '0');
    return v;
}

bool isSpace(char16_t c) {
    return c == u' ' || isTrimmable(QChar(c));
}
bool isSpace(char c) {
    return c == ' ' || (c >= '\t' && c <= '\r');
}

// Result of the fixed XMLTV form; none when the text does not start with 14 digits.
// needsWideReading: a non-ASCII byte sits where a blank may be, so read it as text.
template <class Char>
std::optional<qint64> xmltvFormMs(const Char* s, qsizetype n, bool* needsWideReading = nullptr) {
    if (n < 14)
        return std::nullopt;
    for (int i = 0; i < 14; ++i)
        if (!isDigit(s[i]))
            return std::nullopt;
    qint64 ms = utcMs(digits(s, 4), digits(s + 4, 2), digits(s + 6, 2), digits(s + 8, 2),
                      digits(s + 10, 2), digits(s + 12, 2));
    qsizetype i = 14;
    while (i < n && isSpace(s[i]))
        ++i;
    if constexpr (sizeof(Char) == 1) {
        if (i < n && quint8(s[i]) >= 0x80 && needsWideReading) {
            *needsWideReading = true;
            return std::nullopt;
        }
    }
    if (i + 5 <= n && (s[i] == '+' || s[i] == '-') && isDigit(s[i + 1]) && isDigit(s[i + 2]) &&
        isDigit(s[i + 3]) && isDigit(s[i + 4])) {
        const qint64 hours = digits(s + i + 1, 2), minutes = digits(s + i + 3, 2);
        // No zone is further than 14 hours from UTC: such an offset makes the time unreadable.
        if (hours > kMaxZoneHours || minutes > 59)
            return std::nullopt;
        const qint64 offset = (hours * 60 + minutes) * 60 * 1000;
        ms += s[i] == '+' ? -offset : offset;
    }
    return ms;
}

// ISO 8601 in its basic and extended forms: year of 4 digits, or of 4 to 6 after a sign,
// "-" optional between the date's fields and ":" between the time's, "T" or a blank before
// the time, a fraction after "." or ",", and a zone ("Z", or a sign with hh and optionally
// mm) that a blank may precede. Without a zone the time is local.
std::optional<qint64> isoMs(const QString& text) {
    thread_local const QRegularExpression format(
        QStringLiteral("^([+-]\\d{4,6}|\\d{4})-?(\\d\\d)-?(\\d\\d)"
                       "(?:[ T](\\d\\d)(?::?(\\d\\d)(?::?(\\d\\d)(?:[.,](\\d+))?)?)?"
                       "( ?[zZ]| ?([-+])(\\d\\d)(?::?(\\d\\d))?)?)?$"));
    const QRegularExpressionMatch m = format.match(text);
    if (!m.hasMatch())
        return std::nullopt;
    const auto number = [&](int group) {
        const QStringView s = m.capturedView(group);
        return s.isEmpty() ? 0 : s.toInt();
    };
    int ms = 0;
    if (const QStringView fraction = m.capturedView(7); !fraction.isEmpty())
        ms = fraction.left(3).toString().leftJustified(3, u'0').toInt();
    const QDate date(number(1), number(2), number(3));
    // 24:00 is no time of its day here: refused, as QTime refuses it.
    const QTime time(number(4), number(5), number(6), ms);
    if (!date.isValid() || !time.isValid())
        return std::nullopt;
    if (m.capturedView(8).isEmpty())
        return QDateTime(date, time, Qt::LocalTime).toMSecsSinceEpoch();
    qint64 utc = QDateTime(date, time, Qt::UTC).toMSecsSinceEpoch();
    if (!m.capturedView(9).isEmpty()) {
        const int hours = number(10), minutes = number(11);
        if (hours > kMaxZoneHours || minutes > 59)
            return std::nullopt;
        const qint64 offset = (qint64(hours) * 60 + minutes) * 60 * 1000;
        utc += m.capturedView(9) == u"-" ? offset : -offset;
    }
    return utc;
}

QDateTime fromMs(qint64 ms) {
    return QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC);
}

const char* localName(const char* name) {
    const char* colon = std::strchr(name, ':');
    return colon && colon != name ? colon + 1 : name;
}

// Length of the UTF-8 sequence starting at s[0..n), 0 when it is malformed, -1 when
// the bytes end before the sequence does.
int utf8SequenceLength(const unsigned char* s, qsizetype n) {
    const unsigned char c = s[0];
    int len;
    unsigned char lo = 0x80, hi = 0xBF;
    if (c >= 0xC2 && c <= 0xDF) {
        len = 2;
    } else if (c >= 0xE0 && c <= 0xEF) {
        len = 3;
        if (c == 0xE0)
            lo = 0xA0;
        else if (c == 0xED)
            hi = 0x9F;
    } else if (c >= 0xF0 && c <= 0xF4) {
        len = 4;
        if (c == 0xF0)
            lo = 0x90;
        else if (c == 0xF4)
            hi = 0x8F;
    } else {
        return 0;
    }
    for (int k = 1; k < len; ++k) {
        if (k >= n)
            return -1;
        const unsigned char b = s[k];
        if (b < lo || b > hi)
            return 0;
        lo = 0x80;
        hi = 0xBF;
    }
    return len;
}

// How many bytes of a malformed sequence one U+FFFD replaces (its longest valid prefix).
int malformedPrefixLength(const unsigned char* s, qsizetype n) {
    const unsigned char c = s[0];
    if (c < 0xC2 || c > 0xF4)
        return 1;
    unsigned char lo = 0x80, hi = 0xBF;
    if (c == 0xE0)
        lo = 0xA0;
    else if (c == 0xED)
        hi = 0x9F;
    else if (c == 0xF0)
        lo = 0x90;
    else if (c == 0xF4)
        hi = 0x8F;
    int k = 1;
    while (k < n && k < 4 && s[k] >= lo && s[k] <= hi) {
        ++k;
        lo = 0x80;
        hi = 0xBF;
    }
    return k;
}

const char kReplacement[] = "\xEF\xBF\xBD";
constexpr quint64 kHighBits = 0x8080808080808080ULL;

// Rewrites standalone="yes" in the XML declaration: a standalone document turns every
// undeclared entity into a fatal error, and undeclared entities must stay as text.
QByteArray relaxDeclaration(QByteArray head) {
    qsizetype at = 0;
    if (head.startsWith("\xEF\xBB\xBF"))
        at = 3;
    if (head.mid(at, 5) != "<?xml")
        return head;
    const qsizetype end = head.indexOf("?>", at);
    if (end < 0)
        return head;
    const qsizetype key = head.indexOf("standalone", at);
    if (key < 0 || key > end)
        return head;
    qsizetype i = key + 10;
    while (i < end && isSpace(head[i]))
        ++i;
    if (i >= end || head[i] != '=')
        return head;
    ++i;
    while (i < end && isSpace(head[i]))
        ++i;
    if (i + 5 <= end && (head[i] == '"' || head[i] == '\'') && head.mid(i + 1, 3) == "yes" &&
        head[i + 4] == head[i])
        head.replace(i + 1, 3, "no");
    return head;
}

constexpr qsizetype kDeclarationLookahead = 1024;
// Bytes handed to the XML library per call.
constexpr qsizetype kFeedPieceBytes = 1024 * 1024;

} // namespace

qint64 xmlLineBreaks(QByteArrayView bytes) {
    const char* const s = bytes.data();
    const qsizetype n = bytes.size();
    qint64 breaks = 0;
    qsizetype i = 0;
    // Eight bytes at a time: the high bit of each byte of `found` says "this one is LF".
    constexpr quint64 kLow7 = 0x7F7F7F7F7F7F7F7FULL;
    for (; i + 8 <= n; i += 8) {
        quint64 word;
        std::memcpy(&word, s + i, 8);
        const quint64 x = word ^ 0x0A0A0A0A0A0A0A0AULL;
        const quint64 found = ~(((x & kLow7) + kLow7) | x | kLow7);
        breaks += std::popcount(found);
    }
    for (; i < n; ++i)
        breaks += s[i] == '\n';
    // A CR alone is a break too; CR LF counts once, at its LF. CRs are rare.
    for (const char* cr = s;
         (cr = static_cast<const char*>(std::memchr(cr, '\r', size_t(s + n - cr)))) != nullptr;
         ++cr)
        breaks += cr + 1 == s + n || cr[1] != '\n';
    return breaks;
}

QDateTime GuideWindow::start() const {
    return fromMs(startMs);
}
QDateTime GuideWindow::end() const {
    return fromMs(endMs);
}

GuideWindow GuideWindow::around(const QDateTime& now, int maxCatchupDays) {
    const int days = std::clamp(maxCatchupDays, 1, 14);
    const qint64 nowMs = now.toMSecsSinceEpoch();
    return {nowMs - days * kDayMs, nowMs + 2 * kDayMs};
}

bool inGuideWindow(const EpgProgram& program, const GuideWindow& window) {
    std::optional<qint64> start, end;
    if (program.start)
        start = program.start->toMSecsSinceEpoch();
    if (program.end)
        end = program.end->toMSecsSinceEpoch();
    return window.keeps(start, end);
}

std::optional<qint64> parseXmltvTimeMs(std::string_view text) {
    bool wide = false;
    if (auto ms = xmltvFormMs(text.data(), qsizetype(text.size()), &wide))
        return ms;
    const QString s = QString::fromUtf8(text.data(), qsizetype(text.size()));
    if (wide)
        return xmltvFormMs(reinterpret_cast<const char16_t*>(s.constData()), s.size());
    return isoMs(s);
}

std::optional<QDateTime> parseXmltvTime(const std::optional<QString>& text) {
    if (!text)
        return std::nullopt;
    auto ms = xmltvFormMs(reinterpret_cast<const char16_t*>(text->constData()), text->size());
    if (!ms)
        ms = isoMs(*text);
    if (!ms)
        return std::nullopt;
    return fromMs(*ms);
}

struct XmltvParser::State {
    XML_Parser parser = nullptr;
    ProgramSink sink;
    GuideFilter filter;
    std::exception_ptr error;
    bool failed = false;
    bool headDone = false;
    QByteArray head;
    QByteArray pendingUtf8;
    QByteArray repaired;

    // The document's head, for readers of its later pieces.
    bool keepingHead = false;
    qsizetype headLimit = 0;
    QByteArray fed;
    std::optional<XmltvDocumentHead> documentHead;
    QByteArray closeTag;
    qint64 lineOffset = 0;

    bool rootSeen = false;
    bool inProgramme = false;
    bool accepted = false;
    bool inTitle = false;
    bool inDesc = false;
    QString channel;
    bool hasChannel = false;
    std::optional<qint64> start, stop;
    std::string titleText, descText;
    QString title, desc;
    qint64 seen = 0;

    // Bytes handed to the XML library, and where its last event ended: what lies between
    // is what it holds for a token not finished yet.
    qint64 parsedBytes = 0;
    qint64 lastEventEnd = 0;
    void markEvent() {
        const qint64 end =
            qint64(XML_GetCurrentByteIndex(parser)) + XML_GetCurrentByteCount(parser);
        if (end > lastEventEnd)
            lastEventEnd = end;
    }

    // Programmes come grouped by channel: remember the last decision.
    std::string lastChannelBytes;
    QString lastChannel;
    bool lastChannelWanted = false;
    bool haveLastChannel = false;

    ~State() {
        if (parser)
            XML_ParserFree(parser);
    }

    void startElement(const char* rawName, const char** atts) {
        const char* name = localName(rawName);
        if (!rootSeen) {
            // An HTML error page sent with status 200 is no guide, even when it is
            // well-formed XML: importing nothing from it would pass for success.
            rootSeen = true;
            if (std::strcmp(name, "tv") != 0)
                throw FormatError(QStringLiteral("The document is not an XMLTV guide."));
            closeTag = QByteArray("</") + rawName + '>';
            if (keepingHead) {
                const qint64 end =
                    XML_GetCurrentByteIndex(parser) + XML_GetCurrentByteCount(parser);
                if (end <= fed.size()) {
                    XmltvDocumentHead h;
                    h.bytes = fed.left(qsizetype(end));
                    h.closeTag = closeTag;
                    h.lineBreaks = xmlLineBreaks(h.bytes);
                    documentHead = std::move(h);
                }
                keepingHead = false;
                fed = QByteArray();
            }
        }
        if (std::strcmp(name, "programme") == 0) {
            ++seen;
            const char* channelAttr = nullptr;
            const char* startAttr = nullptr;
            const char* stopAttr = nullptr;
            for (const char** a = atts; *a; a += 2) {
                if (!channelAttr && std::strcmp(a[0], "channel") == 0)
                    channelAttr = a[1];
                else if (!startAttr && std::strcmp(a[0], "start") == 0)
                    startAttr = a[1];
                else if (!stopAttr && std::strcmp(a[0], "stop") == 0)
                    stopAttr = a[1];
            }
            inProgramme = true;
            inTitle = inDesc = false;
            titleText.clear();
            descText.clear();
            title.clear();
            desc.clear();
            start = startAttr ? parseXmltvTimeMs(startAttr) : std::nullopt;
            stop = stopAttr ? parseXmltvTimeMs(stopAttr) : std::nullopt;
            hasChannel = channelAttr != nullptr;
            // A programme that ends before it starts is no programme of any guide.
            const bool ordered = !start || !stop || *stop >= *start;
            accepted =
                hasChannel && ordered && (!filter.window || filter.window->keeps(start, stop));
            if (accepted)
                accepted = wantChannel(channelAttr);
        } else if (inProgramme && std::strcmp(name, "title") == 0) {
            inTitle = true;
            titleText.clear();
        } else if (inProgramme && std::strcmp(name, "desc") == 0) {
            inDesc = true;
            descText.clear();
        }
    }

    bool wantChannel(const char* bytes) {
        if (!haveLastChannel || lastChannelBytes != bytes) {
            lastChannelBytes = bytes;
            lastChannel = QString::fromUtf8(bytes);
            lastChannelWanted = !filter.channels || filter.channels->contains(lastChannel);
            haveLastChannel = true;
        }
        channel = lastChannel;
        return lastChannelWanted;
    }

    void endElement(const char* rawName) {
        const char* name = localName(rawName);
        if (std::strcmp(name, "title") == 0) {
            // Guides list one title per language: the first that says something wins.
            if (inTitle && accepted && title.isEmpty())
                title = capturedText(titleText);
            inTitle = false;
            titleText.clear();
        } else if (std::strcmp(name, "desc") == 0) {
            if (inDesc && accepted && desc.isEmpty())
                desc = capturedText(descText);
            inDesc = false;
            descText.clear();
        } else if (std::strcmp(name, "programme") == 0) {
            if (inProgramme && accepted && hasChannel && !title.isEmpty()) {
                const StageTimer building(ImportStage::programmes, ImportStage::xml);
                EpgProgram program;
                program.stream_id = channel;
                program.title = title;
                if (start)
                    program.start = fromMs(*start);
                if (stop)
                    program.end = fromMs(*stop);
                if (!desc.isEmpty())
                    program.description = desc;
                sink(std::move(program));
            }
            inProgramme = accepted = hasChannel = false;
            inTitle = inDesc = false;
        }
    }

    void text(const char* s, int len) {
        if (!accepted)
            return;
        if (inTitle)
            appendCapped(titleText, s, len);
        if (inDesc)
            appendCapped(descText, s, len);
    }

    // A title or description keeps at most kMaxGuideTextBytes: a guide whose one programme
    // has a title of a gigabyte (a small gzip bomb) must not be held whole.
    static void appendCapped(std::string& to, const char* s, int len) {
        if (to.size() >= kMaxGuideTextBytes)
            return;
        to.append(s, std::min(size_t(len), kMaxGuideTextBytes - to.size()));
    }

    // The UTF-8 text, without a sequence the cap may have cut in two.
    static QString capturedText(const std::string& bytes) {
        size_t n = bytes.size();
        if (n >= kMaxGuideTextBytes) {
            size_t lead = n;
            while (lead > 0 && lead > n - 4 && (quint8(bytes[lead - 1]) & 0xC0) == 0x80)
                --lead;
            if (lead > 0) {
                const quint8 b = quint8(bytes[lead - 1]);
                const size_t need = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
                if (lead - 1 + need > n)
                    n = lead - 1;
            }
        }
        return trimText(QString::fromUtf8(bytes.data(), qsizetype(n)));
    }

    void skippedEntity(const char* name, bool parameterEntity) {
        if (parameterEntity || !accepted || (!inTitle && !inDesc))
            return;
        // Guides written by web tools use HTML's entities without declaring them; any
        // other undeclared entity stays as written.
        if (const auto character = htmlEntityCharacter(name)) {
            const char32_t c = *character;
            const QByteArray utf8 = QString::fromUcs4(&c, 1).toUtf8();
            text(utf8.constData(), int(utf8.size()));
            return;
        }
        std::string literal = "&";
        literal += name;
        literal += ';';
        text(literal.data(), int(literal.size()));
    }

    // Callbacks run inside the C library: never let an exception cross it.
    template <class F> void guarded(F&& f) {
        if (error)
            return;
        try {
            f();
        } catch (...) {
            error = std::current_exception();
            XML_StopParser(parser, XML_FALSE);
        }
    }

    void parse(const char* data, qsizetype size, bool final) {
        do {
            // Fed in pieces so that a token that never ends is caught after one piece more
            // than the limit, not after all the text has been buffered.
            const int piece = int(std::min<qsizetype>(size, kFeedPieceBytes));
            if (keepingHead && fed.size() < headLimit)
                fed.append(data, std::min<qsizetype>(piece, headLimit - fed.size()));
            const XML_Status status = XML_Parse(parser, data, piece, final && piece == size);
            if (error) {
                failed = true;
                std::rethrow_exception(error);
            }
            if (status != XML_STATUS_OK) {
                failed = true;
                throw FormatError(
                    QStringLiteral("The guide is not well-formed XML: %1 (line %2)")
                        .arg(QString::fromUtf8(XML_ErrorString(XML_GetErrorCode(parser))))
                        .arg(qint64(XML_GetCurrentLineNumber(parser)) + lineOffset));
            }
            parsedBytes += piece;
            if (parsedBytes - lastEventEnd > kMaxGuideTokenBytes) {
                failed = true;
                throw FormatError(
                    QStringLiteral("The guide holds a token longer than %1 bytes (line %2)")
                        .arg(kMaxGuideTokenBytes)
                        .arg(qint64(XML_GetCurrentLineNumber(parser)) + lineOffset));
            }
            data += piece;
            size -= piece;
        } while (size > 0);
    }

    // Replaces malformed UTF-8 by U+FFFD; holds back a sequence cut by the chunk end.
    void parseRepaired(QByteArrayView bytes, bool final) {
        QByteArray joined;
        if (!pendingUtf8.isEmpty()) {
            joined = pendingUtf8 + QByteArray(bytes.data(), bytes.size());
            pendingUtf8.clear();
            bytes = joined;
        }
        const auto* s = reinterpret_cast<const unsigned char*>(bytes.data());
        const qsizetype n = bytes.size();
        qsizetype i = 0;
        qsizetype clean = 0; // start of the run not yet handed over
        bool repairing = false;
        repaired.clear();
        while (i < n) {
            if (s[i] < 0x80) {
                ++i;
                // Guides are mostly ASCII: skip it eight bytes at a time.
                quint64 word;
                while (i + 8 <= n && (std::memcpy(&word, s + i, 8), (word & kHighBits) == 0))
                    i += 8;
                continue;
            }
            const int len = utf8SequenceLength(s + i, n - i);
            if (len > 0) {
                i += len;
                continue;
            }
            if (len < 0 && !final) {
                break; // incomplete at the end: wait for the next chunk
            }
            if (!repairing) {
                repairing = true;
                repaired.reserve(n + 16);
            }
            repaired.append(reinterpret_cast<const char*>(s + clean), i - clean);
            repaired.append(kReplacement, 3);
            i += len < 0 ? n - i : malformedPrefixLength(s + i, n - i);
            clean = i;
        }
        if (i < n)
            pendingUtf8 = QByteArray(reinterpret_cast<const char*>(s + i), n - i);
        if (repairing) {
            repaired.append(reinterpret_cast<const char*>(s + clean), i - clean);
            parse(repaired.constData(), repaired.size(), final);
        } else {
            parse(reinterpret_cast<const char*>(s), i, final);
        }
    }

    void input(QByteArrayView bytes, bool final) {
        if (!headDone) {
            head.append(bytes.data(), bytes.size());
            if (!final && head.size() < kDeclarationLookahead && !head.contains("?>"))
                return;
            flushHead(final);
            return;
        }
        parseRepaired(bytes, final);
    }

    void flushHead(bool final) {
        headDone = true;
        const QByteArray relaxed = relaxDeclaration(std::exchange(head, QByteArray()));
        parseRepaired(relaxed, final);
    }
};

namespace {

XmltvParser::State* stateOf(void* user) {
    return static_cast<XmltvParser::State*>(user);
}

void onStart(void* user, const XML_Char* name, const XML_Char** atts) {
    auto* s = stateOf(user);
    s->markEvent();
    s->guarded([&] { s->startElement(name, atts); });
}
void onEnd(void* user, const XML_Char* name) {
    auto* s = stateOf(user);
    s->markEvent();
    s->guarded([&] { s->endElement(name); });
}
void onText(void* user, const XML_Char* text, int len) {
    auto* s = stateOf(user);
    s->markEvent();
    s->guarded([&] { s->text(text, len); });
}
// Comments, processing instructions, declarations and blanks outside the root: only
// where they end matters.
void onOther(void* user, const XML_Char*, int) {
    stateOf(user)->markEvent();
}
void onSkippedEntity(void* user, const XML_Char* name, int parameterEntity) {
    auto* s = stateOf(user);
    s->markEvent();
    s->guarded([&] { s->skippedEntity(name, parameterEntity != 0); });
}
// The external subset (declared, or the empty one we supply so that undeclared
// entities are skipped instead of fatal) is never fetched: parse it as empty.
int onExternalEntity(XML_Parser parser, const XML_Char* context, const XML_Char*, const XML_Char*,
                     const XML_Char*) {
    XML_Parser sub = XML_ExternalEntityParserCreate(parser, context, nullptr);
    if (!sub)
        return XML_STATUS_ERROR;
    const XML_Status status = XML_Parse(sub, "", 0, XML_TRUE);
    XML_ParserFree(sub);
    return status;
}

} // namespace

XmltvParser::XmltvParser(ProgramSink sink, GuideFilter filter) : d(std::make_unique<State>()) {
    d->sink = std::move(sink);
    d->filter = std::move(filter);
    // Naming the encoding overrides whatever the XML declaration says.
    d->parser = XML_ParserCreate("UTF-8");
    if (!d->parser)
        throw std::bad_alloc();
    XML_SetUserData(d->parser, d.get());
    XML_SetElementHandler(d->parser, onStart, onEnd);
    XML_SetCharacterDataHandler(d->parser, onText);
    XML_SetDefaultHandlerExpand(d->parser, onOther);
    XML_SetSkippedEntityHandler(d->parser, onSkippedEntity);
    XML_UseForeignDTD(d->parser, XML_TRUE);
    XML_SetParamEntityParsing(d->parser, XML_PARAM_ENTITY_PARSING_UNLESS_STANDALONE);
    XML_SetExternalEntityRefHandler(d->parser, onExternalEntity);
}

XmltvParser::XmltvParser(ProgramSink sink, GuideFilter filter, const XmltvDocumentHead& head,
                         qint64 linesBefore)
    : XmltvParser(std::move(sink), std::move(filter)) {
    d->headDone = true;
    d->lineOffset = linesBefore - head.lineBreaks;
    d->parse(head.bytes.constData(), head.bytes.size(), false);
}

XmltvParser::~XmltvParser() = default;

void XmltvParser::keepHead(qsizetype maxBytes) {
    d->keepingHead = !d->rootSeen;
    d->headLimit = maxBytes;
}

std::optional<XmltvDocumentHead> XmltvParser::head() const {
    return d->documentHead;
}

bool XmltvParser::finishPiece() {
    if (d->failed)
        return false;
    try {
        // A piece shorter than the declaration's look-ahead still holds all of it: the
        // cut comes after the root's start tag or the piece cannot end well-formed.
        if (!d->headDone)
            d->flushHead(false);
        if (d->closeTag.isEmpty())
            return false;
        // Through the repair: a sequence cut by the piece's end meets the '<' it met in
        // the document.
        d->parseRepaired(d->closeTag, true);
        return true;
    } catch (...) {
        d->failed = true;
        return false;
    }
}

void XmltvParser::feed(QByteArrayView bytes) {
    if (d->failed)
        throw FormatError(QStringLiteral("The guide reader stopped after an earlier failure."));
    if (!bytes.isEmpty())
        d->input(bytes, false);
}

void XmltvParser::finish() {
    if (d->failed)
        throw FormatError(QStringLiteral("The guide reader stopped after an earlier failure."));
    d->input({}, true);
}

qint64 XmltvParser::programmesSeen() const {
    return d->seen;
}

struct XmltvBodyParser::State {
    XmltvParser xml;
    GzipAutoInflater inflater;
    qint64 xmlBytes = 0;
    State(XmltvParser::ProgramSink sink, GuideFilter filter)
        : xml(std::move(sink), std::move(filter)), inflater([this](QByteArrayView bytes) {
              xmlBytes += bytes.size();
              const StageTimer timer(ImportStage::xml, ImportStage::inflate);
              xml.feed(bytes);
          }) {}
};

XmltvBodyParser::XmltvBodyParser(XmltvParser::ProgramSink sink, GuideFilter filter)
    : d(std::make_unique<State>(std::move(sink), std::move(filter))) {}

XmltvBodyParser::~XmltvBodyParser() = default;

void XmltvBodyParser::feed(QByteArrayView bytes) {
    // A plain guide counts as XML alone: the sink moves its time there.
    const StageTimer timer(ImportStage::inflate);
    d->inflater.feed(bytes);
}

void XmltvBodyParser::finish() {
    {
        const StageTimer timer(ImportStage::inflate);
        d->inflater.finish();
    }
    const StageTimer timer(ImportStage::xml);
    d->xml.finish();
}

bool XmltvBodyParser::wasGzip() const {
    return d->inflater.isGzip();
}
qint64 XmltvBodyParser::xmlBytes() const {
    return d->xmlBytes;
}
qint64 XmltvBodyParser::programmesSeen() const {
    return d->xml.programmesSeen();
}

} // namespace vindrel::catalog
