#pragma once

#include <QString>

#include <exception>
#include <memory>
#include <string>

namespace platform {

// The program's failure model: platform code throws, nothing in the program's own code catches,
// and the one dispatch boundary (event handlers, FormCreate) hands the exception to the error box.
class Exception : public std::exception {
public:
    explicit Exception(QString message);
    Exception(QString message, std::shared_ptr<const Exception> inner);
    ~Exception() override;

    const QString& Message() const { return m_message; }
    // The end of the chain of inner exceptions; this exception itself when it has none.
    const Exception& BaseException() const;

    // The class name as the fatal report names it ("EResNotFound", ...).
    virtual const char* ClassName() const { return "Exception"; }
    // The message in UTF-8, made once with the exception: the pointer stays valid as long as the
    // exception, and threads may ask at once.
    const char* what() const noexcept override { return m_what.c_str(); }

private:
    QString m_message;
    std::shared_ptr<const Exception> m_inner;
    std::string m_what;
};

#define TULV_EXCEPTION_CLASS(Name, Base)                                                                               \
    class Name : public Base {                                                                                         \
    public:                                                                                                            \
        using Base::Base;                                                                                              \
        const char* ClassName() const override { return #Name; }                                                       \
    };

// Raised to end a handler silently; the error box shows nothing for it.
TULV_EXCEPTION_CLASS(EAbort, Exception)
TULV_EXCEPTION_CLASS(EResNotFound, Exception)
TULV_EXCEPTION_CLASS(EStreamError, Exception)
TULV_EXCEPTION_CLASS(EFCreateError, EStreamError)
TULV_EXCEPTION_CLASS(EWriteError, EStreamError)
TULV_EXCEPTION_CLASS(EReadError, EStreamError)
TULV_EXCEPTION_CLASS(EInvalidCast, Exception)
TULV_EXCEPTION_CLASS(EComponentError, Exception)
TULV_EXCEPTION_CLASS(EInvalidGraphic, Exception)
TULV_EXCEPTION_CLASS(EMCIDeviceError, Exception)

#undef TULV_EXCEPTION_CLASS

} // namespace platform
