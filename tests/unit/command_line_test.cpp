/*
 * Checks how the program's arguments become an exit code and text on two streams. A table of
 * argument lists goes through AnswerCommandLine with string streams in place of the real ones, and
 * ExpectOutput compares each stream with the kind of output its row names. No exit code means that
 * the player may start, 0 that a request was answered, 2 that the command line was rejected. Two
 * further tests cover an output stream that fails and the overload that takes a count and an
 * argument array.
 */
#include "app/command_line.h"

#include <gtest/gtest.h>

#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Compared exactly, as the start of the usage; the text after it is only searched for option
// names, so its wording may change freely.
const std::string kUsageStart = "Usage: anekdoty-tulv [--help | --version] [Qt option...]\n";
// The whole version answer, so a new version number has to be changed here too.
const std::string kVersion = "anekdoty-tulv (Анекдоты Tulv) 0.2\n";

enum class Output { Nothing, Usage, Version };

// Both streams are stated in each row, so a row also proves that the stream it does not use stayed
// empty.
struct Case {
    std::vector<const char*> arguments;
    std::optional<int> exitCode;
    Output out;
    Output err;
    std::string complaint; // the line before the usage on standard error
};

void ExpectOutput(const std::string& text, Output expected, const std::string& complaint)
{
    switch (expected) {
    case Output::Nothing: EXPECT_EQ(text, ""); break;
    case Output::Version: EXPECT_EQ(text, kVersion); break;
    case Output::Usage:
        // The complaint has to come directly before the usage. A text shorter than the prefix
        // makes substr return what there is, and the comparison fails instead of throwing.
        EXPECT_EQ(text.substr(0, complaint.size() + kUsageStart.size()), complaint + kUsageStart);
        EXPECT_NE(text.find("--help"), std::string::npos) << text;
        EXPECT_NE(text.find("--version"), std::string::npos) << text;
        for (const char* qtOption : {"-platform", "-display", "-style", "-stylesheet", "-geometry", "-reverse"})
            EXPECT_NE(text.find(qtOption), std::string::npos) << qtOption << " is not named in " << text;
        break;
    }
}

} // namespace

TEST(CommandLine, answersHelpAndVersionAndRejectsEverythingElse_table)
{
    // The rows also fix which argument wins: help beats version, and one bad argument beats both,
    // so "--help --nope" gives 2 and no help on standard output.
    const std::vector<Case> cases = {
        {{}, std::nullopt, Output::Nothing, Output::Nothing, ""},
        {{"--version"}, 0, Output::Version, Output::Nothing, ""},
        {{"--help"}, 0, Output::Usage, Output::Nothing, ""},
        {{"-h"}, 0, Output::Usage, Output::Nothing, ""},
        {{"--version", "--help"}, 0, Output::Usage, Output::Nothing, ""},
        {{"--version", "--version"}, 0, Output::Version, Output::Nothing, ""},
        {{"--verbose"}, 2, Output::Nothing, Output::Usage, "anekdoty-tulv: unknown option '--verbose'\n"},
        {{"--Version"}, 2, Output::Nothing, Output::Usage, "anekdoty-tulv: unknown option '--Version'\n"},
        {{"--version=2"}, 2, Output::Nothing, Output::Usage, "anekdoty-tulv: unknown option '--version=2'\n"},
        {{"-v"}, 2, Output::Nothing, Output::Usage, "anekdoty-tulv: unknown option '-v'\n"},
        {{"-"}, 2, Output::Nothing, Output::Usage, "anekdoty-tulv: unknown option '-'\n"},
        {{"--"}, 2, Output::Nothing, Output::Usage, "anekdoty-tulv: unknown option '--'\n"},
        // Qt's own options are left for Qt, with one dash or two, each with its value.
        {{"-platform", "offscreen"}, std::nullopt, Output::Nothing, Output::Nothing, ""},
        {{"--platform", "xcb", "-display", ":1", "-style", "Fusion", "-reverse"},
         std::nullopt,
         Output::Nothing,
         Output::Nothing,
         ""},
        {{"-style=Fusion", "-stylesheet=a.qss", "-qwindowtitle", "Jokes", "--version"},
         0,
         Output::Version,
         Output::Nothing,
         ""},
        // A value is the next argument whatever it looks like, as Qt takes it.
        {{"-qwindowtitle", "--version"}, std::nullopt, Output::Nothing, Output::Nothing, ""},
        {{"-name", "tulv", "--help"}, 0, Output::Usage, Output::Nothing, ""},
        {{"-title", "-platform"}, std::nullopt, Output::Nothing, Output::Nothing, ""},
        {{"-platform"}, 2, Output::Nothing, Output::Usage, "anekdoty-tulv: missing value after '-platform'\n"},
        {{"-platform=xcb"}, 2, Output::Nothing, Output::Usage, "anekdoty-tulv: unknown option '-platform=xcb'\n"},
        {{"-dpi", "96"}, 2, Output::Nothing, Output::Usage, "anekdoty-tulv: unknown option '-dpi'\n"},
        {{"-platformx", "xcb"}, 2, Output::Nothing, Output::Usage, "anekdoty-tulv: unknown option '-platformx'\n"},
        {{"-reverse", "joke.mp3"},
         2,
         Output::Nothing,
         Output::Usage,
         "anekdoty-tulv: unexpected argument 'joke.mp3'\n"},
        {{"joke.mp3"}, 2, Output::Nothing, Output::Usage, "anekdoty-tulv: unexpected argument 'joke.mp3'\n"},
        {{""}, 2, Output::Nothing, Output::Usage, "anekdoty-tulv: unexpected argument ''\n"},
        {{"--help", "--nope"}, 2, Output::Nothing, Output::Usage, "anekdoty-tulv: unknown option '--nope'\n"},
        {{"--nope", "--version"}, 2, Output::Nothing, Output::Usage, "anekdoty-tulv: unknown option '--nope'\n"},
    };
    for (const Case& c : cases) {
        std::string line;
        // The brackets keep an empty argument visible in the trace, as " []".
        for (const char* argument : c.arguments)
            line += std::string(" [") + argument + "]";
        SCOPED_TRACE("arguments:" + line);
        std::ostringstream out;
        std::ostringstream err;
        EXPECT_EQ(app::AnswerCommandLine(c.arguments, out, err), c.exitCode);
        ExpectOutput(out.str(), c.out, "");
        ExpectOutput(err.str(), c.err, c.complaint);
    }
}

TEST(CommandLine, reportsFailure_whenTheAnswerCannotBeWritten)
{
    const std::vector<const char*> arguments = {"--version"};
    std::ostringstream out;
    // With badbit set every write to the stream fails, so the version cannot be delivered and the
    // result is 1, not 0.
    out.setstate(std::ios::badbit);
    std::ostringstream err;
    EXPECT_EQ(app::AnswerCommandLine(arguments, out, err), 1);
}

TEST(CommandLine, skipsTheProgramName_andStartsThePlayerWithoutArguments)
{
    char name[] = "/usr/bin/anekdoty-tulv";
    // Laid out like main's argv, with a null pointer after the last argument.
    char* onlyName[] = {name, nullptr};
    EXPECT_EQ(app::AnswerCommandLine(1, onlyName, app::Untranslated), std::nullopt);
    // A count of 0 leaves not even a program name to skip; the result must be the same as for a
    // name alone.
    EXPECT_EQ(app::AnswerCommandLine(0, onlyName, app::Untranslated), std::nullopt);
}
