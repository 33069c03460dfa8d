/*
 * Supplies the test pictures and the reference JPEG results that decoders are compared with. A
 * picture travels to cjpeg as a binary PPM, and djpeg's PPM output is turned back into a QImage.
 * Both directions go through RunTool, which passes the data in temporary files and turns any
 * failure of the tool into an exception. cjpeg and djpeg must therefore be installed.
 */
#include "reference_tools.h"

#include "tests/support/child_process.h"

#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <stdexcept>

namespace graphics_test {
namespace {

// Runs a tool with `input` on its standard input and returns its standard output; throws when it
// cannot be started or fails. Through posix_spawn, not QProcess, which would blind
// ThreadSanitizer to the locks of the decoding threads that the tests start afterwards.
QByteArray RunTool(const QString& program, const QStringList& arguments, const QByteArray& input)
{
    // Removes the input and output files when the function returns or throws, so the output is
    // read into memory before that.
    QTemporaryDir folder;
    QFile inputFile(folder.filePath(QStringLiteral("input")));
    if (!folder.isValid() || !inputFile.open(QIODevice::WriteOnly) || inputFile.write(input) != input.size())
        throw std::runtime_error("cannot write the input of " + program.toStdString());
    // Closing flushes the buffered bytes; without it the tool could read a truncated input.
    inputFile.close();
    const testsupport::ChildFiles files{inputFile.fileName(), folder.filePath(QStringLiteral("output"))};
    const testsupport::ChildOutcome outcome = testsupport::RunChild(program, arguments, std::chrono::seconds(60),
                                                                    files);
    if (!outcome.started)
        throw std::runtime_error(program.toStdString() + " could not be started (libjpeg-turbo-progs)");
    if (!outcome.finished || outcome.exitCode != 0)
        throw std::runtime_error(program.toStdString() + " failed: " + outcome.errorOutput.toStdString());
    QFile output(files.output);
    if (!output.open(QIODevice::ReadOnly))
        throw std::runtime_error(program.toStdString() + " wrote nothing");
    return output.readAll();
}

// Expects Format_RGB888, which EncodeWithCjpeg ensures by converting first. Rows are appended one
// at a time to leave out QImage's row padding. A 2 x 1 picture becomes the header "P6", "2 1",
// "255" and six bytes of pixels.
QByteArray EncodePpm(const QImage& picture)
{
    QByteArray ppm = QByteArray("P6\n") + QByteArray::number(picture.width()) + ' '
        + QByteArray::number(picture.height()) + "\n255\n";
    for (int y = 0; y < picture.height(); ++y)
        ppm.append(reinterpret_cast<const char*>(picture.constScanLine(y)), 3 * picture.width());
    return ppm;
}

// Reads the binary PPM that djpeg writes: "P6", width, height, maximum 255, one whitespace byte.
QImage DecodePpm(const QByteArray& ppm)
{
    qsizetype position = 0;
    auto nextToken = [&] {
        while (position < ppm.size() && std::isspace(static_cast<unsigned char>(ppm[position])))
            ++position;
        const qsizetype start = position;
        while (position < ppm.size() && !std::isspace(static_cast<unsigned char>(ppm[position])))
            ++position;
        return ppm.mid(start, position - start);
    };
    const QByteArray magic = nextToken();
    const int width = nextToken().toInt();
    const int height = nextToken().toInt();
    const QByteArray maximum = nextToken();
    // Steps over exactly one whitespace byte. Skipping more would lose pixels, since a first
    // sample of 10 or 32 looks like whitespace too.
    ++position;
    // A token that is no number converts to 0 and is refused here. The remaining size must match
    // exactly: a 4 x 2 picture needs 24 bytes, so truncated output or trailing bytes throw before
    // any row is copied.
    if (magic != "P6" || maximum != "255" || width <= 0 || height <= 0
        || ppm.size() - position != qsizetype(3) * width * height)
        throw std::runtime_error("djpeg wrote no 8-bit PPM");
    QImage picture(width, height, QImage::Format_RGB888);
    for (int y = 0; y < height; ++y)
        std::memcpy(picture.scanLine(y), ppm.constData() + position + qsizetype(3) * width * y, 3 * width);
    return picture;
}

} // namespace

// A view, not a copy: the byte array must outlive the span and stay unmodified while it is used.
std::span<const std::byte> AsBytes(const QByteArray& bytes)
{
    return std::as_bytes(std::span(bytes.constData(), static_cast<std::size_t>(bytes.size())));
}

QImage TestPicture(int width, int height)
{
    QImage picture(width, height, QImage::Format_RGB888);
    std::uint32_t noise = 12345;
    for (int y = 0; y < height; ++y) {
        uchar* row = picture.scanLine(y);
        for (int x = 0; x < width; ++x) {
            // A linear congruential generator in unsigned arithmetic, which wraps modulo 2^32, so
            // the same size gives the same picture on each run. The jitter takes the upper bits,
            // as the low bits of such a generator repeat quickly; the remainder 0 to 24 becomes
            // -12 to 12.
            noise = noise * 1103515245u + 12345u;
            const int jitter = static_cast<int>((noise >> 16) % 25) - 12;
            // Vertical stripes of saturated colour every 3 pixels over two gradients.
            const bool stripe = (x / 3) % 2 == 0;
            // Columns 0 to 2 are striped, 3 to 5 show the gradient, and so on. At width 6, column
            // 3 has red 3 * 255 / 6 = 127 and blue 128 before the jitter.
            const int red = stripe ? 230 : x * 255 / width;
            const int green = (y * 255 / height + jitter);
            const int blue = stripe ? 20 : 255 - x * 255 / width;
            // The jitter can push a gradient's end out of range, for example 0 - 12, and the cast
            // alone would wrap that to 244.
            row[3 * x] = static_cast<uchar>(std::clamp(red + jitter, 0, 255));
            row[3 * x + 1] = static_cast<uchar>(std::clamp(green, 0, 255));
            row[3 * x + 2] = static_cast<uchar>(std::clamp(blue - jitter, 0, 255));
        }
    }
    return picture;
}

QByteArray EncodeWithCjpeg(const QImage& picture, const QStringList& switches)
{
    return RunTool("cjpeg", switches, EncodePpm(picture.convertToFormat(QImage::Format_RGB888)));
}

QImage DecodeWithDjpeg(const QByteArray& jpeg, const QStringList& switches)
{
    // DecodePpm understands only three-channel P6 data, so these two switches are added to
    // whatever the caller passes.
    return DecodePpm(RunTool("djpeg", switches + QStringList{"-rgb", "-ppm"}, jpeg));
}

} // namespace graphics_test
