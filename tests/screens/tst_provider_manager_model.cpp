// The provider manager's logic without rendering: selection, deletion with
// its confirmation, adding by hand, receiving, and the states that keep the
// operations apart.
#include "common/errors.h"
#include "common/translation.h"
#include "common/wait_for.h"
#include "screens/provider_manager_model.h"
#include "shell/kit/page_route.h"

#include "support/gate.h"
#include "support/model_tester.h"
#include <QCoroSignal>
#include <QSignalSpy>

#include <QTest>

using namespace vindrel;
using namespace vindrel::screens;
using catalog::M3uConfig;
using catalog::ProviderConfig;
using catalog::SavedProvider;
using catalog::XtreamConfig;

namespace {

using vindrel::test::Gate;

// The id doubles as the user name and ends the display name, so "a" gives "Casa a", the text the
// list checks compare against.
SavedProvider xtreamProvider(const QString& id) {
    return {id, QStringLiteral("Casa ") + id, XtreamConfig{"http://127.0.0.1:9", id, "pw"}};
}
SavedProvider m3uProvider(const QString& id) {
    return {id, QStringLiteral("Lista ") + id, M3uConfig{"Lista", "http://127.0.0.1:9/" + id, {}}};
}

// Needs an open page, since top() is dereferenced unchecked. The handle comes from the page's own
// "page" property, and closing through it lets a test answer in the page's place.
shell::PageHandle* topPage(shell::Navigator& navigator) {
    return navigator.top()->properties.value("page").value<shell::PageHandle*>();
}

// Keeps the order of workingList(), so comparing the result checks the position of each provider
// as well as its presence.
QStringList names(const ProviderManagerModel& model) {
    QStringList out;
    for (const SavedProvider& p : model.workingList())
        out << p.name;
    return out;
}

// The root state's operations, scripted.
struct Operations {
    Gate gate;
    // Null means success. Otherwise each operation rethrows it after writing its log line, so a
    // failed attempt still shows in the log.
    std::exception_ptr failure;
    std::optional<SavedProvider> activeAfterDelete;
    QStringList log;
    // Read by onSelect alone; the other operations finish without suspending.
    bool hold = false;

    // The lambdas capture this and read the fields when they are called, so a test can change
    // failure or hold after the model has received its operations. In return, this object must
    // outlive every use of them.
    ProviderOperations make() {
        ProviderOperations ops;
        ops.onSelect = [this](SavedProvider p) -> QCoro::Task<void> {
            log << "select " + p.id;
            // The log line is already written at this point, so a held selection counts as
            // started. After the gate opens, failure is still consulted through the captured this,
            // so the lambda has to stay alive while it is suspended.
            if (hold)
                co_await qCoro(&gate, &Gate::opened);
            if (failure)
                std::rethrow_exception(failure);
        };
        ops.onDelete = [this](SavedProvider p) -> QCoro::Task<std::optional<SavedProvider>> {
            log << "delete " + p.id;
            if (failure)
                std::rethrow_exception(failure);
            co_return std::optional<SavedProvider>(activeAfterDelete);
        };
        ops.onSave = [this](ProviderConfig c, QString label,
                            std::optional<QString> id) -> QCoro::Task<SavedProvider> {
            // The suffix tells a save that names an existing id from one that doesn't: "save
            // Nuevo" in the log proves the id was absent.
            log << "save " + label + (id ? " with id" : "");
            if (failure)
                std::rethrow_exception(failure);
            // The id is fixed, which lets addingByHand() recognise the saved provider as the
            // selected one.
            co_return SavedProvider{"new", label, c};
        };
        ops.onSaveReceived = [this](SavedProvider p) -> QCoro::Task<SavedProvider> {
            log << "save received " + p.id;
            if (failure)
                std::rethrow_exception(failure);
            // Handed back unchanged, so a received provider keeps its id: "c" stays "c".
            co_return p;
        };
        return ops;
    }
};

} // namespace

