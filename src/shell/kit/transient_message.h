#pragma once
// The transient message at the bottom of the application view ("Mensaje
// enviado al equipo de soporte."): one text at a time, hidden after its time.
#include <QObject>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

namespace vindrel::shell {

class TransientMessage : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    // Empty while nothing is shown.
    Q_PROPERTY(QString text READ text NOTIFY textChanged)
  public:
    explicit TransientMessage(QObject* parent = nullptr);

    QString text() const { return text_; }
    // Shows text for ms milliseconds, replacing what was shown.
    Q_INVOKABLE void show(const QString& text, int ms);

  signals:
    void textChanged();

  private:
    QString text_;
    QTimer timer_;
};

} // namespace vindrel::shell
