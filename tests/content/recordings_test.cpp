// The 68 recordings as embedded: names, byte format, decodability, and the texts they were
// synthesised from.
#include "content_bytes.h"

#include "catalogue/catalogue.h"
#include "resources/embedded.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <sys/wait.h>

namespace {

using content_test::Ascii;
using content_test::Be32;
using content_test::Recording;
using content_test::StoredName;
using content_test::U8;
using Bytes = std::span<const std::byte>;

constexpr std::size_t kTagSize = 1024;
constexpr std::size_t kId3v1Size = 128;
constexpr int kSamplesPerFrame = 1152;
constexpr int kSampleRate = 44100;

struct FrameWalk {
    int frames = 0;
    std::string error; // empty when every frame from kTagSize on is as required and they tile exactly
};

// Walks the MPEG frames between the ID3v2 tag and the ID3v1 tag. Every header must say MPEG-1
// Layer III, no CRC, 48 kbit/s, 44.1 kHz, single channel; at that rate a frame is 156 bytes,
// plus one when its padding bit is set.
FrameWalk WalkFrames(Bytes mp3)
{
    FrameWalk walk;
    const std::size_t end = mp3.size() - kId3v1Size;
    std::size_t at = kTagSize;
    while (at < end) {
        if (end - at < 4)
            return {walk.frames, "truncated header at " + std::to_string(at)};
        const std::uint8_t b1 = U8(mp3, at + 1), b2 = U8(mp3, at + 2), b3 = U8(mp3, at + 3);
        if (U8(mp3, at) != 0xFF || b1 != 0xFB)
            return {walk.frames, "not an MPEG-1 Layer III frame without CRC at " + std::to_string(at)};
        if ((b2 >> 4) != 3 || (b2 & 0x0C) != 0 || (b2 & 0x01) != 0)
            return {walk.frames, "not 48 kbit/s at 44.1 kHz at " + std::to_string(at)};
        if ((b3 & 0xC0) != 0xC0)
            return {walk.frames, "not single channel at " + std::to_string(at)};
        if (walk.frames == 0) {
            // A Xing or Info header would sit right after the 17 bytes of mono side information.
            const std::string tag = Ascii(mp3, at + 4 + 17, 4);
            if (tag == "Xing" || tag == "Info")
                return {0, "first frame is a " + tag + " header"};
        }
        at += 156 + ((b2 >> 1) & 1);
        ++walk.frames;
    }
    if (at != end)
        walk.error = "last frame runs " + std::to_string(at - end) + " bytes into the ID3v1 tag";
    return walk;
}

TEST(Recordings, embedded_onceForEveryJoke_underUpperCaseNamesWithDistinctContent)
{
    std::set<std::string> expected;
    for (const catalogue::JokeEntry& joke : catalogue::Jokes())
        expected.insert(StoredName(joke));

    std::set<std::string> stored;
    std::vector<Bytes> contents;
    for (const platform::ResourceTable::Entry& entry : resources::EmbeddedResources().Entries()) {
        if (entry.type != catalogue::kRecordingResourceType)
            continue;
        EXPECT_TRUE(stored.insert(std::string(entry.name)).second) << "twice: " << entry.name;
        contents.push_back(entry.bytes);
    }
    EXPECT_EQ(contents.size(), std::size_t(catalogue::kJokeCount));
    EXPECT_EQ(stored, expected);

    for (std::size_t i = 0; i < contents.size(); ++i) {
        for (std::size_t j = i + 1; j < contents.size(); ++j) {
            EXPECT_FALSE(std::ranges::equal(contents[i], contents[j]))
                << "recordings " << i << " and " << j << " are alike";
        }
    }
}

TEST(Recordings, id3v2Tag_is1024Bytes_withGenreAnd25ByteObjectFrame_thenZeroPadding)
{
    for (const catalogue::JokeEntry& joke : catalogue::Jokes()) {
        SCOPED_TRACE(StoredName(joke));
        const Bytes mp3 = Recording(joke);
        ASSERT_GT(mp3.size(), kTagSize + kId3v1Size);
        EXPECT_EQ(Ascii(mp3, 0, 3), "ID3");
        EXPECT_EQ(U8(mp3, 3), 3) << "major version";
        EXPECT_EQ(U8(mp3, 4), 0) << "revision";
        EXPECT_EQ(U8(mp3, 5), 0) << "flags";
        // Syncsafe size of everything after the 10-byte header.
        const std::uint32_t size = U8(mp3, 6) << 21 | U8(mp3, 7) << 14 | U8(mp3, 8) << 7 | U8(mp3, 9);
        EXPECT_EQ(size + 10, kTagSize);

        ASSERT_EQ(Ascii(mp3, 10, 4), "TCON");
        const std::size_t tconEnd = 10 + 10 + Be32(mp3, 14);
        ASSERT_LT(tconEnd + 25, kTagSize);
        EXPECT_EQ(Ascii(mp3, tconEnd, 4), "GEOB");
        EXPECT_EQ(Be32(mp3, tconEnd + 4) + 10, 25u);
        const std::size_t paddingStart = tconEnd + 25;
        EXPECT_TRUE(std::all_of(mp3.begin() + paddingStart, mp3.begin() + kTagSize,
                                [](std::byte b) { return b == std::byte{0}; }));
    }
}

TEST(Recordings, audio_isConstantRateMonoFramesTilingUpToAnEmptyId3v1Tag_lasting6To52Seconds)
{
    for (const catalogue::JokeEntry& joke : catalogue::Jokes()) {
        SCOPED_TRACE(StoredName(joke));
        const Bytes mp3 = Recording(joke);
        ASSERT_GT(mp3.size(), kTagSize + kId3v1Size);
        const FrameWalk walk = WalkFrames(mp3);
        EXPECT_EQ(walk.error, "");

        const double seconds = double(walk.frames) * kSamplesPerFrame / kSampleRate;
        EXPECT_GE(seconds, 6.0);
        EXPECT_LE(seconds, 52.0);

        const Bytes id3v1 = mp3.last(kId3v1Size);
        EXPECT_EQ(Ascii(id3v1, 0, 3), "TAG");
        EXPECT_TRUE(std::all_of(id3v1.begin() + 3, id3v1.end() - 1, [](std::byte b) { return b == std::byte{0}; }))
            << "title, artist, album, year and comment must be empty";
        EXPECT_EQ(U8(id3v1, 127), 12) << "genre";
    }
}

// Runs a command and returns its exit status and everything it wrote to stdout and stderr.
std::pair<int, std::string> RunCommand(const std::string& command)
{
    std::string output;
    FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    if (!pipe)
        return {-1, output};
    char buffer[512];
    while (std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe))
        output.append(buffer, n);
    return {pclose(pipe), output};
}

