/*
 * Reads the text of a guide on several threads and still delivers its programmes in document
 * order. The caller's thread gathers text, cuts it just before a programme or channel element and
 * queues the pieces. Reader threads parse them separately, later pieces starting from the document
 * head that the first one yields. One merger thread takes the pieces in order and calls the sink;
 * at the first piece that cannot count on its own, it goes over to a single parser for that piece
 * and the rest. The queue is bounded, so the caller waits for the merger, whose failures reach it
 * in a later call.
 */
#include "catalog/xmltv/xmltv_piece_reader.h"

#include "catalog/core/import_timings.h"
#include "common/errors.h"

#include <QThread>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <iterator>
#include <mutex>
#include <thread>
#include <vector>

namespace vindrel::catalog {

namespace {

// A cut name must be followed by one of these, so "<programmes>" is not taken for "<programme>".
bool endsName(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '>' || c == '/';
}

// Elements a guide's root holds by the thousand: a piece is cut just before one of them.
constexpr std::string_view kCutNames[] = {"programme", "channel"};
// Length of "programme". cutAt sizes its buffer from it, so a longer name in kCutNames needs a
// larger value here, or the comparison would read past that buffer.
constexpr qsizetype kLongestCutName = 9;

// Filled by a reader thread and consumed by the merger. When ok is false the merger uses none of
// it and reads the piece's bytes again.
struct PieceResult {
    bool ok = false; // read on its own, the piece ended well-formed
    QList<EpgProgram> programmes;
    qint64 seen = 0;
    qint64 lineBreaks = 0;
};

// A stretch of text inside a chunk that pieces may share: cutting a piece copies nothing.
struct TextPart {
    // Shares the chunk by reference count, so the bytes live as long as the last part pointing
    // into them.
    QByteArray owner;
    qsizetype from = 0;
    qsizetype size = 0;
    QByteArrayView view() const { return QByteArrayView(owner.constData() + from, size); }
};
using PieceText = std::vector<TextPart>;

// Line breaks of a text held in parts: a CR that ends one part and the LF that starts the
// next are one break.
qint64 lineBreaksOf(const PieceText& text) {
    qint64 breaks = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const QByteArrayView part = text[i].view();
        breaks += xmlLineBreaks(part);
        // "a\r" followed by "\nb" counts 1 + 1, and the one taken off here leaves 1. No such pair
        // is split between a piece and the one after its cut, because a cut falls right before a
        // '<'.
        if (part.endsWith('\r') && i + 1 < text.size() && text[i + 1].view().startsWith('\n'))
            --breaks;
    }
    return breaks;
}

struct Piece {
    qint64 index = 0;
    PieceText bytes;
    bool onItsOwn = true;     // given to a reader thread
    bool documentEnd = false; // the text is whole and ends here
    bool last = false;        // nothing follows
    // Set under the mutex once the result is in place; having seen it there, the merger reads the
    // result without the lock.
    bool done = false;        // read by a reader thread
    PieceResult result;
};

} // namespace

struct XmltvPieceReader::State {
    XmltvParser::ProgramSink sink;
    GuideFilter filter;
    XmltvPieceTuning tuning;
    std::size_t capacity = 0;

    // The caller's side: the text not cut yet.
    PieceText buffer;
    // Sum of the part sizes in buffer; append and take keep the two in step.
    qsizetype buffered = 0;
    // Offset from the start of buffer where the next search resumes, so text already searched is
    // not scanned again at each feed.
    qsizetype scanFrom = 0;
    // Never cleared once set: after a piece that ends at an arbitrary byte, the next one no longer
    // starts before a child of the root.
    bool inOrderOnly = false;
    bool ended = false;
    qint64 nextIndex = 0;

    // Guards the queues, flags, failure and head below. The fields above belong to the caller's
    // thread, except sink, filter and tuning, which are set before the threads start and not
    // changed afterwards.
    std::mutex mutex;
    // Each side waits on its own: waking every thread at every change costs dearly on
    // few cores.
    std::condition_variable forReaders, forHead, forMerger, forCaller;
    std::deque<std::shared_ptr<Piece>> toMerge; // in document order; bounds the memory
    std::deque<std::shared_ptr<Piece>> toRead;
    bool stopping = false;
    bool merged = false;
    std::exception_ptr failure;
    bool headKnown = false;
    std::optional<XmltvDocumentHead> head;

    std::atomic<bool> readingInOrder{false};
    std::atomic<qint64> seen{0};
    std::atomic<qint64> piecesAlone{0};

    std::vector<std::thread> readers;
    std::thread merger;

