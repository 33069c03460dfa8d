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
    for (TComponent* component : m_components) {
        // Qt folds case one code unit for one, so names of different lengths never match; the
        // length test spares most of the comparisons over the form's two hundred components.
        if (component->m_name.size() == name.size() && component->m_name.compare(name, Qt::CaseInsensitive) == 0)
            return component;
    }
    return nullptr;
}

} // namespace platform
