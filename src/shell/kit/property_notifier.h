#pragma once
// For a view-model whose values all come from a source that only says "something
// changed" (a controller's state, a form's fields, a search that finished): after each
// change it reads every notifying property of the owner's own class again and emits the
// notify signal of each value that changed, so that a binding is evaluated again only
// when its own value moved.
#include <QHash>
#include <QObject>
#include <QVariant>

namespace vindrel::shell {

class PropertyNotifier {
  public:
    explicit PropertyNotifier(QObject& owner) : owner_(owner) {}

    // Emits the notify signal of every property whose value differs from the last read
    // (each one, on the first call).
    void refresh();

  private:
    QObject& owner_;
    QHash<int, QVariant> values_;
};

} // namespace vindrel::shell