// The embedded recording written into `dir` for a decoder to read; empty when it is too short to
// hold its tags or cannot be written.
std::string WrittenRecording(const QTemporaryDir& dir, const catalogue::JokeEntry& joke)
{
    const Bytes mp3 = Recording(joke);
    if (mp3.size() <= kTagSize + kId3v1Size)
        return {};
    const std::string path = dir.filePath(QString::fromStdString(joke.ResourceName() + ".mp3")).toStdString();
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(mp3.data()), std::streamsize(mp3.size()));
    return out.good() ? path : std::string();
}

// Slower than the byte checks: runs the mpg123 decoder once per recording. mpg123 exits with 0
// even after a decoding error, and -q would hide the error, so its report is read instead: no
// note, warning or error, and a decoded length that matches the frames counted.
TEST(Recordings, mpg123_decodesEveryRecordingToTheEnd_withoutComplaint)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    for (const catalogue::JokeEntry& joke : catalogue::Jokes()) {
        SCOPED_TRACE(StoredName(joke));
        const std::string path = WrittenRecording(dir, joke);
        ASSERT_FALSE(path.empty());
        const auto [status, output] = RunCommand("mpg123 -t --no-resync '" + path + "'");
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "mpg123 status " << status;
        for (const char* complaint : {"Note:", "Warning", "warning", "error", "Illegal"})
            EXPECT_EQ(output.find(complaint), std::string::npos) << output;

        // "[0:21] Decoding of joke.mp3 finished." gives the decoded length in whole seconds.
        const std::size_t finished = output.find("] Decoding of ");
        ASSERT_NE(finished, std::string::npos) << output;
        const std::size_t open = output.rfind('[', finished);
        int minutes = 0, seconds = 0;
        ASSERT_EQ(std::sscanf(output.c_str() + open, "[%d:%d]", &minutes, &seconds), 2) << output;
        const double counted = double(WalkFrames(Recording(joke)).frames) * kSamplesPerFrame / kSampleRate;
        EXPECT_NEAR(minutes * 60 + seconds, counted, 1.5);
    }
}

