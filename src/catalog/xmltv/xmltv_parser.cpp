// The guide's XML read with the XML library, each programme handed on as it closes.
#include "catalog/xmltv/xmltv_parser.h"

#include "catalog/core/import_timings.h"
#include "catalog/http/gzip_stream.h"
#include "catalog/xmltv/html_entities.h"
#include "catalog/xmltv/xmltv_input.h"
#include "common/errors.h"
#include "common/text.h"

#include <climits>
#include <cstring>
#include <expat.h>
#include <string>

namespace vindrel::catalog {

namespace {

QDateTime fromMs(qint64 ms) {
    return QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC);
}

const char* localName(const char* name) {
    const char* colon = std::strchr(name, ':');
    return colon && colon != name ? colon + 1 : name;
}

constexpr qsizetype kDeclarationLookahead = 1024;
// Bytes handed to the XML library per call.
constexpr qsizetype kFeedPieceBytes = 1024 * 1024;

} // namespace

struct XmltvParser::State {
    XML_Parser parser = nullptr;
    ProgramSink sink;
    GuideFilter filter;
    std::exception_ptr error;
    bool failed = false;
    bool headDone = false;
    QByteArray head;
    Utf8Repair utf8;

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
            keepFed(data, piece);
            checkParsed(XML_Parse(parser, data, piece, final && piece == size), piece);
            data += piece;
            size -= piece;
        } while (size > 0);
    }

    // What the head's readers need of the bytes, before the library reads them.
    void keepFed(const char* data, qsizetype size) {
        if (keepingHead && fed.size() < headLimit)
            fed.append(data, std::min<qsizetype>(size, headLimit - fed.size()));
    }

    void checkParsed(XML_Status status, qsizetype size) {
        if (error) {
            failed = true;
            std::rethrow_exception(error);
        }
        if (status != XML_STATUS_OK) {
            failed = true;
            throw FormatError(QStringLiteral("The guide is not well-formed XML: %1 (line %2)")
                                  .arg(QString::fromUtf8(XML_ErrorString(XML_GetErrorCode(parser))))
                                  .arg(qint64(XML_GetCurrentLineNumber(parser)) + lineOffset));
        }
        parsedBytes += size;
        if (parsedBytes - lastEventEnd > kMaxGuideTokenBytes) {
            failed = true;
            throw FormatError(
                QStringLiteral("The guide holds a token longer than %1 bytes (line %2)")
                    .arg(kMaxGuideTokenBytes)
                    .arg(qint64(XML_GetCurrentLineNumber(parser)) + lineOffset));
        }
    }

    void parseRepaired(QByteArrayView bytes, bool final) {
        // Well-formed text goes straight into the library's buffer, checked as it is
        // copied there; the repair takes over from the first sequence that is malformed or
        // cut by the end (it holds such a cut back for the next bytes).
        while (!bytes.isEmpty() && !utf8.holdsBytes()) {
            const qsizetype n = std::min(bytes.size(), kFeedPieceBytes);
            auto* buffer = static_cast<char*>(XML_GetBuffer(parser, int(n)));
            if (!buffer)
                break; // the library says why when it is given the bytes
            const qsizetype clean = copyWellFormedUtf8(buffer, bytes.first(n));
            if (clean == 0)
                break;
            keepFed(buffer, clean);
            checkParsed(XML_ParseBuffer(parser, int(clean), XML_FALSE), clean);
            bytes = bytes.sliced(clean);
        }
        if (bytes.isEmpty() && !final)
            return;
        const QByteArrayView clean = utf8.next(bytes, final);
        parse(clean.data(), clean.size(), final);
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
        const QByteArray relaxed = relaxXmlDeclaration(std::exchange(head, QByteArray()));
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
