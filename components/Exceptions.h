#pragma once

#include <QString>

#include <exception>

// The failures the program raises. Each carries the message that the application error handler
// shows, and remembers where it was raised so that a failure escaping before the event loop can
// be reported with its module and address.
class Exception : public std::exception {
public:
    explicit Exception(const QString &message);

    const QString &message() const { return m_message; }
    // The class name as the user sees it in the start-up failure report.
    virtual const char *className() const { return "Exception"; }
    const void *raisedAt() const { return m_raisedAt; }
    const char *what() const noexcept override { return m_utf8.constData(); }

private:
    QString m_message;
    QByteArray m_utf8;
    const void *m_raisedAt;
};

#define SCRIVLO_EXCEPTION(Name, Base)                                                              \
    class Name : public Base {                                                                     \
    public:                                                                                        \
        using Base::Base;                                                                          \
        const char *className() const override { return #Name; }                                   \
    };

// Ends an operation without a message: the error handler drops it.
class EAbort : public Exception {
public:
    EAbort();
    const char *className() const override { return "EAbort"; }
};

SCRIVLO_EXCEPTION(EInvalidOperation, Exception)
SCRIVLO_EXCEPTION(EOutOfMemory, Exception)
SCRIVLO_EXCEPTION(EStreamError, Exception)
SCRIVLO_EXCEPTION(EFOpenError, EStreamError)
SCRIVLO_EXCEPTION(EFCreateError, EStreamError)
SCRIVLO_EXCEPTION(EReadError, EStreamError)
SCRIVLO_EXCEPTION(EWriteError, EStreamError)

#undef SCRIVLO_EXCEPTION
