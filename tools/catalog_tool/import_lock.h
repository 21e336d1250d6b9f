#pragma once
// An exclusive lock the system holds on a file for as long as this object lives, and drops
// by itself when the process ends however it ends: only whether some process holds it
// counts, never whether the file exists or what it holds (a file left empty or garbled by a
// crash is taken over at once).
#include <QString>

namespace vindrel::tool {

class ImportLock {
  public:
    // Creates the file when it is missing; false when another process holds the lock, or
    // when the file cannot be opened.
    bool tryLock(const QString& path);
    ~ImportLock();
    ImportLock() = default;
    ImportLock(const ImportLock&) = delete;
    ImportLock& operator=(const ImportLock&) = delete;

  private:
    int fd_ = -1;
};

} // namespace vindrel::tool
