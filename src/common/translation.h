#pragma once
// Spanish source texts and their English counterparts.
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QVariant>
#include <optional>
#include <utility>

namespace vindrel {

enum class AppLanguage { system, es, en };

QString appLanguageName(AppLanguage language);
// The value whose name equals the text exactly; none otherwise.
std::optional<AppLanguage> appLanguageFromName(const QString& name);

// App-wide observable language. Reads are thread-safe (workers translate too).
class AppLanguageNotifier : public QObject {
    Q_OBJECT
  public:
    AppLanguage value() const;
    void setValue(AppLanguage language);

  signals:
    void changed(vindrel::AppLanguage language);

  private:
    friend AppLanguageNotifier& appLanguageNotifier();
    AppLanguageNotifier() = default;
};

AppLanguageNotifier& appLanguageNotifier();

// Placeholder values, applied in order.
using TranslateParams = QList<std::pair<QString, QVariant>>;

// The active language's text for a Spanish source text, placeholders filled.
QString translate(const QString& text, const TranslateParams& params = {});

// Replaces every "{name}" in the text by the value's text form.
QString fillPlaceholder(const QString& text, const QString& name, const QVariant& value);

bool isEnglishActive();

// The device's primary language code ("es", "en", ...). Tests may override the
// device locale with a locale name ("es_MX", "ca", "iw"); none restores it.
QString deviceLanguageCode();
void setDeviceLanguageOverride(const std::optional<QString>& localeName);

// The constant table: Spanish source text -> English text.
const QHash<QString, QString>& translationTable();

// Source texts that carry a web address; pass them to translate() like any other.
// The open-source licences note of the settings section. The FFmpeg used is
// Debian's build, configured with --enable-gpl: GPL 2.0 or later, its source
// on Debian's page of the ffmpeg source package.
inline const QString kLicenceNoteText = QStringLiteral(
    "Esta aplicación incluye FFmpeg, en la compilación de Debian, bajo la licencia GPL 2.0 o "
    "posterior, a través del componente que integra FFmpeg para convertir los vídeos que se "
    "envían a pantalla. Código fuente: https://packages.debian.org/source/bookworm/ffmpeg");
// Shown when no browser can open the download page; names the maker's website.
QString noBrowserText();

} // namespace vindrel
