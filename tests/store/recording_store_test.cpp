// The store against a temporary data folder (XDG_DATA_HOME) and resource sets of the test's own.

#include "store/recording_store.h"

#include "catalogue/catalogue.h"
#include "platform/core/exceptions.h"
#include "platform/core/scoped_override.h"
#include "platform/system/file_stream.h"
#include "platform/system/folder_lock.h"
#include "platform/system/resource_table.h"
#include "platform/system/user_folders.h"
#include "tests/support/failure_of.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <map>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include <pwd.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}

namespace {

using catalogue::JokeEntry;
using testsupport::Failure;
using testsupport::FailureOf;

QString Ascii(std::string_view text)
{
    return QString::fromLatin1(text.data(), qsizetype(text.size()));
}

std::vector<const JokeEntry*> JokesInUnpackOrder()
{
    std::vector<const JokeEntry*> order;
    for (const catalogue::JokeCategory* category : catalogue::CategoriesInUnpackOrder())
        for (const JokeEntry& joke : catalogue::JokesOf(*category))
            order.push_back(&joke);
    return order;
}

const JokeEntry& JokeNamed(std::string_view resourceName)
{
    for (const JokeEntry& joke : catalogue::Jokes())
        if (joke.ResourceName() == resourceName)
            return joke;
    throw std::invalid_argument(std::string(resourceName));
}

// Recognisable bytes for one joke; generations differ in content, and odd rows of the second
// generation are shorter than the first so that rewriting has to shorten files.
std::string RecordingBytes(const JokeEntry& joke, int generation)
{
    const std::size_t size = generation == 1 ? 3000 + 61 * std::size_t(joke.n)
                                             : (joke.n % 2 ? 1500 : 4500) + 7 * std::size_t(joke.n);
    std::string bytes = "ID3" + joke.ResourceName() + "/g" + std::to_string(generation) + ":";
    while (bytes.size() < size)
        bytes += char('a' + (bytes.size() * 7 + std::size_t(generation)) % 26);
    bytes.resize(size);
    return bytes;
}

// Resources stored the way the executable stores them: type and names in upper case.
class RecordingSet {
public:
    static RecordingSet Generation(int generation)
    {
        RecordingSet set;
        for (const JokeEntry& joke : catalogue::Jokes())
            set.Put(joke.ResourceName(), RecordingBytes(joke, generation));
        return set;
    }

    void Put(const std::string& name, std::string bytes)
    {
        m_bytes[QString::fromStdString(name).toUpper().toStdString()] = std::move(bytes);
    }
    void Remove(const std::string& name) { m_bytes.erase(QString::fromStdString(name).toUpper().toStdString()); }
    const std::string& Bytes(const std::string& name) const
    {
        return m_bytes.at(QString::fromStdString(name).toUpper().toStdString());
    }

    platform::ResourceTable Module() const
    {
        std::vector<platform::ResourceTable::Entry> entries;
        for (const auto& [name, bytes] : m_bytes)
            entries.push_back({"OGGFILE", name, {reinterpret_cast<const std::byte*>(bytes.data()), bytes.size()}});
        return platform::ResourceTable(std::move(entries));
    }

private:
    std::map<std::string, std::string> m_bytes;
};

std::optional<std::string> ReadFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return file.readAll().toStdString();
}

void WriteFile(const QString& path, const std::string& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    ASSERT_EQ(file.write(bytes.data(), qint64(bytes.size())), qint64(bytes.size()));
}

