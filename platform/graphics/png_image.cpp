#include "platform/graphics/png_image.h"

#include "platform/core/exceptions.h"

#include <png.h>

#include <csetjmp>
#include <cstring>
#include <new>
#include <vector>

namespace platform {
namespace {

// A libpng read struct over bytes in memory, which keeps libpng's error message; destroyed on
// every path.
class PngReader {
public:
    explicit PngReader(std::span<const std::byte> data) : m_source{data, 0}
    {
        m_png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &m_message, JumpOnError, IgnoreWarning);
        if (!m_png)
            throw std::bad_alloc();
        m_info = png_create_info_struct(m_png);
        if (!m_info) {
            png_destroy_read_struct(&m_png, nullptr, nullptr);
            throw std::bad_alloc();
        }
        png_set_read_fn(m_png, &m_source, ReadFromMemory);
    }
    ~PngReader() { png_destroy_read_struct(&m_png, &m_info, nullptr); }
    PngReader(const PngReader&) = delete;
    PngReader& operator=(const PngReader&) = delete;

    // Runs `step(png, info)`; false when libpng reports an error inside it (Message() says
    // which). libpng's error callback must not return, so it longjmps back here over the step's
    // frame: the step must create nothing with a destructor, and only libpng calls in it may fail.
    template <typename Step> bool Run(Step step)
    {
        if (setjmp(png_jmpbuf(m_png)))
            return false;
        step(m_png, m_info);
        return true;
    }

    QString Message() const { return QString::fromLatin1(m_message); }

private:
    struct Source {
        std::span<const std::byte> bytes;
        std::size_t offset;
    };

    static void ReadFromMemory(png_structp png, png_bytep out, std::size_t length)
    {
        auto* source = static_cast<Source*>(png_get_io_ptr(png));
        if (length > source->bytes.size() - source->offset)
            png_error(png, "PNG data ends early");
        std::memcpy(out, source->bytes.data() + source->offset, length);
        source->offset += length;
    }

    [[noreturn]] static void JumpOnError(png_structp png, png_const_charp message)
    {
        char* kept = static_cast<char*>(png_get_error_ptr(png));
        std::strncpy(kept, message, MessageSize - 1);
        kept[MessageSize - 1] = '\0';
        png_longjmp(png, 1);
    }

    // Warnings concern ancillary chunks (text, colour profiles, damaged optional chunks), none of
    // which changes the pixels that are read.
    static void IgnoreWarning(png_structp, png_const_charp) { }

    static constexpr std::size_t MessageSize = 256;

    Source m_source;
    char m_message[MessageSize]{};
    png_structp m_png = nullptr;
    png_infop m_info = nullptr;
};

} // namespace

PngPixels DecodePng(std::span<const std::byte> data)
{
    PngReader reader(data);
    png_uint_32 width = 0;
    png_uint_32 height = 0;
    const bool headerRead = reader.Run([&](png_structp png, png_infop info) {
        png_read_info(png, info);
        const png_byte colourType = png_get_color_type(png, info);
        const bool hasTransparencyChunk = png_get_valid(png, info, PNG_INFO_tRNS) != 0;
        // Only these transformations are asked for; libpng then applies no gamma correction.
        png_set_expand(png);
        png_set_scale_16(png);
        if (colourType == PNG_COLOR_TYPE_GRAY || colourType == PNG_COLOR_TYPE_GRAY_ALPHA)
            png_set_gray_to_rgb(png);
        if ((colourType & PNG_COLOR_MASK_ALPHA) == 0 && !hasTransparencyChunk)
            png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
        png_set_interlace_handling(png);
        png_read_update_info(png, info);
        if (png_get_channels(png, info) != 4 || png_get_bit_depth(png, info) != 8)
            png_error(png, "Unsupported PNG pixel format");
        width = png_get_image_width(png, info);
        height = png_get_image_height(png, info);
    });
    if (!headerRead)
        return {QImage(), reader.Message()};

    QImage pixels(static_cast<int>(width), static_cast<int>(height), QImage::Format_RGBA8888);
    if (pixels.isNull())
        throw std::bad_alloc();
    std::vector<png_bytep> rows(height);
    for (png_uint_32 y = 0; y < height; ++y)
        rows[y] = pixels.scanLine(static_cast<int>(y));

    const bool pixelsRead = reader.Run([&](png_structp png, png_infop) {
        png_read_image(png, rows.data());
        png_read_end(png, nullptr);
    });
    if (!pixelsRead)
        return {QImage(), reader.Message()};
    return {std::move(pixels), QString()};
}

TPngImage::TPngImage(std::span<const std::byte> data)
{
    PngPixels decoded = DecodePng(data);
    if (decoded.image.isNull())
        throw EInvalidGraphic(decoded.error);
    m_pixels = std::move(decoded.image);
}

} // namespace platform
