/*
 * Starts one ffmpeg process per session and turns its standard error into callbacks. Text is
 * collected until a line is whole, then goes to statistics or log; the end goes to completed once,
 * whether the program finished, crashed or failed to start. sessions_ holds the processes by id,
 * so cancel and the destructor can reach them.
 */
#include "cast/ffmpeg_converter.h"

#include "cast/remux_arguments.h"

#include <QRegularExpression>
#include <QStandardPaths>
#include <memory>

namespace vindrel::cast {

FfmpegConverter::FfmpegConverter(QString program, QObject* parent)
    : QObject(parent), program_(std::move(program)) {}

FfmpegConverter::~FfmpegConverter() {
    for (auto& [id, process] : sessions_) {
        if (!process)
            continue;
        // Disconnected first, or the kill would run finish, which erases from the map this loop
        // walks.
        process->disconnect();
        process->kill();
        process->waitForFinished(2000);
        delete process.data();
    }
}

std::optional<int> FfmpegConverter::start(const QStringList& arguments,
                                          ConversionCallbacks callbacks) {
    const QString program =
        program_.isEmpty() ? QStandardPaths::findExecutable(QStringLiteral("ffmpeg")) : program_;
    if (program.isEmpty())
        return std::nullopt;
    const int id = nextId_++;
    auto* process = new QProcess(this);
    process->setProgram(program);
    process->setArguments(arguments);
    process->setProcessChannelMode(QProcess::SeparateChannels);
    // With no standard input, the program cannot stop to wait for an answer.
    process->setStandardInputFile(QProcess::nullDevice());
    process->setStandardOutputFile(QProcess::nullDevice());
    auto shared = std::make_shared<ConversionCallbacks>(std::move(callbacks));
    auto pending = std::make_shared<QString>();
    // Statistics lines end with a carriage return, log lines with a line feed.
    connect(process, &QProcess::readyReadStandardError, this, [process, shared, pending] {
        *pending += QString::fromUtf8(process->readAllStandardError());
        qsizetype cut;
        // What follows the last break stays in pending until a later read completes it.
        while ((cut = pending->indexOf(QRegularExpression(QStringLiteral("[\r\n]")))) >= 0) {
            const QString line = pending->left(cut).trimmed();
            pending->remove(0, cut + 1);
            if (line.isEmpty())
                continue;
            if (auto written = statisticsTime(line); written && line.contains(u"size=")) {
                if (shared->statistics)
                    shared->statistics(*written);
            } else if (shared->log) {
                shared->log(line);
            }
        }
    });
    auto ended = std::make_shared<bool>(false);
    auto finish = [this, id, process, shared, ended](std::optional<int> code) {
        // Both signals below lead here, and a second arrival must not report the end again.
        if (std::exchange(*ended, true))
            return;
        sessions_.erase(id);
        // Deletion is deferred because this runs inside one of the process's own signals.
        process->deleteLater();
        if (shared->completed)
            shared->completed(code);
    };
    connect(process, &QProcess::finished, this, [finish](int code, QProcess::ExitStatus status) {
        finish(status == QProcess::NormalExit ? std::optional(code) : std::nullopt);
    });
    connect(process, &QProcess::errorOccurred, this, [finish](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart)
            finish(std::nullopt);
    });
    // Entered before start, which can report a failure at once; finish must find the entry to
    // erase.
    sessions_[id] = process;
    process->start();
    return id;
}

void FfmpegConverter::cancel(int sessionId) {
    const auto it = sessions_.find(sessionId);
    if (it == sessions_.end() || !it->second)
        return;
    // The end follows through the finished signal, as a crash, so completed gets no code.
    it->second->kill();
}

} // namespace vindrel::cast
