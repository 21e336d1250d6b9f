// The add-provider form's logic without rendering: validation, the
// configuration built from the fields, focus order, and the submission.
#include "common/errors.h"
#include "common/translation.h"
#include "common/wait_for.h"
#include "screens/add_provider_form_model.h"

#include "support/gate.h"
#include <QCoroSignal>
#include <QSignalSpy>

#include <QTest>

using namespace vindrel;
using namespace vindrel::screens;
using catalog::M3uConfig;
using catalog::ProviderConfig;
using catalog::XtreamConfig;

namespace {

using vindrel::test::Gate;

} // namespace

class AddProviderFormModelTest : public QObject {
    Q_OBJECT

  private slots:
    void init() { appLanguageNotifier().setValue(AppLanguage::es); }

    void requiredFieldsOfTheKindShown_data() {
        QTest::addColumn<bool>("xtream");
        QTest::addColumn<QStringList>("fields"); // label, server, user, password, playlist
        QTest::addColumn<QStringList>("invalid");
        QTest::newRow("blank label")
            << true << QStringList{"   ", "http://s", "u", "p", ""} << QStringList{"label"};
        QTest::newRow("xtream empty") << true << QStringList{"", "", "", "", "http://x"}
                                      << QStringList{"label", "server", "user", "password"};
        QTest::newRow("m3u ignores xtream fields")
            << false << QStringList{"Casa", "", "", "", " "} << QStringList{"playlist"};
        QTest::newRow("m3u valid")
            << false << QStringList{"Casa", "", "", "", "http://l"} << QStringList{};
        // Characters that show nothing leave a field as empty as blanks do.
        QTest::newRow("invisible label and user")
            << true
            << QStringList{QStringLiteral("\u200B \u00AD"), "http://s",
                           QString::fromUcs4(U"\U000E0041\U000E0042"), "p", ""}
            << QStringList{"label", "user"};
    }
    void requiredFieldsOfTheKindShown() {
        QFETCH(bool, xtream);
        QFETCH(QStringList, fields);
        QFETCH(QStringList, invalid);
        AddProviderFormModel form;
        form.setXtream(xtream);
        form.setFields(fields[0], fields[1], fields[2], fields[3], fields[4], QString());
        int submissions = 0;
        form.setSubmit([&](ProviderConfig, QString) -> QCoro::Task<void> {
            ++submissions;
            co_return;
        });
        form.submit();
        const QStringList errors{form.labelError(), form.serverError(), form.userError(),
                                 form.passwordError(), form.playlistError()};
        const QStringList names{"label", "server", "user", "password", "playlist"};
        for (int i = 0; i < names.size(); ++i)
            QCOMPARE(errors[i],
                     invalid.contains(names[i]) ? QStringLiteral("Campo obligatorio") : QString());
        QCOMPARE(submissions, invalid.isEmpty() ? 1 : 0);
    }

    void configFromTheFields() {
        AddProviderFormModel form;
        form.setFields(QStringLiteral("  Casa "), QStringLiteral(" http://srv:80 "),
                       QStringLiteral(" demo "), QStringLiteral(" p w "),
                       QStringLiteral(" http://lista.m3u "), QStringLiteral("  "));
        // The password keeps its blanks; server and user are trimmed.
        QCOMPARE(form.buildConfig(),
                 ProviderConfig(XtreamConfig{"http://srv:80", "demo", " p w "}));
        // Switching the kind keeps what was typed for the other one.
        form.setXtream(false);
        QCOMPARE(form.buildConfig(),
                 ProviderConfig(M3uConfig{"Casa", "http://lista.m3u", std::nullopt}));
        form.setProperty("guide", QStringLiteral(" http://guia.xml "));
        QCOMPARE(form.buildConfig(), ProviderConfig(M3uConfig{"Casa", "http://lista.m3u",
                                                              QStringLiteral("http://guia.xml")}));
        form.setXtream(true);
        QCOMPARE(form.property("server").toString(), QStringLiteral(" http://srv:80 "));
    }

    void focusOrderOfTheActionKey() {
        AddProviderFormModel form;
        QCOMPARE(form.focusAfter("label"), QStringLiteral("server"));
        QCOMPARE(form.focusAfter("server"), QStringLiteral("user"));
        QCOMPARE(form.focusAfter("user"), QStringLiteral("password"));
        // The last field only reaches the button; it never submits.
        QCOMPARE(form.focusAfter("password"), QStringLiteral("submit"));
        form.setXtream(false);
        QCOMPARE(form.focusAfter("label"), QStringLiteral("playlist"));
        QCOMPARE(form.focusAfter("playlist"), QStringLiteral("guide"));
        QCOMPARE(form.focusAfter("guide"), QStringLiteral("submit"));
        QVERIFY(AddProviderFormModel::isWideLayout(900));
        QVERIFY(!AddProviderFormModel::isWideLayout(899));
    }

    void submissionClosesOnSuccessAndShowsTheFailure() {
        AddProviderFormModel form;
        form.setFields(QStringLiteral(" Casa "), QStringLiteral("http://s"), QStringLiteral("u"),
                       QStringLiteral("p"), QString(), QString());
        Gate gate;
        bool fail = true;
        QString label;
        int calls = 0;
        form.setSubmit([&](ProviderConfig, QString l) -> QCoro::Task<void> {
            ++calls;
            label = l;
            co_await qCoro(&gate, &Gate::opened);
            if (fail)
                throw UserFacingError(QStringLiteral("Las credenciales Xtream no son válidas."));
        });
        QSignalSpy closed(&form, &AddProviderFormModel::closeRequested);

        form.submit();
        QVERIFY(form.busy());
        form.submit(); // only one submission at a time
        QCOMPARE(calls, 1);
        QCOMPARE(label, QStringLiteral("Casa"));
        gate.release();
        QVERIFY(!form.busy());
        QCOMPARE(form.errorText(), QStringLiteral("Las credenciales Xtream no son válidas."));
        QCOMPARE(closed.count(), 0);

        fail = false;
        form.submit();
        QCOMPARE(form.errorText(), QString()); // cleared when the next submission starts
        gate.release();
        QCOMPARE(closed.count(), 1);
        QCOMPARE(closed.first().first(), QVariant(true));
    }

    // The failure of an Xtream submission does not stay under the M3U fields,
    // nor come back with the Xtream ones; the typed texts stay.
    void switchingTheKindClearsTheFailure() {
        AddProviderFormModel form;
        form.setFields(QStringLiteral("Casa"), QStringLiteral("http://s"), QStringLiteral("u"),
                       QStringLiteral("p"), QStringLiteral("http://l"), QString());
        form.setSubmit([](ProviderConfig, QString) -> QCoro::Task<void> {
            throw UserFacingError(QStringLiteral("Las credenciales Xtream no son válidas."));
            co_return;
        });
        form.submit();
        QTRY_COMPARE(form.errorText(), QStringLiteral("Las credenciales Xtream no son válidas."));
        QSignalSpy errorChanged(&form, &AddProviderFormModel::errorTextChanged);
        QSignalSpy labelChanged(&form, &AddProviderFormModel::labelChanged);
        form.setXtream(false);
        QCOMPARE(form.errorText(), QString());
        QCOMPARE(errorChanged.count(), 1);
        QCOMPARE(labelChanged.count(), 0);
        form.setXtream(true);
        QCOMPARE(form.errorText(), QString());
        const auto config = std::get<XtreamConfig>(form.buildConfig());
        QCOMPARE(config.serverUrl, QStringLiteral("http://s"));
    }
};

QTEST_MAIN(AddProviderFormModelTest)
#include "tst_add_provider_form_model.moc"
