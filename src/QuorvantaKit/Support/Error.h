#pragma once

#include <QString>
#include <QVariantMap>
#include <exception>
#include <memory>
#include <string>

// The base of every error the system throws. It carries what the log's error
// description reads (type name, domain, code, underlying error) and the
// user-visible text in description().
class Error : public std::exception {
public:
    Error() = default;
    Error(const Error &) = default;
    Error &operator=(const Error &) = default;
    ~Error() override;

    // Module-qualified type name, e.g. "QuorvantaKit.HTTPError".
    virtual QString typeName() const = 0;
    // Stable error domain; by default the type name.
    virtual QString domain() const { return typeName(); }
    // Stable integer code within the domain.
    virtual qint64 code() const { return 0; }
    // The user-visible text.
    virtual QString description() const = 0;
    // A copy of this error with its dynamic type, for storing it as another error's cause.
    virtual std::shared_ptr<const Error> clone() const = 0;

    // Adds the one kind-specific field of the log's error description
    // ("http.status", "url.code", "decode.path", ...); nothing by default.
    virtual void addLogFields(QVariantMap &fields) const {}

    const Error *underlying() const { return m_underlying.get(); }
    std::shared_ptr<const Error> underlyingPtr() const { return m_underlying; }
    void setUnderlying(std::shared_ptr<const Error> cause) { m_underlying = std::move(cause); }

    const char *what() const noexcept override;

private:
    std::shared_ptr<const Error> m_underlying;
    mutable std::string m_what;
};

// Implements clone() for a concrete error type.
template <typename Derived>
class ErrorBase : public Error {
public:
    std::shared_ptr<const Error> clone() const override
    {
        return std::make_shared<Derived>(static_cast<const Derived &>(*this));
    }
};

// The error of a cancelled operation (a cancelled token, an aborted request or sleep).
class CancellationError : public ErrorBase<CancellationError> {
public:
    QString typeName() const override { return QStringLiteral("QuorvantaKit.CancellationError"); }
    qint64 code() const override { return 1; }
    QString description() const override;
};
