#include "store/recording_store.h"

#include "platform/system/file_stream.h"
#include "platform/system/folder_lock.h"
#include "platform/system/resource_table.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <chrono>
#include <vector>

namespace store {
namespace {

const QString kTempFolder = QStringLiteral("/Temp");
const QString kRootFolder = QStringLiteral("/Temp/Virariza_Tulv");

QString g_jokesRoot;

QString FromAscii(std::string_view text)
{
    return QString::fromLatin1(text.data(), qsizetype(text.size()));
}

} // namespace

const QString& JokesRoot()
{
    return g_jokesRoot;
}

void SetJokesRoot()
{
    g_jokesRoot = GetSpecialFolder(UserFolder::LocalAppData) + kRootFolder + u'/';
}

void ReleaseJokesRoot()
{
    g_jokesRoot = QString();
}

QString PlayPath(const catalogue::JokeEntry& joke)
{
    return g_jokesRoot + FromAscii(joke.category->folder) + u'/' + FromAscii(joke.FileName());
}

QString GetSpecialFolder(UserFolder folder)
{
    QString path;
    if (!platform::FindOrCreateUserFolder(folder, path))
        platform::FindOrCreateUserFolder(UserFolder::LocalAppData, path);
    return path;
}

void SaveResourceToFile(const QString& resourceType, const QString& resourceName, const QString& fileName)
{
    const platform::TResourceStream resource(*platform::ProgramResources(), resourceName, resourceType);
    // A recording that is already intact is left alone: rewriting it would need room for one more
    // copy, so a full disk or a read-only folder would break an install that is whole.
    if (platform::FileHolds(fileName, resource.Bytes()))
        return;
    platform::TFileStream file(fileName);
    if (resource.Size() > 0)
        file.WriteBuffer(resource.Bytes());
    file.Commit();
}

namespace {

// How long a start waits for another copy to finish removing leftovers from a folder: that takes
// a few file removals, so only a stopped or hung copy makes the wait run out.
constexpr std::chrono::seconds kLockPatience(5);

// A start that was killed while it wrote leaves the temporary file of TFileStream behind
// (".joke_N.mp3.<random>.tmp"); nothing else would ever remove it. Only regular files of that
// exact form go.
void RemoveLeftoverTemporaryFiles(const QDir& folder)
{
    static const QRegularExpression leftover(QStringLiteral("^\\.joke_[1-9][0-9]*\\.mp3\\.[0-9a-z]+\\.tmp$"));
    const QStringList names = folder.entryList(QDir::Files | QDir::Hidden | QDir::NoSymLinks | QDir::System);
    for (const QString& name : names) {
        if (leftover.match(name).hasMatch())
            QFile::remove(folder.filePath(name));
    }
}

// Every copy holds a shared lock on a category folder from before its first temporary file there
// until it has renamed its last one, so a temporary file in a folder that nobody holds belongs to
// no running copy. Removing leftovers therefore needs the lock exclusively; when another copy
// holds it, the leftovers stay for a later start. A failure to lock never stops the unpacking.
platform::FolderLock ClaimCategoryFolder(const QString& path)
{
    platform::FolderLock lock(path);
    if (lock.TryLockExclusive())
        RemoveLeftoverTemporaryFiles(QDir(path));
    lock.LockShared(kLockPatience);
    return lock;
}

} // namespace

void UnpackRecordings()
{
    const QString resourceType = FromAscii(catalogue::kRecordingResourceType);
    const auto categories = catalogue::CategoriesInUnpackOrder();
    // Leftovers go before anything is written, even when the unpacking then fails at its first
    // recording. The first lookup of the data folder serves this and the first folder below.
    const QString dataFolder = GetSpecialFolder(UserFolder::LocalAppData);
    std::vector<platform::FolderLock> locks;
    locks.reserve(categories.size());
    for (const catalogue::JokeCategory* category : categories)
        locks.push_back(ClaimCategoryFolder(dataFolder + kRootFolder + u'/' + FromAscii(category->folder)));

    // Folder results are ignored: one that exists passes, and one that cannot be made shows as
    // the failure to create its first file.
    platform::CreateDirectory(dataFolder + kTempFolder);
    platform::CreateDirectory(GetSpecialFolder(UserFolder::LocalAppData) + kRootFolder);
    for (std::size_t i = 0; i < categories.size(); ++i) {
        const catalogue::JokeCategory& category = *categories[i];
        const QString folder = kRootFolder + u'/' + FromAscii(category.folder);
        const QString folderPath = GetSpecialFolder(UserFolder::LocalAppData) + folder;
        platform::CreateDirectory(folderPath);
        // A folder made just now holds nothing left over; it is only held while this copy writes.
        if (!locks[i].IsOpen()) {
            locks[i] = platform::FolderLock(folderPath);
            locks[i].LockShared(kLockPatience);
        }
        for (const catalogue::JokeEntry& joke : catalogue::JokesOf(category)) {
            const QString fileName = GetSpecialFolder(UserFolder::LocalAppData) + folder + u'/'
                + FromAscii(joke.FileName());
            SaveResourceToFile(resourceType, FromAscii(joke.ResourceName()), fileName);
            platform::ReleaseResourcePages(*platform::ProgramResources(), FromAscii(joke.ResourceName()), resourceType);
        }
    }
}

} // namespace store
