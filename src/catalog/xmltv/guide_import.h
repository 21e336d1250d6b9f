#pragma once
// XMLTV guide import: download, gzip inflate and parse on a worker that keeps only the
// programmes inside the time window, and the storing of them into the provider's file.
#include "catalog/core/import_hooks.h"
#include "catalog/database/catalog_database.h"
#include "catalog/http/provider_http.h"
#include "catalog/xmltv/xmltv_parser.h"
#include "common/batch_channel.h"
#include "common/clock.h"
#include "common/worker_pool.h"

#include <QCoroTask>
#include <QFuture>
#include <QSet>
#include <memory>
#include <mutex>
#include <optional>

namespace vindrel::catalog {

// Programmes handed over and stored per slice.
inline constexpr qsizetype kGuideSliceProgrammes = 500;

class XmltvClient {
  public:
    explicit XmltvClient(ProviderHttpClient& http) : http_(&http) {}

    // Downloads the guide and parses it as it arrives (gzip or plain, decided by the
    // bytes). Download failures carry the guide texts; a gzip or XML failure ends it
    // with a FormatError after the programmes read before it were delivered.
    QCoro::Task<void> parseGuide(QString url, XmltvParser::ProgramSink sink,
                                 GuideFilter filter = {});

  private:
    ProviderHttpClient* http_;
};

// The programmes of the guide inside the window, in guide order, read on a worker that
// builds and closes its own client. With channels, programmes of other channels are
// dropped on the worker.
QFuture<QList<EpgProgram>>
fetchGuideInBackground(QString url, QDateTime windowStart, QDateTime windowEnd,
                       std::optional<QSet<QString>> channels = std::nullopt,
                       WorkerPool& pool = WorkerPool::shared());

using GuideChannel = BatchChannel<QList<EpgProgram>>;

// The same in slices of kGuideSliceProgrammes, handed over while the guide downloads so
// that memory stays bounded whatever the guide's size. On a failure the slice read so far
// is handed over before the channel ends with the failure.
std::shared_ptr<GuideChannel>
streamGuideInBackground(QString url, GuideWindow window,
                        std::optional<QSet<QString>> channels = std::nullopt,
                        WorkerPool& pool = WorkerPool::shared(), std::size_t capacity = 4);

struct GuideImportOutcome {
    bool imported = false; // false: the guide could not be downloaded, read or stored
    qint64 programmes = 0; // rows written (none when it failed: a guide is stored whole)
    QString failure;       // the user text of the failure, when it failed
};

class TextHandOver;

// Ends a guide import from outside (a provider change, the application's exit): its
// download is dropped at once and the import ends as a failed guide. Repeatable; a stop
// before the download started stops it as it starts.
class GuideImportStop {
  public:
    void stop();
    // The import's side.
    void watch(const std::shared_ptr<TextHandOver>& text);
    void forget();

  private:
    std::mutex mutex_;
    bool stopped_ = false;
    std::weak_ptr<TextHandOver> text_;
};

// The guide step of a synchronisation:
//   1. "Descargando guía de programas" (0.85);
//   2. the worker starts the download; once the guide answered, window = now -
//      maxCatchupDays (1..14) days .. now + 48 h, and the catalog's channel keys are read
//      (a guide that fails to download costs no pass over the catalog);
//   3. the worker reads the guide, keeping the window and the channel keys;
//   4. each slice is gathered (beginGuideGathering) after expectActiveSource;
//   5. expectActiveSource, then in one transaction the gathered rows and the purge (same
//      rule as the window), markEpgSynced.
// When 2-5 fail: expectActiveSource (a provider change still propagates), markEpgSynced,
// "Guía no disponible; continuando sin EPG" (0.9), and a normal return with the failure's
// text; the stored guide stays as it was. Reading the catch-up days and the final sync mark
// propagate their database failures.
QCoro::Task<GuideImportOutcome>
importGuide(CatalogDatabase& database, QString url, ImportProgress progress = {},
            ProviderStillActive expectActiveSource = {}, const Clock& clock = Clock::system(),
            WorkerPool& pool = WorkerPool::shared(), std::shared_ptr<GuideImportStop> stop = {});

} // namespace vindrel::catalog
