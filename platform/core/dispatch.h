#pragma once

#include <exception>
#include <functional>

namespace platform {

// Where a failure that leaves a handler goes: the application object installs its error box
// here. Without one, failures are dropped.
using ErrorSink = std::function<void(std::exception_ptr)>;
ErrorSink& DispatchErrorSink();

void ReportFailure(std::exception_ptr failure);

// Runs a handler of the program's code; an exception that leaves it goes to the error sink and
// the program goes on. Every place where Qt calls into the program's handlers goes through
// here, so no exception ever crosses Qt's event loop.
template <class Handler> void Dispatch(Handler&& handler)
{
    try {
        handler();
    } catch (...) {
        ReportFailure(std::current_exception());
    }
}

} // namespace platform
