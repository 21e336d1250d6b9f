#pragma once
// Conversions through the ffmpeg program, one process per session, run with
// an argument list (never through a shell).
#include "cast/media_converter.h"

#include <QObject>
#include <QPointer>
#include <QProcess>
#include <map>

namespace vindrel::cast {

class FfmpegConverter final : public QObject, public MediaConverter {
    Q_OBJECT
  public:
    // program: the ffmpeg program; by default the one on the PATH.
    explicit FfmpegConverter(QString program = {}, QObject* parent = nullptr);
    ~FfmpegConverter() override;

    std::optional<int> start(const QStringList& arguments, ConversionCallbacks callbacks) override;
    void cancel(int sessionId) override;

  private:
    QString program_;
    int nextId_ = 1;
    std::map<int, QPointer<QProcess>> sessions_;
};

} // namespace vindrel::cast
