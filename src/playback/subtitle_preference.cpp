/*
 * Reduces a subtitle track to a text key, remembers the key last chosen and finds a matching track
 * in another list. One cache for the whole process stands before the store: the first
 * findPreferred fills it unless a save came earlier, and save writes only when the key differs.
 * Storage failures are logged and go no further, so the cached key still serves for the rest of
 * the run.
 */
#include "playback/subtitle_preference.h"

#include "common/text.h"
#include "platform/secure_store.h"
#include "playback/playback_logging.h"

#include <QHash>
#include <QRegularExpression>

namespace vindrel::playback {

namespace {

// loaded with no key means that no preference is known to exist, which differs from not having
// looked yet.
struct Cache {
    bool loaded = false;
    std::optional<QString> key;
};

Cache& cache() {
    static Cache c;
    return c;
}

// Brings differing codes of one language together, so a choice made on a "ger" track also finds
// one tagged "deu" or "de".
const QHash<QString, QString>& subtitleLanguageCodes() {
    static const QHash<QString, QString> codes{{QStringLiteral("spa"), QStringLiteral("es")},
                                               {QStringLiteral("esp"), QStringLiteral("es")},
                                               {QStringLiteral("eng"), QStringLiteral("en")},
                                               {QStringLiteral("fre"), QStringLiteral("fr")},
                                               {QStringLiteral("fra"), QStringLiteral("fr")},
                                               {QStringLiteral("ger"), QStringLiteral("de")},
                                               {QStringLiteral("deu"), QStringLiteral("de")},
                                               {QStringLiteral("ita"), QStringLiteral("it")},
                                               {QStringLiteral("por"), QStringLiteral("pt")},
                                               {QStringLiteral("cat"), QStringLiteral("ca")},
                                               {QStringLiteral("baq"), QStringLiteral("eu")},
                                               {QStringLiteral("eus"), QStringLiteral("eu")},
                                               {QStringLiteral("glg"), QStringLiteral("gl")}};
    return codes;
}

} // namespace

std::optional<QString> SubtitlePreference::languageKey(const SubtitleTrack& track) {
    const QString language = track.language ? trimText(*track.language).toLower() : QString();
    // "und" marks an undetermined language and counts as none, so the title decides.
    if (!language.isEmpty() && language != QLatin1String("und")) {
        static const QRegularExpression separator(QStringLiteral("[-_]"));
        const QString part = language.split(separator).first();
        // Only the part before the first separator counts: "spa-419" becomes "spa" and then "es".
        // A code missing from the table is its own key.
        return subtitleLanguageCodes().value(part, part);
    }
    const QString title = track.title ? trimText(*track.title).toLower() : QString();
    if (!title.isEmpty())
        return QStringLiteral("label:") + title;
    return std::nullopt;
}

QCoro::Task<void> SubtitlePreference::save(std::shared_ptr<platform::SecureStore> store,
                                           std::optional<SubtitleTrack> track) {
    const std::optional<QString> key = track ? languageKey(*track) : std::nullopt;
    // A track with neither language nor title has no key. Going on would look like a choice of
    // none and erase the earlier preference.
    if (track && !key)
        co_return;
    Cache& c = cache();
    if (c.loaded && c.key == key)
        co_return;
    // The cache changes before the write is awaited, so other players see the new choice at once,
    // and it holds for this run even without a store.
    c.loaded = true;
    c.key = key;
    if (!store)
        co_return;
    try {
        if (key)
            co_await store->write(kSubtitleLanguageKey, *key);
        else
            co_await store->remove(kSubtitleLanguageKey);
    } catch (...) {
        qCWarning(lcPlayback) << "player: the subtitle language could not be stored";
    }
}

QCoro::Task<std::optional<SubtitleTrack>>
SubtitlePreference::findPreferred(std::shared_ptr<platform::SecureStore> store,
                                  QList<SubtitleTrack> tracks) {
    Cache& c = cache();
    if (!c.loaded) {
        std::optional<QString> stored;
        if (store) {
            try {
                stored = co_await store->read(kSubtitleLanguageKey);
            } catch (...) {
                qCWarning(lcPlayback) << "player: the subtitle language could not be read";
            }
        }
        // Another player may have filled the cache meanwhile.
        if (!c.loaded) {
            // Set after a failed read as well, so the store is not asked again.
            c.loaded = true;
            c.key = stored;
        }
    }
    if (!c.key)
        co_return std::nullopt;
    std::optional<SubtitleTrack> first;
    for (const SubtitleTrack& track : tracks) {
        if (!track.supported || track.bitmap || languageKey(track) != c.key)
            continue;
        // A full track wins wherever it stands: with a forced "es" before a plain "es" the plain
        // one is returned, and the forced one only if no plain one follows.
        if (!track.forced)
            co_return track;
        if (!first)
            first = track;
    }
    co_return first;
}

void SubtitlePreference::resetCache() {
    cache() = Cache{};
}

} // namespace vindrel::playback
