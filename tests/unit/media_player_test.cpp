/*
 * Checks the calls TMediaPlayer makes on its back end, and the state and errors it shows
 * afterwards, against a fake that records calls in order and hands out device ids. A test arms the
 * fake, presses through the control and compares media.calls, often clearing that list first to
 * drop the set-up calls. A refused open, or a press with nothing open, raises, while a failed
 * stop, rewind or query is kept in Error(). Completion notices are posted Qt events, so they take
 * effect when a test calls sendPostedEvents.
 */
#include "platform/application/application.h"
#include "platform/application/message_box.h"
#include "platform/core/dispatch.h"
#include "platform/core/exceptions.h"
#include "platform/core/scoped_override.h"
#include "platform/forms/media_player.h"
#include "support/failure_of.h"
#include "support/fake_media_backend.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <vector>

using namespace platform;
using namespace platform::media;
using testsupport::FailureOf;
using testsupport::FakeMediaBackend;
using Call = FakeMediaBackend::Call;
using Kind = FakeMediaBackend::CallKind;

namespace {

// The control is a heap object that owner destroys, so the fixture keeps just a reference. media
// stands before owner because members are destroyed in reverse order: a dying control closes its
// open device, and the fake must still exist then.
class MediaPlayerControl : public ::testing::Test {
protected:
    MediaPlayerControl() { player.SetMediaBackend(&media); }

    // Open closes an earlier device before it opens the new one, so a second call here moves on to
    // the next id rather than adding a device.
    void PlayFile(const QString& file)
    {
        player.SetFileName(file);
        player.Open();
        player.Play();
    }

    FakeMediaBackend media;
    TComponent owner{nullptr};
    TMediaPlayer& player = *new TMediaPlayer(&owner);
};

const testsupport::Failure kNothingOpen{"EMCIDeviceError", QStringLiteral("No MCI device open")};

// What one play press asks of the back end: the open, the control's own display queries, the
// rewind check, and the play that names a target for its completion notice.
std::vector<Call> OpenAndPlay(DeviceId id, const QString& file)
{
    // Open is recorded with id 0, since the device has no id before it is opened. The first Length
    // and Mode belong to Open(); Position, the second Length and Play belong to Play().
    return {
        {Kind::Open, 0, file}, {Kind::Length, id}, {Kind::Mode, id},
        {Kind::Position, id},  {Kind::Length, id}, {Kind::Play, id, {}, true},
    };
}

} // namespace

// A device left standing at its end, after its recording played through, starts over; one stopped
// part-way goes on from where it stopped.
TEST_F(MediaPlayerControl, playingAgainWithoutAnOpen_rewindsOnlyADeviceStandingAtItsEnd)
{
    PlayFile(QStringLiteral("/a.mp3"));
    // The play's notice is not delivered in this test, so no Mode query from its handling shows up
    // in the lists below.
    media.FinishPlay(1);
    media.calls.clear();
    player.Play();
    EXPECT_EQ(
        media.calls,
        (std::vector<Call>{{Kind::Position, 1}, {Kind::Length, 1}, {Kind::SeekToStart, 1}, {Kind::Play, 1, {}, true}}));
    EXPECT_EQ(media.devices.at(1).position, 0u);

    // 1200 lies short of the end, so the same two queries now lead straight to the play with no
    // seek.
    media.devices.at(1).position = 1200;
    player.Stop();
    media.calls.clear();
    player.Play();
    EXPECT_EQ(media.calls, (std::vector<Call>{{Kind::Position, 1}, {Kind::Length, 1}, {Kind::Play, 1, {}, true}}));
    EXPECT_EQ(media.Sounding(), 1);
}

TEST_F(MediaPlayerControl, aStopWithNothingOpenRaisesNoMciDeviceOpenEveryTime)
{
    for (int press = 0; press < 2; ++press)
        EXPECT_EQ(FailureOf([&] { player.Stop(); }), kNothingOpen);
    EXPECT_EQ(FailureOf([&] { player.Play(); }), kNothingOpen);
    // The check for an open device comes before any call, so the back end hears nothing.
    EXPECT_TRUE(media.calls.empty());
}

TEST_F(MediaPlayerControl, aPlayPressOpensQueriesAndPlaysWithANotice)
{
    PlayFile(QStringLiteral("/data/Dolg/joke_5.mp3"));
    EXPECT_EQ(media.calls, OpenAndPlay(1, QStringLiteral("/data/Dolg/joke_5.mp3")));
    EXPECT_TRUE(player.IsOpen());
    // The fake numbers devices from 1 in order of opening; other tests count on 2 and 3 for later
    // opens.
    EXPECT_EQ(player.DeviceID(), 1);
    EXPECT_EQ(media.Sounding(), 1);
}

