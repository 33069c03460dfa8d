#include "platform/core/exceptions.h"

#include <utility>

namespace platform {

Exception::Exception(QString message) : m_message(std::move(message)) { }

Exception::Exception(QString message, std::shared_ptr<const Exception> inner)
    : m_message(std::move(message)), m_inner(std::move(inner))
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

const char* Exception::what() const noexcept
{
    try {
        m_what = m_message.toStdString();
    } catch (...) {
        return "";
    }
    return m_what.c_str();
}

} // namespace platform
