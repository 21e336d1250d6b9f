#pragma once
// The XML text of a guide read in pieces side by side, with the result of one XmltvParser
// reading it whole: the same programmes in the same order, the same failure.
//
// The text is cut just before a "<programme" once a piece holds pieceBytes. Each piece is
// read on its own by a parser that starts from the document's head (declaration, DOCTYPE,
// root start tag) and ends it with the root's end tag. Pieces are merged in document
// order. A piece counts only when the one before it ended well-formed, which proves that
// its cut fell between two children of the root and not inside a comment, a CDATA
// section, an attribute or a deeper element. At the first piece that does not count, a
// single parser reads on from the start of that piece to the end, as a whole reading
// would (its errors carry the document's own line numbers).
#include "catalog/xmltv/xmltv_parser.h"

#include <QByteArray>
#include <memory>
#include <optional>

namespace vindrel::catalog {

struct XmltvPieceTuning {
    qsizetype pieceBytes = 128 * 1024;
    // A text that has no cut within this many bytes is read on in order from there.
    qsizetype maxPieceBytes = 2 * 1024 * 1024;
    // A head longer than this (a huge DOCTYPE) is not read again for every piece.
    qsizetype maxHeadBytes = 64 * 1024;
    int readers = 0; // 0: by the cores of this process
    // The whole text read in order by one parser, as one reader would. None: so when
    // readers is 0 and the process has two cores or fewer, where pieces read side by
    // side only add the heads' reading to the work.
    std::optional<bool> inOrder;
};

class XmltvPieceReader {
  public:
    // The sink runs on a thread of the reader, one programme at a time, in document order.
    explicit XmltvPieceReader(XmltvParser::ProgramSink sink, GuideFilter filter = {},
                              XmltvPieceTuning tuning = {});
    // Stops the reading threads; nothing more reaches the sink.
    ~XmltvPieceReader();
    XmltvPieceReader(const XmltvPieceReader&) = delete;
    XmltvPieceReader& operator=(const XmltvPieceReader&) = delete;

    // Throws the first failure of the reading (XML, or the sink's) once it is known. The
    // text is copied; a QByteArray is kept as it is, and shared by the pieces cut from it.
    void feed(QByteArrayView bytes);
    void feed(QByteArray bytes);
    // The text is whole: waits until every programme reached the sink; throws the failure.
    void finish();
    // The text stopped short (a cut download): what came is read as far as it goes, not
    // as a document's end; throws a failure of the reading found before the cut.
    void finishShort();

    qint64 programmesSeen() const;
    // Pieces whose programmes came from their reading alone (the rest were read in order).
    qint64 piecesReadAlone() const;

    static int defaultReaders();
    // Whether this process reads guides in pieces by default.
    static bool readsInPiecesByDefault();

  private:
    struct State;
    std::unique_ptr<State> d;
};

} // namespace vindrel::catalog