TEST_F(MediaPlayerControl, eachPressClosesTheOpenDeviceFirstAndPlaysFromTheStart)
{
    PlayFile(QStringLiteral("/a.mp3"));
    media.calls.clear();
    PlayFile(QStringLiteral("/a.mp3")); // the same joke again restarts it
    std::vector<Call> expected{{Kind::Close, 1}};
    for (const Call& c : OpenAndPlay(2, QStringLiteral("/a.mp3")))
        expected.push_back(c);
    EXPECT_EQ(media.calls, expected);
    EXPECT_EQ(media.Sounding(), 2);
    EXPECT_EQ(media.devices.size(), 1u);
}

TEST_F(MediaPlayerControl, stopSilencesAndLeavesTheDeviceOpen)
{
    PlayFile(QStringLiteral("/a.mp3"));
    media.calls.clear();
    player.Stop();
    player.Stop();
    // Both stops reach the device: the control does not drop the second because the first already
    // silenced it.
    EXPECT_EQ(media.calls, (std::vector<Call>{{Kind::Stop, 1}, {Kind::Stop, 1}}));
    EXPECT_EQ(media.Sounding(), 0);
    EXPECT_TRUE(player.IsOpen());
}

TEST_F(MediaPlayerControl, aRecordingThatEndsLeavesTheDeviceOpenAndItsNoticeChangesNothingVisible)
{
    PlayFile(QStringLiteral("/a.mp3"));
    media.FinishPlay(1);
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(player.NotifyValue(), TMPNotifyValues::nvSuccessful);
    EXPECT_TRUE(player.IsOpen());
    EXPECT_NO_THROW(player.Stop());
}

TEST_F(MediaPlayerControl, aRecordingOfLengthZeroIsRewoundBeforeItPlays)
{
    // Arms the next open, so it must come before PlayFile. With length 0 the starting position 0
    // already equals the end, and the rewind check seeks although nothing was played.
    media.SetLengthOfNextOpen(0);
    PlayFile(QStringLiteral("/empty.mp3"));
    // Guards the index below. Counting from 0, the calls run Open, Length, Mode, Position, Length,
    // SeekToStart, Play, which puts the seek at 5.
    ASSERT_GE(media.calls.size(), 6u);
    EXPECT_EQ(media.calls[5], (Call{Kind::SeekToStart, 1}));
    EXPECT_EQ(media.calls.back(), (Call{Kind::Play, 1, {}, true}));
}

TEST_F(MediaPlayerControl, aFailedOpenAfterAPlayLeavesSilenceAndNoDevice)
{
    PlayFile(QStringLiteral("/a.mp3"));
    // The old device is closed before the failing open is tried, so neither its sound nor a device
    // remains.
    media.FailNextOpen(kFileNotFound, QStringLiteral("Resource not found."));
    player.SetFileName(QStringLiteral("/gone.mp3"));
    EXPECT_EQ(FailureOf([&] { player.Open(); }),
              (testsupport::Failure{"EMCIDeviceError", QStringLiteral("Resource not found.")}));
    EXPECT_EQ(player.Error(), kFileNotFound);
    EXPECT_EQ(media.Sounding(), 0);
    EXPECT_TRUE(media.devices.empty());
    EXPECT_FALSE(player.IsOpen());
    EXPECT_EQ(player.FileName(), QStringLiteral("/gone.mp3"));
    EXPECT_EQ(FailureOf([&] { player.Stop(); }), kNothingOpen);
}

TEST_F(MediaPlayerControl, anOpenErrorWithoutTextIsAnUnknownErrorCode)
{
    media.FailNextOpen(kInternal, QString());
    player.SetFileName(QStringLiteral("/a.mp3"));
    EXPECT_EQ(FailureOf([&] { player.Open(); }),
              (testsupport::Failure{"EMCIDeviceError", QStringLiteral("Unknown error code")}));
}

TEST_F(MediaPlayerControl, aFailedCloseIsRecordedAndKeepsTheDevice)
{
    PlayFile(QStringLiteral("/a.mp3"));
    // The failure is armed for one call: the first Close keeps device 1 and records the error, the
    // second succeeds, resets Error() to kNoError and brings DeviceID() back to 0, the value for
    // no device.
    media.FailNextClose(kInternal);
    player.Close();
    EXPECT_EQ(player.Error(), kInternal);
    EXPECT_TRUE(player.IsOpen());
    EXPECT_EQ(player.DeviceID(), 1);
    player.Close();
    EXPECT_EQ(player.Error(), kNoError);
    EXPECT_FALSE(player.IsOpen());
    EXPECT_EQ(player.DeviceID(), 0);
}

