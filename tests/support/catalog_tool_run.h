#pragma once
// The catalog tool (build/bin/vindrel-catalog) run from a test, and what its tests read
// back: its exit, its output and the files it leaves.
#include <QByteArray>
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

namespace vindrel::test {

struct ToolRun {
    int exitCode = -1; // -1 when it crashed or was stopped
    QString out;
    QString err;
};

inline QString catalogToolPath() {
    return QCoreApplication::applicationDirPath() + QStringLiteral("/../bin/vindrel-catalog");
}

// Stopped after timeoutMs.
inline ToolRun
runCatalogTool(const QStringList& args, int timeoutMs,
               const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment()) {
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(catalogToolPath(), args);
    if (!process.waitForFinished(timeoutMs))
        process.kill();
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            QString::fromUtf8(process.readAllStandardOutput()),
            QString::fromUtf8(process.readAllStandardError())};
}

// The tool's own failure text: the last line (warnings of dropped steps come before it).
inline QString failureLine(const ToolRun& run) {
    return run.err.trimmed().split(u'\n').last();
}

inline QByteArray fileBytes(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

inline QByteArray checksum(const QString& path) {
    return QCryptographicHash::hash(fileBytes(path), QCryptographicHash::Sha256);
}

// `entries` live channels of one group, each with its guide id.
inline QByteArray channelPlaylist(int entries) {
    QByteArray out = "#EXTM3U\n";
    for (int i = 0; i < entries; ++i)
        out += "#EXTINF:-1 tvg-id=\"c" + QByteArray::number(i) + "\" group-title=\"G\",Canal " +
               QByteArray::number(i) + "\nhttp://127.0.0.1/live/" + QByteArray::number(i) + ".ts\n";
    return out;
}

} // namespace vindrel::test