QStringList EntriesOf(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

QStringList JokeFileNames(int count)
{
    QStringList names;
    for (int n = 1; n <= count; ++n)
        names << QStringLiteral("joke_%1.mp3").arg(n);
    names.sort();
    return names;
}

// Gives an environment variable a value, or takes it away, until the end of the scope, which puts
// back what was there before.
class ScopedEnvironmentVariable {
public:
    explicit ScopedEnvironmentVariable(const char* name)
        : m_name(name), m_previous(qEnvironmentVariableIsSet(name) ? std::optional(qgetenv(name)) : std::nullopt)
    {
    }
    ScopedEnvironmentVariable(const char* name, const std::optional<QString>& value) : ScopedEnvironmentVariable(name)
    {
        Set(value);
    }
    ~ScopedEnvironmentVariable() { Put(m_previous); }
    ScopedEnvironmentVariable(const ScopedEnvironmentVariable&) = delete;
    ScopedEnvironmentVariable& operator=(const ScopedEnvironmentVariable&) = delete;

    void Set(const std::optional<QString>& value)
    {
        Put(value ? std::optional(QFile::encodeName(*value)) : std::nullopt);
    }

private:
    void Put(const std::optional<QByteArray>& value) const
    {
        if (value)
            qputenv(m_name, *value);
        else
            qunsetenv(m_name);
    }

    const char* m_name;
    std::optional<QByteArray> m_previous;
};

// Makes a folder the working folder until the end of the scope.
class ScopedWorkingFolder {
public:
    explicit ScopedWorkingFolder(const QString& folder)
        : m_previous(QDir::currentPath()), m_entered(QDir::setCurrent(folder))
    {
    }
    ~ScopedWorkingFolder()
    {
        if (m_entered)
            QDir::setCurrent(m_previous);
    }
    ScopedWorkingFolder(const ScopedWorkingFolder&) = delete;
    ScopedWorkingFolder& operator=(const ScopedWorkingFolder&) = delete;

    bool Entered() const { return m_entered; }

private:
    QString m_previous;
    bool m_entered;
};

// Lowers the file-size limit so that writes past it fail with EFBIG instead of raising SIGXFSZ.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        getrlimit(RLIMIT_FSIZE, &m_previousLimit);
        struct sigaction ignore = {};
        ignore.sa_handler = SIG_IGN;
        sigaction(SIGXFSZ, &ignore, &m_previousAction);
        rlimit limit = m_previousLimit;
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &m_previousLimit);
        sigaction(SIGXFSZ, &m_previousAction, nullptr);
    }

private:
    rlimit m_previousLimit{};
    struct sigaction m_previousAction = {};
};

class RecordingStoreTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_home.isValid());
        // Below the temporary folder and not yet there: the lookup has to create it.
        m_dataHome = m_home.path() + QStringLiteral("/profile/share");
        m_dataHomeVariable.Set(m_dataHome);
    }

    void TearDown() override { store::ReleaseJokesRoot(); }

    // The user's data folder, $XDG_DATA_HOME, under which the recordings are unpacked.
    const QString& DataFolder() const { return m_dataHome; }
    QString Root() const { return DataFolder() + QStringLiteral("/Temp/Virariza_Tulv"); }
    QString PathOf(const JokeEntry& joke) const
    {
        return Root() + u'/' + Ascii(joke.category->folder) + u'/' + Ascii(joke.FileName());
    }

    static void Unpack(const RecordingSet& recordings)
    {
        const platform::ResourceTable module = recordings.Module();
        const platform::ScopedOverride instance(platform::ProgramResources(), &module);
        store::UnpackRecordings();
    }

    static std::optional<Failure> UnpackFailure(const RecordingSet& recordings)
    {
        return FailureOf([&] { Unpack(recordings); });
    }

    void ExpectTreeHolds(const RecordingSet& recordings)
    {
        for (const JokeEntry* joke : JokesInUnpackOrder())
            EXPECT_EQ(ReadFile(PathOf(*joke)), recordings.Bytes(joke->ResourceName())) << joke->ResourceName();
    }

    void ExpectNoStrayFiles()
    {
        for (const catalogue::JokeCategory& category : catalogue::Categories())
            EXPECT_EQ(EntriesOf(Root() + u'/' + Ascii(category.folder)), JokeFileNames(category.count))
                << category.folder;
    }

private:
    QTemporaryDir m_home;
    QString m_dataHome;
    ScopedEnvironmentVariable m_dataHomeVariable{"XDG_DATA_HOME"};
};

TEST_F(RecordingStoreTest, firstStart_createsTreeWithEveryRecording_andRootEndsInSeparator)
{
    int lookups = 0;
    const platform::ScopedOverride counting(platform::UserFolderLookupSeam(),
                                            [&](platform::UserFolder folder, QString& path) {
                                                ++lookups;
                                                return platform::StandardUserFolder(folder, path);
                                            });
    const RecordingSet recordings = RecordingSet::Generation(1);

    ASSERT_EQ(UnpackFailure(recordings), std::nullopt);
    store::SetJokesRoot();

    EXPECT_EQ(EntriesOf(DataFolder()), QStringList{"Temp"});
    EXPECT_EQ(EntriesOf(DataFolder() + "/Temp"), QStringList{"Virariza_Tulv"});
    EXPECT_EQ(EntriesOf(Root()), (QStringList{"Bandit", "Dolg", "Monolith", "Odinochka", "Svoboda", "Voenie"}));
    ExpectNoStrayFiles();
    ExpectTreeHolds(recordings);
    // The data folder is looked up again for every path rather than remembered: 2 parent folders,
    // 6 category folders, 68 files and the recordings root make 77 lookups. Fewer would mean an
    // answer was reused, so a lookup that failed once would spoil more than one path.
    EXPECT_EQ(lookups, 77);
    EXPECT_EQ(store::JokesRoot(), DataFolder() + "/Temp/Virariza_Tulv/");

    const JokeEntry& dolg10 = JokeNamed("djoke_10");
    EXPECT_EQ(store::PlayPath(dolg10), DataFolder() + "/Temp/Virariza_Tulv/Dolg/joke_10.mp3");
    EXPECT_EQ(ReadFile(store::PlayPath(dolg10)), recordings.Bytes("djoke_10"));
    EXPECT_EQ(ReadFile(DataFolder() + "/Temp/Virariza_Tulv/Svoboda/joke_14.mp3"), recordings.Bytes("sjoke_14"));

    store::ReleaseJokesRoot();
    EXPECT_TRUE(store::JokesRoot().isEmpty());
}

