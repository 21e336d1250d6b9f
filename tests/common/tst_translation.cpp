/*
 * Checks the table of Spanish source texts and their English versions against a fixed key list and
 * against the literals found in the source tree, then calls translate() and the error describers
 * under chosen languages. The source text itself is the key, so a text without an entry comes back
 * in Spanish. The language choice and the device override are shared by the whole process; init()
 * and cleanup() reset them around each test, and the tests then set what they need. The last test
 * changes the language while worker threads translate.
 */
#include "common/build_settings.h"
#include "common/errors.h"
#include "common/translation.h"

#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QTest>

#include <atomic>
#include <thread>
#include <vector>

using namespace vindrel;

// Lets an exception_ptr be a column of a data table, which stores its cells by metatype.
Q_DECLARE_METATYPE(std::exception_ptr)

namespace {

// The expected texts are written out again here, so a change of wording in the code shows up as a
// failure.
const QString kGeneric = QStringLiteral("No se pudo completar la operación. Inténtalo de nuevo.");
const QString kGenericEn = QStringLiteral("Couldn't complete the operation. Try again.");
const QString kTimeout = QStringLiteral("No ha respondido a tiempo. Inténtalo de nuevo.");
const QString kTimeoutEn = QStringLiteral("No response in time. Try again.");
// The licence note must end with exactly this text in both languages, so not even a full stop may
// follow it.
const QString kFfmpegSource = QStringLiteral("https://packages.debian.org/source/bookworm/ffmpeg");

// Gives each {...} part of a text. Sorting lets a translation put them in another order, and
// repeats are kept: "{n} de {n}" gives two entries, so a translation with only one {n} does not
// match.
QStringList placeholders(const QString& text) {
    static const QRegularExpression pattern(QStringLiteral("\\{[^{}]*\\}"));
    QStringList found;
    for (auto it = pattern.globalMatch(text); it.hasNext();)
        found << it.next().captured();
    found.sort();
    return found;
}

// The name must be one that appLanguageFromName() knows, because its result is dereferenced at
// once.
void setLanguage(const QString& name) {
    appLanguageNotifier().setValue(*appLanguageFromName(name));
}

// E is deduced from the argument, so the pointer holds exactly the kind of error the row names,
// and non-exception types work too.
template <typename E> std::exception_ptr errorOf(E e) {
    return std::make_exception_ptr(e);
}

// The source texts that the code under root passes to translate() or, in QML, to Tr.t()
// as a literal (adjacent C++ literals joined), each with the file it was found in.
QMap<QString, QString> textsPassedToTranslate(const QString& root) {
    // Keyed by text, so a text used in several files keeps the last file scanned. The path is only
    // used in the failure message.
    QMap<QString, QString> found;
    // The lookbehind refuses a word character, a dot or > before the name, so member calls such as
    // painter.translate( and p->translate( do not count, while a call after :: does. The optional
    // wrapper is consumed as well, so that the match ends right where the literal should begin.
    static const QRegularExpression call(
        QStringLiteral("(?<![\\w.>])(?:translate|Tr\\.t)\\(\\s*"
                       "(?:(?:QStringLiteral|QString::fromUtf16|text)\\(\\s*)?"));
    // \G ties the match to the offset passed in. Without it the search would run on and pick up an
    // unrelated string further down the file. Group 1 holds a double-quoted text and group 2 a
    // single-quoted one, as QML allows; an escaped quote does not end either.
    static const QRegularExpression literal(
        QStringLiteral("\\G\\s*(?:u8|u)?(?:\"((?:[^\"\\\\]|\\\\.)*)\"|'((?:[^'\\\\]|\\\\.)*)')"));
    QDirIterator files(root,
                       {QStringLiteral("*.cpp"), QStringLiteral("*.h"), QStringLiteral("*.qml")},
                       QDir::Files, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        QFile file(files.next());
        if (!file.open(QIODevice::ReadOnly))
            continue;
        // Comment lines name the calls too ("Tr.t(\"Spanish text\")"): they are no calls.
        static const QRegularExpression commentLine(QStringLiteral("^\\s*//.*$"),
                                                    QRegularExpression::MultilineOption);
        // Only lines that hold nothing but a comment are removed. A // after code, or inside a
        // string, stays in the text.
        const QString code = QString::fromUtf8(file.readAll()).remove(commentLine);
        for (auto calls = call.globalMatch(code); calls.hasNext();) {
            qsizetype at = calls.next().capturedEnd();
            QString text;
            bool any = false;
            // Each round takes one literal and moves the offset behind it, so translate("No hay "
            // "nada") gives "No hay nada". The loop stops at the first thing that is not a
            // literal, such as a comma or a bracket.
            for (auto part = literal.match(code, at); part.hasMatch();
                 part = literal.match(code, at)) {
                // The group that took no part in the match is null, which tells the two kinds of
                // quotes apart.
                QString piece = part.captured(1).isNull() ? part.captured(2) : part.captured(1);
                piece.replace(QStringLiteral("\\\""), QStringLiteral("\""))
                    .replace(QStringLiteral("\\'"), QStringLiteral("'"))
                    .replace(QStringLiteral("\\n"), QStringLiteral("\n"))
                    .replace(QStringLiteral("\\\\"), QStringLiteral("\\"));
                text += piece;
                any = true;
                at = part.capturedEnd();
            }
            // A declaration, or a call with a variable as its argument, matches the call pattern
            // but has no literal, so it adds nothing.
            if (any)
                found.insert(text, QDir(root).relativeFilePath(file.fileName()));
        }
    }
    return found;
}

} // namespace