TEST_F(MediaPlayerControl, aDeviceThatStopsAnsweringIsForgottenSoTheNextStopSaysNothingIsOpen)
{
    PlayFile(QStringLiteral("/a.mp3"));
    // kNotResponding, unlike kInternal, makes the control give the device up: id and open state
    // are dropped at once, with no exception from the failing Stop itself.
    media.FailNextStop(kNotResponding);
    EXPECT_NO_THROW(player.Stop());
    EXPECT_EQ(player.Error(), kNotResponding);
    EXPECT_FALSE(player.IsOpen());
    EXPECT_EQ(player.DeviceID(), 0);
    EXPECT_EQ(media.Sounding(), 0);
    EXPECT_EQ(FailureOf([&] { player.Stop(); }), kNothingOpen);

    // A close inside the next open that finds the device given up does not hold the open back.
    PlayFile(QStringLiteral("/b.mp3"));
    // Device 2 is the one being closed here, so the open that follows yields 3.
    media.FailNextClose(kNotResponding);
    PlayFile(QStringLiteral("/c.mp3"));
    EXPECT_TRUE(player.IsOpen());
    EXPECT_EQ(player.DeviceID(), 3);
}

TEST_F(MediaPlayerControl, aFailedCloseInsideOpenIsNotReportedAndTheNewDeviceReplacesTheOld)
{
    PlayFile(QStringLiteral("/a.mp3"));
    // Unlike a direct Close(), where kInternal keeps the old device, the close inside Open lets
    // the new id 2 take over.
    media.FailNextClose(kInternal);
    PlayFile(QStringLiteral("/b.mp3"));
    EXPECT_EQ(player.DeviceID(), 2);
    EXPECT_TRUE(player.IsOpen());
}

TEST_F(MediaPlayerControl, theNoticeOfACutShortPlayArrivesAfterTheNextPlayStartedAndChangesNothing)
{
    PlayFile(QStringLiteral("/a.mp3"));
    PlayFile(QStringLiteral("/b.mp3"));
    // Device 1's notice was posted by the close inside the second open; it is handled only now.
    QCoreApplication::sendPostedEvents();
    // The late notice still overwrites NotifyValue, so that value may speak of a device other than
    // the one playing.
    EXPECT_EQ(player.NotifyValue(), TMPNotifyValues::nvAborted);
    EXPECT_EQ(player.DeviceID(), 2);
    EXPECT_EQ(media.Sounding(), 2);
}

TEST_F(MediaPlayerControl, destroyingTheControlClosesItsDevice)
{
    {
        // scope owns the control, so leaving the block destroys it. Clearing the list inside the
        // block leaves just the Close made on destruction.
        TComponent scope(nullptr);
        auto* other = new TMediaPlayer(&scope);
        other->SetMediaBackend(&media);
        other->SetFileName(QStringLiteral("/a.mp3"));
        other->Open();
        other->Play();
        media.calls.clear();
    }
    EXPECT_EQ(media.calls, (std::vector<Call>{{Kind::Close, 1}}));
    EXPECT_EQ(media.Sounding(), 0);
}

// A play that the back end reports as failed after it started, with a reason (its output lost),
// reaches the error box once, with the reason's text; a notice without a reason shows nothing.
TEST_F(MediaPlayerControl, aPlayLostWhileSoundingIsToldOnceWithItsReason)
{
    std::vector<QString> told;
    // Errors raised while a notice is handled end up in the dispatch sink, not in the test body;
    // the override collects their messages until the test returns.
    const ScopedOverride<ErrorSink> sink(DispatchErrorSink(), [&told](std::exception_ptr failure) {
        try {
            std::rethrow_exception(failure);
        } catch (const Exception& error) {
            told.push_back(error.Message());
        }
    });
    PlayFile(QStringLiteral("/a.mp3"));
    struct Row {
        PlayResult result;
        ErrorCode error;
        std::vector<QString> told;
    };
    const Row rows[] = {
        {PlayResult::Failure, kNoError, {}},
        {PlayResult::Successful, kNoError, {}},
        {PlayResult::Failure, kNotResponding, {QStringLiteral("The output stopped")}},
    };
    media.FailNextOpen(kNotResponding, QStringLiteral("The output stopped"));
    EXPECT_THROW(PlayFile(QStringLiteral("/b.mp3")), EMCIDeviceError); // gives the code its text
    PlayFile(QStringLiteral("/a.mp3"));
    for (const Row& row : rows) {
        told.clear();
        QCoreApplication::postEvent(player.Handle(), new PlayNotice(row.result, 1, row.error));
        QCoreApplication::sendPostedEvents();
        EXPECT_EQ(told, row.told) << static_cast<int>(row.result) << " " << row.error;
    }
    EXPECT_EQ(player.NotifyValue(), TMPNotifyValues::nvFailure);
}

