#pragma once
// The open-source components built into the application, with their licence
// texts, for the licences page.
#include <QAbstractListModel>
#include <QList>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace vindrel::shell {

struct ShippedComponent {
    QString name;
    QString version; // empty when the build does not say
    QString licence; // SPDX name
    QString copyright;
    QString licenceFile; // under :/Vindrel/Shell/Settings/licences/
};

const QList<ShippedComponent>& shippedComponents();

// The licence text of a component: its copyright line, then the licence.
QString licenceText(const ShippedComponent& component);

class LicencesModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString versionName READ versionName CONSTANT)
    // The application's own note (the FFmpeg build's licence and its source).
    Q_PROPERTY(QString legalNote READ legalNote CONSTANT)
  public:
    enum Role { NameRole = Qt::UserRole + 1, VersionRole, LicenceRole, TextRole };

    using QAbstractListModel::QAbstractListModel;

    QString versionName() const;
    QString legalNote() const;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;
};

} // namespace vindrel::shell