    void start(int readerCount) {
        // One piece waiting per reader, and two more for the merger.
        capacity = std::size_t(readerCount) + 2;
        try {
            for (int i = 0; i < readerCount; ++i)
                readers.emplace_back([this] { readLoop(); });
            merger = std::thread([this] { mergeLoop(); });
        } catch (...) {
            // Threads already running must be joined before the exception leaves, since destroying
            // a joinable std::thread terminates the program.
            stop();
            throw;
        }
    }

    void wakeAll() {
        forReaders.notify_all();
        forHead.notify_all();
        forMerger.notify_all();
        forCaller.notify_all();
    }

    void stop() {
        {
            // Changed under the mutex, so that a thread cannot test its wait condition, miss the
            // flag and then sleep through the notification.
            std::lock_guard lock(mutex);
            stopping = true;
        }
        wakeAll();
        // The joinable tests allow a second call, as when end() has stopped the threads and the
        // destructor stops again. The mutex must be free here: the threads need it to leave their
        // waits.
        for (std::thread& t : readers)
            if (t.joinable())
                t.join();
        if (merger.joinable())
            merger.join();
    }

    // Runs on the merger thread, so it must not join; that is left to stop() on the caller's side.
    // The first failure is the one kept.
    void fail(std::exception_ptr e) {
        {
            std::lock_guard lock(mutex);
            if (!failure)
                failure = e;
            stopping = true;
        }
        wakeAll();
    }

    // Expects the mutex to be held by its caller, which is why it reads the failure without
    // locking: a second lock on the same thread would deadlock.
    [[noreturn]] void throwStopped() {
        if (failure)
            std::rethrow_exception(failure);
        throw FormatError(QStringLiteral("The guide reader stopped after an earlier failure."));
    }

    void throwIfFailed() {
        std::lock_guard lock(mutex);
        if (failure)
            std::rethrow_exception(failure);
    }

    // Reader threads -------------------------------------------------------------------

    PieceResult readAlone(const Piece& piece, const std::optional<XmltvDocumentHead>& docHead,
                          std::optional<XmltvDocumentHead>& foundHead) {
        PieceResult r;
        const StageTimer timer(ImportStage::xml);
        // An error here may come merely from where the piece was cut, so it is swallowed and the
        // piece marked as not ok. The merger then parses the same bytes in order, and a real error
        // is raised there with its proper line.
        try {
            const auto keep = [&r](EpgProgram&& p) { r.programmes.append(std::move(p)); };
            std::optional<XmltvParser> parser;
            if (piece.index == 0) {
                parser.emplace(keep, filter);
                parser->keepHead(tuning.maxHeadBytes);
            } else {
                if (!docHead)
                    return r;
                // No lines are counted before the piece, because errors of this parser are
                // discarded with their positions.
                parser.emplace(keep, filter, *docHead, 0);
            }
            for (const TextPart& part : piece.bytes)
                parser->feed(part.view());
            if (piece.documentEnd) {
                parser->finish();
                r.ok = true;
            } else {
                r.ok = parser->finishPiece();
            }
            if (piece.index == 0) {
                foundHead = parser->head();
                // Later pieces start from the head: without it they cannot count.
                r.ok = r.ok && (piece.documentEnd || foundHead);
            }
            r.seen = parser->programmesSeen();
        } catch (...) {
            r.ok = false;
        }
        if (r.ok)
            r.lineBreaks = lineBreaksOf(piece.bytes);
        else
            r.programmes.clear();
        return r;
    }

    void readLoop() {
        for (;;) {
            std::shared_ptr<Piece> piece;
            std::optional<XmltvDocumentHead> docHead;
            {
                std::unique_lock lock(mutex);
                forReaders.wait(lock, [&] { return stopping || !toRead.empty(); });
                if (stopping)
                    return;
                piece = std::move(toRead.front());
                toRead.pop_front();
                // Pieces leave toRead in document order, so piece 0 is already with a reader, or
                // finished, when another reader waits here for the head.
                if (piece->index != 0) {
                    forHead.wait(lock, [&] { return stopping || headKnown; });
                    if (stopping)
                        return;
                    docHead = head;
                }
            }
            std::optional<XmltvDocumentHead> found;
            PieceResult r;
            // Once the merger reads in order, results of pieces alone are not used.
            if (!readingInOrder.load())
                r = readAlone(*piece, docHead, found);
            {
                std::lock_guard lock(mutex);
                // Done even when piece 0 failed or was skipped: readers waiting for the head must
                // be released, and without one they give up on their pieces.
                if (piece->index == 0) {
                    head = std::move(found);
                    headKnown = true;
                }
                piece->result = std::move(r);
                piece->done = true;
            }
            if (piece->index == 0)
                forHead.notify_all();
            forMerger.notify_one();
        }
    }

