#pragma once

#include <type_traits>
#include <utility>

namespace platform {

// Replaces a process-wide value for the life of this object and then puts the old one back.
// Every seam that the entry point sets up and tests replace (the resource table, the media back
// end, the error-box handler, ...) is a variable reached through a function returning a
// reference, overridden only through this, so setting and restoring look the same everywhere:
//
//     const ScopedOverride backend(DefaultMediaBackend(), &fake);
template <class T> class [[nodiscard]] ScopedOverride {
public:
    ScopedOverride(T& slot, std::type_identity_t<T> value)
        : m_slot(slot), m_previous(std::exchange(slot, std::move(value)))
    {
    }
    ~ScopedOverride() { m_slot = std::move(m_previous); }
    ScopedOverride(const ScopedOverride&) = delete;
    ScopedOverride& operator=(const ScopedOverride&) = delete;

private:
    T& m_slot;
    T m_previous;
};

} // namespace platform
