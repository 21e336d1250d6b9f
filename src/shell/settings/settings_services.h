#pragma once
// What the root lends the settings page and the pages it opens: the root
// navigator, the store that keeps the language and the maker service's client
// that support messages go through. These pages see nothing else of the root.
#include "shell/kit/navigator.h"
#include "shell/maker/backend_client.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace vindrel::platform {
class SecureStore;
}

namespace vindrel::shell {

class SettingsServices : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("owned by the root state")
    Q_PROPERTY(vindrel::shell::Navigator* navigator READ navigator CONSTANT)

  public:
    struct Parts {
        Navigator* navigator = nullptr;
        // Where the language is kept; none keeps it for one run.
        platform::SecureStore* store = nullptr;
        // None: a message cannot be sent.
        BackendClient* backendClient = nullptr;
    };

    explicit SettingsServices(Parts parts, QObject* parent = nullptr)
        : QObject(parent), parts_(parts) {}

    Navigator* navigator() const { return parts_.navigator; }
    platform::SecureStore* store() const { return parts_.store; }
    BackendClient* backendClient() const { return parts_.backendClient; }

  private:
    Parts parts_;
};

} // namespace vindrel::shell
