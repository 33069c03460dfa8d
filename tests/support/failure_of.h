#pragma once

// What an action threw, for tests that expect a failure: the exception's class and message, or
// nothing when the action finished without one. Other exceptions pass through to the test.

#include "platform/core/exceptions.h"

#include <QString>

#include <optional>
#include <ostream>
#include <string>

namespace testsupport {

struct Failure {
    std::string className;
    QString message;
    bool operator==(const Failure&) const = default;
};

inline void PrintTo(const Failure& failure, std::ostream* out)
{
    *out << failure.className << ": " << failure.message.toStdString();
}

template <typename Action> std::optional<Failure> FailureOf(Action&& action)
{
    try {
        action();
    } catch (const platform::Exception& e) {
        return Failure{e.ClassName(), e.Message()};
    }
    return std::nullopt;
}

} // namespace testsupport
