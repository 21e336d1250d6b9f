// Two installations' transfer code in two network namespaces that the test
// makes, joined by a veth pair (lan0 10.77.0.1, lan1 10.77.0.2): the receiver
// picks its LAN address and shows its offer, the sender parses it and sends a
// provider, the receiver saves it. The test program is both peers: started
// with "--peer" inside a namespace it plays one side.
#include "catalog/service/saved_provider_store.h"
#include "common/wait_for.h"
#include "platform/secure_store.h"
#include "transfer/pairing_offer.h"
#include "transfer/provider_transfer_receiver.h"
#include "transfer/provider_transfer_sender.h"

#include <QCoreApplication>
#include <QProcess>
#include <QTest>
#include <cstdio>

using namespace vindrel;
using namespace vindrel::transfer;
using catalog::SavedProvider;

namespace {

// The sending peer and the checking parent are separate processes that both call this function, so
// the expected JSON needs no copy. The accented name also takes a non-ASCII letter through the
// whole exchange.
SavedProvider sentProvider() {
    return SavedProvider{QStringLiteral("lan_transfer_1"), QStringLiteral("Salón"),
                         catalog::XtreamConfig{QStringLiteral("http://tv.example:8080"),
                                               QStringLiteral("ana"), QStringLiteral("pw")}};
}

// The parent reads these lines through a pipe, where stdout is normally buffered in blocks.
// Without the flush the LINK line could stay in the buffer while the receiver waits for a sender
// that the parent can't start yet.
void print(const QByteArray& line) {
    std::fputs(line.constData(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

// One side of the exchange, inside its namespace.
int runPeer(const QStringList& args) {
    try {
        if (args.value(0) == QLatin1String("receive")) {
            ReceiverOptions options;
            // Longer than the 20 seconds that run allows the sending peer.
            options.lifetimeMs = 30000;
            ProviderTransferReceiver receiver(options);
            // The link must be printed before the wait for the result, because the parent passes
            // it to the sender that brings that result about.
            print("LINK " + waitForTask(receiver.start()).toUtf8());
            const SavedProvider received = waitForTask(receiver.result());
            platform::MemorySecureStore store;
            catalog::SavedProviderStore providers(store);
            // The received id is passed on, so the saved entry can match the sent one in full, id
            // included.
            waitForTask(providers.add(QStringLiteral("default"), received.name, received.source,
                                      received.id));
            // Prints the whole list instead of the entry just added; a missing or extra provider
            // would then show up in the parent's comparison.
            print("SAVED " + catalog::savedProvidersToJson(
                                 waitForTask(providers.loadAll(QStringLiteral("default")))));
            return 0;
        }
        if (args.value(0) == QLatin1String("send")) {
            const PairingOffer offer = PairingOffer::parse(args.value(1));
            print("ENDPOINT " + offer.endpoint().toString().toUtf8());
            waitForTask(ProviderTransferSender::send(offer, sentProvider()));
            print("SENT");
            return 0;
        }
    } catch (const std::exception& e) {
        // The line goes to the output that the parent collects and prints when a check fails, so
        // the peer's own reason appears in the test report.
        print(QByteArray("FAILED ") + e.what());
    }
    // Reached after an exception and for a role that is neither receive nor send.
    return 1;
}

// Runs a command to its end and gives its exit code, or -1 when it can't start, crashes or takes
// over 20 seconds. After a failed start or a timeout, output is left as it was.
int run(const QStringList& command, QByteArray* output = nullptr) {
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(command.first(), command.mid(1));
    if (!process.waitForFinished(20000))
        return -1;
    if (output)
        *output = process.readAll();
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

// Reads lines until one starts with prefix; the rest of that line.
QByteArray awaitLine(QProcess& process, const QByteArray& prefix, QByteArray& seen) {
    // Lines already buffered are used up before waiting for more. The 20 seconds apply to each
    // wait, not to the whole call. Lines without the prefix are skipped but kept in seen, and an
    // empty result means that the process ended or stayed silent.
    while (true) {
        while (process.canReadLine()) {
            const QByteArray line = process.readLine().trimmed();
            seen += line + '\n';
            if (line.startsWith(prefix))
                return line.mid(prefix.size());
        }
        if (!process.waitForReadyRead(20000))
            return {};
    }
}

} // namespace

class TransferNamespacesTest : public QObject {
    Q_OBJECT
    QString receiverNs_;
    // Both names are set in initTestCase and used by the test and the cleanup.
    QString senderNs_;
    // True once the receiver's namespace exists, which is when there is something to remove.
    bool made_ = false;

    // Puts the command behind "ip netns exec" as separate arguments. No shell is involved, so
    // paths and links need no quoting.
    QStringList inNs(const QString& ns, const QStringList& command) {
        return QStringList{QStringLiteral("ip"), QStringLiteral("netns"), QStringLiteral("exec"),
                           ns} +
               command;
    }

  private slots:
    void initTestCase() {
        // The process id keeps the names of two runs on one machine apart.
        const QString id = QString::number(QCoreApplication::applicationPid());
        receiverNs_ = QStringLiteral("vindrel_rx_") + id;
        senderNs_ = QStringLiteral("vindrel_tx_") + id;
        QByteArray why;
        // The first namespace doubles as a probe: where it can't be made, for lack of rights or of
        // the ip tool, the test is skipped instead of failed.
        if (run({"ip", "netns", "add", receiverNs_}, &why) != 0)
            QSKIP(qPrintable("network namespaces cannot be made here: " + why.trimmed()));
        // Set before the second namespace is tried, so that the cleanup still removes the first if
        // the second fails.
        made_ = true;
        QCOMPARE(run({"ip", "netns", "add", senderNs_}), 0);
        // The pair is made inside the namespaces: the host's own interfaces
        // and addresses are never touched.
        const QList<QStringList> steps = {
            {"ip", "link", "add", "lan0", "netns", receiverNs_, "type", "veth", "peer", "name",
             "lan1", "netns", senderNs_},
            {"ip", "-n", receiverNs_, "addr", "add", "10.77.0.1/24", "dev", "lan0"},
            {"ip", "-n", senderNs_, "addr", "add", "10.77.0.2/24", "dev", "lan1"},
            {"ip", "-n", receiverNs_, "link", "set", "lan0", "up"},
            {"ip", "-n", senderNs_, "link", "set", "lan1", "up"},
            {"ip", "-n", receiverNs_, "link", "set", "lo", "up"},
            {"ip", "-n", senderNs_, "link", "set", "lo", "up"},
        };
        for (const QStringList& step : steps) {
            QByteArray out;
            QVERIFY2(run(step, &out) == 0, qPrintable(step.join(u' ') + ": " + out));
        }
    }

    void cleanupTestCase() {
        if (!made_)
            return;
        // Deleting a namespace also destroys the veth end inside it, so the pair needs no removal
        // of its own.
        run({"ip", "netns", "del", receiverNs_});
        run({"ip", "netns", "del", senderNs_});
    }

    void providerCrossesTheLan() {
        const QString self = QCoreApplication::applicationFilePath();
        QProcess receiver;
        receiver.setProcessChannelMode(QProcess::MergedChannels);
        const QStringList receive = inNs(receiverNs_, {self, "--peer", "receive"});
        // Started without waiting for its end, unlike the sender, because the receiver has to keep
        // running while the sender delivers.
        receiver.start(receive.first(), receive.mid(1));
        QByteArray log;
        const QString link = QString::fromUtf8(awaitLine(receiver, "LINK ", log));
        QVERIFY2(!link.isEmpty(), log.constData());
        // The receiver chose the address of its LAN interface.
        QCOMPARE(PairingOffer::parse(link).endpoint().host(), QStringLiteral("10.77.0.1"));

        QByteArray sent;
        // The sender runs to completion here; status 0 means that it got past the send without an
        // exception.
        const int status = run(inNs(senderNs_, {self, "--peer", "send", link}), &sent);
        QVERIFY2(status == 0, sent.constData());
        QVERIFY(sent.contains("SENT"));

        // Continues on the same output and log as the LINK wait, so a failure message shows
        // everything the receiver printed.
        const QByteArray saved = awaitLine(receiver, "SAVED ", log);
        QVERIFY2(!saved.isEmpty(), log.constData());
        // Compares the exact JSON text, so id, name and each source field must have survived the
        // transfer unchanged.
        QCOMPARE(saved, catalog::savedProvidersToJson({sentProvider()}));
        QVERIFY(receiver.waitForFinished(10000));
        QCOMPARE(receiver.exitCode(), 0);
    }
};

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    // Checked before QTest::qExec sees the arguments, since that would reject the unknown option.
    // Without arguments, value(0) is an empty string and the tests run.
    if (args.value(0) == QLatin1String("--peer"))
        return runPeer(args.mid(1));
    TransferNamespacesTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_transfer_namespaces.moc"
