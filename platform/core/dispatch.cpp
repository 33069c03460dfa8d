#include "platform/core/dispatch.h"

namespace platform {

ErrorSink& DispatchErrorSink()
{
    static ErrorSink sink;
    return sink;
}

void ReportFailure(std::exception_ptr failure)
{
    // The sink itself must not throw into Qt either.
    try {
        if (const ErrorSink& sink = DispatchErrorSink())
            sink(std::move(failure));
    } catch (...) {
    }
}

} // namespace platform
