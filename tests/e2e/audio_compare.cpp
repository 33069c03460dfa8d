// Compares sound captured from the PulseAudio null sink with reference decodes.
//
//   e2e_audio_compare match CAPTURE REFERENCE...
//       For each reference, prints "CORRELATION LAG_MS NAME": the best normalised correlation of
//       the RMS envelopes (20 ms windows) when the reference's start is placed at some point in
//       the capture, and where that point lies. The capture must hold the start of the recording.
//   e2e_audio_compare rms FILE [FROM_S [TO_S]]
//       Prints the RMS level of the stretch as a fraction of full scale.
//
// FILE, CAPTURE and REFERENCE are 16-bit PCM: a WAV file, or raw little-endian mono at the rate
// given by the CAPTURE_RATE environment variable (44100 when unset). Several channels are mixed
// to one.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

struct Sound {
    int rate = 0;
    std::vector<double> samples; // mono, -1 .. 1
};

std::uint32_t Le32(const unsigned char* p)
{
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
}

std::uint16_t Le16(const unsigned char* p)
{
    return std::uint16_t(p[0] | p[1] << 8);
}

void AppendPcm16(Sound& sound, const unsigned char* data, std::size_t bytes, int channels)
{
    const std::size_t frames = bytes / (2u * unsigned(channels));
    sound.samples.reserve(sound.samples.size() + frames);
    for (std::size_t f = 0; f < frames; ++f) {
        double sum = 0;
        for (int c = 0; c < channels; ++c)
            sum += std::int16_t(Le16(data + 2 * (f * unsigned(channels) + unsigned(c))));
        sound.samples.push_back(sum / channels / 32768.0);
    }
}

Sound Load(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read " + path);
    const std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());

    Sound sound;
    if (bytes.size() >= 12 && std::memcmp(bytes.data(), "RIFF", 4) == 0
        && std::memcmp(bytes.data() + 8, "WAVE", 4) == 0) {
        int channels = 0, bits = 0;
        std::size_t at = 12;
        while (at + 8 <= bytes.size()) {
            const std::uint32_t size = Le32(&bytes[at + 4]);
            const unsigned char* body = &bytes[at + 8];
            const std::size_t available = std::min<std::size_t>(size, bytes.size() - at - 8);
            if (std::memcmp(&bytes[at], "fmt ", 4) == 0 && available >= 16) {
                channels = Le16(body + 2);
                sound.rate = int(Le32(body + 4));
                bits = Le16(body + 14);
            } else if (std::memcmp(&bytes[at], "data", 4) == 0) {
                if (bits != 16 || channels < 1)
                    throw std::runtime_error(path + ": only 16-bit PCM is read");
                AppendPcm16(sound, body, available, channels);
                return sound;
            }
            at += 8 + size + (size & 1);
        }
        throw std::runtime_error(path + ": no data chunk");
    }
    const char* rate = std::getenv("CAPTURE_RATE");
    sound.rate = rate ? std::atoi(rate) : 44100;
    AppendPcm16(sound, bytes.data(), bytes.size(), 1);
    return sound;
}

constexpr double kWindowSeconds = 0.020;

std::vector<double> Envelope(const Sound& sound)
{
    const std::size_t window = std::size_t(sound.rate * kWindowSeconds);
    std::vector<double> envelope;
    for (std::size_t start = 0; start + window <= sound.samples.size(); start += window) {
        double sum = 0;
        for (std::size_t i = start; i < start + window; ++i)
            sum += sound.samples[i] * sound.samples[i];
        envelope.push_back(std::sqrt(sum / double(window)));
    }
    return envelope;
}

double Correlation(const double* a, const double* b, std::size_t n)
{
    double meanA = 0, meanB = 0;
    for (std::size_t i = 0; i < n; ++i) {
        meanA += a[i];
        meanB += b[i];
    }
    meanA /= double(n);
    meanB /= double(n);
    double ab = 0, aa = 0, bb = 0;
    for (std::size_t i = 0; i < n; ++i) {
        ab += (a[i] - meanA) * (b[i] - meanB);
        aa += (a[i] - meanA) * (a[i] - meanA);
        bb += (b[i] - meanB) * (b[i] - meanB);
    }
    return aa > 0 && bb > 0 ? ab / std::sqrt(aa * bb) : 0.0;
}

int Match(int argc, char** argv)
{
    const std::vector<double> capture = Envelope(Load(argv[2]));
    // At least 1.5 s of the recording must lie inside the capture for a match to count.
    const std::size_t minOverlap = std::size_t(1.5 / kWindowSeconds);
    if (capture.size() < minOverlap)
        throw std::runtime_error("the capture is shorter than 1.5 s");
    for (int r = 3; r < argc; ++r) {
        const std::vector<double> reference = Envelope(Load(argv[r]));
        double best = -1;
        std::size_t bestLag = 0;
        for (std::size_t lag = 0; lag + minOverlap <= capture.size(); ++lag) {
            const std::size_t n = std::min(capture.size() - lag, reference.size());
            if (n < minOverlap)
                break;
            const double c = Correlation(capture.data() + lag, reference.data(), n);
            if (c > best) {
                best = c;
                bestLag = lag;
            }
        }
        std::printf("%.3f %.0f %s\n", best, double(bestLag) * kWindowSeconds * 1000, argv[r]);
    }
    return 0;
}

int Rms(int argc, char** argv)
{
    const Sound sound = Load(argv[2]);
    const double from = argc > 3 ? std::atof(argv[3]) : 0.0;
    const double to = argc > 4 ? std::atof(argv[4]) : 1e9;
    const std::size_t begin = std::min(sound.samples.size(), std::size_t(std::max(0.0, from) * sound.rate));
    const std::size_t end = std::min(sound.samples.size(), std::size_t(std::max(from, to) * sound.rate));
    if (end <= begin)
        throw std::runtime_error("the stretch holds no samples");
    double sum = 0;
    for (std::size_t i = begin; i < end; ++i)
        sum += sound.samples[i] * sound.samples[i];
    std::printf("%.6f\n", std::sqrt(sum / double(end - begin)));
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    try {
        if (argc >= 4 && std::strcmp(argv[1], "match") == 0)
            return Match(argc, argv);
        if (argc >= 3 && argc <= 5 && std::strcmp(argv[1], "rms") == 0)
            return Rms(argc, argv);
        std::fprintf(stderr, "usage: e2e_audio_compare match CAPTURE REFERENCE... | rms FILE [FROM_S [TO_S]]\n");
    } catch (const std::exception& e) {
        std::fprintf(stderr, "e2e_audio_compare: %s\n", e.what());
    }
    return 1;
}
