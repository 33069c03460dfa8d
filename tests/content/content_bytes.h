#pragma once

#include "catalogue/catalogue.h"
#include "platform/system/resource_table.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace content_test {

// The bytes of an embedded resource; fails the calling test (and returns an empty span) when
// the resource is missing.
std::span<const std::byte> Embedded(std::string_view type, std::string_view name);
std::span<const std::byte> Recording(const catalogue::JokeEntry& joke);

// The stored name of a joke's recording: its resource name in upper case ("DJOKE_10").
std::string StoredName(const catalogue::JokeEntry& joke);

inline std::uint8_t U8(std::span<const std::byte> b, std::size_t at)
{
    return std::uint8_t(b[at]);
}
std::uint16_t Le16(std::span<const std::byte> b, std::size_t at);
std::uint32_t Le32(std::span<const std::byte> b, std::size_t at);
std::uint32_t Be32(std::span<const std::byte> b, std::size_t at);
std::string Ascii(std::span<const std::byte> b, std::size_t at, std::size_t length);

} // namespace content_test
