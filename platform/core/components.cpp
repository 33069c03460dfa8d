#include "platform/core/components.h"

#include <algorithm>

namespace platform {

TComponent::TComponent(TComponent* owner) : m_owner(owner)
{
    if (m_owner)
        m_owner->m_components.push_back(this);
}

TComponent::~TComponent()
{
    m_destroying = true;
    while (!m_components.empty()) {
        TComponent* last = m_components.back();
        m_components.pop_back();
        last->m_owner = nullptr;
        delete last;
    }
    if (m_owner && !m_owner->m_destroying) {
        auto& siblings = m_owner->m_components;
        siblings.erase(std::remove(siblings.begin(), siblings.end(), this), siblings.end());
    }
}

TComponent* TComponent::FindComponent(QStringView name) const
{
    if (name.isEmpty())
        return nullptr;
    const QChar last = name.back().toCaseFolded();
    for (TComponent* component : m_components) {
        // Qt folds case one code unit for one, so names of different lengths never match; the
        // length test spares most of the comparisons over the form's two hundred components.
        // Names of equal length differ mostly in their running numbers, at the end, so the last
        // code unit settles most of the rest before the whole case-insensitive comparison.
        const QString& candidate = component->m_name;
        if (candidate.size() == name.size() && candidate.back().toCaseFolded() == last
            && candidate.compare(name, Qt::CaseInsensitive) == 0)
            return component;
    }
    return nullptr;
}

} // namespace platform