    // Merger thread --------------------------------------------------------------------

    void mergeLoop() {
        std::unique_ptr<XmltvParser> inOrder;
        qint64 linesBefore = 0;
        qint64 seenCounted = 0;
        try {
            for (;;) {
                std::shared_ptr<Piece> piece;
                {
                    std::unique_lock lock(mutex);
                    forMerger.wait(lock, [&] { return stopping || !toMerge.empty(); });
                    if (stopping)
                        return;
                    // The piece stays in the queue until it is merged, so it still counts against
                    // the capacity.
                    piece = toMerge.front();
                    // Once the in-order parser exists, the merger no longer waits for readers,
                    // since it needs only the piece's bytes.
                    if (!inOrder && piece->onItsOwn) {
                        forMerger.wait(lock, [&] { return stopping || piece->done; });
                        if (stopping)
                            return;
                    }
                }
                if (!inOrder && piece->onItsOwn && piece->result.ok) {
                    const StageTimer timer(ImportStage::programmes);
                    for (EpgProgram& p : piece->result.programmes)
                        sink(std::move(p));
                    piece->result.programmes.clear();
                    seenCounted += piece->result.seen;
                    // Gives the in-order parser its starting line: after two pieces with 40 and 25
                    // breaks, its errors count on from 65.
                    linesBefore += piece->result.lineBreaks;
                    seen.store(seenCounted);
                    ++piecesAlone;
                } else {
                    if (!inOrder) {
                        // Every piece before this one counted, so it starts between two
                        // children of the root (or at the document's start).
                        readingInOrder.store(true);
                        if (piece->index == 0) {
                            inOrder = std::make_unique<XmltvParser>(sink, filter);
                        } else {
                            std::optional<XmltvDocumentHead> docHead;
                            {
                                std::lock_guard lock(mutex);
                                docHead = head;
                            }
                            // Piece 0 counts on its own only with a head or as the whole document,
                            // so a later piece that gets here has a head to start from.
                            if (!docHead)
                                throw std::logic_error("guide pieces merged without the head");
                            inOrder =
                                std::make_unique<XmltvParser>(sink, filter, *docHead, linesBefore);
                        }
                    }
                    const StageTimer timer(ImportStage::xml);
                    try {
                        for (const TextPart& part : piece->bytes)
                            inOrder->feed(part.view());
                        // A text that stopped short skips this, so the elements it leaves open are
                        // not reported as an error.
                        if (piece->documentEnd)
                            inOrder->finish();
                    } catch (...) {
                        // The in-order parser counts from where it started, so the pieces read
                        // alone are added: 1000 before and 40 here make 1040. It is stored before
                        // rethrowing so that the count is also right after a failure.
                        seen.store(seenCounted + inOrder->programmesSeen());
                        throw;
                    }
                    seen.store(seenCounted + inOrder->programmesSeen());
                }
                {
                    std::lock_guard lock(mutex);
                    toMerge.pop_front();
                    merged = piece->last;
                }
                forCaller.notify_one();
                if (piece->last)
                    return;
            }
        } catch (...) {
            fail(std::current_exception());
        }
    }

    // The caller's side ----------------------------------------------------------------

    void queuePiece(PieceText bytes, bool onItsOwn, bool documentEnd, bool last) {
        auto piece = std::make_shared<Piece>();
        piece->index = nextIndex++;
        piece->bytes = std::move(bytes);
        piece->onItsOwn = onItsOwn;
        piece->documentEnd = documentEnd;
        piece->last = last;
        {
            std::unique_lock lock(mutex);
            // Holds the caller back while the merger is behind. A stop also ends the wait,
            // otherwise a failed merger would leave the caller blocked for good.
            forCaller.wait(lock, [&] { return stopping || toMerge.size() < capacity; });
            if (stopping)
                throwStopped();
            toMerge.push_back(piece);
            if (onItsOwn)
                toRead.push_back(piece);
            else if (piece->index == 0)
                headKnown = true; // no head: nothing is read on its own
        }
        forMerger.notify_one();
        if (onItsOwn)
            forReaders.notify_one();
    }

