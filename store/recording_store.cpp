#include "store/recording_store.h"

#include "platform/system/file_stream.h"
#include "platform/system/resource_table.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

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
    platform::TFileStream file(fileName);
    if (resource.Size() > 0)
        file.WriteBuffer(resource.Bytes());
    file.Commit();
}

// A start that was killed while it wrote leaves the temporary files of TFileStream behind
// (".joke_N.mp3.<random>.tmp"); nothing else would ever remove them. Only regular files of that
// exact form in the program's own category folders go.
void RemoveLeftoverTemporaryFiles(const QString& dataFolder)
{
    static const QRegularExpression leftover(QStringLiteral("^\\.joke_[1-9][0-9]*\\.mp3\\.[0-9a-z]+\\.tmp$"));
    for (const catalogue::JokeCategory* category : catalogue::CategoriesInUnpackOrder()) {
        const QDir folder(dataFolder + kRootFolder + u'/' + FromAscii(category->folder));
        const QStringList names = folder.entryList(QDir::Files | QDir::Hidden | QDir::NoSymLinks | QDir::System);
        for (const QString& name : names) {
            if (leftover.match(name).hasMatch())
                QFile::remove(folder.filePath(name));
        }
    }
}

void UnpackRecordings()
{
    const QString resourceType = FromAscii(catalogue::kRecordingResourceType);
    // F is asked afresh for every path: the folder is not cached between steps. Directory
    // results are ignored; a missing folder shows as the failure to create its first file.
    // The first answer also serves the removal of leftovers, which comes before any writing.
    const QString dataFolder = GetSpecialFolder(UserFolder::LocalAppData);
    RemoveLeftoverTemporaryFiles(dataFolder);
    platform::CreateDirectory(dataFolder + kTempFolder);
    platform::CreateDirectory(GetSpecialFolder(UserFolder::LocalAppData) + kRootFolder);
    for (const catalogue::JokeCategory* category : catalogue::CategoriesInUnpackOrder()) {
        const QString folder = kRootFolder + u'/' + FromAscii(category->folder);
        platform::CreateDirectory(GetSpecialFolder(UserFolder::LocalAppData) + folder);
        for (const catalogue::JokeEntry& joke : catalogue::JokesOf(*category)) {
            const QString fileName = GetSpecialFolder(UserFolder::LocalAppData) + folder + u'/'
                + FromAscii(joke.FileName());
            SaveResourceToFile(resourceType, FromAscii(joke.ResourceName()), fileName);
            platform::ReleaseResourcePages(*platform::ProgramResources(), FromAscii(joke.ResourceName()), resourceType);
        }
    }
}

} // namespace store