TEST_F(RecordingStoreTest, secondStart_rewritesEveryFile_andShortensLongerOldFiles)
{
    const RecordingSet first = RecordingSet::Generation(1);
    const RecordingSet second = RecordingSet::Generation(2);
    ASSERT_GT(first.Bytes("ojoke_1").size(), second.Bytes("ojoke_1").size());
    ASSERT_EQ(UnpackFailure(first), std::nullopt);

    EXPECT_EQ(UnpackFailure(second), std::nullopt);

    ExpectTreeHolds(second);
    EXPECT_EQ(QFileInfo(PathOf(JokeNamed("ojoke_1"))).size(), qint64(second.Bytes("ojoke_1").size()));
    ExpectNoStrayFiles();
}

ino_t InodeOf(const QString& path)
{
    struct stat status { };
    return ::lstat(QFile::encodeName(path).constData(), &status) == 0 ? status.st_ino : 0;
}

// A recording that already holds its bytes is not written again, so that a start needs no room
// on the disk when the install is whole; one that differs, even by a byte at the same size, is.
TEST_F(RecordingStoreTest, intactRecordings_areLeftAsTheyAre_andOnlyChangedOnesAreWritten)
{
    const RecordingSet recordings = RecordingSet::Generation(1);
    ASSERT_EQ(UnpackFailure(recordings), std::nullopt);
    std::map<std::string, ino_t> inodes;
    for (const JokeEntry* joke : JokesInUnpackOrder())
        inodes[joke->ResourceName()] = InodeOf(PathOf(*joke));
    std::string changed = recordings.Bytes("sjoke_7");
    changed.back() ^= 1;
    WriteFile(PathOf(JokeNamed("sjoke_7")), changed);
    const ino_t changedInode = InodeOf(PathOf(JokeNamed("sjoke_7")));

    {
        // Any write at all would fail.
        const FileSizeLimit noRoom(1);
        const std::optional<Failure> failure = UnpackFailure(recordings);
        ASSERT_TRUE(failure.has_value());
        EXPECT_EQ(failure->message, "Stream write error. File too large");
    }
    EXPECT_EQ(ReadFile(PathOf(JokeNamed("sjoke_7"))), changed);

    EXPECT_EQ(UnpackFailure(recordings), std::nullopt);

    ExpectTreeHolds(recordings);
    ExpectNoStrayFiles();
    for (const JokeEntry* joke : JokesInUnpackOrder()) {
        if (joke->ResourceName() == "sjoke_7")
            EXPECT_NE(InodeOf(PathOf(*joke)), changedInode);
        else
            EXPECT_EQ(InodeOf(PathOf(*joke)), inodes[joke->ResourceName()]) << joke->ResourceName();
    }
    const FileSizeLimit noRoom(1);
    EXPECT_EQ(UnpackFailure(recordings), std::nullopt);
}

// The position of each missing resource in the unpacking is written out, so these rows also pin
// down the unpack order.
struct MissingResourceCase {
    std::string missing;
    std::size_t writtenBefore;
};

// Test names and failure messages show the rows by their content, not as raw bytes.
void PrintTo(const MissingResourceCase& row, std::ostream* out)
{
    *out << row.missing << " missing, " << row.writtenBefore << " written before";
}

class MissingResourceTest : public RecordingStoreTest, public ::testing::WithParamInterface<MissingResourceCase> { };

