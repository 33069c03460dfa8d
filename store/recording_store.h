#pragma once

// Unpacking of the recordings at start-up and the recordings root the play handlers read.
// Everything here runs on the user-interface thread.

#include "catalogue/catalogue.h"
#include "platform/system/user_folders.h"

#include <QString>

#include <cstdint>

namespace store {

using platform::UserFolder;

// The recordings live under the user's data folder ($XDG_DATA_HOME, by default ~/.local/share):
// one folder per category below <data folder>/Temp/Virariza_Tulv/, one file joke_N.mp3 per joke.

// The root folder of the recordings, <data folder>/Temp/Virariza_Tulv/ with its trailing
// separator. Empty until SetJokesRoot().
const QString& JokesRoot();
// Run at start-up once the recordings are unpacked: JokesRoot becomes the data folder, looked up
// afresh, followed by "/Temp/Virariza_Tulv/".
void SetJokesRoot();
// Frees JokesRoot at program end; it is empty afterwards.
void ReleaseJokesRoot();

// The recording a play button plays: JokesRoot + folder + "/" + file name.
QString PlayPath(const catalogue::JokeEntry& joke);

// The path of a user folder, created when missing. A failed lookup is asked once more for
// UserFolder::LocalAppData and that answer is returned whatever it is; nothing is reported.
QString GetSpecialFolder(platform::UserFolder folder);

// Copies the named resource of *platform::ProgramResources() into fileName, unless fileName is a
// regular file that holds those very bytes already. The resource is opened before the file is
// created. Throws EResNotFound, EFCreateError or EWriteError.
void SaveResourceToFile(const QString& resourceType, const QString& resourceName, const QString& fileName);

// Run first at start-up: creates the folder tree under the data folder and writes the 68
// recordings in unpack order, each one that is not already intact. The first failure ends it;
// files written before stay.
//
// The data folder is looked up afresh for every path it forms (the two parent folders, the six
// category folders and the 68 files), never remembered, so a lookup that fails once affects one
// path only; with SetJokesRoot that is 77 lookups per start.
//
// Several copies of the program may unpack into the same folders at once; each writes through
// temporary files that it renames over the recordings. A copy killed while writing leaves its
// temporary file behind, and this removes such leftovers first, but only in a category folder
// that no running copy is writing into (see the folder locks in recording_store.cpp).
void UnpackRecordings();

} // namespace store
