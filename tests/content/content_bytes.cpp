/*
 * Fetches embedded resources for the content tests and reads integers and text out of their bytes.
 * The readers do not check bounds, so the caller must make sure that the span reaches past the
 * last byte read.
 */
#include "content_bytes.h"

#include "resources/embedded.h"

#include <gtest/gtest.h>

#include <QString>

#include <cctype>

namespace content_test {

std::span<const std::byte> Embedded(std::string_view type, std::string_view name)
{
    std::optional<std::span<const std::byte>> found = resources::EmbeddedResources().Find(
        QString::fromUtf8(type.data(), qsizetype(type.size())), QString::fromUtf8(name.data(), qsizetype(name.size())));
    // A non-fatal check: the test runs on with the empty span, so it must look at the size before
    // indexing.
    EXPECT_TRUE(found.has_value()) << type << " " << name << " is not embedded";
    return found.value_or(std::span<const std::byte>{});
}

std::span<const std::byte> Recording(const catalogue::JokeEntry& joke)
{
    return Embedded(catalogue::kRecordingResourceType, StoredName(joke));
}

std::string StoredName(const catalogue::JokeEntry& joke)
{
    std::string name = joke.ResourceName();
    // The cast keeps a negative char from reaching toupper, where it would be undefined.
    for (char& c : name)
        c = char(std::toupper(static_cast<unsigned char>(c)));
    return name;
}

std::uint16_t Le16(std::span<const std::byte> b, std::size_t at)
{
    // Low byte first: 0x34, 0x12 gives 0x1234.
    return std::uint16_t(U8(b, at) | U8(b, at + 1) << 8);
}

std::uint32_t Le32(std::span<const std::byte> b, std::size_t at)
{
    return std::uint32_t(Le16(b, at)) | std::uint32_t(Le16(b, at + 2)) << 16;
}

std::uint32_t Be32(std::span<const std::byte> b, std::size_t at)
{
    // High byte first: 0, 0, 1, 2 gives 258.
    return std::uint32_t(U8(b, at)) << 24 | std::uint32_t(U8(b, at + 1)) << 16 | std::uint32_t(U8(b, at + 2)) << 8
        | U8(b, at + 3);
}

std::string Ascii(std::span<const std::byte> b, std::size_t at, std::size_t length)
{
    std::string text(length, '\0');
    // Zero bytes are copied too, so the text always has the full length.
    for (std::size_t i = 0; i < length; ++i)
        text[i] = char(b[at + i]);
    return text;
}

} // namespace content_test