TEST_P(MissingResourceTest, stopsAtMissingResource_keepingEarlierWrites_andLaterFilesAsTheyWere)
{
    const MissingResourceCase& row = GetParam();
    const RecordingSet old = RecordingSet::Generation(1);
    RecordingSet fresh = RecordingSet::Generation(2);
    fresh.Remove(row.missing);
    ASSERT_EQ(UnpackFailure(old), std::nullopt);

    const std::optional<Failure> failure = UnpackFailure(fresh);

    ASSERT_TRUE(failure.has_value());
    EXPECT_EQ(failure->className, "EResNotFound");
    EXPECT_EQ(failure->message, QString::fromStdString("Resource " + row.missing + " not found"));
    const std::vector<const JokeEntry*> order = JokesInUnpackOrder();
    for (std::size_t i = 0; i < order.size(); ++i) {
        const std::string name = order[i]->ResourceName();
        const RecordingSet& expected = i < row.writtenBefore ? fresh : old;
        EXPECT_EQ(ReadFile(PathOf(*order[i])), expected.Bytes(name)) << name;
    }
    EXPECT_EQ(order[row.writtenBefore]->ResourceName(), row.missing);
    ExpectNoStrayFiles();
}

INSTANTIATE_TEST_SUITE_P(RecordingStore, MissingResourceTest,
                         ::testing::Values(MissingResourceCase{"ojoke_1", 0}, MissingResourceCase{"mjoke_10", 22},
                                           MissingResourceCase{"bjoke_1", 23}, MissingResourceCase{"djoke_10", 41},
                                           MissingResourceCase{"sjoke_7", 48}, MissingResourceCase{"vjoke_12", 67}),
                         [](const auto& info) { return info.param.missing; });

TEST_F(RecordingStoreTest, missingFirstResource_onFreshStart_makesOnlyTheFoldersBeforeIt)
{
    RecordingSet recordings = RecordingSet::Generation(1);
    recordings.Remove("ojoke_1");

    const std::optional<Failure> failure = UnpackFailure(recordings);

    ASSERT_TRUE(failure.has_value());
    EXPECT_EQ(failure->message, "Resource ojoke_1 not found");
    EXPECT_EQ(EntriesOf(Root()), QStringList{"Odinochka"});
    EXPECT_EQ(EntriesOf(Root() + "/Odinochka"), QStringList{});
}

// A start killed while it wrote a recording leaves the temporary file of its unfinished write; the
// next start removes every such file in the category folders before it writes anything, even when
// its own unpacking fails at the first recording, and leaves everything else alone.
TEST_F(RecordingStoreTest, leftoverTemporaryFiles_ofAKilledStart_goBeforeUnpacking)
{
    ASSERT_EQ(UnpackFailure(RecordingSet::Generation(1)), std::nullopt);
    const QString dolg5 = PathOf(JokeNamed("djoke_5"));
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The write has begun and the process dies before it could rename or remove anything.
        platform::TFileStream unfinished(dolg5);
        std::raise(SIGKILL);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status));
    const QStringList killedLeftovers =
        QDir(Root() + "/Dolg").entryList({QStringLiteral(".joke_5.mp3.*.tmp")}, QDir::Files | QDir::Hidden);
    ASSERT_EQ(killedLeftovers.size(), 1) << "the killed write left no temporary file to clean up";

    const QStringList leftovers = {Root() + "/Odinochka/.joke_1.mp3.3k2j1z.tmp", Root() + "/Voenie/.joke_12.mp3.0.tmp"};
    const QStringList kept = {
        Root() + "/Bandit/joke_1.mp3.tmp", // not hidden: not ours
        Root() + "/Bandit/.notes.tmp", // a hidden file of someone else
        Root() + "/.joke_1.mp3.3k2j1z.tmp", // not in a category folder
        Root() + "/Svoboda/.joke_1.mp3.3k2j1z.tmp.1", // not of that form
    };
    for (const QString& path : leftovers + kept) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    }

    RecordingSet recordings = RecordingSet::Generation(2);
    recordings.Remove("ojoke_1");
    ASSERT_TRUE(UnpackFailure(recordings).has_value());

    EXPECT_TRUE(QDir(Root() + "/Dolg").entryList({QStringLiteral(".*.tmp")}, QDir::Files | QDir::Hidden).isEmpty());
    for (const QString& path : leftovers)
        EXPECT_FALSE(QFileInfo::exists(path)) << path.toStdString();
    for (const QString& path : kept)
        EXPECT_TRUE(QFileInfo::exists(path)) << path.toStdString();
}

