#pragma once

#include <QString>

#include <cstdint>
#include <functional>

namespace platform {

// Shell folder numbers. Only the user's local application-data folder is known here.
inline constexpr std::uint16_t CSIDL_LOCAL_APPDATA = 0x001C;

// Looks up a special folder and creates it when missing. Returns false when the folder is
// unknown or cannot be created; path then holds whatever location could be determined, which
// may be nothing. On success path has no trailing separator.
bool SHGetSpecialFolderPath(std::uint16_t csidl, QString& path);

// The lookup over the platform's standard locations: the local application-data folder is
// QStandardPaths' GenericDataLocation ($XDG_DATA_HOME, by default ~/.local/share).
bool StandardSpecialFolderPath(std::uint16_t csidl, QString& path);

using SpecialFolderLookup = std::function<bool(std::uint16_t csidl, QString& path)>;

// Replaces the lookup behind SHGetSpecialFolderPath until it goes out of scope, so tests can
// count lookups or make them fail.
class ScopedSpecialFolderLookup {
public:
    explicit ScopedSpecialFolderLookup(SpecialFolderLookup lookup);
    ~ScopedSpecialFolderLookup();
    ScopedSpecialFolderLookup(const ScopedSpecialFolderLookup&) = delete;
    ScopedSpecialFolderLookup& operator=(const ScopedSpecialFolderLookup&) = delete;

private:
    SpecialFolderLookup m_previous;
};

} // namespace platform
