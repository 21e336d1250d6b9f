#pragma once
// The preferred subtitle language across runs: a lower-case language key or
// "label:" and a track title, kept under "vindrel_subtitle_language". The
// value is read from storage at most once per run and shared by all players.
#include "playback/video_platform.h"

#include <QCoroTask>
#include <memory>
#include <optional>

namespace vindrel::platform {
class SecureStore;
}

namespace vindrel::playback {

inline const QString kSubtitleLanguageKey = QStringLiteral("vindrel_subtitle_language");

class SubtitlePreference {
  public:
    // "spa" -> "es", "pt-BR" -> "pt", an untagged "Comentarios" -> "label:comentarios".
    static std::optional<QString> languageKey(const SubtitleTrack& track);
    // Remembers the track's key, or forgets it for none. Storage failures are dropped.
    static QCoro::Task<void> save(std::shared_ptr<platform::SecureStore> store,
                                  std::optional<SubtitleTrack> track);
    // The first usable track of the stored key, unforced ones first.
    static QCoro::Task<std::optional<SubtitleTrack>>
    findPreferred(std::shared_ptr<platform::SecureStore> store, QList<SubtitleTrack> tracks);
    // Forgets the cached value (tests).
    static void resetCache();
};

} // namespace vindrel::playback
