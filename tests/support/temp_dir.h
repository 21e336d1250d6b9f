#pragma once
// A temporary folder that is removed with its contents when the test ends.
#include <QTemporaryDir>
#include <QTest>

namespace vindrel::test {

class TempDir {
  public:
    TempDir() { QVERIFY2(dir_.isValid(), "cannot create a temporary folder"); }
    QString path() const { return dir_.path(); }
    QString file(const QString& name) const { return dir_.filePath(name); }

  private:
    QTemporaryDir dir_;
};

} // namespace vindrel::test
