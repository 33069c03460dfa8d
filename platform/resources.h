#pragma once
// Transitional: moved to platform/system/resource_table.h; the current table is
// ProgramResources(), replaced with ScopedOverride.
#include "platform/core/scoped_override.h"
#include "platform/system/resource_table.h"

namespace platform {
using ResourceModule = ResourceTable;
inline const ResourceTable& HInstance() { return *ProgramResources(); }
class ScopedHInstance : ScopedOverride<const ResourceTable*> {
public:
    explicit ScopedHInstance(const ResourceTable& table) : ScopedOverride(ProgramResources(), &table) {}
};
} // namespace platform
