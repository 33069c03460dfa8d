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

// Where a child's standard input comes from and its standard output goes; empty: /dev/null for
// the input, this process's own output for the output.
struct ChildFiles {
    QString input;
    QString output;
};

ChildOutcome RunChild(const QString& program, const QStringList& arguments, std::chrono::milliseconds limit,
                      const ChildFiles& files = {});

// A tool that runs in the background for one test (a daemon), started the same way, its standard
// error written to `errorsPath` (and its standard output to `outputPath`, when given); ended with
// SIGTERM when this goes (woken first, should a test have stopped it), and killed if it is still
// there five seconds later.
class BackgroundChild {
public:
    BackgroundChild(const QString& program, const QStringList& arguments, const QString& errorsPath,
                    const QString& outputPath = {});
    ~BackgroundChild();
    BackgroundChild(const BackgroundChild&) = delete;
    BackgroundChild& operator=(const BackgroundChild&) = delete;
    bool Started() const { return m_pid > 0; }
    int ProcessId() const { return m_pid; }

private:
    int m_pid = -1;
};

} // namespace testsupport