// A running copy holds each category folder it writes into. Its temporary files look exactly like
// the leftovers of a killed start, so a start must leave them alone while the folder is held, and
// remove them once the copy is gone.
TEST_F(RecordingStoreTest, leftoverInAFolderThatAnotherCopyWrites_staysUntilThatCopyIsGone)
{
    ASSERT_EQ(UnpackFailure(RecordingSet::Generation(1)), std::nullopt);
    const QString writing = Root() + "/Dolg/.joke_5.mp3.k3v9q1.tmp";
    const QString leftover = Root() + "/Bandit/.joke_2.mp3.7x0a2c.tmp";
    for (const QString& path : {writing, leftover}) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    }
    const RecordingSet recordings = RecordingSet::Generation(2);
    {
        platform::FolderLock otherCopy(Root() + "/Dolg");
        ASSERT_TRUE(otherCopy.LockShared(std::chrono::seconds(1)));

        ASSERT_EQ(UnpackFailure(recordings), std::nullopt);

        EXPECT_TRUE(QFileInfo::exists(writing)) << "the file of a running copy was removed";
        EXPECT_FALSE(QFileInfo::exists(leftover));
        ExpectTreeHolds(recordings);
    }

    ASSERT_EQ(UnpackFailure(recordings), std::nullopt);

    EXPECT_FALSE(QFileInfo::exists(writing)) << "the file of a copy that has ended stayed";
    ExpectNoStrayFiles();
}

// Two processes unpack into one data folder at the same time, over and over: every unpacking
// succeeds and the folder ends with the 68 recordings and nothing else. Without the folder locks
// each start removed the other's temporary files, whose rename then failed.
TEST_F(RecordingStoreTest, twoCopiesUnpackingTogether_bothSucceedEveryTime)
{
    constexpr int kCopies = 2;
    constexpr int kRounds = 40;
    const RecordingSet recordings = RecordingSet::Generation(1);
    int gate[2];
    ASSERT_EQ(::pipe(gate), 0);
    std::vector<pid_t> copies;
    for (int copy = 0; copy < kCopies; ++copy) {
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // Both wait until the gate closes, then unpack as fast as they can; a child never runs
            // the test's destructors, which would remove the shared folder.
            ::close(gate[1]);
            char byte;
            while (::read(gate[0], &byte, 1) < 0 && errno == EINTR) { }
            for (int round = 0; round < kRounds; ++round) {
                if (const std::optional<Failure> failure = UnpackFailure(recordings)) {
                    std::fprintf(stderr, "copy %d, round %d: %s\n", copy, round,
                                 failure->message.toLocal8Bit().constData());
                    ::_exit(1);
                }
            }
            ::_exit(0);
        }
        copies.push_back(child);
    }
    ::close(gate[0]);
    ::close(gate[1]);

    for (const pid_t child : copies) {
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "a copy failed to unpack (see above)";
    }
    ExpectTreeHolds(recordings);
    ExpectNoStrayFiles();
}

// Something other than a folder stands on the path, or a folder with content stands where a
// recording belongs; these fail for root as well.
struct CreationFailureCase {
    const char* name;
    const char* plainFile; // below the data folder; its parents are made as folders
    const char* failingFile;
    std::size_t writtenBefore;
    const char* cause;
};

void PrintTo(const CreationFailureCase& row, std::ostream* out)
{
    *out << row.name;
}

class CreationFailureTest : public RecordingStoreTest, public ::testing::WithParamInterface<CreationFailureCase> { };

TEST_P(CreationFailureTest, failsWithRecordingsOwnPath_namingTheCause_andLeavesNothingNew)
{
    const CreationFailureCase& row = GetParam();
    const std::string blocker = "left here by someone else";
    const QString plainFile = DataFolder() + u'/' + row.plainFile;
    ASSERT_TRUE(QDir().mkpath(QFileInfo(plainFile).absolutePath()));
    WriteFile(plainFile, blocker);
    const RecordingSet recordings = RecordingSet::Generation(1);

    const std::optional<Failure> failure = UnpackFailure(recordings);

    ASSERT_TRUE(failure.has_value());
    EXPECT_EQ(failure->className, "EFCreateError");
    EXPECT_EQ(failure->message,
              QStringLiteral("Cannot create file \"%1/%2\". %3")
                  .arg(DataFolder(), row.failingFile, QString::fromUtf8(row.cause).arg(DataFolder())));
    EXPECT_EQ(ReadFile(plainFile), blocker);
    const std::vector<const JokeEntry*> order = JokesInUnpackOrder();
    for (std::size_t i = 0; i < order.size(); ++i) {
        if (i < row.writtenBefore)
            EXPECT_EQ(ReadFile(PathOf(*order[i])), recordings.Bytes(order[i]->ResourceName()));
        else
            EXPECT_FALSE(QFileInfo(PathOf(*order[i])).isFile()) << order[i]->ResourceName();
    }
    // No temporary file may stay behind in the folder of the failed recording.
    const QFileInfo failing(DataFolder() + u'/' + row.failingFile);
    for (const QString& entry : EntriesOf(failing.absolutePath()))
        EXPECT_TRUE(entry.startsWith(u"joke_")) << entry.toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    RecordingStore, CreationFailureTest,
    ::testing::Values(CreationFailureCase{"plainFileWhereRootBelongs", "Temp/Virariza_Tulv",
                                          "Temp/Virariza_Tulv/Odinochka/joke_1.mp3", 0,
                                          "\"Virariza_Tulv\" in that path is a file, not a folder"},
                      CreationFailureCase{"plainFileWhereTempBelongs", "Temp",
                                          "Temp/Virariza_Tulv/Odinochka/joke_1.mp3", 0,
                                          "\"Temp\" in that path is a file, not a folder"},
                      CreationFailureCase{"folderWithContentWhereLastSvobodaFileBelongs",
                                          "Temp/Virariza_Tulv/Svoboda/joke_14.mp3/notes.txt",
                                          "Temp/Virariza_Tulv/Svoboda/joke_14.mp3", 55,
                                          "A folder with content stands in its place; remove it"}),
    [](const auto& info) { return std::string(info.param.name); });

