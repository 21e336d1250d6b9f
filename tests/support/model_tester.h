#pragma once
// Qt's own checks of an item model (QAbstractItemModelTester), run on every change the
// model reports from then on: a row inserted, removed or moved, a reset or a data change
// that breaks the model's contract fails the running test. The checker lives as long as
// the model it watches.
#include <QAbstractItemModel>
#include <QAbstractItemModelTester>

namespace vindrel::test {

inline void checkModel(QAbstractItemModel* model) {
    new QAbstractItemModelTester(model, QAbstractItemModelTester::FailureReportingMode::QtTest,
                                 model);
}

} // namespace vindrel::test