// ---- loudness and onset, measured on what mpg123 decodes ----

// Decodes an MP3 file to 16-bit mono samples at 44.1 kHz through mpg123; empty on failure.
std::vector<std::int16_t> DecodeToSamples(const std::string& path)
{
    std::vector<std::int16_t> samples;
    FILE* pipe = popen(("mpg123 -q -s -m -r 44100 '" + path + "' 2>/dev/null").c_str(), "r");
    if (!pipe)
        return samples;
    std::int16_t buffer[4096];
    while (std::size_t n = std::fread(buffer, sizeof buffer[0], std::size(buffer), pipe))
        samples.insert(samples.end(), buffer, buffer + n);
    if (pclose(pipe) != 0)
        samples.clear();
    return samples;
}

// One biquad section in direct form I.
struct Biquad {
    double b0, b1, b2, a1, a2;
    double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
    double operator()(double x)
    {
        const double y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
        x2 = x1, x1 = x, y2 = y1, y1 = y;
        return y;
    }
};

// EBU R128 / ITU-R BS.1770-4 integrated loudness of a mono signal, in LUFS. The two K-weighting
// stages are designed for the sample rate from the analogue parameters that give the
// standard's coefficients at 48 kHz.
double IntegratedLoudness(const std::vector<std::int16_t>& samples, double rate)
{
    const double pi = std::acos(-1.0);
    Biquad shelf{}, highPass{};
    {
        const double k = std::tan(pi * 1681.974450955533 / rate), q = 0.7071752369554196;
        const double vh = std::pow(10.0, 3.999843853973347 / 20), vb = std::pow(vh, 0.4996667741545416);
        const double a0 = 1 + k / q + k * k;
        shelf = {(vh + vb * k / q + k * k) / a0, 2 * (k * k - vh) / a0, (vh - vb * k / q + k * k) / a0,
                 2 * (k * k - 1) / a0, (1 - k / q + k * k) / a0};
    }
    {
        const double k = std::tan(pi * 38.13547087602444 / rate), q = 0.5003270373238773;
        const double a0 = 1 + k / q + k * k;
        highPass = {1, -2, 1, 2 * (k * k - 1) / a0, (1 - k / q + k * k) / a0};
    }
    std::vector<double> squares(samples.size());
    for (std::size_t i = 0; i < samples.size(); ++i) {
        const double y = highPass(shelf(samples[i] / 32768.0));
        squares[i] = y * y;
    }
    // Mean squares of 400 ms blocks overlapping by 75%.
    const std::size_t block = std::size_t(rate * 0.4), step = std::size_t(rate * 0.1);
    std::vector<double> blocks;
    for (std::size_t start = 0; start + block <= squares.size(); start += step) {
        double sum = 0;
        for (std::size_t i = start; i < start + block; ++i)
            sum += squares[i];
        blocks.push_back(sum / double(block));
    }
    auto loudness = [](double meanSquare) { return -0.691 + 10 * std::log10(meanSquare); };
    auto gatedMean = [&](double gate) {
        double sum = 0;
        int count = 0;
        for (double z : blocks) {
            if (z > 0 && loudness(z) > gate)
                sum += z, ++count;
        }
        return count ? sum / count : 0.0;
    };
    const double relativeGate = loudness(gatedMean(-70)) - 10;
    return loudness(gatedMean(std::max(relativeGate, -70.0)));
}

