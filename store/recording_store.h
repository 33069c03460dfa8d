#pragma once

// Unpacking of the recordings at start-up and the recordings root the play handlers read.
// Everything here runs on the user-interface thread.

#include "catalogue/catalogue.h"
#include "platform/system/user_folders.h"

#include <QString>

#include <cstdint>

namespace store {

using platform::UserFolder;

// The root folder of the recordings, F + "/Temp/Virariza_Tulv/" with its trailing separator.
// Empty until SetJokesRoot().
const QString& JokesRoot();
// Run at start-up once the recordings are unpacked: JokesRoot becomes
// GetSpecialFolder(UserFolder::LocalAppData) + "/Temp/Virariza_Tulv/".
void SetJokesRoot();
// Frees JokesRoot at program end; it is empty afterwards.
void ReleaseJokesRoot();

// The recording a play button plays: JokesRoot + folder + "/" + file name.
QString PlayPath(const catalogue::JokeEntry& joke);

// The path of a user folder, created when missing. A failed lookup is asked once more for
// UserFolder::LocalAppData and that answer is returned whatever it is; nothing is reported.
QString GetSpecialFolder(platform::UserFolder folder);

// Copies the named resource of *platform::ProgramResources() into fileName. The resource is opened
// before the file is created. Throws EResNotFound, EFCreateError or EWriteError.
void SaveResourceToFile(const QString& resourceType, const QString& resourceName, const QString& fileName);

// Run first at start-up: creates the folder tree under F and writes all 68 recordings in unpack order.
// The first failure ends it; files written before stay.
void UnpackRecordings();

} // namespace store
