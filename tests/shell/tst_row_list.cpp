// The row list every screen's list is made of, under Qt's model checks: rows that stay
// keep their place (a changed row reports only the roles that changed), rows that come
// or go are inserted or removed one by one, a new order or a repeated key resets the
// list, and count, get and find read what the list holds.
#include "shell/kit/row_list_model.h"

#include "support/model_tester.h"

#include <QSignalSpy>
#include <QTest>

using namespace vindrel;
using shell::RowList;

namespace {

// The comparison covers all fields, so comparing the stored rows also notices a changed name or
// size under the same id.
struct Row {
    QString id;
    QString name;
    int size = 0;
    bool operator==(const Row&) const = default;
};

// Role numbers follow the order of the roles in makeList, starting at Qt::UserRole. A role added
// there in the middle would shift the ones after it.
constexpr int IdRole = Qt::UserRole;
constexpr int NameRole = Qt::UserRole + 1;
constexpr int SizeRole = Qt::UserRole + 2;

// The last function gives the key by which old and new rows are matched, here the id. The model
// checks are attached while the list is still empty, so they watch every later change.
std::unique_ptr<RowList<Row>> makeList() {
    auto list = std::make_unique<RowList<Row>>(
        std::vector<RowList<Row>::Role>{
            {"id", [](const Row& r) { return QVariant(r.id); }},
            {"name", [](const Row& r) { return QVariant(r.name); }},
            {"size", [](const Row& r) { return QVariant(r.size); }},
        },
        [](const Row& r) { return r.id; });
    test::checkModel(list.get());
    return list;
}

// "a:x:1 b:y:2" as rows, each id:name:size.
QList<Row> rows(const QString& text) {
    QList<Row> out;
    // Empty parts are skipped, so "" gives no rows instead of one row without an id.
    for (const QString& word : text.split(' ', Qt::SkipEmptyParts)) {
        const QStringList parts = word.split(':');
        // Missing parts are allowed: "a" alone gives an empty name and size 0.
        out << Row{parts[0], parts.value(1), parts.value(2).toInt()};
    }
    return out;
}

// The reverse of rows(), but read through the roles as a view would do it, so it also checks that
// each role gives the right field.
QString shown(const RowList<Row>& list) {
    QStringList out;
    for (int i = 0; i < list.rowCount(); ++i) {
        const QModelIndex at = list.index(i);
        out << at.data(IdRole).toString() + ':' + at.data(NameRole).toString() + ':' +
                   at.data(SizeRole).toString();
    }
    return out.join(' ');
}

} // namespace

