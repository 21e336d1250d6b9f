// The Linux program started twice, as a user starts it: the second start,
// given a pairing link, hands it to the program that runs and ends at once,
// and the first opens the send page for it. A process of another user that
// reaches the socket is refused. Each program runs in a network namespace of
// its own (no address but its loopback), with an empty home and a private
// credential store.
#include "runner/linux/running_instance.h"
#include "transfer/pairing_offer.h"

#include <QFile>
#include <QLocalSocket>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace vindrel;
using namespace vindrel::runner;

namespace {

const QByteArray kSendPageLine("app links: the send page opens for a pairing offer");
const QByteArray kRefusedLine("a start by another user was refused");

// One start of the program; its output (both streams) as it comes.
class Program {
  public:
    Program() {
        process.setProcessChannelMode(QProcess::MergedChannels);
        QObject::connect(&process, &QProcess::readyRead, [this] { output += process.readAll(); });
    }
    ~Program() {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished(30000);
        }
    }
    QProcess process;
    QByteArray output;
};

qsizetype countOf(const QByteArray& text, const QByteArray& part) {
    return text.count(part);
}

} // namespace

class SecondStartTest : public QObject {
    Q_OBJECT
    QTemporaryDir dir_;
    QStringList netns_;
    QProcessEnvironment environment_;

    QString runDir() const { return dir_.filePath(QStringLiteral("run")); }
    QString socketPath() const { return runDir() + QStringLiteral("/vindrel-player.socket"); }
    void start(Program& program, const QStringList& arguments) {
        program.process.setProcessEnvironment(environment_);
        program.process.start(netns_.first(),
                              netns_.mid(1) + QStringList{VINDREL_PROGRAM_FILE} + arguments);
        QVERIFY2(program.process.waitForStarted(30000), qPrintable(netns_.first()));
    }
    // A link in the form some platforms deliver ("/" where the offer begins).
    static QString pairingLinkInSlashForm() {
        QString link =
            transfer::pairingLink(QUrl(QStringLiteral("http://10.0.0.5:5000/source-transfer")),
                                  QString(32, u's'), QByteArray(32, 'k'));
        link.replace(link.indexOf(u'#'), 1, u'/');
        return link;
    }

