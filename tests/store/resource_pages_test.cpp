// Giving back the pages of a resource once it is written out: only read-only pages of the loaded
// program go, and the bytes read the same afterwards.

#include "platform/system/resource_table.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>

#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr std::size_t kPage = 4096;
constexpr std::size_t kSize = 4 * kPage;

constexpr std::array<std::byte, kSize> Pattern()
{
    std::array<std::byte, kSize> bytes{};
    for (std::size_t i = 0; i < kSize; ++i)
        bytes[i] = std::byte((i * 7 + 3) & 0xFF);
    return bytes;
}

// Constant, so it lies in the executable's read-only data, as the embedded resources do.
alignas(kPage) constexpr std::array<std::byte, kSize> kReadOnly = Pattern();

// Whether the page at `address` is mapped into this process now (bit 63 of its pagemap entry).
std::optional<bool> Resident(const void* address)
{
    const int pagemap = ::open("/proc/self/pagemap", O_RDONLY | O_CLOEXEC);
    if (pagemap < 0)
        return std::nullopt;
    const auto page = reinterpret_cast<std::uintptr_t>(address) / std::uintptr_t(::sysconf(_SC_PAGESIZE));
    std::uint64_t entry = 0;
    const ssize_t got = ::pread(pagemap, &entry, sizeof entry, off_t(page * sizeof entry));
    ::close(pagemap);
    if (got != ssize_t(sizeof entry))
        return std::nullopt;
    return (entry >> 63) & 1;
}

// Reads one byte of every 512. The reads are volatile: the bytes are constants that the compiler
// knows, so it would otherwise drop the reads and leave the pages unmapped.
std::uint64_t Touch(const std::byte* bytes, std::size_t size)
{
    const volatile std::byte* volatileBytes = bytes;
    std::uint64_t sum = 0;
    for (std::size_t i = 0; i < size; i += 512)
        sum += std::uint64_t(volatileBytes[i]);
    return sum;
}

bool SameAsPattern(const std::byte* bytes)
{
    static constexpr std::array<std::byte, kSize> expected = Pattern();
    for (std::size_t i = 0; i < kSize; ++i) {
        if (bytes[i] != expected[i])
            return false;
    }
    return true;
}

TEST(ReleaseResourcePages, readOnlyImage_pagesLeaveTheProcess_bytesReadTheSameAfterwards)
{
    if (::sysconf(_SC_PAGESIZE) != long(kPage))
        GTEST_SKIP() << "the test lays its bytes out for 4 KiB pages";
    const platform::ResourceTable table({{"OGGFILE", "OJOKE_1", {kReadOnly.data(), kReadOnly.size()}}});
    Touch(kReadOnly.data(), kSize);
    ASSERT_EQ(Resident(kReadOnly.data() + kPage), true);

    platform::ReleaseResourcePages(table, QStringLiteral("ojoke_1"), QStringLiteral("oggfile"));

    for (std::size_t page = 0; page < kSize / kPage; ++page)
        EXPECT_EQ(Resident(kReadOnly.data() + page * kPage), false) << "page " << page;
    EXPECT_TRUE(SameAsPattern(kReadOnly.data()));
}

TEST(ReleaseResourcePages, bytesOnTheHeap_areLeftAlone)
{
    struct Free {
        void operator()(std::byte* p) const { std::free(p); }
    };
    const std::unique_ptr<std::byte, Free> heap(static_cast<std::byte*>(std::aligned_alloc(kPage, kSize)));
    ASSERT_TRUE(heap);
    const std::array<std::byte, kSize> pattern = Pattern();
    std::copy(pattern.begin(), pattern.end(), heap.get());
    const platform::ResourceTable table({{"OGGFILE", "OJOKE_1", {heap.get(), kSize}}});

    platform::ReleaseResourcePages(table, QStringLiteral("OJOKE_1"), QStringLiteral("OGGFILE"));

    // Dropped heap pages would come back as zeros.
    EXPECT_EQ(Resident(heap.get() + kPage), true);
    EXPECT_TRUE(SameAsPattern(heap.get()));
}

TEST(ReleaseResourcePages, unknownName_doesNothing)
{
    const platform::ResourceTable table({{"OGGFILE", "OJOKE_1", {kReadOnly.data(), kReadOnly.size()}}});
    Touch(kReadOnly.data(), kSize);
    platform::ReleaseResourcePages(table, QStringLiteral("ojoke_2"), QStringLiteral("OGGFILE"));
    platform::ReleaseResourcePages(table, QStringLiteral("ojoke_1"), QStringLiteral("PICTURE"));
    EXPECT_EQ(Resident(kReadOnly.data() + kPage), true);
}

} // namespace
