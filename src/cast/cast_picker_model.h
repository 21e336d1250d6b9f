#pragma once
// The target picker's view-model: it starts the search for screens, lists
// what the controller finds, sends the source to the chosen one and reports
// the send's progress until the receiver confirms or the send fails.
#include "cast/cast_controller.h"
#include "shell/kit/navigator.h"
#include "shell/kit/property_notifier.h"
#include "shell/kit/row_list_model.h"

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

namespace vindrel::cast {

struct CastTargetRow {
    QString id;
    QString title;
    QString subtitle;
    bool sending = false;

    bool operator==(const CastTargetRow&) const = default;
};

class CastPickerModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("the cast bar opens the picker")
    Q_PROPERTY(bool started READ started NOTIFY startedChanged)
    Q_PROPERTY(QString errorText READ errorText NOTIFY errorTextChanged)
    Q_PROPERTY(QString statusText READ statusText NOTIFY statusTextChanged)
    Q_PROPERTY(bool sending READ sending NOTIFY sendingChanged)
    Q_PROPERTY(bool searchFailed READ searchFailed NOTIFY searchFailedChanged)
    Q_PROPERTY(vindrel::shell::RowListModel* targets READ targets CONSTANT)
    // The status panel in place of the list, when one is shown.
    Q_PROPERTY(bool panelShown READ panelShown NOTIFY panelShownChanged)
    Q_PROPERTY(QString panelIcon READ panelIcon NOTIFY panelIconChanged)
    Q_PROPERTY(QString panelTitle READ panelTitle NOTIFY panelTitleChanged)
    Q_PROPERTY(QString panelText READ panelText NOTIFY panelTextChanged)
    Q_PROPERTY(bool panelBusy READ panelBusy NOTIFY panelBusyChanged)

  public:
    static inline const QString kNoTarget = QStringLiteral("__current__");

    CastPickerModel(CastController& controller, catalog::PlaybackSource source,
                    Duration startPosition, Duration duration, QObject* parent = nullptr);
    ~CastPickerModel() override;

    // The opening: the first search for screens.
    void start();

    bool started() const { return started_; }
    QString errorText() const { return errorText_.value_or(QString()); }
    QString statusText() const { return statusText_.value_or(QString()); }
    bool sending() const { return sendingTargetId_.has_value(); }
    bool searchFailed() const { return controller_.targetSearchFailed(); }
    shell::RowListModel* targets() { return &rows_; }
    bool panelShown() const;
    QString panelIcon() const;
    QString panelTitle() const;
    QString panelText() const;
    bool panelBusy() const;

    // Sends the source to the target of the list with this id.
    Q_INVOKABLE void send(const QString& targetId);

  signals:
    void startedChanged();
    void errorTextChanged();
    void statusTextChanged();
    void sendingChanged();
    void searchFailedChanged();
    void panelShownChanged();
    void panelIconChanged();
    void panelTitleChanged();
    void panelTextChanged();
    void panelBusyChanged();
    // The send succeeded: the dialog closes with true.
    void sent();

  private:
    void rebuildRows();
    void setSending(std::optional<QString> id);

    CastController& controller_;
    catalog::PlaybackSource source_;
    Duration startPosition_;
    Duration duration_;
    std::optional<QString> errorText_;
    std::optional<QString> sendingTargetId_;
    bool started_ = false;
    std::optional<QString> statusText_;
    shell::RowList<CastTargetRow> rows_;
    shell::PropertyNotifier notifier_{*this};
};

// The picker's dialog, a route over the navigator.
QUrl castPickerSource();

// Shows the picker for source as a dialog on navigator, the send starting from
// startPosition; completes with true when a send succeeded, false when the
// dialog was closed any other way.
QCoro::Task<bool> showCastPicker(shell::Navigator& navigator, CastController& controller,
                                 catalog::PlaybackSource source, Duration startPosition,
                                 Duration duration = Duration{0});

} // namespace vindrel::cast
