#pragma once
// translate() for QML: Tr.t("Spanish text", {name: value}).
#include <QObject>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

namespace vindrel::shell {

class QmlTranslator : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(Tr)
    QML_SINGLETON
    Q_PROPERTY(bool englishActive READ englishActive NOTIFY languageChanged)
    // "en" when English is active, else "es": the engine's uiLanguage and the
    // default locale follow it (followAppLanguage).
    Q_PROPERTY(QString appLocale READ appLocale NOTIFY languageChanged)
  public:
    explicit QmlTranslator(QObject* parent = nullptr);

    Q_INVOKABLE QString t(const QString& text, const QVariantMap& params = {}) const;
    bool englishActive() const;
    QString appLocale() const;

  signals:
    void languageChanged();
};

} // namespace vindrel::shell
