#include "app/command_line.h"

#include <iostream>
#include <string_view>

namespace app {

namespace {

constexpr std::string_view kProgram = "anekdoty-tulv";

void WriteUsage(std::ostream& stream)
{
    stream << "Usage: " << kProgram << " [--help | --version]\n";
    stream << "Plays 68 built-in recorded jokes in Russian, sorted into six tabs.\n"
              "Without arguments it opens the player's window.\n"
              "\n"
              "  -h, --help     show this help and exit\n"
              "      --version  show the program's name and version and exit\n";
}

} // namespace

std::optional<int> AnswerCommandLine(std::span<const char* const> arguments, std::ostream& out, std::ostream& err)
{
    if (arguments.empty())
        return std::nullopt;

    bool help = false;
    bool version = false;
    for (const std::string_view argument : arguments) {
        if (argument == "--help" || argument == "-h") {
            help = true;
        } else if (argument == "--version") {
            version = true;
        } else {
            // A wrong word anywhere outweighs a good one, so a typo is never silently ignored.
            err << kProgram << ": " << (argument.starts_with('-') ? "unknown option '" : "unexpected argument '")
                << argument << "'\n";
            WriteUsage(err);
            return 2;
        }
    }
    if (help)
        WriteUsage(out);
    else if (version)
        out << kProgram << " (Анекдоты Tulv) " << TULV_VERSION << '\n';
    out.flush();
    return out ? 0 : 1;
}

std::optional<int> AnswerCommandLine(int argc, char* argv[])
{
    const std::span<const char* const> all(argv, argc > 0 ? static_cast<std::size_t>(argc) : 0);
    return AnswerCommandLine(all.empty() ? all : all.subspan(1), std::cout, std::cerr);
}

} // namespace app