// Whatever else someone left where a recording belongs, and could not have meant to keep, is
// replaced without a word: an empty folder, a pipe, a link (even to a file with the same bytes,
// since the recordings are the program's own files) and a link that leads nowhere.
TEST_F(RecordingStoreTest, standInsWhereRecordingsBelong_areReplacedByTheRecordings)
{
    const RecordingSet recordings = RecordingSet::Generation(1);
    ASSERT_EQ(UnpackFailure(recordings), std::nullopt);
    const QString copy = DataFolder() + QStringLiteral("/copy.mp3");
    WriteFile(copy, recordings.Bytes("mjoke_2"));
    const QString emptyFolder = PathOf(JokeNamed("bjoke_2"));
    const QString pipe = PathOf(JokeNamed("djoke_3"));
    const QString link = PathOf(JokeNamed("mjoke_2"));
    const QString danglingLink = PathOf(JokeNamed("vjoke_12"));
    for (const QString& path : {emptyFolder, pipe, link, danglingLink})
        ASSERT_TRUE(QFile::remove(path));
    ASSERT_TRUE(QDir().mkdir(emptyFolder));
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    ASSERT_TRUE(QFile::link(copy, link));
    ASSERT_TRUE(QFile::link(DataFolder() + QStringLiteral("/nowhere"), danglingLink));

    EXPECT_EQ(UnpackFailure(recordings), std::nullopt);

    for (const QString& path : {emptyFolder, pipe, link, danglingLink}) {
        const QFileInfo file(path);
        EXPECT_TRUE(file.isFile() && !file.isSymLink()) << path.toStdString();
    }
    ExpectTreeHolds(recordings);
    ExpectNoStrayFiles();
    EXPECT_EQ(ReadFile(copy), recordings.Bytes("mjoke_2"));
}

TEST_F(RecordingStoreTest, missingResourceWhereNoFileCanBeMade_reportsTheResource)
{
    // The resource is opened before its file is created, so its absence is what is reported.
    ASSERT_TRUE(QDir().mkpath(DataFolder() + "/Temp"));
    ASSERT_NO_FATAL_FAILURE(WriteFile(Root(), "not a folder"));
    RecordingSet recordings = RecordingSet::Generation(1);
    recordings.Remove("ojoke_1");

    const std::optional<Failure> failure = UnpackFailure(recordings);

    ASSERT_TRUE(failure.has_value());
    EXPECT_EQ(failure->className, "EResNotFound");
    EXPECT_EQ(failure->message, "Resource ojoke_1 not found");
}

TEST_F(RecordingStoreTest, zeroByteResource_givesEmptyFile_replacingOldContent)
{
    ASSERT_EQ(UnpackFailure(RecordingSet::Generation(1)), std::nullopt);
    RecordingSet recordings = RecordingSet::Generation(2);
    recordings.Put("bjoke_3", "");

    ASSERT_EQ(UnpackFailure(recordings), std::nullopt);

    const QFileInfo file(PathOf(JokeNamed("bjoke_3")));
    EXPECT_TRUE(file.isFile());
    EXPECT_EQ(file.size(), 0);
    ExpectTreeHolds(recordings);
}

