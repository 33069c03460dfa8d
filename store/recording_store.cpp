#include "store/recording_store.h"

#include "platform/file_stream.h"
#include "platform/resources.h"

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
    g_jokesRoot = GetSpecialFolder(CSIDL_LOCAL_APPDATA) + kRootFolder + u'/';
}

void ReleaseJokesRoot()
{
    g_jokesRoot = QString();
}

QString PlayPath(const catalogue::JokeEntry& joke)
{
    return g_jokesRoot + FromAscii(joke.category->folder) + u'/' + FromAscii(joke.FileName());
}

QString GetSpecialFolder(std::uint16_t csidl)
{
    QString path;
    if (!platform::SHGetSpecialFolderPath(csidl, path))
        platform::SHGetSpecialFolderPath(CSIDL_LOCAL_APPDATA, path);
    return path;
}

void SaveResourceToFile(const QString& resourceType, const QString& resourceName, const QString& fileName)
{
    const platform::TResourceStream resource(platform::HInstance(), resourceName, resourceType);
    platform::TFileStream file(fileName);
    if (resource.Size() > 0)
        file.WriteBuffer(resource.Bytes());
    file.Commit();
}

void UnpackRecordings()
{
    const QString resourceType = FromAscii(catalogue::kRecordingResourceType);
    // F is asked afresh for every path: the folder is not cached between steps. Directory
    // results are ignored; a missing folder shows as the failure to create its first file.
    platform::CreateDirectory(GetSpecialFolder(CSIDL_LOCAL_APPDATA) + kTempFolder);
    platform::CreateDirectory(GetSpecialFolder(CSIDL_LOCAL_APPDATA) + kRootFolder);
    for (const catalogue::JokeCategory* category : catalogue::CategoriesInUnpackOrder()) {
        const QString folder = kRootFolder + u'/' + FromAscii(category->folder);
        platform::CreateDirectory(GetSpecialFolder(CSIDL_LOCAL_APPDATA) + folder);
        for (const catalogue::JokeEntry& joke : catalogue::JokesOf(*category)) {
            const QString fileName = GetSpecialFolder(CSIDL_LOCAL_APPDATA) + folder + u'/' + FromAscii(joke.FileName());
            SaveResourceToFile(resourceType, FromAscii(joke.ResourceName()), fileName);
        }
    }
}

} // namespace store
