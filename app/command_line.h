#pragma once

// The command line, answered before anything else starts: no Qt, no GStreamer, no window.

#include <functional>
#include <optional>
#include <ostream>
#include <span>
#include <string>

namespace app {

// The user's language for the texts below: (context, text as written) gives the text to show. The
// command line stays without Qt; main() passes the program's translation in.
using Translation = std::function<std::string(const char* context, const char* sourceText)>;

// Every text as written, in English.
std::string Untranslated(const char* context, const char* sourceText);

// Answers --help and --version on `out` (exit code 0) and a wrong command line with the usage on
// `err` (exit code 2). Qt's standard options (-platform, -display, -style...) are left in place
// for the Qt application to take. Returns nothing when the player is to start: no arguments, or
// Qt's options alone. `arguments` excludes the program's own name.
std::optional<int> AnswerCommandLine(std::span<const char* const> arguments, std::ostream& out, std::ostream& err,
                                     const Translation& translate = Untranslated);

// The same over main()'s arguments, on standard output and standard error.
std::optional<int> AnswerCommandLine(int argc, char* argv[], const Translation& translate);

} // namespace app
