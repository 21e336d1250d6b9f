#pragma once
// The terms of use and the privacy policy: constant Spanish texts built into
// the application, and the view-model of the screen that shows them.
#include <QAbstractListModel>
#include <QList>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

namespace vindrel::shell {

enum class LegalDocument { terms, privacy };

struct LegalSection {
    QString heading; // "N. Title"
    QStringList paragraphs;
    QStringList bullets;
};

const QList<LegalSection>& legalSections(LegalDocument document);

inline const QString kLegalFooter = QStringLiteral("Corvatek · Vindrel Player");

// The sections of one document, and how the keys scroll it.
class LegalTextsModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    // "terms" or "privacy".
    Q_PROPERTY(QString document READ documentName WRITE setDocumentName NOTIFY documentChanged)
    Q_PROPERTY(QString title READ title NOTIFY documentChanged)
    Q_PROPERTY(QString subtitle READ subtitle NOTIFY documentChanged)
    Q_PROPERTY(QString footer READ footer CONSTANT)
  public:
    enum Role { HeadingRole = Qt::UserRole + 1, ParagraphsRole, BulletsRole };
    static constexpr double kLineStep = 180;
    static constexpr double kPageStep = 520;

    explicit LegalTextsModel(QObject* parent = nullptr);

    QString documentName() const;
    void setDocumentName(const QString& name);
    QString title() const;
    QString subtitle() const;
    QString footer() const { return kLegalFooter; }

    // The offset a key scrolls to from `current`, clamped to 0..maximum;
    // -1 for a key that does not scroll.
    Q_INVOKABLE double scrollTarget(int key, double current, double maximum) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

  signals:
    void documentChanged();

  private:
    LegalDocument document_ = LegalDocument::terms;
};

} // namespace vindrel::shell