TEST_F(RecordingStoreTest, shortWrite_failsWithStreamWriteError_andKeepsEarlierRecording)
{
    const RecordingSet old = RecordingSet::Generation(1);
    ASSERT_EQ(UnpackFailure(old), std::nullopt);
    RecordingSet fresh = RecordingSet::Generation(2);
    // Larger than the limit by several times: the first write is cut short, the next one fails.
    fresh.Put("ojoke_5", std::string(200 * 1024, 'x'));

    std::optional<Failure> failure;
    {
        const FileSizeLimit limit(64 * 1024);
        failure = UnpackFailure(fresh);
    }

    ASSERT_TRUE(failure.has_value());
    EXPECT_EQ(failure->className, "EWriteError");
    EXPECT_EQ(failure->message, "Stream write error. File too large");
    for (int n = 1; n <= 13; ++n) {
        const std::string name = "ojoke_" + std::to_string(n);
        EXPECT_EQ(ReadFile(PathOf(JokeNamed(name))), (n < 5 ? fresh : old).Bytes(name)) << name;
    }
    ExpectNoStrayFiles();
}

struct ResourceNameCase {
    const char* stored;
    const char* asked;
    bool found;
};

void PrintTo(const ResourceNameCase& row, std::ostream* out)
{
    *out << row.asked << " asked, " << row.stored << " stored";
}

class ResourceNameTest : public RecordingStoreTest, public ::testing::WithParamInterface<ResourceNameCase> { };

TEST_P(ResourceNameTest, namesAreComparedWithoutCase_andNeverByPrefix)
{
    const ResourceNameCase& row = GetParam();
    const std::string bytes = "ID3 recording";
    const std::string old = "earlier recording";
    const QString target = DataFolder() + "/joke.mp3";
    ASSERT_TRUE(QDir().mkpath(DataFolder()));
    WriteFile(target, old);
    RecordingSet recordings;
    recordings.Put(row.stored, bytes);
    const platform::ResourceTable module = recordings.Module();
    const platform::ScopedOverride instance(platform::ProgramResources(), &module);

    const std::optional<Failure> failure = FailureOf([&] { store::SaveResourceToFile("OGGFILE", row.asked, target); });

    if (row.found) {
        EXPECT_EQ(failure, std::nullopt);
        EXPECT_EQ(ReadFile(target), bytes);
    } else {
        ASSERT_TRUE(failure.has_value());
        EXPECT_EQ(failure->className, "EResNotFound");
        EXPECT_EQ(failure->message, QStringLiteral("Resource %1 not found").arg(row.asked));
        EXPECT_EQ(ReadFile(target), old);
    }
    EXPECT_EQ(EntriesOf(DataFolder()), QStringList{"joke.mp3"});
}

INSTANTIATE_TEST_SUITE_P(RecordingStore, ResourceNameTest,
                         ::testing::Values(ResourceNameCase{"DJOKE_10", "djoke_10", true},
                                           ResourceNameCase{"VJOKE_12", "vjoke_12", true},
                                           ResourceNameCase{"DJOKE_10", "Djoke_10", true},
                                           ResourceNameCase{"DJOKE_10", "djoke_1", false},
                                           ResourceNameCase{"DJOKE_1", "djoke_10", false}),
                         [](const auto& info) { return std::string(info.param.asked) + "_in_" + info.param.stored; });

constexpr platform::UserFolder kLocal = platform::UserFolder::LocalAppData;
// A folder the lookup does not know.
constexpr auto kUnknown = static_cast<platform::UserFolder>(5);

// The lookup's answers, one per call; more calls than answers is a failure of the test.
struct LookupCase {
    const char* name;
    platform::UserFolder folder;
    std::vector<std::pair<bool, QString>> answers;
    QString result;
    std::vector<platform::UserFolder> asked;
};

void PrintTo(const LookupCase& row, std::ostream* out)
{
    *out << row.name;
}

class SpecialFolderTest : public ::testing::TestWithParam<LookupCase> { };

TEST_P(SpecialFolderTest, retriesOnceForLocalAppData_andUsesTheRetrysAnswer)
{
    const LookupCase& row = GetParam();
    std::vector<platform::UserFolder> asked;
    const platform::ScopedOverride fake(platform::UserFolderLookupSeam(),
                                        [&](platform::UserFolder folder, QString& path) {
                                            asked.push_back(folder);
                                            if (asked.size() > row.answers.size()) {
                                                ADD_FAILURE() << "looked up " << asked.size() << " times";
                                                return false;
                                            }
                                            path = row.answers[asked.size() - 1].second;
                                            return row.answers[asked.size() - 1].first;
                                        });

    QString result;
    EXPECT_NO_THROW(result = store::GetSpecialFolder(row.folder));

    EXPECT_EQ(result, row.result);
    EXPECT_EQ(asked, row.asked);
}

