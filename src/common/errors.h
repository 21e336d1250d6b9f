#pragma once
// Failure kinds shared by every folder. Failures are exceptions; the ones that
// carry a ready-to-show text derive from ReadyToShowError.
#include <QString>
#include <optional>
#include <stdexcept>

namespace vindrel {

// Base of the system's own failures whose message is shown to the user as it is.
class ReadyToShowError : public std::runtime_error {
  public:
    explicit ReadyToShowError(const QString& message)
        : std::runtime_error(message.toStdString()), message_(message) {}
    const QString& message() const { return message_; }

  private:
    QString message_;
};

// A refusal the user can meet; the message is already translated.
class UserFacingError : public ReadyToShowError {
  public:
    using ReadyToShowError::ReadyToShowError;
};

// A wait whose time limit ran out.
class TimeoutError : public std::runtime_error {
  public:
    explicit TimeoutError(const QString& what = QStringLiteral("timed out"))
        : std::runtime_error(what.toStdString()) {}
};

// Malformed text: invalid UTF-8, JSON, XML, number or date syntax.
class FormatError : public std::runtime_error {
  public:
    explicit FormatError(const QString& what) : std::runtime_error(what.toStdString()) {}
};

// A value of an unexpected type met while reading data.
class DataTypeError : public std::runtime_error {
  public:
    explicit DataTypeError(const QString& what) : std::runtime_error(what.toStdString()) {}
};

// Programming-state failures ("No hay ningún proveedor activo."): fixed, untranslated texts.
class StateError : public std::runtime_error {
  public:
    explicit StateError(const QString& what) : std::runtime_error(what.toStdString()) {}
    QString text() const { return QString::fromStdString(what()); }
};

// A failed Xtream Codes request.
class RequestException : public std::runtime_error {
  public:
    // status: the HTTP status of the answer that failed, none for a request that was
    // never sent.
    explicit RequestException(const QString& message, std::optional<int> status = std::nullopt)
        : std::runtime_error(message.toStdString()), message_(message), status_(status) {}
    const QString& message() const { return message_; }
    const std::optional<int>& status() const { return status_; }
    QString toString() const { return QStringLiteral("RequestException(") + message_ + u')'; }

  private:
    QString message_;
    std::optional<int> status_;
};

// The text shown for any failure: the message of a ready-to-show failure, the
// time-out text, the fallback (already translated), or the generic text.
QString describeError(std::exception_ptr error, const std::optional<QString>& fallback = {});
QString describeError(const std::exception& error, const std::optional<QString>& fallback = {});

// describeError with the fallback "No se pudo preparar el proveedor.".
QString describeProviderPrepareError(std::exception_ptr error);

} // namespace vindrel
