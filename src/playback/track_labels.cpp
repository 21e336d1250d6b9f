/*
 * Builds the text under which audio and subtitle tracks are listed. languageDisplayName turns a
 * code into a name, trackLabel joins that name with the title and the forced mark, and
 * numberDuplicateLabels tells equal labels of a finished list apart. The name table holds Spanish
 * source texts and is built once; translation happens at each lookup, so the table never fixes a
 * display language.
 */
#include "playback/track_labels.h"

#include "common/text.h"
#include "common/translation.h"

#include <QHash>
#include <QRegularExpression>

namespace vindrel::playback {

namespace {

const QHash<QString, QString>& languageNames() {
    static const QHash<QString, QString> names = [] {
        QHash<QString, QString> map;
        // Puts all codes of a language under one name. The names need UTF-8 for their accents.
        const auto add = [&map](std::initializer_list<const char*> codes, const char* name) {
            for (const char* code : codes)
                map.insert(QString::fromLatin1(code), QString::fromUtf8(name));
        };
        add({"es", "spa"}, "Español");
        add({"en", "eng"}, "Inglés");
        add({"fr", "fra", "fre"}, "Francés");
        add({"de", "deu", "ger"}, "Alemán");
        add({"it", "ita"}, "Italiano");
        add({"pt", "por"}, "Portugués");
        add({"ca", "cat"}, "Catalán");
        add({"eu", "eus", "baq"}, "Euskera");
        add({"gl", "glg"}, "Gallego");
        add({"ja", "jpn"}, "Japonés");
        add({"ko", "kor"}, "Coreano");
        add({"zh", "zho", "chi"}, "Chino");
        add({"ru", "rus"}, "Ruso");
        add({"ar", "ara"}, "Árabe");
        add({"nl", "nld", "dut"}, "Neerlandés");
        add({"pl", "pol"}, "Polaco");
        add({"tr", "tur"}, "Turco");
        add({"ro", "ron", "rum"}, "Rumano");
        return map;
    }();
    return names;
}

} // namespace

// Empty codes and "und" give no name. An unknown code comes back trimmed but in its own case, so
// "sv-SE" is shown as it is and not dropped.
std::optional<QString> languageDisplayName(const catalog::OptText& code) {
    const QString trimmed = code ? trimText(*code) : QString();
    if (trimmed.isEmpty() || trimmed.compare(QLatin1String("und"), Qt::CaseInsensitive) == 0)
        return std::nullopt;
    static const QRegularExpression separator(QStringLiteral("[-_]"));
    const QStringList parts = trimmed.toLower().split(separator);
    const auto found = languageNames().constFind(parts.first());
    if (found == languageNames().constEnd())
        return trimmed;
    // "es" and "es-ES" stay plain Spanish; any other second part, as in "es-MX" or "es-419",
    // selects the Latin American name.
    if (*found == QStringLiteral("Español") && parts.size() > 1 &&
        parts.at(1) != QLatin1String("es"))
        return translate(QStringLiteral("Español (Latinoamérica)"));
    return translate(*found);
}

// Language "es", title "Comentarios" and forced give "Español · Comentarios · Forzados". The
// fallback is used only when no part is left.
QString trackLabel(const QString& fallback, const catalog::OptText& title,
                   const catalog::OptText& language, bool forced) {
    QStringList parts;
    if (const auto name = languageDisplayName(language))
        parts << *name;
    const QString t = title ? trimText(*title) : QString();
    const QString l = language ? trimText(*language) : QString();
    // A title that merely repeats the code, such as "ES" for "es", adds nothing and is left out.
    if (!t.isEmpty() && t.compare(l, Qt::CaseInsensitive) != 0)
        parts << t;
    if (forced)
        parts << translate(QStringLiteral("Forzados"));
    return parts.isEmpty() ? fallback : parts.join(QStringLiteral(" · "));
}

QStringList numberDuplicateLabels(const QStringList& labels) {
    // Counting comes first because the first of several equal labels needs a number too: "A", "B",
    // "A" becomes "A 1", "B", "A 2". Order and length stay the same, so the results match the
    // input by index.
    QHash<QString, int> total;
    for (const QString& label : labels)
        total[label] += 1;
    QHash<QString, int> seen;
    QStringList out;
    for (const QString& label : labels) {
        if (total.value(label) < 2) {
            out << label;
            continue;
        }
        out << label + QLatin1Char(' ') + QString::number(++seen[label]);
    }
    return out;
}

} // namespace vindrel::playback
