#include "Exceptions.h"

// Not inlined, so that the return address is the place in the caller that raised the failure.
__attribute__((noinline)) Exception::Exception(const QString &message)
    : m_message(message)
    , m_utf8(message.toUtf8())
    , m_raisedAt(__builtin_extract_return_addr(__builtin_return_address(0)))
{}

EAbort::EAbort()
    : Exception(QStringLiteral("Operation aborted"))
{}
