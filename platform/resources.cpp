/*
 * Finds embedded resources by type and name in a table of entries, and keeps a pointer to the
 * program's current table. TResourceStream takes its bytes from a lookup and throws when there is
 * no match.
 */
#include "platform/resources.h"

#include "platform/exceptions.h"

namespace platform {
namespace {

bool SameIgnoringCase(std::string_view stored, QStringView asked)
{
    return asked.compare(QLatin1StringView(stored.data(), qsizetype(stored.size())), Qt::CaseInsensitive) == 0;
}

const ResourceModule& EmptyModule()
{
    // Stands in until a module is set, so HInstance always has an object to refer to.
    static const ResourceModule empty;
    return empty;
}

const ResourceModule* g_instance = nullptr;

} // namespace

ResourceModule::ResourceModule(std::vector<Entry> entries) : m_entries(std::move(entries)) {}

std::optional<ResourceBytes> ResourceModule::Find(QStringView type, QStringView name) const
{
    // Entries are searched in order, so the first of two duplicates wins.
    for (const Entry& entry : m_entries) {
        if (SameIgnoringCase(entry.type, type) && SameIgnoringCase(entry.name, name))
            return entry.bytes;
    }
    return std::nullopt;
}

const ResourceModule& HInstance()
{
    return g_instance ? *g_instance : EmptyModule();
}

void SetHInstance(const ResourceModule& module)
{
    // Only the address is kept, so the module must outlive its use here.
    g_instance = &module;
}

ScopedHInstance::ScopedHInstance(const ResourceModule& module) : m_previous(g_instance)
{
    g_instance = &module;
}

ScopedHInstance::~ScopedHInstance()
{
    // Nested scopes must end in reverse order to restore the right module.
    g_instance = m_previous;
}

TResourceStream::TResourceStream(const ResourceModule& module, const QString& resourceName, const QString& resourceType)
{
    std::optional<ResourceBytes> found = module.Find(resourceType, resourceName);
    if (!found)
        throw EResNotFound(QStringLiteral("Resource %1 not found").arg(resourceName));
    m_bytes = *found;
}

} // namespace platform