TEST_F(MediaPlayerControl, aNoticeAsksForTheModeAndRecordsItsResult)
{
    PlayFile(QStringLiteral("/a.mp3"));
    media.calls.clear();
    const std::pair<PlayResult, TMPNotifyValues> rows[] = {
        {PlayResult::Superseded, TMPNotifyValues::nvSuperseded},
        {PlayResult::Failure, TMPNotifyValues::nvFailure},
        {PlayResult::Aborted, TMPNotifyValues::nvAborted},
        {PlayResult::Successful, TMPNotifyValues::nvSuccessful},
    };
    for (const auto& [result, value] : rows) {
        QCoreApplication::postEvent(player.Handle(), new PlayNotice(result, 1));
        QCoreApplication::sendPostedEvents();
        EXPECT_EQ(player.NotifyValue(), value);
    }
    // Four notices cost one Mode query each and no other call; even a Failure notice neither
    // closes nor silences the device.
    EXPECT_EQ(media.calls, std::vector<Call>(4, Call{Kind::Mode, 1}));
    EXPECT_TRUE(player.IsOpen());
    EXPECT_EQ(media.Sounding(), 1);
}

// Each sequence of calls on a device ends at its first failure, which is the error kept: a device
// that cannot tell its position is neither asked its length nor sought nor played, and one given
// up is forgotten, so the next stop says that nothing is open.
TEST_F(MediaPlayerControl, theFirstFailureEndsThePressAndIsTheErrorKept)
{
    // In the rewind row the length is 0 so that position 0 counts as the end; with 5000 the seek
    // would not be reached.
    const struct {
        const char* name;
        Kind failing;
        ErrorCode error;
        std::uint32_t length;
        std::vector<Kind> asked; // after the open's own queries
        bool openAfterwards;
    } rows[] = {
        {"position, given up", Kind::Position, kNotResponding, 5000, {Kind::Position}, false},
        {"position, broken", Kind::Position, kInternal, 5000, {Kind::Position}, true},
        {"length", Kind::Length, kInternal, 5000, {Kind::Position, Kind::Length}, true},
        {"length, given up", Kind::Length, kNotResponding, 5000, {Kind::Position, Kind::Length}, false},
        {"rewind", Kind::SeekToStart, kInternal, 0, {Kind::Position, Kind::Length, Kind::SeekToStart}, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // A row may leave its device open; closing it here keeps that Close apart from the next
        // open. With nothing open, as in the first row, Close does not raise.
        player.Close();
        media.SetLengthOfNextOpen(row.length);
        player.SetFileName(QStringLiteral("/a.mp3"));
        player.Open();
        const DeviceId device = player.DeviceID();
        media.calls.clear();
        // Armed after Open, because Open asks Length too and would use the failure up before Play.
        media.FailNext(row.failing, row.error);
        EXPECT_NO_THROW(player.Play());
        std::vector<Call> expected;
        for (Kind kind : row.asked)
            expected.push_back({kind, device});
        EXPECT_EQ(media.calls, expected);
        EXPECT_EQ(player.Error(), row.error);
        EXPECT_EQ(player.IsOpen(), row.openAfterwards);
        EXPECT_EQ(media.Sounding(), 0);
        if (!row.openAfterwards) {
            EXPECT_EQ(FailureOf([&] { player.Stop(); }), kNothingOpen);
        }
    }
}

// The open's own display queries stop at their first failure too: a device given up while its
// length is asked is not asked its mode, and no device is kept.
TEST_F(MediaPlayerControl, aDeviceGivenUpDuringTheOpensQueries_isNotAskedFurtherAndNotKept)
{
    // Armed before Open, so the Length query inside it takes the failure. The open call itself
    // succeeded, which is why nothing is raised and the error is found in Error().
    media.FailNext(Kind::Length, kNotResponding);
    player.SetFileName(QStringLiteral("/a.mp3"));
    EXPECT_NO_THROW(player.Open());
    EXPECT_EQ(media.calls, (std::vector<Call>{{Kind::Open, 0, QStringLiteral("/a.mp3")}, {Kind::Length, 1}}));
    EXPECT_EQ(player.Error(), kNotResponding);
    EXPECT_FALSE(player.IsOpen());
    EXPECT_EQ(FailureOf([&] { player.Play(); }), kNothingOpen);
}
