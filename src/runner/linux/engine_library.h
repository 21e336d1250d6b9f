#pragma once
// Loads the application library and hands out its engine table.
#include "platform/engine_api.h"

#include <QLibrary>
#include <QString>

namespace vindrel::runner {

class EngineLibrary {
  public:
    explicit EngineLibrary(const QString& path);

    // False with errorText() set when the library or its table cannot be had.
    bool load();
    const VindrelEngineApi* api() const { return api_; }
    QString errorText() const { return error_; }
    QString path() const { return library_.fileName(); }

  private:
    QLibrary library_;
    const VindrelEngineApi* api_ = nullptr;
    QString error_;
};

} // namespace vindrel::runner
