#pragma once

// Runs a tool for a test's fixtures, to its end or in the background, through posix_spawn rather
// than QProcess: Qt starts children with a vfork-style clone whose child runs through
// ThreadSanitizer's hooks on the parent's memory, which leaves the parent's thread unable to be
// checked afterwards (every later lock is invisible to the sanitizer and each handover reads as a
// data race).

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

// A tool that runs in the background for one test (a daemon), started the same way, its standard
// error written to `errorsPath`; ended with SIGTERM and waited for when this goes.
class BackgroundChild {
public:
    BackgroundChild(const QString& program, const QStringList& arguments, const QString& errorsPath);
    ~BackgroundChild();
    BackgroundChild(const BackgroundChild&) = delete;
    BackgroundChild& operator=(const BackgroundChild&) = delete;
    bool Started() const { return m_pid > 0; }

private:
    int m_pid = -1;
};

} // namespace testsupport