class TstRowList : public QObject {
    Q_OBJECT
  private slots:
    // What the views hear when the rows are set again.
    void setRowsReports_data() {
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("after");
        QTest::addColumn<int>("inserted");
        QTest::addColumn<int>("removed");
        QTest::addColumn<int>("resets");
        // An empty list stands for no dataChanged at all.
        QTest::addColumn<QList<int>>("changedRoles");

        QTest::newRow("first rows") << ""
                                    << "a:x:1 b:y:2" << 2 << 0 << 0 << QList<int>{};
        QTest::newRow("the same rows") << "a:x:1 b:y:2"
                                       << "a:x:1 b:y:2" << 0 << 0 << 0 << QList<int>{};
        QTest::newRow("one role of one row")
            << "a:x:1 b:y:2"
            << "a:x:1 b:z:2" << 0 << 0 << 0 << QList<int>{NameRole};
        // Both roles arrive in a single dataChanged, not in one signal each.
        QTest::newRow("two roles of one row")
            << "a:x:1 b:y:2"
            << "a:x:1 b:z:3" << 0 << 0 << 0 << QList<int>{NameRole, SizeRole};
        // b and d are not neighbours, so they come as two separate insertions while a and c stay.
        QTest::newRow("rows in between")
            << "a:x:1 c:z:3"
            << "a:x:1 b:y:2 c:z:3 d:w:4" << 2 << 0 << 0 << QList<int>{};
        QTest::newRow("rows gone") << "a:x:1 b:y:2 c:z:3"
                                   << "b:y:2" << 0 << 2 << 0 << QList<int>{};
        // b is the row that stays: a goes, c comes, and the count is 2 before and after.
        QTest::newRow("gone and new") << "a:x:1 b:y:2"
                                      << "b:y:2 c:z:3" << 1 << 1 << 0 << QList<int>{};
        QTest::newRow("all gone") << "a:x:1 b:y:2"
                                  << "" << 0 << 2 << 0 << QList<int>{};
        // The same keys in another order are reported as a reset, not as moves.
        QTest::newRow("a new order") << "a:x:1 b:y:2 c:z:3"
                                     << "c:z:3 a:x:1 b:y:2" << 0 << 0 << 1 << QList<int>{};
        // Two rows with the same key cannot be told apart by it, so the list resets instead of
        // inserting the second.
        QTest::newRow("a key twice") << "a:x:1"
                                     << "a:x:1 a:y:2" << 0 << 0 << 1 << QList<int>{};
    }
    void setRowsReports() {
        QFETCH(QString, before);
        QFETCH(QString, after);
        QFETCH(int, inserted);
        QFETCH(int, removed);
        QFETCH(int, resets);
        QFETCH(QList<int>, changedRoles);

        auto list = makeList();
        // Set before the spies exist, so they count only what the second setRows reports.
        list->setRows(rows(before));
        QSignalSpy insertedSpy(list.get(), &QAbstractItemModel::rowsInserted);
        QSignalSpy removedSpy(list.get(), &QAbstractItemModel::rowsRemoved);
        QSignalSpy resetSpy(list.get(), &QAbstractItemModel::modelReset);
        QSignalSpy changedSpy(list.get(), &QAbstractItemModel::dataChanged);
        QSignalSpy countSpy(list.get(), &shell::RowListModel::countChanged);

        list->setRows(rows(after));

        QCOMPARE(shown(*list), after);
        QCOMPARE(list->rows(), rows(after));
        QCOMPARE(int(insertedSpy.size()), inserted);
        QCOMPARE(int(removedSpy.size()), removed);
        QCOMPARE(int(resetSpy.size()), resets);
        if (changedRoles.isEmpty()) {
            QCOMPARE(changedSpy.size(), 0);
        } else {
            QCOMPARE(changedSpy.size(), 1);
            // The third argument of dataChanged holds the roles.
            QCOMPARE(changedSpy[0][2].value<QList<int>>(), changedRoles);
        }
        // countChanged comes once per setRows however many rows came or went. "first rows" gives
        // two insertions but one countChanged, "gone and new" gives none, and the reset of "a key
        // twice" gives one, from 1 row to 2.
        QCOMPARE(countSpy.size(), rows(before).size() == rows(after).size() ? 0 : 1);
    }

    // A row that stays keeps its index object's place, so its delegate and focus stay.
    void aKeptRowKeepsItsPersistentIndex() {
        auto list = makeList();
        list->setRows(rows("a:x:1 b:y:2 c:z:3"));
        // A persistent index is moved along by insertions and removals but made invalid by a
        // reset. When a goes, b moves from row 1 to row 0, and the index must follow and show the
        // new size 5.
        const QPersistentModelIndex b = list->index(1);
        list->setRows(rows("b:y:5 c:z:3 d:w:4"));
        QVERIFY(b.isValid());
        QCOMPARE(b.row(), 0);
        QCOMPARE(b.data(SizeRole).toInt(), 5);
    }

    void getAndFind() {
        auto list = makeList();
        list->setRows(rows("a:x:1 b:y:2"));
        QCOMPARE(list->count(), 2);
        const QVariantMap second = list->get(1);
        QCOMPARE(second.value("id").toString(), QString("b"));
        QCOMPARE(second.value("size").toInt(), 2);
        // A row outside the list gives an empty map, on either side of the range.
        QVERIFY(list->get(2).isEmpty());
        QVERIFY(list->get(-1).isEmpty());
        QCOMPARE(list->find("name", "y"), 1);
        QCOMPARE(list->find("name", "none"), -1);
        // A role name the list does not know is answered like a value that is not found.
        QCOMPARE(list->find("nothing", "x"), -1);
        QCOMPARE(list->roleNames().value(SizeRole), QByteArray("size"));
        // The three roles end at Qt::UserRole + 2, so the next number has no data.
        QVERIFY(!list->index(0).data(Qt::UserRole + 3).isValid());
        // Rows of a flat list have no children, so the count under a valid parent must be 0 or
        // views would take the list for a tree.
        QCOMPARE(list->rowCount(list->index(0)), 0);
    }
};

// The model needs no window, so the test runs without a GUI application.
QTEST_GUILESS_MAIN(TstRowList)
#include "tst_row_list.moc"