INSTANTIATE_TEST_SUITE_P(
    RecordingStore, SpecialFolderTest,
    ::testing::Values(
        LookupCase{"succeeds", kLocal, {{true, "/home/u/.local/share"}}, "/home/u/.local/share", {kLocal}},
        LookupCase{"failsOnce",
                   kLocal,
                   {{false, "/stale"}, {true, "/home/u/.local/share"}},
                   "/home/u/.local/share",
                   {kLocal, kLocal}},
        LookupCase{"failsTwice", kLocal, {{false, "/stale"}, {false, ""}}, "", {kLocal, kLocal}},
        LookupCase{"otherFolderFails",
                   kUnknown,
                   {{false, ""}, {true, "/home/u/.local/share"}},
                   "/home/u/.local/share",
                   {kUnknown, kLocal}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(RecordingStoreTest, lookupFailingOnceDuringUnpacking_isRetriedWithoutAWord)
{
    int lookups = 0;
    const platform::ScopedOverride failingOnce(platform::UserFolderLookupSeam(),
                                               [&](platform::UserFolder folder, QString& path) {
                                                   if (++lookups == 10) {
                                                       path = "/nowhere";
                                                       return false;
                                                   }
                                                   return platform::StandardUserFolder(folder, path);
                                               });
    const RecordingSet recordings = RecordingSet::Generation(1);

    EXPECT_EQ(UnpackFailure(recordings), std::nullopt);

    // The 76 lookups of an unpacking (the recordings root is not set here) and the one retry.
    EXPECT_EQ(lookups, 77);
    ExpectTreeHolds(recordings);
    EXPECT_FALSE(QFileInfo::exists("/nowhere"));
}

TEST_F(RecordingStoreTest, dataFolderThatCannotBeMade_isAskedTwice_andFailsAtTheFirstRecording)
{
    // A plain file where the data folder's parent belongs: the real lookup cannot create it.
    ASSERT_NO_FATAL_FAILURE(WriteFile(QFileInfo(DataFolder()).absolutePath(), "not a folder"));
    int lookups = 0;
    const platform::ScopedOverride counting(platform::UserFolderLookupSeam(),
                                            [&](platform::UserFolder folder, QString& path) {
                                                ++lookups;
                                                return platform::StandardUserFolder(folder, path);
                                            });

    EXPECT_EQ(store::GetSpecialFolder(platform::UserFolder::LocalAppData), DataFolder());
    EXPECT_EQ(lookups, 2);

    const std::optional<Failure> failure = UnpackFailure(RecordingSet::Generation(1));
    ASSERT_TRUE(failure.has_value());
    EXPECT_EQ(failure->message,
              "Cannot create file \"" + DataFolder()
                  + "/Temp/Virariza_Tulv/Odinochka/joke_1.mp3\". \"profile\" in that path is a file, "
                    "not a folder");
}

// Where the data folder is, by the XDG Base Directory rules: XDG_DATA_HOME only when absolute, and
// the home folder from the user database when HOME is unset.
TEST_F(RecordingStoreTest, dataFolder_followsTheXdgRules_andTheUserDatabaseWithoutHome)
{
    QTemporaryDir home;
    QTemporaryDir workingFolder;
    ASSERT_TRUE(home.isValid() && workingFolder.isValid());
    const ScopedWorkingFolder inWorkingFolder(workingFolder.path());
    ASSERT_TRUE(inWorkingFolder.Entered());
    ScopedEnvironmentVariable homeVariable("HOME");
    ScopedEnvironmentVariable dataHomeVariable("XDG_DATA_HOME");
    passwd* user = ::getpwuid(::getuid());
    ASSERT_NE(user, nullptr);
    const QString databaseHome = QDir::cleanPath(QFile::decodeName(user->pw_dir));

    struct Row {
        const char* name;
        std::optional<QString> home;
        std::optional<QString> dataHome;
        QString expected;
    };
    const Row rows[] = {
        {"absolute XDG_DATA_HOME", home.path(), DataFolder(), DataFolder()},
        {"relative XDG_DATA_HOME is ignored", home.path(), QStringLiteral("relative/data"),
         home.path() + "/.local/share"},
        {"empty XDG_DATA_HOME", home.path(), QString(), home.path() + "/.local/share"},
        {"no HOME: the user database", std::nullopt, std::nullopt, databaseHome + "/.local/share"},
        {"empty HOME: the user database", QString(), QStringLiteral("relative"), databaseHome + "/.local/share"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        homeVariable.Set(row.home);
        dataHomeVariable.Set(row.dataHome);
        QString path;
        EXPECT_TRUE(platform::StandardUserFolder(platform::UserFolder::LocalAppData, path));
        EXPECT_EQ(path, row.expected);
    }
    EXPECT_EQ(EntriesOf(workingFolder.path()), QStringList{}) << "a relative folder was made in the working folder";
    EXPECT_NE(databaseHome, QStringLiteral("/"));
}

} // namespace
