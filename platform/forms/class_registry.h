#pragma once

#include "platform/core/components.h"

#include <QString>

namespace platform {

// The component classes a layout may name, each registered by the unit that defines it (a
// static ComponentClass object beside the class), so the layout reader names none of them.
using ComponentFactory = TComponent* (*)(TComponent* owner);

void RegisterComponentClass(const QString& className, ComponentFactory factory);
// nullptr when no class of that name is registered.
ComponentFactory FindComponentClass(const QString& className);

template <class T> struct ComponentClass {
    explicit ComponentClass(const char* className)
    {
        RegisterComponentClass(QLatin1StringView(className),
                               [](TComponent* owner) -> TComponent* { return new T(owner); });
    }
};

} // namespace platform
