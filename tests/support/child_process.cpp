/*
 * Starts programs with posix_spawnp, waits for them up to a limit and reaps them. The one-shot run
 * and the background object share two steps, Spawn and WaitFor; a child that outlasts its limit
 * gets SIGKILL and then a blocking waitpid, which collects it so that it does not stay a zombie.
 */
#include "child_process.h"

#include <QFile>
#include <QTemporaryFile>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace testsupport {

namespace {

// Polls rather than blocks, so that a tool that never ends costs the limit and no more.
bool WaitFor(pid_t pid, int& status, std::chrono::milliseconds limit)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        const pid_t ended = waitpid(pid, &status, WNOHANG);
        if (ended == pid)
            return true;
        // The child is asked before the clock, so even a limit of zero gives it one look. A
        // waitpid error ends the wait with the same false as a timeout.
        if (ended < 0 || std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

// Starts `program` with its standard input and output as `files` say and its standard error into
// `errorsPath`; the process, or -1 when it could not be started.
pid_t Spawn(const QString& program, const QStringList& arguments, const QString& errorsPath, const ChildFiles& files)
{
    const std::string errors = QFile::encodeName(errorsPath).toStdString();
    const std::string input = files.input.isEmpty() ? "/dev/null" : QFile::encodeName(files.input).toStdString();
    const std::string output = QFile::encodeName(files.output).toStdString();
    std::vector<std::string> words{QFile::encodeName(program).toStdString()};
    for (const QString& argument : arguments)
        words.push_back(argument.toLocal8Bit().toStdString());
    // These pointers lead into the strings of `words`, so that list must be complete by now and
    // stay unchanged until the spawn.
    std::vector<char*> argv;
    for (std::string& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, input.c_str(), O_RDONLY, 0);
    if (!output.empty())
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t pid = 0;
    // posix_spawnp returns an error number, with 0 for success, and looks up a name without a
    // slash in PATH.
    const bool started = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0;
    posix_spawn_file_actions_destroy(&actions);
    return started ? pid : -1;
}

} // namespace

ChildOutcome RunChild(const QString& program, const QStringList& arguments, std::chrono::milliseconds limit,
                      const ChildFiles& files)
{
    ChildOutcome outcome;
    // The child opens this file by name; the handle here keeps its own offset at the start, so
    // readAll later returns what the child wrote.
    QTemporaryFile errors;
    if (!errors.open())
        return outcome;
    const pid_t pid = Spawn(program, arguments, errors.fileName(), files);
    outcome.started = pid > 0;
    if (!outcome.started)
        return outcome;

    int status = 0;
    outcome.finished = WaitFor(pid, status, limit);
    if (!outcome.finished) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
    }
    // A child that exits between the timeout and the SIGKILL still gives its exit code here, with
    // `finished` false.
    if (WIFEXITED(status))
        outcome.exitCode = WEXITSTATUS(status);
    outcome.errorOutput = QString::fromLocal8Bit(errors.readAll());
    return outcome;
}

BackgroundChild::BackgroundChild(const QString& program, const QStringList& arguments, const QString& errorsPath,
                                 const QString& outputPath)
    : m_pid(Spawn(program, arguments, errorsPath, ChildFiles{{}, outputPath}))
{
}

BackgroundChild::~BackgroundChild()
{
    // Given a pid of -1, kill would signal every process this one may signal.
    if (m_pid <= 0)
        return;
    // SIGTERM stays pending in a stopped process until SIGCONT lets it run and take the signal.
    kill(m_pid, SIGTERM);
    kill(m_pid, SIGCONT);
    int status = 0;
    if (!WaitFor(m_pid, status, std::chrono::seconds(5))) {
        kill(m_pid, SIGKILL);
        waitpid(m_pid, &status, 0);
    }
}

} // namespace testsupport
