#pragma once

// Runs a tool to its end for a test's fixtures, through posix_spawn rather than QProcess: Qt
// starts children with a vfork-style clone whose child runs through ThreadSanitizer's hooks on
// the parent's memory, which leaves the parent's thread unable to be checked afterwards (every
// later lock is invisible to the sanitizer and each handover reads as a data race).

#include <QString>
#include <QStringList>

#include <chrono>

namespace testsupport {

struct ChildOutcome {
    bool started = false;
    bool finished = false; // ended by itself before the limit (one still running is killed)
    int exitCode = -1; // -1 when it was ended by a signal
    QString errorOutput; // what it wrote to standard error
};

ChildOutcome RunChild(const QString& program, const QStringList& arguments, std::chrono::milliseconds limit);

} // namespace testsupport
