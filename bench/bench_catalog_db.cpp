// Catalog database figures on a generated catalog of 200,000 entries in a file on disk:
// staging and promotion time (with the longest stall of the calling thread's event
// loop), browsing pages with their totals at any offset, search pages (also by the length
// of the text, 1 to 6 letters).
//
// Usage: bench_catalog_db [entries] (default 200000). The file lives in a temporary
// folder under the current directory (kept when VINDREL_BENCH_KEEP=1);
// VINDREL_BENCH_IMPORT_ONLY=1 stops after the import.
#include "catalog/core/profile_id.h"
#include "catalog/database/catalog_database.h"
#include "common/text.h"

#include <QCoreApplication>
#include <QCoroFuture>
#include <QCoroTask>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QSet>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <ctime>

using namespace vindrel;
using namespace vindrel::catalog;

namespace {

constexpr int kBatch = 500;
constexpr int kCategoriesPerType = 60;
constexpr int kSamples = 300;

QStringList syllables() {
    return {"ka", "lo", "mi", "ne", "su", "ta", "ri", "po", "an", "el",
            "ón", "ía", "qu", "ba", "de", "fi", "go", "hu", "ja", "ve",
            "zo", "ch", "ll", "ñu", "st", "ar", "or", "en", "is", "ul"};
}

QString randomName(QRandomGenerator& random) {
    static const QStringList parts = syllables();
    QString name;
    const int words = 2 + int(random.bounded(3));
    for (int w = 0; w < words; ++w) {
        if (w)
            name += u' ';
        const int length = 2 + int(random.bounded(3));
        for (int s = 0; s < length; ++s)
            name += parts[int(random.bounded(parts.size()))];
        if (w == 0)
            name[0] = name[0].toUpper();
    }
    return name;
}

struct Figures {
    double p50 = 0, p95 = 0, max = 0;
};

Figures figures(QList<double> samples) {
    std::sort(samples.begin(), samples.end());
    const auto at = [&](double share) {
        return samples[std::min<qsizetype>(samples.size() - 1, qsizetype(share * samples.size()))];
    };
    return {at(0.5), at(0.95), samples.last()};
}

void print(const char* label, const Figures& f, double limit) {
    std::printf("%-44s p50 %7.2f ms  p95 %7.2f ms  max %7.2f ms  (limit p95 %.0f ms) %s\n", label,
                f.p50, f.p95, f.max, limit, f.p95 <= limit ? "ok" : "OVER");
}

// From the call on the calling thread to its result there.
template <class Call> double timeMs(Call call) {
    QElapsedTimer timer;
    timer.start();
    auto future = call();
    future.waitForFinished();
    return double(timer.nsecsElapsed()) / 1e6;
}

// CPU time the database thread has used so far: tells work from waiting on a busy machine.
QFuture<double> databaseThreadCpuMs(CatalogDatabase& database) {
    return database.runConnection([](CatalogConnection&) {
        timespec now{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
        return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
    });
}

struct Generated {
    QList<CatalogCategory> categories;
    QList<CatalogItem> items;
};

Generated generate(ContentType type, int count, QRandomGenerator& random) {
    Generated out;
    const QString prefix = contentTypeText(type);
    for (int c = 0; c < kCategoriesPerType; ++c)
        out.categories << CatalogCategory{prefix + QString::number(c), randomName(random)};
    for (int i = 0; i < count; ++i) {
        CatalogItem item;
        item.id = QString::number(i + 1);
        item.name = randomName(random);
        item.content_type = type;
        item.category_id = prefix + QString::number(int(random.bounded(kCategoriesPerType)));
        item.icon = QStringLiteral("http://img.example/%1/%2.jpg").arg(prefix).arg(i);
        item.extension = QStringLiteral("mkv");
        if (type == ContentType::live)
            item.tvg_id = QStringLiteral("ch%1.tv").arg(i);
        else
            item.rating = QStringLiteral("7.5");
        out.items << item;
    }
    return out;
}

QCoro::Task<int> run(int entries) {
    QTemporaryDir dir(QDir::currentPath() + QStringLiteral("/bench_catalog_XXXXXX"));
    // VINDREL_BENCH_KEEP=1 keeps the generated file for a look with the sqlite3 shell.
    dir.setAutoRemove(qEnvironmentVariableIntValue("VINDREL_BENCH_KEEP") == 0);
    CatalogDatabase database(dir.path());
    // Named values only inside co_await: GCC 12 destroys some temporaries of a
    // co_await expression twice.
    const ProviderConfig provider = M3uConfig{"Bench", "http://bench.example/list.m3u", {}};
    auto opening = database.open(provider, kDefaultProfileId);
    co_await opening;

    // Most of a large catalog is movies; the page figures use that type.
    const int live = entries / 10, series = entries * 15 / 100, vod = entries - live - series;
    QRandomGenerator random(20261201);
    const QList<std::pair<ContentType, Generated>> catalog{
        {ContentType::live, generate(ContentType::live, live, random)},
        {ContentType::vod, generate(ContentType::vod, vod, random)},
        {ContentType::series, generate(ContentType::series, series, random)}};

    // The calling thread keeps a 1 ms timer; its longest gap is how long it was blocked.
    qint64 longestGap = 0;
    QElapsedTimer sinceTick;
    sinceTick.start();
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        longestGap = std::max(longestGap, sinceTick.elapsed());
        sinceTick.restart();
    });
    tick.start(1);

