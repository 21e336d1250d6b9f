#pragma once
// The provider manager's logic: its working copy of the saved providers, the
// one in use, selection and deletion (with confirmation), adding by hand
// through the add-provider form, and receiving one from another device.
//
// It never changes providers itself: every change goes through the root
// state's operations (ProviderOperations), and the list shown is updated
// from their results only.
#include "catalog/core/provider_config.h"
#include "common/detached_task.h"
#include "shell/kit/navigator.h"
#include "shell/kit/page_route.h"
#include "shell/kit/property_notifier.h"
#include "shell/kit/row_list_model.h"
#include "shell/session/provider_session_state.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QUrl>
#include <QVariant>
#include <QtQml/qqmlregistration.h>
#include <functional>
#include <optional>

namespace vindrel::screens {

struct ProviderOperations {
    std::function<QCoro::Task<catalog::SavedProvider>(catalog::ProviderConfig, QString,
                                                      std::optional<QString>)>
        onSave;
    std::function<QCoro::Task<void>(catalog::SavedProvider)> onSelect;
    std::function<QCoro::Task<std::optional<catalog::SavedProvider>>(catalog::SavedProvider)>
        onDelete;
    std::function<QCoro::Task<catalog::SavedProvider>(catalog::SavedProvider)> onSaveReceived;
};

// A provider's card as shown.
struct ProviderCard {
    QString id;
    QString name;
    QString kind; // "xtream" or "m3u"
    QString subtitle;
    bool selected = false;
    bool pending = false;
    bool operator==(const ProviderCard&) const = default;
};

class ProviderManagerModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // Inputs of the page: the saved providers as loaded when it opened (a
    // list of SavedProvider), the active id, and the provider session whose
    // operations the screen calls.
    Q_PROPERTY(
        QVariant providers READ providersInput WRITE setProvidersInput NOTIFY providersChanged)
    Q_PROPERTY(QVariant activeProviderId READ activeProviderIdInput WRITE setActiveProviderIdInput
                   NOTIFY activeProviderIdChanged)
    Q_PROPERTY(vindrel::shell::ProviderSessionState* session READ session WRITE setSession NOTIFY
                   sessionChanged)
    // The page's handle: the screen closes itself through it.
    Q_PROPERTY(vindrel::shell::PageHandle* page READ page WRITE setPage NOTIFY pageChanged)

