#pragma once

// Unpacking of the recordings at start-up and the recordings root the play handlers read.
// Everything here runs on the user-interface thread.

#include "catalogue/catalogue.h"
#include "platform/special_folders.h"

#include <QString>

#include <cstdint>

namespace store {

using platform::CSIDL_LOCAL_APPDATA;

// The root folder of the recordings, F + "/Temp/Virariza_Tulv/" with its trailing separator.
// Empty until SetJokesRoot().
const QString& JokesRoot();
// Start-up step 3: JokesRoot becomes GetSpecialFolder(CSIDL_LOCAL_APPDATA) + "/Temp/Virariza_Tulv/".
void SetJokesRoot();
// Frees JokesRoot at program end; it is empty afterwards.
void ReleaseJokesRoot();

// The recording a play button plays: JokesRoot + folder + "/" + file name.
QString PlayPath(const catalogue::JokeEntry& joke);

// The path of a special folder, created when missing. A failed lookup is asked once more for
// CSIDL_LOCAL_APPDATA and that answer is returned whatever it is; nothing is reported.
QString GetSpecialFolder(std::uint16_t csidl);

// Copies the named resource of platform::HInstance() into fileName. The resource is opened
// before the file is created. Throws EResNotFound, EFCreateError or EWriteError.
void SaveResourceToFile(const QString& resourceType, const QString& resourceName, const QString& fileName);

// Start-up step 1: creates the folder tree under F and writes all 68 recordings in unpack order.
// The first failure ends it; files written before stay.
void UnpackRecordings();

} // namespace store
