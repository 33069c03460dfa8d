#pragma once

#include <QString>

#include <functional>

namespace platform {

// The user's folders that the program knows by role.
enum class UserFolder {
    // Where per-user application data lives: $XDG_DATA_HOME, by default ~/.local/share.
    LocalAppData,
};

// Looks up a user folder and creates it when missing. Returns false when the folder is unknown
// or cannot be created; path then holds whatever location could be determined, which may be
// nothing. On success path has no trailing separator.
bool FindOrCreateUserFolder(UserFolder folder, QString& path);

// The lookup over the desktop's standard locations: $XDG_DATA_HOME when it is an absolute path
// (a relative one is ignored, as the XDG Base Directory rules say), else DataHome's default.
bool StandardUserFolder(UserFolder folder, QString& path);

// $HOME, or when it is unset or empty the home folder that the user database gives for this
// user; empty when neither knows one.
QString HomeFolder();
// $XDG_DATA_HOME if absolute, else HomeFolder() + "/.local/share"; empty without a home folder.
QString DataHomeFolder();

// The lookup behind FindOrCreateUserFolder; tests replace it to count lookups or make them fail.
using UserFolderLookup = std::function<bool(UserFolder folder, QString& path)>;
UserFolderLookup& UserFolderLookupSeam();

} // namespace platform