    // Roles providerId, name, kind, subtitle, selected, pending, in list order.
    Q_PROPERTY(vindrel::shell::RowListModel* cards READ cardList CONSTANT)
    Q_PROPERTY(bool empty READ empty NOTIFY emptyChanged)
    Q_PROPERTY(QVariant selectedId READ selectedIdValue NOTIFY selectedIdChanged)
    Q_PROPERTY(QVariant pendingId READ pendingIdValue NOTIFY pendingIdChanged)
    Q_PROPERTY(QVariant message READ messageValue NOTIFY messageChanged)
    Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)
    // Actions, cards and delete buttons accept input.
    Q_PROPERTY(bool controlsEnabled READ controlsEnabled NOTIFY controlsEnabledChanged)
    // Receiving opens only where provider transfer exists.
    Q_PROPERTY(bool receiveAvailable READ receiveAvailable NOTIFY receiveAvailableChanged)
    // The page of provider transfer's receiving side; empty where there is none.
    Q_PROPERTY(QUrl receivePage READ receivePage WRITE setReceivePage NOTIFY receivePageChanged)

  public:
    inline static const QUrl kAddProviderForm{
        QStringLiteral("qrc:/Vindrel/Screens/AddProviderForm.qml")};
    inline static const QUrl kDeleteDialog{
        QStringLiteral("qrc:/Vindrel/Screens/DeleteProviderDialog.qml")};

    explicit ProviderManagerModel(QObject* parent = nullptr);
    ~ProviderManagerModel() override;

    QVariant providersInput() const { return providersInput_; }
    void setProvidersInput(const QVariant& providers);
    QVariant activeProviderIdInput() const { return activeIdInput_; }
    void setActiveProviderIdInput(const QVariant& id);
    shell::ProviderSessionState* session() const { return session_; }
    void setSession(shell::ProviderSessionState* session);
    shell::PageHandle* page() const;
    void setPage(shell::PageHandle* page);
    // For tests and for pages without a provider session.
    void setOperations(ProviderOperations operations) { operations_ = std::move(operations); }
    void setNavigator(shell::Navigator* navigator) { navigator_ = navigator; }
    // The page of provider transfer's receiving side, once it exists.
    void setReceivePage(const QUrl& source);
    QUrl receivePage() const { return receivePage_; }

    const QList<catalog::SavedProvider>& workingList() const;
    const std::optional<QString>& selectedId() const { return selectedId_; }
    const std::optional<QString>& pendingId() const { return pendingId_; }
    const std::optional<QString>& message() const { return message_; }

    const QList<ProviderCard>& cards() const { return cards_.rows(); }
    shell::RowListModel* cardList() { return &cards_; }
    bool empty() const { return workingList().isEmpty(); }
    QVariant selectedIdValue() const;
    QVariant pendingIdValue() const;
    QVariant messageValue() const;
    bool busy() const { return busy_; }
    bool controlsEnabled() const { return !busy_ && !pendingId_; }
    bool receiveAvailable() const { return !receivePage_.isEmpty(); }

    // The flows, started from the page (not awaited).
    Q_INVOKABLE void selectProvider(const QString& id);
    Q_INVOKABLE void deleteProvider(const QString& id);
    Q_INVOKABLE void addManually();
    Q_INVOKABLE void receiveFromDevice();

    QCoro::Task<void> selectProviderFlow(catalog::SavedProvider provider);
    QCoro::Task<void> deleteProviderFlow(catalog::SavedProvider provider);
    QCoro::Task<void> addManuallyFlow();
    QCoro::Task<void> receiveFromDeviceFlow();
    // The add-provider form's submission: saves, checks and activates the
    // provider through the provider session; its failure reaches the form.
    QCoro::Task<void> onProviderAdded(catalog::ProviderConfig config, QString label);

  signals:
    void providersChanged();
    void activeProviderIdChanged();
    void sessionChanged();
    void pageChanged();
    void emptyChanged();
    void selectedIdChanged();
    void pendingIdChanged();
    void messageChanged();
    void busyChanged();
    void controlsEnabledChanged();
    void receiveAvailableChanged();
    void receivePageChanged();
    // The screen closes itself with this result (true after a select, add or receive).
    void closeRequested(const QVariant& result);
    // After a delete the focus goes to the card at index (the one that took the
    // deleted card's place, else the new last one), or to "Añadir manualmente" for -1.
    void focusAfterDelete(int index);

  private:
    void ensureWorkingList() const;
    std::optional<catalog::SavedProvider> findProvider(const QString& id) const;
    void closeWith(const QVariant& result);
    void refreshCards();
    // After every change: the cards follow (a card whose fields stay keeps its
    // delegate), then each value that moved reports it.
    void update();
    // Shows the failure of a flow started here as the screen's message.
    ShowErrorText failureShower();

    QVariant providersInput_;
    QVariant activeIdInput_;
    QPointer<shell::ProviderSessionState> session_;
    QPointer<shell::PageHandle> page_;
    QPointer<shell::Navigator> navigator_;
    ProviderOperations operations_;
    QUrl receivePage_;

    mutable std::optional<QList<catalog::SavedProvider>> workingList_;
    bool listEdited_ = false;
    std::optional<QString> selectedId_;
    bool selectedIdSet_ = false;
    std::optional<QString> pendingId_;
    std::optional<QString> message_;
    bool busy_ = false;
    shell::RowList<ProviderCard> cards_;
    shell::PropertyNotifier notifier_{*this};
};

} // namespace vindrel::screens
