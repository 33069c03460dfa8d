/*
 * Each change first saves the variable's earlier state under its name, and the destructor walks
 * the saved states to restore them.
 */
#pragma once

// Sets environment variables for one test and puts them back.

#include <QByteArray>
#include <QtGlobal>

#include <map>
#include <optional>
#include <string>

namespace testsupport {

class ScopedEnvironment {
public:
    ScopedEnvironment() = default;
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;
    void Set(const char* name, const QByteArray& value)
    {
        Remember(name);
        qputenv(name, value);
    }
    void Unset(const char* name)
    {
        Remember(name);
        qunsetenv(name);
    }
    ~ScopedEnvironment()
    {
        for (const auto& [name, value] : m_saved) {
            if (value)
                qputenv(name.c_str(), *value);
            else
                qunsetenv(name.c_str());
        }
    }

private:
    void Remember(const char* name)
    {
        // Only the first change saves: with a variable at 0, setting 1 and then 2 keeps 0 as the
        // value to restore. An unset variable is saved as nullopt, so it ends unset rather than
        // empty.
        if (!m_saved.contains(name))
            m_saved[name] = qEnvironmentVariableIsSet(name) ? std::optional(qgetenv(name)) : std::nullopt;
    }
    std::map<std::string, std::optional<QByteArray>> m_saved;
};

} // namespace testsupport
