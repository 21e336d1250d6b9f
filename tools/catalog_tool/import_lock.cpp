/*
 * Takes a non-blocking exclusive flock on its own descriptor and keeps that descriptor in fd_
 * until destruction. A failed attempt leaves fd_ at -1, so tryLock can be called again later.
 */
#include "import_lock.h"

#include <QFile>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace vindrel::tool {

bool ImportLock::tryLock(const QString& path) {
    if (fd_ >= 0)
        return true;
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return false;
    }
    fd_ = fd;
    return true;
}

ImportLock::~ImportLock() {
    if (fd_ >= 0)
        ::close(fd_); // closing the last descriptor drops the lock
}

} // namespace vindrel::tool
