// The program icon as embedded: eight uncompressed DIB images with their AND masks.
#include "content_bytes.h"

#include <gtest/gtest.h>

namespace {

using content_test::Embedded;
using content_test::Le16;
using content_test::Le32;
using content_test::U8;
using Bytes = std::span<const std::byte>;

// One expected directory entry. The test pairs entry i of the icon with row i of the table, so the
// order of the rows is checked as well as their values.
struct IconImage {
    int size;
    int bitsPerPixel;
    std::uint32_t bytes;
};

// Each byte count is the 40-byte header plus colour rows plus mask rows. For the 16-pixel image at
// 24 bits that is 40 + 48 * 16 + 4 * 16 = 872.
constexpr IconImage kImages[] = {
    {64, 32, 16936}, {48, 32, 9640}, {32, 32, 4264}, {16, 32, 1128},
    {64, 24, 12840}, {48, 24, 7336}, {32, 24, 3240}, {16, 24, 872},
};

TEST(Icon, eightBottomUpDibs_inOrder_withTheirSizesDepthsAndByteCounts)
{
    const Bytes ico = Embedded("ICON", "MAINICON");
    // Fatal, because the loop reads all eight 16-byte entries after the 6-byte header, 134 bytes
    // in all.
    ASSERT_GE(ico.size(), 6u + 16 * 8);
    EXPECT_EQ(Le16(ico, 0), 0);
    EXPECT_EQ(Le16(ico, 2), 1) << "type: icon";
    ASSERT_EQ(Le16(ico, 4), 8);

    // The first image must start right behind the directory, at 134, and each later one where its
    // predecessor ends, so gaps and overlaps both fail.
    std::uint32_t expectedOffset = 6 + 16 * 8;
    for (int i = 0; i < 8; ++i) {
        const IconImage& want = kImages[i];
        SCOPED_TRACE("image " + std::to_string(i + 1));
        const std::size_t entry = 6 + 16 * std::size_t(i);
        EXPECT_EQ(U8(ico, entry), want.size);
        EXPECT_EQ(U8(ico, entry + 1), want.size);
        EXPECT_EQ(Le16(ico, entry + 4), 1) << "planes";
        EXPECT_EQ(Le16(ico, entry + 6), want.bitsPerPixel);
        EXPECT_EQ(Le32(ico, entry + 8), want.bytes);
        const std::uint32_t offset = Le32(ico, entry + 12);
        EXPECT_EQ(offset, expectedOffset);
        // Must stop the test here: subspan has undefined behaviour when the range leaves the icon.
        ASSERT_LE(std::size_t(offset) + want.bytes, ico.size());
        expectedOffset = offset + want.bytes;

        const Bytes dib = ico.subspan(offset, want.bytes);
        EXPECT_EQ(Le32(dib, 0), 40u) << "BITMAPINFOHEADER, not a PNG";
        EXPECT_EQ(std::int32_t(Le32(dib, 4)), want.size);
        EXPECT_EQ(std::int32_t(Le32(dib, 8)), 2 * want.size) << "positive doubled height: bottom-up with a mask";
        EXPECT_EQ(Le16(dib, 12), 1);
        EXPECT_EQ(Le16(dib, 14), want.bitsPerPixel);
        EXPECT_EQ(Le32(dib, 16), 0u) << "uncompressed";

        // Colour and mask rows are both padded to whole 4-byte units. A mask row of 48 pixels
        // needs 6 bytes but takes (48 + 31) / 32 * 4 = 8.
        const std::size_t rowBytes = (std::size_t(want.size) * want.bitsPerPixel / 8 + 3) & ~std::size_t(3);
        const std::size_t maskRow = (std::size_t(want.size) + 31) / 32 * 4;
        ASSERT_EQ(40 + rowBytes * want.size + maskRow * want.size, want.bytes);

        // Where the picture has alpha, the mask marks exactly its fully transparent pixels; the
        // picture is a shape, so both kinds occur.
        int transparent = 0;
        for (int row = 0; row < want.size; ++row) {
            for (int x = 0; x < want.size; ++x) {
                // The mask follows the colour rows, and the leftmost pixel is the highest bit: x =
                // 10 is in byte 1, shifted down by 5.
                const bool masked = (U8(dib, 40 + rowBytes * want.size + maskRow * row + x / 8) >> (7 - x % 8)) & 1;
                transparent += masked;
                if (want.bitsPerPixel == 32) {
                    // Alpha is the fourth byte of a pixel. Colour and mask rows are both stored
                    // bottom-up, so the same row number addresses the same line in each.
                    EXPECT_EQ(masked, U8(dib, 40 + rowBytes * row + 4 * x + 3) == 0) << x << "," << row;
                }
            }
        }
        EXPECT_GT(transparent, 0);
        EXPECT_LT(transparent, want.size * want.size);
    }
    // After the last image the running offset is the end of its data, so this rules out trailing
    // bytes.
    EXPECT_EQ(expectedOffset, ico.size());
}

} // namespace
