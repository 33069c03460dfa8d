/*
 * Decides from the arguments alone whether the program ends at once with an exit code or goes on
 * to start. The argc/argv overload drops the program's own name and hands the rest to the span
 * overload, which walks it once and asks MatchQtOption about words that are not its own. The first
 * bad word ends the walk through Refuse. Help and version are only noted during the walk and
 * answered after it, so a bad word behind them still wins. The option table and the Qt lines in
 * WriteUsage are separate lists that must be kept in step.
 */
#include "app/command_line.h"

#include "platform/desktop/program_identity.h"

#include <algorithm>
#include <iostream>
#include <string>
#include <string_view>

namespace app {

namespace {

constexpr std::string_view kProgram = "anekdoty-tulv";

// The options that Qt 6 takes from any program's command line on Linux: QCoreApplication,
// QGuiApplication, QApplication and the X11 platform. Qt accepts each with one dash or two, and
// a value always as the next argument, whatever it looks like.
struct QtOption {
    std::string_view name; // without its dashes
    bool takesValue;
    bool takesAttachedValue; // also -name=value
};
constexpr QtOption kQtOptions[] = {
    {"platform", true, false},        {"platformpluginpath", true, false},
    {"platformtheme", true, false},   {"plugin", true, false},
    {"display", true, false},         {"name", true, false},
    {"visual", true, false},          {"geometry", true, false},
    {"qwindowgeometry", true, false}, {"title", true, false},
    {"qwindowtitle", true, false},    {"icon", true, false},
    {"qwindowicon", true, false},     {"style", true, true},
    {"stylesheet", true, true},       {"session", true, false},
    {"qmljsdebugger", true, true},    {"reverse", false, false},
    {"nograb", false, false},         {"dograb", false, false},
    {"testability", false, false},    {"widgetcount", false, false},
};

// Alone means that the word holds no `=`; the option may still need the next argument as its
// value.
enum class QtMatch { None, Alone, WithAttachedValue };

QtMatch MatchQtOption(std::string_view argument, const QtOption*& option)
{
    // Two dashes are tested first, because `--style` also starts with one. A bare `-` or `--`
    // leaves an empty name, which matches no entry.
    if (argument.starts_with("--"))
        argument.remove_prefix(2);
    else if (argument.starts_with('-'))
        argument.remove_prefix(1);
    else
        return QtMatch::None;
    // Without `=`, find gives npos and the name is the whole word. `-style=fusion` gives `style`,
    // 5 characters of 12, and the difference in length reveals the attached value below.
    const std::string_view name = argument.substr(0, argument.find('='));
    const auto found = std::find_if(std::begin(kQtOptions), std::end(kQtOptions),
                                    [name](const QtOption& known) { return known.name == name; });
    if (found == std::end(kQtOptions))
        return QtMatch::None;
    option = found;
    if (name.size() == argument.size())
        return QtMatch::Alone;
    // An attached value on an option that does not take one, as in `-platform=xcb`, counts as no
    // match, so the caller refuses it as unknown.
    return found->takesAttachedValue ? QtMatch::WithAttachedValue : QtMatch::None;
}

// Each text goes through `translate` by that name, which is how lupdate finds it.
void WriteUsage(std::ostream& stream, const Translation& translate)
{
    stream << translate("CommandLine", "Usage:") << ' ' << kProgram << " [--help | --version] [Qt option...]\n";
    stream << translate("CommandLine",
                        "Plays 68 built-in recorded jokes in Russian, sorted into six tabs.\n"
                        "Without arguments it opens the player's window.\n"
                        "\n"
                        "  -h, --help     show this help and exit\n"
                        "      --version  show the program's name and version and exit\n"
                        "\n"
                        "Qt's standard options go on to Qt, with one dash or two:\n");
    stream << "  -platform NAME[:OPTIONS]  -platformpluginpath PATH  -platformtheme NAME\n"
              "  -plugin NAME  -display DISPLAY  -name NAME  -visual ID\n"
              "  -geometry GEOMETRY (-qwindowgeometry)  -title TITLE (-qwindowtitle)\n"
              "  -icon ICON (-qwindowicon)  -style STYLE  -stylesheet FILE  -session ID\n"
              "  -qmljsdebugger ARGS  -reverse  -nograb  -dograb  -testability  -widgetcount\n";
}

int Refuse(std::ostream& err, const Translation& translate, const std::string& complaint, std::string_view argument)
{
    err << kProgram << ": " << complaint << " '" << argument << "'\n";
    WriteUsage(err, translate);
    return 2;
}

} // namespace

std::string Untranslated(const char*, const char* sourceText)
{
    return sourceText;
}

std::optional<int> AnswerCommandLine(std::span<const char* const> arguments, std::ostream& out, std::ostream& err,
                                     const Translation& translate)
{
    bool help = false;
    bool version = false;
    // The index also moves inside the body: an option that takes a value skips the next argument
    // unread, so in `-title --help` the second word is the title and no help is shown. With
    // `-title` last, the index reaches the size and the line is refused.
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string_view argument = arguments[i];
        const QtOption* qtOption = nullptr;
        if (argument == "--help" || argument == "-h") {
            help = true;
        } else if (argument == "--version") {
            version = true;
        } else if (const QtMatch match = MatchQtOption(argument, qtOption); match != QtMatch::None) {
            // Qt itself would quietly ignore a value that is missing; a launcher's mistake shows here.
            if (match == QtMatch::Alone && qtOption->takesValue && ++i == arguments.size())
                return Refuse(err, translate, translate("CommandLine", "missing value after"), argument);
        } else {
            // A wrong word anywhere outweighs a good one, so a typo is never silently ignored.
            return Refuse(err, translate,
                          argument.starts_with('-') ? translate("CommandLine", "unknown option")
                                                    : translate("CommandLine", "unexpected argument"),
                          argument);
        }
    }
    if (!help && !version)
        return std::nullopt;
    // Help wins when both were asked for, in either order.
    if (help)
        WriteUsage(out, translate);
    else
        out << kProgram << " (" << platform::desktop::kProgramName << ") " << TULV_VERSION << '\n';
    // Flushing first brings a failed write, such as to a full disk, into the stream's state, so
    // the exit code can report it as 1.
    out.flush();
    return out ? 0 : 1;
}

std::optional<int> AnswerCommandLine(int argc, char* argv[], const Translation& translate)
{
    const std::span<const char* const> all(argv, argc > 0 ? static_cast<std::size_t>(argc) : 0);
    // subspan(1) on an empty span is undefined, so an empty argument list is passed on as it is.
    return AnswerCommandLine(all.empty() ? all : all.subspan(1), std::cout, std::cerr, translate);
}

} // namespace app
