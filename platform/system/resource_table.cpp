#include "platform/system/resource_table.h"

#include "platform/core/exceptions.h"

#include <elf.h>
#include <link.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>

namespace platform {
namespace {

bool SameIgnoringCase(std::string_view stored, QStringView asked)
{
    return asked.compare(QLatin1StringView(stored.data(), qsizetype(stored.size())), Qt::CaseInsensitive) == 0;
}

// Whether [begin, end) lies wholly in a loadable segment that is mapped from a file and never
// writable: only there can dropped pages come back unchanged.
bool InReadOnlyImage(std::uintptr_t begin, std::uintptr_t end)
{
    struct Range {
        std::uintptr_t begin, end;
        bool found = false;
    } range{begin, end};
    dl_iterate_phdr(
        [](dl_phdr_info* info, std::size_t, void* data) {
            auto* r = static_cast<Range*>(data);
            for (ElfW(Half) i = 0; i < info->dlpi_phnum; ++i) {
                const ElfW(Phdr)& segment = info->dlpi_phdr[i];
                if (segment.p_type != PT_LOAD || (segment.p_flags & PF_W))
                    continue;
                const std::uintptr_t start = info->dlpi_addr + segment.p_vaddr;
                // Only the part backed by the file: what lies past p_filesz is zero-filled memory.
                if (r->begin >= start && r->end <= start + segment.p_filesz) {
                    r->found = true;
                    return 1;
                }
            }
            return 0;
        },
        &range);
    return range.found;
}

} // namespace

ResourceTable::ResourceTable(std::vector<Entry> entries) : m_entries(std::move(entries)) { }

std::optional<ResourceBytes> ResourceTable::Find(QStringView type, QStringView name) const
{
    for (const Entry& entry : m_entries) {
        if (SameIgnoringCase(entry.type, type) && SameIgnoringCase(entry.name, name))
            return entry.bytes;
    }
    return std::nullopt;
}

const ResourceTable*& ProgramResources()
{
    static const ResourceTable empty;
    static const ResourceTable* table = &empty;
    return table;
}

void ReleaseResourcePages(const ResourceTable& table, const QString& resourceName, const QString& resourceType)
{
    const std::optional<ResourceBytes> bytes = table.Find(resourceType, resourceName);
    if (!bytes || bytes->empty())
        return;
    const auto page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
    const auto begin = reinterpret_cast<std::uintptr_t>(bytes->data());
    const std::uintptr_t end = begin + bytes->size();
    // Whole pages only: the partial pages at either end may hold bytes of other data.
    const std::uintptr_t first = (begin + page - 1) / page * page;
    const std::uintptr_t last = end / page * page;
    if (first >= last || !InReadOnlyImage(begin, end))
        return;
    ::madvise(reinterpret_cast<void*>(first), last - first, MADV_DONTNEED);
}

TResourceStream::TResourceStream(const ResourceTable& table, const QString& resourceName, const QString& resourceType)
{
    std::optional<ResourceBytes> found = table.Find(resourceType, resourceName);
    if (!found)
        throw EResNotFound(QStringLiteral("Resource %1 not found").arg(resourceName));
    m_bytes = *found;
}

} // namespace platform
