// The tab backgrounds and button pictures as embedded, read back through libjpeg and libpng.
#include "content_bytes.h"

#include "catalogue/catalogue.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <jpeglib.h>
#include <png.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <csetjmp>
#include <cstring>
#include <functional>
#include <ranges>
#include <string>
#include <vector>

namespace {

using content_test::Embedded;
using Bytes = std::span<const std::byte>;

// ---- JPEG ----

struct JpegError {
    // Must stay the first member: libjpeg only holds a pointer to the manager, and JpegErrorExit
    // casts that pointer back to the whole JpegError.
    jpeg_error_mgr manager;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

// Takes the place of libjpeg's default handler, which would exit the test process. libjpeg does
// not expect error_exit to return, so it formats the message and then jumps to the setjmp in
// DecodeJpeg.
void JpegErrorExit(j_common_ptr info)
{
    auto* error = reinterpret_cast<JpegError*>(info->err);
    (*info->err->format_message)(info, error->message);
    std::longjmp(error->jump, 1);
}

// Ties the lifetime of libjpeg's state to a scope outside the setjmp frame, so it is released
// after an aborted decode too. It can't be copied, because info.err points into the object's own
// error member.
struct JpegDecoder {
    jpeg_decompress_struct info{};
    JpegError error{};

    JpegDecoder()
    {
        // The order matters: jpeg_std_error fills in the default handlers, so the override has to
        // follow it, and jpeg_create_decompress needs err to be set already.
        info.err = jpeg_std_error(&error.manager);
        error.manager.error_exit = JpegErrorExit;
        jpeg_create_decompress(&info);
    }
    ~JpegDecoder() { jpeg_destroy_decompress(&info); }
    JpegDecoder(const JpegDecoder&) = delete;
    JpegDecoder& operator=(const JpegDecoder&) = delete;
};

// Filled step by step by DecodeJpeg, so after a failure it may hold the header's values without a
// complete picture.
struct JpegFacts {
    bool progressive = false;
    int width = 0, height = 0, components = 0;
    J_COLOR_SPACE colourSpace = JCS_UNKNOWN;
    std::vector<unsigned char> rgb; // decoded pixels, 3 bytes each
};

// Only trivially destructible objects live in this frame, so the longjmp of a libjpeg error
// skips no destructor.
bool DecodeJpeg(JpegDecoder& decoder, Bytes data, JpegFacts& facts)
{
    jpeg_decompress_struct& info = decoder.info;
    // Returns 0 when first called. A libjpeg error during any call below comes back here with 1,
    // and the text is then in decoder.error.message.
    if (setjmp(decoder.error.jump))
        return false;
    // The source manager reads straight from this memory without copying it, so the data must stay
    // alive until decoding ends.
    jpeg_mem_src(&info, reinterpret_cast<const unsigned char*>(data.data()), static_cast<unsigned long>(data.size()));
    jpeg_read_header(&info, TRUE);
    // Can be asked only once the header has been read. It reports whether the file holds more than
    // one scan, as a progressive JPEG does.
    facts.progressive = jpeg_has_multiple_scans(&info);
    facts.width = int(info.image_width);
    facts.height = int(info.image_height);
    facts.components = info.num_components;
    facts.colourSpace = info.jpeg_color_space;
    // Has to stand between jpeg_read_header, which chooses a default output space, and
    // jpeg_start_decompress, which acts on it. The 3 bytes per pixel below depend on it.
    info.out_color_space = JCS_RGB;
    jpeg_start_decompress(&info);
    facts.rgb.resize(std::size_t(info.output_width) * info.output_height * 3);
    // jpeg_read_scanlines advances output_scanline itself, which both ends the loop and selects
    // the next destination row.
    while (info.output_scanline < info.output_height) {
        unsigned char* row = facts.rgb.data() + std::size_t(info.output_scanline) * info.output_width * 3;
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    return true;
}

struct Background {
    const char* name;
    int width, height;
};

TEST(Backgrounds, progressiveYCbCr_atTheirSizes_darkWhereTheTitlesStand)
{
    const Background backgrounds[] = {
        {"BACKGROUND_BANDIT", 400, 679}, {"BACKGROUND_DOLG", 405, 438},     {"BACKGROUND_SVOBODA", 401, 680},
        {"BACKGROUND_VOENIE", 403, 569}, {"BACKGROUND_MONOLITH", 400, 426}, {"BACKGROUND_ODINOCHKA", 405, 537},
    };
    for (const Background& expected : backgrounds) {
        SCOPED_TRACE(expected.name);
        JpegDecoder decoder;
        JpegFacts facts;
        ASSERT_TRUE(DecodeJpeg(decoder, Embedded("PICTURE", expected.name), facts)) << decoder.error.message;
        EXPECT_TRUE(facts.progressive);
        EXPECT_EQ(facts.width, expected.width);
        EXPECT_EQ(facts.height, expected.height);
        EXPECT_EQ(facts.components, 3);
        EXPECT_EQ(facts.colourSpace, JCS_YCbCr);

        // White bold titles stand at x 8..330 in rows from y 15 down to the page's bottom (433):
        // all but the brightest 1% of that area must stay dark.
        std::vector<int> lumas;
        // Starts 5 rows above the first title. The lower end is cut for pictures shorter than the
        // page, such as the 426 rows of BACKGROUND_MONOLITH.
        for (int y = 10; y < std::min(facts.height, 433); ++y) {
            for (int x = 8; x < 330; ++x) {
                const unsigned char* p = &facts.rgb[(std::size_t(y) * facts.width + x) * 3];
                // Integer luma with weights that add up to 1000, so the result stays in 0..255.
                lumas.push_back((299 * p[0] + 587 * p[1] + 114 * p[2]) / 1000);
            }
        }
        // Partial sorting is enough to put the 99th percentile in its place. With 423 rows of 322
        // pixels there are 136206 values, and the one at index 134843 is compared with the limit.
        std::ranges::nth_element(lumas, lumas.begin() + lumas.size() * 99 / 100);
        EXPECT_LE(lumas[lumas.size() * 99 / 100], 100);
    }
}

// The decoded background of a category: BACKGROUND_ followed by its folder in upper case.
JpegFacts DecodedBackground(const catalogue::JokeCategory& category)
{
    std::string name = "BACKGROUND_";
    for (char c : category.folder)
        name += char(std::toupper(static_cast<unsigned char>(c)));
    JpegDecoder decoder;
    JpegFacts facts;
    // A fatal assertion can't be used in a function that returns a value, so a failure is only
    // recorded here and the callers check for an empty rgb before they touch pixels.
    EXPECT_TRUE(DecodeJpeg(decoder, Embedded("PICTURE", name), facts)) << name << ": " << decoder.error.message;
    return facts;
}

// WCAG relative luminance of an sRGB pixel.
double RelativeLuminance(const unsigned char* p)
{
    // Undoes the sRGB transfer curve: nearly black values lie on its straight part, the rest on
    // the power part. Weighted below, black gives 0 and white gives 1.
    auto linear = [](unsigned char v) {
        const double c = v / 255.0;
        return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear(p[0]) + 0.7152 * linear(p[1]) + 0.0722 * linear(p[2]);
}

// A white bold title is at most 7.5 pixels a character wide (the window font draws about 6.7).
int TitleWidthBound(std::string_view utf8Title)
{
    // Counts every byte except UTF-8 continuation bytes (10xxxxxx), so a Cyrillic letter of two
    // bytes counts once.
    const auto characters = std::ranges::count_if(
        utf8Title, [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; });
    // Multiplying by 15 before halving gives 7.5 pixels a character in integers, plus 4 to spare:
    // 20 characters give 154.
    return int(characters * 15 / 2) + 4;
}

TEST(Backgrounds, whiteTitles_standOutAtLeast7To1_overEveryPixelUnderThem)
{
    for (const catalogue::JokeCategory& category : catalogue::Categories()) {
        SCOPED_TRACE(std::string(category.folder));
        const JpegFacts facts = DecodedBackground(category);
        ASSERT_FALSE(facts.rgb.empty());
        for (const catalogue::JokeEntry& joke : catalogue::Jokes()) {
            // Categories are matched by address, so the outer loop must bind a reference to the
            // catalogue's own element; a copy would match no joke.
            if (joke.category != &category)
                continue;
            const int top = catalogue::LabelTop(joke);
            double brightest = 0;
            // Only the part of the label that the picture covers is examined. For a label wholly
            // below the picture, brightest stays 0 and the ratio is 1.05 / 0.05 = 21.
            for (int y = top; y < std::min(top + catalogue::kLabelHeight, facts.height); ++y) {
                for (int x = catalogue::kLabelLeft;
                     x < std::min(catalogue::kLabelLeft + TitleWidthBound(joke.title), facts.width); ++x)
                    brightest = std::max(brightest,
                                         RelativeLuminance(&facts.rgb[(std::size_t(y) * facts.width + x) * 3]));
            }
            // Contrast of white, luminance 1, against the brightest pixel under the title. A ratio
            // of 7 allows a luminance of at most 0.1, as 1.05 / 0.15 = 7.
            EXPECT_GE((1.0 + 0.05) / (brightest + 0.05), 7.0) << joke.title;
        }
    }
}

// The centre of the brightest 0.5% of the visible page (405 x 433): the picture's focal point.
std::pair<double, double> FocalPoint(const JpegFacts& facts)
{
    // The index counts across the picture's full width, not the clipped one, so the remainder and
    // quotient by facts.width below give x and y back.
    std::vector<std::pair<int, int>> pixels; // luma, index
    for (int y = 0; y < std::min(facts.height, 433); ++y) {
        for (int x = 0; x < std::min(facts.width, 405); ++x) {
            const unsigned char* p = &facts.rgb[(std::size_t(y) * facts.width + x) * 3];
            pixels.emplace_back((299 * p[0] + 587 * p[1] + 114 * p[2]) / 1000, y * facts.width + x);
        }
    }
    // One pixel in 200: a 400 x 426 picture has 170400 pixels, of which 852 are averaged.
    const std::size_t brightest = pixels.size() / 200;
    // Descending order gathers the brightest pixels at the front, unsorted among themselves. Equal
    // lumas are ranked by index, which keeps the selection repeatable.
    std::ranges::nth_element(pixels, pixels.begin() + brightest, std::greater{});
    double sx = 0, sy = 0;
    for (std::size_t i = 0; i < brightest; ++i) {
        sx += pixels[i].second % facts.width;
        sy += pixels[i].second / facts.width;
    }
    return {sx / double(brightest), sy / double(brightest)};
}

// On "Монолиты" the crystal and on "Долг" the searchlight would otherwise glow behind the buttons.
TEST(Backgrounds, focalPointOfMonolithAndDolg_liesLeftOfTheButtonColumn)
{
    for (std::string_view folder : {"Monolith", "Dolg"}) {
        SCOPED_TRACE(std::string(folder));
        const auto category = std::ranges::find(catalogue::Categories(), folder, &catalogue::JokeCategory::folder);
        // Fatal, since the iterator is dereferenced next.
        ASSERT_NE(category, catalogue::Categories().end());
        const JpegFacts facts = DecodedBackground(*category);
        ASSERT_FALSE(facts.rgb.empty());
        const auto [x, y] = FocalPoint(facts);
        // The focal point must clear the left edge of the play buttons by more than 10 pixels.
        EXPECT_LT(x, catalogue::kPlayLeft - 10) << "at " << x << ", " << y;
    }
}

// ---- PNG ----

struct PngInput {
    // A view of the file and a read cursor. libpng gets a pointer to this object, so it must
    // outlive the decode.
    Bytes data;
    std::size_t at = 0;
};

// libpng expects exactly the requested number of bytes, and a short read can only be reported
// through png_error, which doesn't return. Since at never passes the size, the subtraction can't
// wrap.
void ReadFromMemory(png_structp png, png_bytep out, png_size_t length)
{
    auto* input = static_cast<PngInput*>(png_get_io_ptr(png));
    if (input->data.size() - input->at < length)
        png_error(png, "read past the end");
    std::memcpy(out, input->data.data() + input->at, length);
    input->at += length;
}

// The members are initialised in order of declaration, so png must come before info. If either
// creation fails, info is null, and testing info alone covers both.
struct PngDecoder {
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;

    ~PngDecoder() { png_destroy_read_struct(&png, &info, nullptr); }
    // Needed because declaring the deleted copy constructor suppresses the implicit default one.
    PngDecoder() = default;
    PngDecoder(const PngDecoder&) = delete;
    PngDecoder& operator=(const PngDecoder&) = delete;
};

struct PngFacts {
    png_uint_32 width = 0, height = 0;
    int bitDepth = 0, colourType = 0, interlace = 0;
    std::vector<unsigned char> rgba;

    // Does no bounds check: rgba must have been filled, and x and y must lie inside the picture.
    // In a 25-pixel-wide picture, (4, 14) starts at byte (14 * 25 + 4) * 4 = 1416.
    const unsigned char* At(int x, int y) const { return &rgba[(std::size_t(y) * width + x) * 4]; }
};

bool DecodePng(PngDecoder& decoder, PngInput& input, PngFacts& facts)
{
    // No error callbacks were given to png_create_read_struct, so libpng's default handler jumps
    // back to this point, also for the error raised in ReadFromMemory.
    if (setjmp(png_jmpbuf(decoder.png)))
        return false;
    png_set_read_fn(decoder.png, &input, ReadFromMemory);
    png_read_info(decoder.png, decoder.info);
    png_get_IHDR(decoder.png, decoder.info, &facts.width, &facts.height, &facts.bitDepth, &facts.colourType,
                 &facts.interlace, nullptr, nullptr);
    // Any other format still counts as success but leaves rgba empty, so callers have to look at
    // the reported format before using At.
    if (facts.colourType != PNG_COLOR_TYPE_RGBA || facts.bitDepth != 8)
        return true;
    facts.rgba.resize(std::size_t(facts.width) * facts.height * 4);
    std::vector<png_bytep> rows(facts.height);
    for (png_uint_32 y = 0; y < facts.height; ++y)
        rows[y] = facts.rgba.data() + std::size_t(y) * facts.width * 4;
    png_read_image(decoder.png, rows.data());
    // Reads the chunks behind the pixels up to the end marker, so a file cut off after its image
    // data fails too.
    png_read_end(decoder.png, nullptr);
    return true;
}

enum class Hue { Green, Red };

struct Button {
    const char* name;
    Hue disc;
    int symbolX, symbolY; // a pixel inside the pale symbol
};

TEST(Buttons, rgba8NonInterlaced25x25_discWithTransparentCornersSoftRimAndPaleSymbol)
{
    const Button buttons[] = {
        {"BUTTON_PLAY", Hue::Green, 11, 12},
        {"BUTTON_STOP", Hue::Red, 12, 12},
    };
    for (const Button& button : buttons) {
        SCOPED_TRACE(button.name);
        PngDecoder decoder;
        ASSERT_NE(decoder.info, nullptr);
        PngInput input{Embedded("PICTURE", button.name)};
        PngFacts facts;
        ASSERT_TRUE(DecodePng(decoder, input, facts));
        EXPECT_EQ(facts.width, 25u);
        EXPECT_EQ(facts.height, 25u);
        EXPECT_EQ(facts.bitDepth, 8);
        ASSERT_EQ(facts.colourType, PNG_COLOR_TYPE_RGBA);
        EXPECT_EQ(facts.interlace, PNG_INTERLACE_NONE);

        for (auto [x, y] : {std::pair{0, 0}, {24, 0}, {0, 24}, {24, 24}})
            EXPECT_EQ(facts.At(x, y)[3], 0) << "corner " << x << "," << y;
        // At least one pixel must be partly transparent; a hard-edged disc would have only alpha 0
        // and 255.
        const bool softRim = std::ranges::any_of(std::views::iota(0, 25 * 25), [&](int i) {
            const unsigned char a = facts.rgba[std::size_t(i) * 4 + 3];
            return a > 0 && a < 255;
        });
        EXPECT_TRUE(softRim);

        // The disc's body, left of the symbol, is opaque and of its hue.
        const unsigned char* body = facts.At(4, 14);
        EXPECT_EQ(body[3], 255);
        if (button.disc == Hue::Green) {
            // The hue's channel has to lead both others by more than 40, which a grey or weakly
            // tinted disc fails.
            EXPECT_TRUE(body[1] > body[0] + 40 && body[1] > body[2] + 40);
        } else {
            EXPECT_TRUE(body[0] > body[1] + 40 && body[0] > body[2] + 40);
        }

        const unsigned char* symbol = facts.At(button.symbolX, button.symbolY);
        EXPECT_EQ(symbol[3], 255);
        // The darkest channel decides, so the symbol must be close to white and not merely bright
        // in one colour.
        EXPECT_GE(std::min({symbol[0], symbol[1], symbol[2]}), 220) << "symbol is not pale";
    }
}

// The 50-pixel pictures are the same drawings as the 25-pixel ones at twice the pixels: each 2 x 2
// block averages to the smaller picture's pixel, within what finer sampling of an edge changes.
TEST(Buttons, twiceAsLargePictures_50x50_areTheSameDrawingsAtTwiceThePixels)
{
    const std::pair<const char*, const char*> pairs[] = {
        {"BUTTON_PLAY", "BUTTON_PLAY_2X"},
        {"BUTTON_STOP", "BUTTON_STOP_2X"},
    };
    for (const auto& [singleName, twiceName] : pairs) {
        SCOPED_TRACE(twiceName);
        PngDecoder singleDecoder, twiceDecoder;
        ASSERT_NE(singleDecoder.info, nullptr);
        ASSERT_NE(twiceDecoder.info, nullptr);
        PngInput singleInput{Embedded("PICTURE", singleName)}, twiceInput{Embedded("PICTURE", twiceName)};
        PngFacts single, twice;
        ASSERT_TRUE(DecodePng(singleDecoder, singleInput, single));
        ASSERT_TRUE(DecodePng(twiceDecoder, twiceInput, twice));
        EXPECT_EQ(twice.width, 50u);
        EXPECT_EQ(twice.height, 50u);
        EXPECT_EQ(twice.bitDepth, 8);
        ASSERT_EQ(twice.colourType, PNG_COLOR_TYPE_RGBA);
        EXPECT_EQ(twice.interlace, PNG_INTERLACE_NONE);
        // Fatal, because the loops below address the small picture by fixed coordinates up to 24.
        ASSERT_EQ(single.width, 25u);

        int worstAlpha = 0, worstColour = 0;
        for (int y = 0; y < 25; ++y) {
            for (int x = 0; x < 25; ++x) {
                // Premultiplied sums, so that a transparent pixel's colour counts for nothing.
                int alpha = 0, colour[3] = {0, 0, 0};
                // Pixel (3, 5) of the small picture corresponds to columns 6 and 7 of rows 10 and
                // 11 in the large one.
                for (auto [dx, dy] : {std::pair{0, 0}, {1, 0}, {0, 1}, {1, 1}}) {
                    const unsigned char* p = twice.At(2 * x + dx, 2 * y + dy);
                    alpha += p[3];
                    for (int c = 0; c < 3; ++c)
                        colour[c] += p[c] * p[3];
                }
                const unsigned char* q = single.At(x, y);
                worstAlpha = std::max(worstAlpha, std::abs(alpha / 4 - q[3]));
                // Colour is compared only where the small pixel and all four large ones are
                // opaque, so edges count through alpha alone. Dividing by the alpha sum undoes the
                // weighting: four pixels of 200 give 4 * 200 * 255 / 1020 = 200.
                if (q[3] == 255 && alpha == 4 * 255)
                    for (int c = 0; c < 3; ++c)
                        worstColour = std::max(worstColour, std::abs(colour[c] / alpha - q[c]));
            }
        }
        // Printed on success as well, so the distance to the limits below can be seen when the
        // pictures change.
        std::printf("%s against %s: alpha off by %d at most, opaque colour by %d\n", twiceName, singleName, worstAlpha,
                    worstColour);
        EXPECT_LE(worstAlpha, 8);
        EXPECT_LE(worstColour, 12);
    }
}

} // namespace
