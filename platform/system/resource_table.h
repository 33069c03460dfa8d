#pragma once

#include <QString>

#include <cstddef>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace platform {

using ResourceBytes = std::span<const std::byte>;

// A set of named resources, like the resource section of an executable. Names and types are
// stored in upper case and looked up without regard to case.
class ResourceTable {
public:
    struct Entry {
        std::string_view type;
        std::string_view name;
        ResourceBytes bytes;
    };

    ResourceTable() = default;
    explicit ResourceTable(std::vector<Entry> entries);

    std::optional<ResourceBytes> Find(QStringView type, QStringView name) const;
    const std::vector<Entry>& Entries() const { return m_entries; }

private:
    std::vector<Entry> m_entries;
};

// The table that the program's code reads its resources from: empty until the entry point sets
// it to the executable's embedded resources; tests put in a table of their own.
const ResourceTable*& ProgramResources();

// Gives back the memory that reading the resource `resourceName` of `resourceType` has made
// resident, for a resource that is not needed again soon (a recording once it is written out).
// Only the whole pages that lie in a read-only segment of the loaded program are dropped; they are
// read again from the executable file should they be touched later, so the bytes stay valid.
// Resources held anywhere else (a test's table on the heap) and unknown names are left alone.
void ReleaseResourcePages(const ResourceTable& table, const QString& resourceName, const QString& resourceType);

// A read-only view of one resource's bytes, straight from the table's memory.
// Throws EResNotFound "Resource <name> not found" when the table has no such resource.
class TResourceStream {
public:
    TResourceStream(const ResourceTable& table, const QString& resourceName, const QString& resourceType);

    ResourceBytes Bytes() const { return m_bytes; }
    std::size_t Size() const { return m_bytes.size(); }

private:
    ResourceBytes m_bytes;
};

} // namespace platform