    // The first n bytes of the text not cut yet, which goes on after them.
    PieceText take(qsizetype n) {
        // With parts of 100 and 100 bytes and n = 150, the first part moves over whole; the second
        // is shared, the piece getting its first 50 bytes and the buffer keeping the other 50. n
        // must not exceed buffered.
        PieceText piece;
        qsizetype left = n;
        std::size_t whole = 0;
        while (whole < buffer.size() && buffer[whole].size <= left) {
            left -= buffer[whole].size;
            ++whole;
        }
        piece.assign(std::make_move_iterator(buffer.begin()),
                     std::make_move_iterator(buffer.begin() + qsizetype(whole)));
        buffer.erase(buffer.begin(), buffer.begin() + qsizetype(whole));
        if (left > 0) {
            TextPart& rest = buffer.front();
            piece.push_back(TextPart{rest.owner, rest.from, left});
            rest.from += left;
            rest.size -= left;
        }
        buffered -= n;
        // Offsets count from the start of buffer, which has just moved.
        scanFrom = 0;
        return piece;
    }

    // Up to `count` bytes of the text not cut yet from `at`, copied into `to`; how many.
    qsizetype peek(qsizetype at, char* to, qsizetype count) const {
        qsizetype copied = 0;
        for (const TextPart& part : buffer) {
            if (copied == count)
                break;
            if (at >= part.size) {
                at -= part.size;
                continue;
            }
            const qsizetype n = std::min(part.size - at, count - copied);
            std::memcpy(to + copied, part.owner.constData() + part.from + at, std::size_t(n));
            copied += n;
            at = 0;
        }
        return copied;
    }

    // Whether a cut element starts at `at` (a '<'); none when the text ends too soon to tell.
    std::optional<bool> cutAt(const char* s, qsizetype left, qsizetype at) const {
        // Room for '<', the longest name and the character after it: 11 bytes. When the current
        // part holds fewer, they are gathered across parts, so a tag split between two chunks is
        // still recognised.
        char name[kLongestCutName + 2];
        if (left < qsizetype(sizeof name)) {
            if (peek(at, name, sizeof name) < qsizetype(sizeof name))
                return std::nullopt;
            s = name;
        }
        for (const std::string_view cutName : kCutNames) {
            if (std::memcmp(s + 1, cutName.data(), cutName.size()) == 0 &&
                endsName(s[1 + qsizetype(cutName.size())]))
                return true;
        }
        return false;
    }

    // The first '<' of a cut element at or after `from`; -1 when none is known yet, with
    // scanFrom where the search goes on once more text came.
    qsizetype findCut(qsizetype from) {
        qsizetype base = 0;
        for (const TextPart& part : buffer) {
            if (from >= base + part.size) {
                base += part.size;
                continue;
            }
            const char* const s = part.owner.constData() + part.from;
            // The first part searched may begin in its middle; for later parts from - base is
            // negative and the search starts at 0.
            qsizetype i = std::max<qsizetype>(from - base, 0);
            while (i < part.size) {
                const void* lt = std::memchr(s + i, '<', size_t(part.size - i));
                if (!lt)
                    break;
                i = static_cast<const char*>(lt) - s;
                const std::optional<bool> cut = cutAt(s + i, part.size - i, base + i);
                if (!cut) {
                    // Stays on this '<', so that it is tested again when the rest of its name has
                    // arrived.
                    scanFrom = base + i;
                    return -1;
                }
                if (*cut)
                    return base + i;
                ++i;
            }
            base += part.size;
        }
        scanFrom = buffered;
        return -1;
    }

    // The search knows nothing of comments or CDATA, so a cut may fall inside one. The piece then
    // does not end well-formed, and the merger reads on in order from it.
    void cutPieces() {
        for (;;) {
            if (inOrderOnly) {
                // Such a piece may end anywhere, even inside a tag, because one parser is fed them
                // all in turn.
                if (buffered >= tuning.pieceBytes)
                    queuePiece(take(buffered), false, false, false);
                return;
            }
            if (buffered <= tuning.pieceBytes)
                return;
            // The search skips the first pieceBytes, which makes them the least a cut piece holds.
            // With pieceBytes 1000, 1500 bytes buffered and an element at 1200, the piece takes
            // 1200 bytes and 300 wait for more text.
            const qsizetype cut = findCut(std::max(scanFrom, tuning.pieceBytes));
            if (cut < 0) {
                // No place to cut in this much text: splitting is given up for the rest of the
                // guide, rather than letting the buffer grow on.
                if (buffered >= tuning.maxPieceBytes) {
                    inOrderOnly = true;
                    queuePiece(take(buffered), false, false, false);
                }
                return;
            }
            queuePiece(take(cut), true, false, false);
        }
    }

