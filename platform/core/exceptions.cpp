/*
 * Builds the program's exceptions and walks a chain of inner ones to its end.
 */
#include "platform/core/exceptions.h"

#include <utility>

namespace platform {

// Converts m_message, since the parameter is already moved from; m_message must stay declared
// before m_what.
Exception::Exception(QString message) : m_message(std::move(message)), m_what(m_message.toStdString()) { }

Exception::Exception(QString message, std::shared_ptr<const Exception> inner)
    : m_message(std::move(message)), m_inner(std::move(inner)), m_what(m_message.toStdString())
{
}

Exception::~Exception() = default;

const Exception& Exception::BaseException() const
{
    const Exception* e = this;
    while (e->m_inner)
        e = e->m_inner.get();
    return *e;
}

} // namespace platform