    auto cpuBefore = databaseThreadCpuMs(database);
    const double cpuStart = co_await cpuBefore;
    QElapsedTimer total;
    total.start();
    for (const auto& [type, data] : catalog) {
        auto clearing = database.clearStaging(type);
        co_await clearing;
        for (qsizetype from = 0; from < data.items.size(); from += kBatch) {
            auto writing =
                database.writeStaging(type, from == 0 ? data.categories : QList<CatalogCategory>{},
                                      data.items.mid(from, kBatch));
            co_await writing;
        }
    }
    const double stagedMs = double(total.nsecsElapsed()) / 1e6;
    auto cpuStaged = databaseThreadCpuMs(database);
    const double cpuStagedMs = co_await cpuStaged;
    auto promotion = database.promoteStaging();
    co_await promotion;
    const double allMs = double(total.nsecsElapsed()) / 1e6;
    tick.stop();
    auto cpuAfter = databaseThreadCpuMs(database);
    const double cpuEnd = co_await cpuAfter;
    std::printf("entries %d (live %d, vod %d, series %d), file %s\n", entries, live, vod, series,
                qPrintable(*database.filePath()));
    std::printf("%-44s %8.0f ms (staging %0.f ms, promotion %0.f ms)  limit 3000 ms %s\n",
                "staging + promotion", allMs, stagedMs, allMs - stagedMs,
                allMs <= 3000 ? "ok" : "OVER");
    std::printf("%-44s %8.0f ms (staging %0.f ms, promotion %0.f ms)\n",
                "  of which database thread CPU time", cpuEnd - cpuStart, cpuStagedMs - cpuStart,
                cpuEnd - cpuStagedMs);
    std::printf("%-44s %8lld ms\n", "longest stall of the calling thread", longestGap);

    if (qEnvironmentVariableIntValue("VINDREL_BENCH_IMPORT_ONLY") != 0)
        co_return 0;
    // Pages at random offsets, the last page always among them.
    QList<double> first, pages, categoryPages, searchFirst, searchPages;
    // Every search text typed so far, folded: a text seen before is a cached filter.
    QSet<QString> typed;
    {
        first << timeMs(
            [&] { return database.loadCatalogPage(std::nullopt, 0, {}, ContentType::vod); });
        const int lastOffset = (vod - 1) / kCatalogPageSize * kCatalogPageSize;
        for (int i = 0; i < kSamples; ++i) {
            const int offset =
                i % 10 == 0 ? lastOffset
                            : int(random.bounded(vod / kCatalogPageSize + 1)) * kCatalogPageSize;
            pages << timeMs([&] {
                return database.loadCatalogPage(std::nullopt, offset, {}, ContentType::vod);
            });
        }
        for (int i = 0; i < kSamples; ++i) {
            const QString category =
                QStringLiteral("vod%1").arg(int(random.bounded(kCategoriesPerType)));
            const int perCategory = vod / kCategoriesPerType;
            const int offset =
                i % 2 == 0
                    ? perCategory / kCatalogPageSize * kCatalogPageSize
                    : int(random.bounded(perCategory / kCatalogPageSize + 1)) * kCatalogPageSize;
            categoryPages << timeMs(
                [&] { return database.loadCatalogPage(category, offset, {}, ContentType::vod); });
        }
        static const QStringList parts = syllables();
        for (int i = 0; i < kSamples; ++i) {
            QString text;
            const int length = 1 + int(random.bounded(3));
            for (int s = 0; s < length; ++s)
                text += parts[int(random.bounded(parts.size()))];
            if (i % 3 == 0)
                text = text.toUpper();
            typed.insert(normalizeName(text));
            searchFirst << timeMs(
                [&] { return database.loadCatalogPage(std::nullopt, 0, text, ContentType::vod); });
            const CatalogPage page =
                database.loadCatalogPage(std::nullopt, 0, text, ContentType::vod).result();
            const int lastPage =
                std::max(0, (page.total - 1) / kCatalogPageSize * kCatalogPageSize);
            searchPages << timeMs([&] {
                return database.loadCatalogPage(std::nullopt, lastPage, text, ContentType::vod);
            });
        }
    }
    print("page of 40 + total, first after promotion", figures(first), 10);
    print("page of 40 + total, any offset", figures(pages), 10);
    print("category page of 40 + total, any offset", figures(categoryPages), 10);
    print("search page, new search text", figures(searchFirst), 50);
    print("search page, last page of a search", figures(searchPages), 50);

    // The first page of a new text, by its length in letters: each text is a piece of a
    // name of the catalog (so most find something), typed once (a text seen before is a
    // cached filter).
    for (int length = 1; length <= 6; ++length) {
        QList<double> samples;
        for (int tries = 0; samples.size() < kSamples / 3 && tries < kSamples * 20; ++tries) {
            const QString name = randomName(random);
            if (name.size() < length)
                continue;
            QString text = name.mid(int(random.bounded(name.size() - length + 1)), length);
            if (tries % 3 == 0)
                text = text.toUpper();
            if (trimText(text).isEmpty() || typed.contains(normalizeName(text)))
                continue;
            typed.insert(normalizeName(text));
            samples << timeMs(
                [&] { return database.loadCatalogPage(std::nullopt, 0, text, ContentType::vod); });
        }
        const QByteArray label = QByteArray("search page, new text of ") +
                                 QByteArray::number(length) + " letter" + (length > 1 ? "s" : "") +
                                 " (" + QByteArray::number(samples.size()) + ")";
        print(label.constData(), figures(samples), 20);
    }

    QList<double> counts;
    for (int i = 0; i < 50; ++i)
        counts << timeMs([&] { return database.loadHomeCounts(); });
    print("home counts", figures(counts), 10);

    co_return 0;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int entries = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 200000;
    int status = 1;
    QTimer::singleShot(0, [&] {
        [](int entries, int* status) -> QCoro::Task<> {
            *status = co_await run(entries);
            QCoreApplication::quit();
        }(entries, &status);
    });
    app.exec();
    return status;
}