    template <class Bytes> void feed(Bytes&& bytes) {
        if (ended)
            throw std::logic_error("guide text fed after its end");
        throwIfFailed();
        // Keeps empty parts out of the buffer. A view is copied by append, while a QByteArray is
        // moved in as a part of its own.
        if (!bytes.isEmpty())
            append(std::forward<Bytes>(bytes));
        cutPieces();
    }

    // Small writes are gathered in one part: a part is read by its own call of the XML
    // library.
    void append(QByteArrayView bytes) {
        constexpr qsizetype kGatherBytes = 64 * 1024;
        if (!buffer.empty()) {
            TextPart& last = buffer.back();
            // The last part may grow only if it spans its whole chunk and nobody else shares that
            // chunk; a part left over from a cut fails this and a new one is started.
            if (last.from == 0 && last.size == last.owner.size() && last.size < kGatherBytes &&
                last.owner.isDetached()) {
                last.owner.append(bytes.data(), bytes.size());
                last.size = last.owner.size();
                buffered += bytes.size();
                return;
            }
        }
        QByteArray owner;
        owner.reserve(std::max(bytes.size(), qsizetype(4096)));
        owner.append(bytes.data(), bytes.size());
        append(std::move(owner));
    }
    void append(QByteArray bytes) {
        const qsizetype n = bytes.size();
        buffer.push_back(TextPart{std::move(bytes), 0, n});
        buffered += n;
    }

    // The last piece is queued even when no text is left, since the merger ends on the piece
    // marked last.
    void end(bool whole) {
        if (ended)
            throw std::logic_error("guide text ended twice");
        ended = true;
        // A text that stopped short ends inside something: only reading in order knows.
        queuePiece(take(buffered), whole && !inOrderOnly, whole, true);
        {
            std::unique_lock lock(mutex);
            forCaller.wait(lock, [&] { return stopping || merged; });
        }
        // After the join no other thread can touch failure, so it is read without the lock.
        stop();
        if (failure)
            std::rethrow_exception(failure);
    }
};

// 8 threads give 8 / 2 - 1 = 3, 4 give 1, raised to 2, and 16 give 7, lowered to 3.
int XmltvPieceReader::defaultReaders() {
    // Three readers outrun the database thread on 8 cores; a fourth only costs memory
    // (each reading thread keeps its own allocator pages).
    return std::clamp(QThread::idealThreadCount() / 2 - 1, 2, 3);
}

bool XmltvPieceReader::readsInPiecesByDefault() {
    return QThread::idealThreadCount() > 2;
}

XmltvPieceReader::XmltvPieceReader(XmltvParser::ProgramSink sink, GuideFilter filter,
                                   XmltvPieceTuning tuning)
    : d(std::make_unique<State>()) {
    d->sink = std::move(sink);
    d->filter = std::move(filter);
    // At least 1, so that a cut never falls at offset 0: text left after a cut starts with a cut
    // element, and finding that one again would queue empty pieces without end.
    tuning.pieceBytes = std::max<qsizetype>(tuning.pieceBytes, 1);
    tuning.maxPieceBytes = std::max(tuning.maxPieceBytes, tuning.pieceBytes);
    d->tuning = tuning;
    // An explicit inOrder decides. Otherwise in-order reading is chosen only when no reader count
    // was given and the machine has few threads.
    d->inOrderOnly = tuning.inOrder.value_or(tuning.readers == 0 && !readsInPiecesByDefault());
    // Comes last, because the threads use the sink, filter and tuning as soon as they run.
    d->start(d->inOrderOnly ? 0 : tuning.readers > 0 ? tuning.readers : defaultReaders());
}

// Does not wait for queued pieces: without a finish call before it, programmes not merged yet are
// dropped. A piece being delivered is completed first, so the sink must stay usable until this
// returns.
XmltvPieceReader::~XmltvPieceReader() {
    d->stop();
}

void XmltvPieceReader::feed(QByteArrayView bytes) {
    d->feed(bytes);
}

void XmltvPieceReader::feed(QByteArray bytes) {
    d->feed(std::move(bytes));
}

// Blocks until the merger has delivered the last piece, then rethrows its failure if there was
// one.
void XmltvPieceReader::finish() {
    d->end(true);
}

// For text that broke off early: programmes completed before the break are still delivered, and
// syntax errors met on the way are still thrown.
void XmltvPieceReader::finishShort() {
    d->end(false);
}

qint64 XmltvPieceReader::piecesReadAlone() const {
    return d->piecesAlone.load();
}

// Moves on piece by piece, not with each programme, and may be read while the threads work.
qint64 XmltvPieceReader::programmesSeen() const {
    return d->seen.load();
}

} // namespace vindrel::catalog