class ProviderManagerModelTest : public QObject {
    Q_OBJECT

    shell::Navigator navigator_;
    // Declared before model_ and therefore destroyed after it, because the model holds callbacks
    // that point into this object.
    Operations ops_;
    std::unique_ptr<ProviderManagerModel> model_;

  private slots:
    // Qt Test runs this before each test function and each data row, so every case starts with "a"
    // and "b" listed and "a" in use. selecting() also calls it directly to start over halfway.
    void init() {
        // The tests compare literal Spanish texts such as "Lista M3U".
        appLanguageNotifier().setValue(AppLanguage::es);
        // Pages left open by an earlier case are popped while the model that opened them still
        // exists; it is replaced further down.
        while (navigator_.pop()) {
        }
        ops_.failure = nullptr;
        ops_.hold = false;
        ops_.log.clear();
        model_ = std::make_unique<ProviderManagerModel>();
        test::checkModel(model_->cardList());
        model_->setNavigator(&navigator_);
        model_->setOperations(ops_.make());
        model_->setActiveProviderIdInput(QStringLiteral("a"));
        model_->setProvidersInput(
            QVariant::fromValue(QList<SavedProvider>{xtreamProvider("a"), m3uProvider("b")}));
    }

    void cardsShowTheProviderInUse() {
        const QList<ProviderCard> cards = model_->cards();
        QCOMPARE(cards.size(), 2);
        QCOMPARE(cards[0].subtitle, QStringLiteral("Xtream Codes"));
        QCOMPARE(cards[1].subtitle, QStringLiteral("Lista M3U"));
        QVERIFY(cards[0].selected);
        QVERIFY(!cards[1].selected);
        QVERIFY(model_->controlsEnabled());
        // No receive page has been set; receivingOnceTransferExists() covers the state after
        // setReceivePage().
        QVERIFY(!model_->receiveAvailable());
        // The card in use has no action.
        model_->selectProvider("a");
        QVERIFY(ops_.log.isEmpty());
    }

    void selecting() {
        QSignalSpy closed(model_.get(), &ProviderManagerModel::closeRequested);
        // Keeps the selection suspended at the gate, so the state in between can be inspected.
        ops_.hold = true;
        model_->selectProvider("b");
        QCOMPARE(model_->pendingId(), std::optional<QString>("b"));
        QVERIFY(!model_->controlsEnabled());
        model_->deleteProvider("a"); // nothing else starts meanwhile
        // The refusal comes before the confirmation: not even the dialog was pushed.
        QVERIFY(!navigator_.top());
        ops_.gate.release();
        // No events are processed after the release, so the selection has to finish and emit
        // within that call.
        QCOMPARE(closed.count(), 1);
        QCOMPARE(closed.first().first(), QVariant(true));

        // A failed selection shows the text and keeps the previous one.
        init();
        // init() destroyed the model the first spy watched, so the new one needs its own.
        QSignalSpy closedAgain(model_.get(), &ProviderManagerModel::closeRequested);
        ops_.failure = std::make_exception_ptr(
            UserFacingError("Tu proveedor no está disponible ahora mismo. Inténtalo más tarde."));
        model_->selectProvider("b");
        QCOMPARE(model_->message(),
                 std::optional<QString>(
                     "Tu proveedor no está disponible ahora mismo. Inténtalo más tarde."));
        QVERIFY(!model_->pendingId());
        QCOMPARE(model_->selectedId(), std::optional<QString>("a"));
        QCOMPARE(closedAgain.count(), 0);
    }

