#include "platform/forms/class_registry.h"

#include <map>

namespace platform {
namespace {

// Filled by static initialisers, so it is a function-local static: it exists before the first.
std::map<QString, ComponentFactory>& Registry()
{
    static std::map<QString, ComponentFactory> registry;
    return registry;
}

} // namespace

void RegisterComponentClass(const QString& className, ComponentFactory factory)
{
    Registry()[className] = factory;
}

ComponentFactory FindComponentClass(const QString& className)
{
    const auto found = Registry().find(className);
    return found == Registry().end() ? nullptr : found->second;
}

} // namespace platform
