#pragma once
// What the tests of hostile provider bodies share: this process's peak resident size, gzip
// bodies compressed as they are generated, an Xtream Codes server whose answers can be
// swapped, and the catalog file read back as text.
#include "catalog/database/catalog_database.h"
#include "catalog/service/catalog_service.h"
#include "common/errors.h"
#include "common/wait_for.h"
#include "support/fixture_server.h"
#include "support/gzip_generated.h"
#include "support/temp_dir.h"

#include <QCoroTask>
#include <QFile>
#include <QHash>
#include <SQLiteCpp/Statement.h>

#include <functional>
#include <initializer_list>
#include <memory>

namespace vindrel::test {

// Peak resident size of this process since reset(), from the kernel's own high-water mark.
class PeakMemory {
  public:
    static qint64 statusKb(const char* key) {
        QFile status(QStringLiteral("/proc/self/status"));
        if (!status.open(QIODevice::ReadOnly))
            return -1;
        for (const QByteArray& line : status.readAll().split('\n'))
            if (line.startsWith(key))
                return line.mid(qsizetype(qstrlen(key))).trimmed().split(' ').first().toLongLong();
        return -1;
    }
    // False when the kernel does not let the mark be reset.
    bool reset() {
        QFile clear(QStringLiteral("/proc/self/clear_refs"));
        if (!clear.open(QIODevice::WriteOnly) || clear.write("5") != 1)
            return false;
        clear.close();
        base_ = statusKb("VmRSS:");
        return base_ >= 0;
    }
    qint64 growthBytes() const { return (statusKb("VmHWM:") - base_) * 1024; }

  private:
    qint64 base_ = 0;
};

// The reply with "Content-Encoding: gzip": its body is sent as it is.
inline FixtureReply encodedGzip(FixtureReply reply) {
    reply.header("Content-Encoding", "gzip");
    return reply;
}

template <class T> T query(catalog::CatalogDatabase& db, std::function<T(SQLite::Database&)> fn) {
    auto f = db.run(std::move(fn));
    f.waitForFinished();
    return f.result();
}

// The rows of each statement, a line each with its columns tab-separated: equal dumps of
// the browsing tables in provider order are equal catalogs.
inline QByteArray rowsDump(catalog::CatalogDatabase& db,
                           std::initializer_list<const char*> statements) {
    const std::vector<const char*> sqls(statements);
    return query<QByteArray>(db, [sqls](SQLite::Database& d) {
        QByteArray out;
        for (const char* sql : sqls) {
            SQLite::Statement st(d, sql);
            while (st.executeStep()) {
                for (int c = 0; c < st.getColumnCount(); ++c)
                    out += QByteArray(st.getColumn(c).getText()) + '\t';
                out += '\n';
            }
        }
        return out;
    });
}

// An Xtream Codes server whose answers per action can be swapped between requests.
struct XtreamAnswers {
    std::shared_ptr<QHash<QString, FixtureReply>> replies =
        std::make_shared<QHash<QString, FixtureReply>>();
    void serveOn(FixtureServer& server) const {
        server.on("/player_api.php", [replies = replies](const RecordedRequest& r) {
            const QString action = r.queryValue(QStringLiteral("action")).value_or(QString());
            if (action.isEmpty())
                return FixtureReply::json(R"({"user_info":{"auth":1},"server_info":{}})");
            return replies->value(action, FixtureReply::json("[]"));
        });
    }
    void set(const QString& action, const FixtureReply& reply) const {
        replies->insert(action, reply);
    }
};

// A catalog service in a temporary folder, and a fixture server that answers as an Xtream
// Codes server (its answers set through `answers`) and serves what else is set on it.
struct ProviderServiceFixture {
    FixtureServer server;
    XtreamAnswers answers;
    TempDir dir;
    catalog::CatalogService service{dir.path()};

    ProviderServiceFixture() { answers.serveOn(server); }
    catalog::XtreamConfig xtreamConfig() const { return {server.baseUrl(), "u", "p"}; }
    void activateXtream() { waitForTask(service.activateProvider(xtreamConfig(), kProfile)); }
    // The playlist the server serves at /list.m3u, with the guide at guidePath if any.
    void activateM3u(std::optional<QString> guidePath = std::nullopt) {
        std::optional<QString> guide;
        if (guidePath)
            guide = server.url(*guidePath).toString();
        waitForTask(service.activateProvider(
            catalog::M3uConfig{"L", server.url("/list.m3u").toString(), guide}, kProfile));
    }

    static inline const QString kProfile = QStringLiteral("default");
};

// The failure text the task ends with; empty when it succeeds.
inline QString failureText(QCoro::Task<void>&& task) {
    try {
        waitForTask(std::move(task));
    } catch (...) {
        return describeError(std::current_exception());
    }
    return {};
}

} // namespace vindrel::test