    void deletingAsksFirst_data() {
        QTest::addColumn<QVariant>("answer");
        QTest::addColumn<bool>("deleted");
        QTest::newRow("Eliminar") << QVariant(true) << true;
        QTest::newRow("Cancelar") << QVariant(false) << false;
        // An invalid answer stands for a dialog that is popped without either button being chosen.
        QTest::newRow("dismissed") << QVariant() << false;
    }
    void deletingAsksFirst() {
        QFETCH(QVariant, answer);
        QFETCH(bool, deleted);
        // "a" is the provider in use, so its deletion must report another one as active; the model
        // has to follow that result.
        ops_.activeAfterDelete = m3uProvider("b");
        model_->deleteProvider("a");
        QCOMPARE(navigator_.top()->source, ProviderManagerModel::kDeleteDialog);
        QCOMPARE(navigator_.top()->properties.value("providerName").toString(),
                 QStringLiteral("Casa a"));
        QVERIFY(!navigator_.top()->opaque);
        QVERIFY(ops_.log.isEmpty());
        if (answer.isValid())
            topPage(navigator_)->close(answer);
        else
            navigator_.pop();
        // Lets the work that follows the closing of the dialog run before its effects are checked.
        QCoreApplication::processEvents();
        if (deleted) {
            QCOMPARE(ops_.log, QStringList{"delete a"});
            QCOMPARE(names(*model_), QStringList{"Lista b"});
            QCOMPARE(model_->selectedId(),
                     std::optional<QString>("b")); // moved to the one active now
        } else {
            QVERIFY(ops_.log.isEmpty());
            QCOMPARE(names(*model_), (QStringList{"Casa a", "Lista b"}));
        }
        // Holds for all three answers, so a cancelled deletion doesn't leave the card pending.
        QVERIFY(!model_->pendingId());
    }

    // The card that takes the deleted one's place gets the focus; after the last
    // card the one before it; with none left "Añadir manualmente" (-1).
    void focusAfterDelete_data() {
        QTest::addColumn<QStringList>("ids");
        QTest::addColumn<QString>("deleted");
        // An index into the list as it stands after the deletion.
        QTest::addColumn<int>("focus");
        QTest::newRow("first of three") << QStringList{"a", "b", "c"} << "a" << 0;
        // "b" leaves index 1 and "c" moves into it, so the focus index stays 1.
        QTest::newRow("middle of three") << QStringList{"a", "b", "c"} << "b" << 1;
        // "c" was at index 2, but only indexes 0 and 1 remain, so the focus goes to 1, which is
        // "b".
        QTest::newRow("last of three") << QStringList{"a", "b", "c"} << "c" << 1;
        QTest::newRow("the only one") << QStringList{"a"} << "a" << -1;
    }
    void focusAfterDelete() {
        QFETCH(QStringList, ids);
        QFETCH(QString, deleted);
        QFETCH(int, focus);
        QList<SavedProvider> list;
        for (const QString& id : ids)
            list << xtreamProvider(id);
        // Replaces the two providers from init(); the active id remains "a".
        model_->setProvidersInput(QVariant::fromValue(list));
        QSignalSpy focused(model_.get(), &ProviderManagerModel::focusAfterDelete);
        model_->deleteProvider(deleted);
        topPage(navigator_)->close(true);
        QCoreApplication::processEvents();
        QCOMPARE(focused.count(), 1);
        QCOMPARE(focused.first().first().toInt(), focus);
        QCOMPARE(model_->cards().size(), ids.size() - 1);

        // A failed or cancelled deletion moves nothing.
        ops_.failure = std::make_exception_ptr(UserFacingError("No se pudo borrar"));
        // In the row with a single provider nothing is left to delete, and first() needs a
        // non-empty list.
        if (!model_->empty()) {
            model_->deleteProvider(model_->cards().first().id);
            topPage(navigator_)->close(true);
            QCoreApplication::processEvents();
        }
        // Still the one signal from the successful deletion.
        QCOMPARE(focused.count(), 1);
    }

    void aFailedDeletionKeepsTheList() {
        ops_.failure = std::make_exception_ptr(UserFacingError("No se pudo borrar"));
        model_->deleteProvider("b");
        topPage(navigator_)->close(true);
        QCoreApplication::processEvents();
        QCOMPARE(model_->message(), std::optional<QString>("No se pudo borrar"));
        QCOMPARE(names(*model_), (QStringList{"Casa a", "Lista b"}));
    }