  private slots:
    void initTestCase() {
        // The saved providers live in the credential store (the .sh beside
        // this test starts a private one).
        if (qEnvironmentVariableIsSet("VINDREL_KEYRING_UNAVAILABLE"))
            QSKIP(qPrintable(qEnvironmentVariable("VINDREL_KEYRING_UNAVAILABLE")));
        QVERIFY(dir_.isValid());
        // Root makes a network namespace itself; a user makes it inside a user
        // namespace of its own, where it is root.
        netns_ = geteuid() == 0
                     ? QStringList{"unshare", "--net", "--"}
                     : QStringList{"unshare", "--user", "--map-root-user", "--net", "--"};
        QProcess probe;
        probe.setProcessChannelMode(QProcess::MergedChannels);
        probe.start(netns_.first(), netns_.mid(1) + QStringList{"true"});
        if (!probe.waitForFinished(30000) || probe.exitCode() != 0)
            QSKIP(qPrintable("network namespaces cannot be made here: " + probe.readAll()));

        for (const char* folder : {"run", "home", "data", "config", "cache"})
            QVERIFY(QDir(dir_.path()).mkpath(QString::fromLatin1(folder)));
        QVERIFY(QFile::setPermissions(runDir(),
                                      QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        environment_ = QProcessEnvironment::systemEnvironment();
        environment_.insert("XDG_RUNTIME_DIR", runDir());
        environment_.insert("HOME", dir_.filePath("home"));
        environment_.insert("XDG_DATA_HOME", dir_.filePath("data"));
        environment_.insert("XDG_CONFIG_HOME", dir_.filePath("config"));
        environment_.insert("XDG_CACHE_HOME", dir_.filePath("cache"));
        environment_.insert("QT_LOGGING_RULES", "vindrel.shell.root.info=true");
        environment_.remove("VINDREL_SCREENSHOTS");
    }

    // The runtime folder as the user's session makes it.
    void init() {
        QVERIFY(QFile::setPermissions(runDir(),
                                      QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    }

    void linkOfASecondStartReachesTheFirst() {
        Program first;
        start(first, {});
        // With no program running, this start is the first: it serves the socket.
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(socketPath()), 60000);
        struct stat info {};
        QCOMPARE(stat(QFile::encodeName(socketPath()).constData(), &info), 0);
        QVERIFY(S_ISSOCK(info.st_mode));
        QCOMPARE(info.st_uid, geteuid());
        QCOMPARE(info.st_mode & 077, mode_t(0));

        Program second;
        const QString link = pairingLinkInSlashForm();
        start(second, {link});
        QVERIFY2(second.process.waitForFinished(60000), second.output.constData());
        QCOMPARE(second.process.exitStatus(), QProcess::NormalExit);
        QVERIFY2(second.process.exitCode() == 0, second.output.constData());
        QCOMPARE(first.process.state(), QProcess::Running);

        QTRY_VERIFY2_WITH_TIMEOUT(first.output.contains(kSendPageLine), first.output.constData(),
                                  90000);
        // The link carries the offer's secret: no line shows it.
        const QString secret = link.mid(link.lastIndexOf(u'/') + 1);
        QVERIFY(!first.output.contains(secret.toUtf8()));
        QVERIFY(!second.output.contains(secret.toUtf8()));

        // Another user: the folder and the socket are opened up so that only
        // the program's own check stands in the way.
        if (geteuid() != 0)
            QSKIP("only root can connect as another user here; peerChecksTheUser checks the "
                  "rule at the socket");
        QVERIFY(QFile::setPermissions(dir_.path(), QFile::ReadOwner | QFile::WriteOwner |
                                                       QFile::ExeOwner | QFile::ExeGroup |
                                                       QFile::ExeOther));
        QVERIFY(QFile::setPermissions(runDir(), QFile::ReadOwner | QFile::WriteOwner |
                                                    QFile::ExeOwner | QFile::ExeGroup |
                                                    QFile::ExeOther));
        QCOMPARE(chmod(QFile::encodeName(socketPath()).constData(), 0666), 0);
        const uid_t nobody = 65534;
        QLocalSocket stranger;
        QCOMPARE(setegid(nobody), 0);
        QCOMPARE(seteuid(nobody), 0);
        stranger.connectToServer(socketPath());
        const bool connected = stranger.waitForConnected(10000);
        QCOMPARE(seteuid(0), 0);
        QCOMPARE(setegid(0), 0);
        QVERIFY2(connected, qPrintable(stranger.errorString()));
        stranger.write(pairingLinkInSlashForm().toUtf8() + '\n');
        QTRY_COMPARE_WITH_TIMEOUT(stranger.state(), QLocalSocket::UnconnectedState, 30000);
        QCOMPARE(stranger.readAll(), QByteArray());
        QTRY_VERIFY_WITH_TIMEOUT(first.output.contains(kRefusedLine), 30000);
        QCOMPARE(countOf(first.output, kSendPageLine), qsizetype(1));
        QCOMPARE(first.process.state(), QProcess::Running);
    }

    // The socket of a program that ended without closing it: the next start
    // is the first again, and serves later starts.
    void aStartAfterACrashIsTheFirst() {
        {
            Program crashed;
            start(crashed, {});
            QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(socketPath()), 60000);
            crashed.process.kill();
            QVERIFY(crashed.process.waitForFinished(30000));
        }
        QVERIFY(QFile::exists(socketPath()));
        Program next;
        start(next, {});
        // It answers a later start that brings no link.
        QLocalSocket later;
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                later.abort();
                later.connectToServer(socketPath());
                return later.waitForConnected(1000);
            }(),
            60000);
        later.write("\n");
        QTRY_COMPARE_WITH_TIMEOUT(later.bytesAvailable(), qint64(3), 60000);
        QCOMPARE(later.readAll(), QByteArray("ok\n"));
        QCOMPARE(next.process.state(), QProcess::Running);
    }

    // The rule at the socket itself, for any user: a peer of another uid is
    // not the user's own.
    void peerChecksTheUser() {
        int pair[2];
        QCOMPARE(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
        QVERIFY(peerRunsAs(pair[0], geteuid()));
        QVERIFY(!peerRunsAs(pair[0], geteuid() + 1));
        QVERIFY(!peerRunsAs(-1, geteuid()));
        close(pair[0]);
        close(pair[1]);
    }
};

QTEST_GUILESS_MAIN(SecondStartTest)
#include "tst_second_start_window.moc"