// True peak in dBTP: the samples oversampled four times by windowed-sinc interpolation, looked
// at only around samples within 6 dB of the sample peak (no inter-sample peak can rise above
// the neighbouring samples by more than that on speech).
double TruePeak(const std::vector<std::int16_t>& samples)
{
    const double pi = std::acos(-1.0);
    constexpr int kTaps = 16; // each side
    int samplePeak = 0;
    for (std::int16_t s : samples)
        samplePeak = std::max(samplePeak, std::abs(int(s)));
    double peak = samplePeak / 32768.0;
    const int floor = int(samplePeak / 2);
    for (std::size_t i = 0; i < samples.size(); ++i) {
        if (std::abs(int(samples[i])) < floor)
            continue;
        for (int phase = 1; phase < 4; ++phase) {
            const double t = phase / 4.0;
            double sum = 0;
            for (int k = -kTaps + 1; k <= kTaps; ++k) {
                const std::ptrdiff_t at = std::ptrdiff_t(i) + k;
                if (at < 0 || at >= std::ptrdiff_t(samples.size()))
                    continue;
                const double x = k - t;
                const double window = 0.5 + 0.5 * std::cos(pi * x / (kTaps + 1));
                sum += samples[std::size_t(at)] / 32768.0 * std::sin(pi * x) / (pi * x) * window;
            }
            peak = std::max(peak, std::abs(sum));
        }
    }
    return 20 * std::log10(peak);
}

// Every recording plays at the loudness of ordinary desktop media (-16 LUFS, EBU R128) without
// an inter-sample peak above -1 dBTP, and its speech starts at once: the decoded sound reaches
// -30 dBFS within 60 ms of its first sample (the decoder's own delay included).
TEST(Recordings, decoded_atMinus16Lufs_peaksUnderMinus1Dbtp_speechWithin60Ms)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    std::vector<double> all;
    for (const catalogue::JokeEntry& joke : catalogue::Jokes()) {
        SCOPED_TRACE(StoredName(joke));
        const std::string path = WrittenRecording(dir, joke);
        ASSERT_FALSE(path.empty());
        const std::vector<std::int16_t> samples = DecodeToSamples(path);
        ASSERT_GT(samples.size(), std::size_t(6 * kSampleRate));

        const double lufs = IntegratedLoudness(samples, kSampleRate);
        EXPECT_NEAR(lufs, -16.0, 1.5);
        EXPECT_LE(TruePeak(samples), -1.0);

        const int speech = int(32768 * std::pow(10.0, -30.0 / 20));
        const auto first = std::ranges::find_if(samples, [&](std::int16_t s) { return std::abs(int(s)) >= speech; });
        ASSERT_NE(first, samples.end());
        EXPECT_LE(double(first - samples.begin()) / kSampleRate, 0.060);
        all.push_back(lufs);
    }
    // Alike, not merely inside the bounds one by one.
    if (!all.empty()) {
        const auto [quietest, loudest] = std::ranges::minmax(all);
        EXPECT_LE(loudest - quietest, 1.5);
    }
}

// The recordings read each title aloud, so the texts they were made from must carry the
// catalogue's titles exactly.
TEST(RecordingTexts, titles_equalTheCatalogue_forEveryRecording)
{
    const char* sourceDir = std::getenv("TULV_SOURCE_DIR");
    ASSERT_NE(sourceDir, nullptr);
    std::ifstream in(std::string(sourceDir) + "/tools/content/jokes.txt");
    ASSERT_TRUE(in.is_open());

    std::map<std::string, std::string> titles;
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line.front() == '#')
            continue;
        const std::size_t first = line.find(" | ");
        const std::size_t second = line.find(" | ", first + 3);
        ASSERT_NE(second, std::string::npos) << line;
        EXPECT_GT(line.size(), second + 3) << "no joke text: " << line;
        EXPECT_TRUE(titles.emplace(line.substr(0, first), line.substr(first + 3, second - first - 3)).second) << line;
    }
    EXPECT_EQ(titles.size(), std::size_t(catalogue::kJokeCount));
    for (const catalogue::JokeEntry& joke : catalogue::Jokes()) {
        auto found = titles.find(StoredName(joke));
        ASSERT_NE(found, titles.end()) << StoredName(joke);
        EXPECT_EQ(found->second, joke.title) << StoredName(joke);
    }
}

} // namespace
