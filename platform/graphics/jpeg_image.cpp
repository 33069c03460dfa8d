#include "platform/graphics/jpeg_image.h"

#include "platform/core/exceptions.h"

#include <csetjmp>
#include <cstdio> // jpeglib.h needs FILE and size_t declared before it.
#include <new>
#include <system_error>

#include <jpeglib.h>

namespace platform {
namespace {

// A libjpeg decompressor whose errors become EInvalidGraphic; destroyed on every path.
class JpegDecompressor {
public:
    JpegDecompressor()
    {
        m_info.err = jpeg_std_error(&m_errors.pub);
        m_errors.pub.error_exit = JumpOnError;
        m_errors.pub.emit_message = JumpOnWarning;
        Run([](jpeg_decompress_struct& info) { jpeg_create_decompress(&info); });
    }
    ~JpegDecompressor() { jpeg_destroy_decompress(&m_info); }
    JpegDecompressor(const JpegDecompressor&) = delete;
    JpegDecompressor& operator=(const JpegDecompressor&) = delete;

    // Runs `step(info)`; an error that libjpeg reports inside it is thrown as EInvalidGraphic.
    // libjpeg's error callback must not return, so it longjmps back here over the step's frame:
    // the step must create nothing with a destructor, and only libjpeg calls in it may fail.
    template <typename Step> void Run(Step step)
    {
        if (setjmp(m_errors.jump))
            throw EInvalidGraphic(QString::fromLatin1(m_errors.message));
        step(m_info);
    }

private:
    struct ErrorManager {
        jpeg_error_mgr pub; // First, so that libjpeg's pointer to it points to the whole manager.
        std::jmp_buf jump;
        char message[JMSG_LENGTH_MAX];
    };

    [[noreturn]] static void JumpOnError(j_common_ptr info)
    {
        auto* errors = reinterpret_cast<ErrorManager*>(info->err);
        (*errors->pub.format_message)(info, errors->message);
        std::longjmp(errors->jump, 1);
    }

    // libjpeg only warns about data that is corrupt or ends early, and goes on with grey or
    // garbled blocks. A picture is shown whole or not at all, so such a warning fails the decode
    // too. Levels 0 and up are trace messages and are dropped.
    static void JumpOnWarning(j_common_ptr info, int level)
    {
        if (level < 0)
            JumpOnError(info);
    }

    ErrorManager m_errors{};
    jpeg_decompress_struct m_info{};
};

void SetSource(jpeg_decompress_struct& info, std::span<const std::byte> data)
{
    jpeg_mem_src(&info, reinterpret_cast<const unsigned char*>(data.data()), static_cast<unsigned long>(data.size()));
}

} // namespace

TJPEGImage::TJPEGImage(std::span<const std::byte> data) : m_data(data)
{
    JpegDecompressor decompressor;
    decompressor.Run([this](jpeg_decompress_struct& info) {
        SetSource(info, m_data);
        jpeg_read_header(&info, TRUE);
        m_width = static_cast<int>(info.image_width);
        m_height = static_cast<int>(info.image_height);
        m_components = info.num_components;
        m_progressive = info.progressive_mode != FALSE;
    });
}

namespace {

// The whole picture at 1:1 in RGB888 (see TJPEGImage::Decoded). Touches nothing but `data`, so
// that it may run on any thread.
QImage DecodePixels(std::span<const std::byte> data)
{
    JpegDecompressor decompressor;
    int width = 0;
    int height = 0;
    decompressor.Run([&](jpeg_decompress_struct& info) {
        SetSource(info, data);
        jpeg_read_header(&info, TRUE);
        info.out_color_space = JCS_RGB;
        info.scale_num = 1;
        info.scale_denom = 1;
        info.dct_method = JDCT_FLOAT;
        info.do_fancy_upsampling = TRUE;
        // A progressive picture is read completely here, into libjpeg's coefficient buffer.
        jpeg_start_decompress(&info);
        width = static_cast<int>(info.output_width);
        height = static_cast<int>(info.output_height);
    });

    QImage pixels(width, height, QImage::Format_RGB888);
    if (pixels.isNull())
        throw std::bad_alloc();

    decompressor.Run([&](jpeg_decompress_struct& info) {
        while (info.output_scanline < info.output_height) {
            JSAMPROW row = pixels.scanLine(static_cast<int>(info.output_scanline));
            jpeg_read_scanlines(&info, &row, 1);
        }
        jpeg_finish_decompress(&info);
    });
    return pixels;
}

} // namespace

const QImage& TJPEGImage::Decoded()
{
    if (IsDecoded())
        return m_decoded;
    // A decode started ahead hands over its pixels or its exception, and is then done with.
    m_decoded = m_ahead.valid() ? m_ahead.get() : DecodePixels(m_data);
    return m_decoded;
}

void TJPEGImage::DecodeAhead()
{
    if (IsDecoded() || m_ahead.valid())
        return;
    try {
        m_ahead = std::async(std::launch::async, DecodePixels, m_data);
    } catch (const std::system_error&) {
        // No thread to be had: the picture decodes on first use, as without this call.
    }
}

void TJPEGImage::ReleaseDecoded()
{
    if (m_ahead.valid())
        m_ahead.wait(); // Dropping the future below would wait anyway; its result goes unused.
    m_ahead = {};
    m_decoded = QImage();
}

} // namespace platform