class TranslationTest : public QObject {
    Q_OBJECT
  private slots:
    // Qt Test runs this before each test and each data row, so a row cannot inherit the language
    // of the one before it.
    void init() {
        appLanguageNotifier().setValue(AppLanguage::system);
        setDeviceLanguageOverride(std::nullopt);
    }
    // Runs after a failed check too, so the shared state is also reset when a test returns early.
    void cleanup() { init(); }

    // The keys are the exact source texts the screens pass in: a fixed list kept
    // apart from the table, so an accent or a dot lost in either one shows here.
    void keySetEqualsTheList() {
        // Named from the tests folder: found whether the compiler saw this file by an
        // absolute or a relative path.
        QFile file(QFINDTESTDATA("translation_keys.txt"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        // Each non-empty line is a key as it stands. Nothing is trimmed, so a blank at the end of
        // a line would be part of the key.
        const QStringList lines =
            QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts);
        const QSet<QString> listed(lines.begin(), lines.end());
        // A key listed twice would collapse in the set. The sum of sizes below relies on there
        // being no duplicates.
        QCOMPARE(listed.size(), lines.size());

        const auto& table = translationTable();
        // Every listed key, and the two texts built from code below.
        QCOMPARE(table.size(), lines.size() + 2);
        QSet<QString> keys;
        for (auto it = table.constBegin(); it != table.constEnd(); ++it)
            keys.insert(it.key());
        // These two are not in the list file, so they are checked here and then taken out;
        // otherwise they would turn up as extra.
        QVERIFY(keys.contains(kLicenceNoteText));
        QVERIFY(keys.contains(noBrowserText()));
        keys.remove(kLicenceNoteText);
        keys.remove(noBrowserText());

        // A key whose accent differs on one side leaves the sizes equal, but appears here once as
        // missing and once as extra. The values are sorted because a QSet has no fixed order.
        QStringList missing = (listed - keys).values();
        QStringList extra = (keys - listed).values();
        missing.sort();
        extra.sort();
        QCOMPARE(missing, QStringList());
        QCOMPARE(extra, QStringList());
    }

    // The other way round: a text the code passes to translate() or Tr.t() is a key of the
    // table, so no screen shows Spanish in English because its entry was never written.
    void everyTextPassedHasAnEntry() {
        // The sources are read when the test runs, so the tree has to be present then and not only
        // during the build.
        const QMap<QString, QString> passed =
            textsPassedToTranslate(QStringLiteral(VINDREL_SOURCE_DIR));
        // The scan itself still finds the calls: a change of form would make this pass empty.
        QVERIFY2(passed.size() > 200, qPrintable(QString::number(passed.size())));
        QVERIFY(passed.contains(QStringLiteral("Cancelar")));
        const auto& table = translationTable();
        // Gathers all the missing texts with their files first, so one run shows the whole list.
        QStringList missing;
        for (auto it = passed.constBegin(); it != passed.constEnd(); ++it)
            if (!table.contains(it.key()))
                missing << it.value() + QStringLiteral(": ") + it.key();
        QVERIFY2(missing.isEmpty(), qPrintable(missing.join(QStringLiteral("\n"))));
    }

    void valuesAreFilledAndKeepPlaceholders() {
        const auto& table = translationTable();
        for (auto it = table.constBegin(); it != table.constEnd(); ++it) {
            // A translation made only of blanks counts as empty.
            QVERIFY2(!it.value().trimmed().isEmpty(), qPrintable(it.key()));
            // A name changed in the translation would never be filled: the English for "Quedan
            // {hours} h {minutes} min" must keep both {hours} and {minutes}.
            QVERIFY2(placeholders(it.key()) == placeholders(it.value()), qPrintable(it.key()));
        }
    }

    void webAddressEntries() {
        QCOMPARE(noBrowserText(),
                 QStringLiteral("No se ha encontrado un navegador. Abre "
                                "vindrelplayer.com/descargar en otro dispositivo."));
        setLanguage(QStringLiteral("en"));
        // The key is built by code, so this also shows that the table holds exactly the string the
        // function returns.
        QCOMPARE(translate(noBrowserText()),
                 QStringLiteral(
                     "No browser found. Open vindrelplayer.com/descargar on another device."));
        QVERIFY(kLicenceNoteText.endsWith(kFfmpegSource));
        const QString english = translate(kLicenceNoteText);
        // A text without an entry comes back unchanged, so a difference proves that the note has
        // one.
        QVERIFY(english != kLicenceNoteText);
        QVERIFY(english.endsWith(kFfmpegSource));
        QVERIFY(english.contains(QStringLiteral("GPL 2.0 or later")));
        // Needed beside the check above, because "LGPL 2.0 or later" contains "GPL 2.0 or later"
        // too.
        QVERIFY(!english.contains(QStringLiteral("LGPL")));
    }

    void translating_data() {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("text");
        QTest::addColumn<TranslateParams>("params");
        QTest::addColumn<QString>("expected");

        const QString loading = QStringLiteral("Cargando «{name}»");
        const QString remaining = QStringLiteral("Quedan {hours} h {minutes} min");
        const TranslateParams casa{{QStringLiteral("name"), QStringLiteral("Casa")}};
        // The lookup uses the template with {name} still in it; the value goes into the English
        // text afterwards.
        QTest::newRow("english template filled")
            << "en" << loading << casa << QStringLiteral("Loading “Casa”");
        QTest::newRow("spanish template filled")
            << "es" << loading << casa << QStringLiteral("Cargando «Casa»");
        // A template without an entry is still filled, so {n} becomes 7 in the Spanish text.
        QTest::newRow("no entry, filled in spanish")
            << "en" << QStringLiteral("Canal {n} sin entrada")
            << TranslateParams{{QStringLiteral("n"), 7}} << QStringLiteral("Canal 7 sin entrada");
        // A placeholder without a value stays visible as it is; it is not replaced by an empty
        // text.
        QTest::newRow("missing param stays (en)")
            << "en" << remaining << TranslateParams{{QStringLiteral("hours"), 2}}
            << QStringLiteral("2 h {minutes} min left");
        QTest::newRow("missing param stays (es)")
            << "es" << remaining << TranslateParams{{QStringLiteral("hours"), 2}}
            << QStringLiteral("Quedan 2 h {minutes} min");
        QTest::newRow("placeholder twice")
            << "es" << QStringLiteral("{n} de {n}") << TranslateParams{{QStringLiteral("n"), 3}}
            << QStringLiteral("3 de 3");
        // An invalid QVariant is written as the word null, the same as a nullptr in the next row.
        QTest::newRow("null value") << "en" << QStringLiteral("{name} conectado")
                                    << TranslateParams{{QStringLiteral("name"), QVariant()}}
                                    << QStringLiteral("null connected");
        QTest::newRow("nullptr value")
            << "es" << QStringLiteral("{name} conectado")
            << TranslateParams{{QStringLiteral("name"), QVariant::fromValue(nullptr)}}
            << QStringLiteral("null conectado");
        // This QVariant does hold a string, so nothing is inserted and the blank before
        // "conectado" remains.
        QTest::newRow("empty text value")
            << "es" << QStringLiteral("{name} conectado")
            << TranslateParams{{QStringLiteral("name"), QString()}} << QStringLiteral(" conectado");
        // A double keeps its .0 while an integer does not, so a caller that wants "4 of 5 stars"
        // must pass an int.
        QTest::newRow("integral double")
            << "en" << QStringLiteral("{value} de 5 estrellas")
            << TranslateParams{{QStringLiteral("value"), 4.0}} << QStringLiteral("4.0 of 5 stars");
        QTest::newRow("bool value")
            << "es" << QStringLiteral("{a}") << TranslateParams{{QStringLiteral("a"), true}}
            << QStringLiteral("true");
        // Neither template has a blank before the placeholder. It comes with the value " 40 %", so
        // a caller can pass an empty text and leave no blank behind.
        QTest::newRow("no space before percent")
            << "en" << QStringLiteral("Descargando{percent}")
            << TranslateParams{{QStringLiteral("percent"), " 40 %"}}
            << QStringLiteral("Downloading 40 %");
        QTest::newRow("unknown text unchanged")
            << "en" << QStringLiteral("Cine clásico HD") << TranslateParams{}
            << QStringLiteral("Cine clásico HD");
        // Shows why callers must pass the template and its parameters: once filled, the text no
        // longer matches the key.
        QTest::newRow("filled text is not a key")
            << "en" << QStringLiteral("Cargando «Casa»") << TranslateParams{}
            << QStringLiteral("Cargando «Casa»");
        // Three full stops and the single character … make different keys, and only the first has
        // an entry.
        QTest::newRow("three dots") << "en" << QStringLiteral("Cargando...") << TranslateParams{}
                                    << QStringLiteral("Loading...");
        QTest::newRow("ellipsis char") << "en" << QStringLiteral("Cargando…") << TranslateParams{}
                                       << QStringLiteral("Cargando…");
        QTest::newRow("other case") << "en" << QStringLiteral("cancelar") << TranslateParams{}
                                    << QStringLiteral("cancelar");
        // The same Spanish word needs two English texts, "Cast" and "Send", so the prefix keeps
        // the two keys apart.
        QTest::newRow("cast button") << "en" << QStringLiteral("cast: Enviar") << TranslateParams{}
                                     << QStringLiteral("Cast");
        QTest::newRow("send") << "en" << QStringLiteral("Enviar") << TranslateParams{}
                              << QStringLiteral("Send");
        QTest::newRow("spanish keeps source")
            << "es" << QStringLiteral("Enviar") << TranslateParams{} << QStringLiteral("Enviar");
    }
    void translating() {
        QFETCH(QString, language);
        QFETCH(QString, text);
        QFETCH(TranslateParams, params);
        QFETCH(QString, expected);
        setLanguage(language);
        QCOMPARE(translate(text, params), expected);
    }

    void systemLanguage_data() {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("expected");
        QTest::newRow("es") << "es"
                            << "es"
                            << "Cancelar";
        QTest::newRow("es_MX") << "es_MX"
                               << "es"
                               << "Cancelar";
        QTest::newRow("es_ES") << "es_ES"
                               << "es"
                               << "Cancelar";
        // Being close to Spanish is not enough: in these rows only the code es keeps the source
        // text, and Catalan and Portuguese get English.
        QTest::newRow("ca") << "ca"
                            << "ca"
                            << "Cancel";
        QTest::newRow("pt_BR") << "pt_BR"
                               << "pt"
                               << "Cancel";
        QTest::newRow("en_US") << "en_US"
                               << "en"
                               << "Cancel";
        // iw is the old code for Hebrew and has to come back as the current one, he.
        QTest::newRow("deprecated iw") << "iw"
                                       << "he"
                                       << "Cancel";
    }
    void systemLanguage() {
        QFETCH(QString, locale);
        QFETCH(QString, code);
        QFETCH(QString, expected);
        // init() has left the choice at system, so translate() follows this override.
        setDeviceLanguageOverride(locale);
        QCOMPARE(deviceLanguageCode(), code);
        QCOMPARE(translate(QStringLiteral("Cancelar")), expected);
        // A forced choice wins over the device.
        setLanguage(QStringLiteral("en"));
        // The override is still set here. On the es rows this shows English beating the device,
        // and on the other rows the "es" choice below does the same for Spanish.
        QCOMPARE(translate(QStringLiteral("Cancelar")), QStringLiteral("Cancel"));
        setLanguage(QStringLiteral("es"));
        QCOMPARE(translate(QStringLiteral("Cancelar")), QStringLiteral("Cancelar"));
    }

    void describing_data() {
        QTest::addColumn<QString>("language");
        QTest::addColumn<std::exception_ptr>("error");
        // A column of its own, because an empty fallback is not the same as none; the test turns
        // the pair into an optional.
        QTest::addColumn<bool>("hasFallback");
        QTest::addColumn<QString>("fallback");
        QTest::addColumn<QString>("expected");

        const QString own = QStringLiteral("Este proveedor ya está guardado.");
        const QString reserve = QStringLiteral("Texto de reserva");
        QTest::newRow("user text")
            << "es" << errorOf(UserFacingError(own)) << true << reserve << own;
        // The error carries the Spanish source text, which is looked up only when it is described.
        QTest::newRow("user text translated") << "en" << errorOf(UserFacingError(own)) << false
                                              << QString() << "This provider is already saved.";
        // Blanks around a real text are kept. They matter only for deciding whether there is any
        // text at all, as in the next two rows.
        QTest::newRow("user text kept untrimmed")
            << "es" << errorOf(UserFacingError(QStringLiteral(" Hola "))) << false << QString()
            << " Hola ";
        QTest::newRow("only spaces, fallback")
            << "es" << errorOf(UserFacingError(QStringLiteral("  \t "))) << true << reserve
            << reserve;
        QTest::newRow("only spaces, generic")
            << "es" << errorOf(UserFacingError(QStringLiteral("   "))) << false << QString()
            << kGeneric;
        QTest::newRow("empty, generic in english")
            << "en" << errorOf(UserFacingError(QString())) << false << QString() << kGenericEn;
        // A timeout has its own text and does not use the fallback, unlike the format and platform
        // errors below.
        QTest::newRow("timeout beats fallback")
            << "es" << errorOf(TimeoutError()) << true << reserve << kTimeout;
        QTest::newRow("timeout in english")
            << "en" << errorOf(TimeoutError()) << false << QString() << kTimeoutEn;
        // The message "bad json" is not meant for the user, so it must not appear in the result.
        QTest::newRow("format error, fallback")
            << "es" << errorOf(FormatError(QStringLiteral("bad json"))) << true << reserve
            << reserve;
        QTest::newRow("format error, generic")
            << "es" << errorOf(FormatError(QStringLiteral("bad json"))) << false << QString()
            << kGeneric;
        QTest::newRow("platform error, fallback")
            << "es" << errorOf(std::runtime_error("socket closed")) << true << reserve << reserve;
        // In English "Cancelar" would turn into "Cancel" if it were looked up again, so a caller
        // has to pass a fallback that is already translated.
        QTest::newRow("fallback is not translated again")
            << "en" << errorOf(std::runtime_error("x")) << true << QStringLiteral("Cancelar")
            << "Cancelar";
        // An int does not derive from std::exception, so a handler for that type alone would not
        // catch it.
        QTest::newRow("non-std exception, fallback")
            << "es" << std::make_exception_ptr(42) << true << reserve << reserve;
        QTest::newRow("non-std exception, generic")
            << "en" << std::make_exception_ptr(QStringLiteral("raw")) << false << QString()
            << kGenericEn;
        // A null exception_ptr must not be rethrown, so this case has to be settled without
        // looking for an error inside.
        QTest::newRow("no error at all")
            << "es" << std::exception_ptr() << false << QString() << kGeneric;
    }
    void describing() {
        QFETCH(QString, language);
        QFETCH(std::exception_ptr, error);
        QFETCH(bool, hasFallback);
        QFETCH(QString, fallback);
        QFETCH(QString, expected);
        setLanguage(language);
        const auto given = hasFallback ? std::optional<QString>(fallback) : std::nullopt;
        QCOMPARE(describeError(error, given), expected);
    }

    void providerPrepareError() {
        setLanguage(QStringLiteral("en"));
        // Only an error without a text for the user gets the provider sentence. A user text is
        // translated and a timeout keeps its own wording, as the next two checks show.
        QCOMPARE(describeProviderPrepareError(errorOf(FormatError(QStringLiteral("x")))),
                 QStringLiteral("Couldn't prepare the provider."));
        QCOMPARE(describeProviderPrepareError(errorOf(UserFacingError(QStringLiteral("Listo")))),
                 QStringLiteral("Done"));
        QCOMPARE(describeProviderPrepareError(errorOf(TimeoutError())), kTimeoutEn);
    }

    // Workers build texts too; the language may change under them.
    void translateWhileLanguageFlips() {
        std::atomic<bool> stop{false};
        // The workers only count. A QCOMPARE inside one would merely return from the lambda, so
        // the check is made on the test thread after the joins.
        std::atomic<int> wrong{0};
        // Counts the rounds of all four workers together; at 100000 the flipping ends.
        std::atomic<int> done{0};
        std::vector<std::thread> workers;
        for (int i = 0; i < 4; ++i) {
            workers.emplace_back([&] {
                const TranslateParams params{{QStringLiteral("count"), 5}};
                while (!stop.load()) {
                    const QString plain = translate(QStringLiteral("Cancelar"));
                    const QString filled = translate(QStringLiteral("{count} episodios"), params);
                    // A flip can fall between the two calls, so the texts may be in different
                    // languages. Each is checked by itself, and anything but one of its two
                    // complete forms is wrong.
                    if ((plain != u"Cancelar" && plain != u"Cancel") ||
                        (filled != u"5 episodios" && filled != u"5 episodes"))
                        wrong.fetch_add(1);
                    done.fetch_add(1);
                }
            });
        }
        // Flip until the workers have translated plenty of times under both languages.
        for (int i = 0; done.load() < 100000; ++i)
            appLanguageNotifier().setValue(i % 2 ? AppLanguage::en : AppLanguage::es);
        // Must come before the joins, as the workers loop until they see it. The joins in turn
        // must come before the end of the test, because the lambdas use its locals by reference.
        stop.store(true);
        for (auto& worker : workers)
            worker.join();
        QCOMPARE(wrong.load(), 0);
    }
};

QTEST_GUILESS_MAIN(TranslationTest)
#include "tst_translation.moc"
