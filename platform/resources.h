#pragma once

#include <QString>

#include <cstddef>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace platform {

using ResourceBytes = std::span<const std::byte>;

// A set of named resources, like the resource section of an executable module. Names and types
// are stored in upper case and looked up without regard to case.
class ResourceModule {
public:
    struct Entry {
        std::string_view type;
        std::string_view name;
        ResourceBytes bytes;
    };

    ResourceModule() = default;
    explicit ResourceModule(std::vector<Entry> entries);

    std::optional<ResourceBytes> Find(QStringView type, QStringView name) const;
    const std::vector<Entry>& Entries() const { return m_entries; }

private:
    std::vector<Entry> m_entries;
};

// The module that the program's code reads its resources from. The executable sets it to its
// embedded resources at start; tests set a module of their own.
const ResourceModule& HInstance();
void SetHInstance(const ResourceModule& module);

// Restores the previous module when it goes out of scope.
class ScopedHInstance {
public:
    explicit ScopedHInstance(const ResourceModule& module);
    ~ScopedHInstance();
    ScopedHInstance(const ScopedHInstance&) = delete;
    ScopedHInstance& operator=(const ScopedHInstance&) = delete;

private:
    const ResourceModule* m_previous;
};

// A read-only view of one resource's bytes, straight from the module's memory.
// Throws EResNotFound "Resource <name> not found" when the module has no such resource.
class TResourceStream {
public:
    TResourceStream(const ResourceModule& module, const QString& resourceName, const QString& resourceType);

    ResourceBytes Bytes() const { return m_bytes; }
    std::size_t Size() const { return m_bytes.size(); }

private:
    ResourceBytes m_bytes;
};

} // namespace platform
