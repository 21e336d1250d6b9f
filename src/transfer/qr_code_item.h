#pragma once
// Draws the QR code of a text on a white tile.
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

namespace vindrel::transfer {

class QrCodeItem : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString text READ text WRITE setText NOTIFY textChanged)
    // Modules per side of the current code (0 when there is none).
    Q_PROPERTY(int moduleCount READ moduleCount NOTIFY textChanged)
  public:
    explicit QrCodeItem(QQuickItem* parent = nullptr);

    QString text() const { return text_; }
    void setText(const QString& text);
    int moduleCount() const { return moduleCount_; }

    void paint(QPainter* painter) override;

  signals:
    void textChanged();

  private:
    QString text_;
    int moduleCount_ = 0;
};

} // namespace vindrel::transfer