    void addingByHand() {
        QSignalSpy closed(model_.get(), &ProviderManagerModel::closeRequested);
        model_->addManually();
        QCOMPARE(navigator_.top()->source, ProviderManagerModel::kAddProviderForm);
        // The form gets the model itself, which is how its submission can reach onProviderAdded().
        QCOMPARE(navigator_.top()->properties.value("manager").value<ProviderManagerModel*>(),
                 model_.get());
        QVERIFY(model_->busy());
        QVERIFY(!model_->controlsEnabled());
        // Back from the form without submitting: nothing changed.
        navigator_.pop();
        QCoreApplication::processEvents();
        QVERIFY(!model_->busy());
        QCOMPARE(closed.count(), 0);

        // The form's submission saves through the root state; success closes both.
        model_->addManually();
        // The test plays the form's part here: it submits directly and waits for the save, while
        // the form page stays open.
        waitForTask(
            model_->onProviderAdded(XtreamConfig{"http://s", "u", "p"}, QStringLiteral("Nuevo")));
        QCOMPARE(ops_.log, QStringList{"save Nuevo"});
        QCOMPARE(names(*model_), (QStringList{"Casa a", "Lista b", "Nuevo"}));
        // List and selection are updated by the save itself, before the form closes.
        QCOMPARE(model_->selectedId(), std::optional<QString>("new"));
        // The answer true is what makes the manager ask to close as well; popping the form earlier
        // gave no such request.
        topPage(navigator_)->close(true);
        QCoreApplication::processEvents();
        QCOMPARE(closed.count(), 1);

        // Its failure reaches the form, not the manager's message.
        ops_.failure = std::make_exception_ptr(UserFacingError("Este proveedor ya está guardado."));
        // Without this flag the test would also pass if no exception came out at all.
        bool failed = false;
        try {
            waitForTask(model_->onProviderAdded(XtreamConfig{"http://s", "u", "p"},
                                                QStringLiteral("Nuevo")));
        } catch (const UserFacingError&) {
            failed = true;
        }
        QVERIFY(failed);
        QVERIFY(!model_->message());
    }

    void receivingOnceTransferExists() {
        model_->receiveFromDevice();
        QVERIFY(!navigator_.top()); // not offered yet

        const QUrl receivePage(QStringLiteral("qrc:/receive.qml"));
        model_->setReceivePage(receivePage);
        QSignalSpy closed(model_.get(), &ProviderManagerModel::closeRequested);
        model_->receiveFromDevice();
        QCOMPARE(navigator_.top()->source, receivePage);
        // An invalid answer carries no provider, so nothing may be saved.
        topPage(navigator_)->close(QVariant()); // left without a provider
        QCoreApplication::processEvents();
        QVERIFY(ops_.log.isEmpty());

        ops_.failure = std::make_exception_ptr(UserFacingError("Este proveedor ya está guardado."));
        model_->receiveFromDevice();
        topPage(navigator_)->close(QVariant::fromValue(xtreamProvider("c")));
        QCoreApplication::processEvents();
        QCOMPARE(model_->message(), std::optional<QString>("Este proveedor ya está guardado."));
        QCOMPARE(names(*model_), (QStringList{"Casa a", "Lista b"}));

        // The same model tries again, which shows that a refused provider doesn't block the next
        // attempt.
        ops_.failure = nullptr;
        model_->receiveFromDevice();
        topPage(navigator_)->close(QVariant::fromValue(xtreamProvider("c")));
        QCoreApplication::processEvents();
        QCOMPARE(names(*model_), (QStringList{"Casa a", "Lista b", "Casa c"}));
        QCOMPARE(model_->selectedId(), std::optional<QString>("c"));
        // The spy has watched all three attempts, so neither the empty answer nor the failed save
        // asked to close.
        QCOMPARE(closed.count(), 1);
    }
};

QTEST_MAIN(ProviderManagerModelTest)
#include "tst_provider_manager_model.moc"
