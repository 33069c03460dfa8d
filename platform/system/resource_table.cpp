#include "platform/system/resource_table.h"

#include "platform/core/exceptions.h"

namespace platform {
namespace {

bool SameIgnoringCase(std::string_view stored, QStringView asked)
{
    return asked.compare(QLatin1StringView(stored.data(), qsizetype(stored.size())), Qt::CaseInsensitive) == 0;
}


} // namespace

ResourceTable::ResourceTable(std::vector<Entry> entries) : m_entries(std::move(entries)) {}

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

TResourceStream::TResourceStream(const ResourceTable& table, const QString& resourceName, const QString& resourceType)
{
    std::optional<ResourceBytes> found = table.Find(resourceType, resourceName);
    if (!found)
        throw EResNotFound(QStringLiteral("Resource %1 not found").arg(resourceName));
    m_bytes = *found;
}

} // namespace platform
