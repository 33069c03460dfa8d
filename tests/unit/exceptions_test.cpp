#include "platform/core/exceptions.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <thread>
#include <vector>

using namespace platform;

// what() hands out the message in UTF-8, made once: every call, from any thread, gives the same
// pointer, and a pointer from an earlier call still reads the message. (ThreadSanitizer would
// report a text rebuilt on every call as a race between the two readers.)
TEST(Exception, what_isTheUtf8MessageMadeOnce_theSamePointerFromEveryCallAndThread)
{
    const QString message = QStringLiteral("Cannot create file \"/home/пользователь/joke_1.mp3\". Disk full");
    const QByteArray utf8 = message.toUtf8();
    const auto inner = std::make_shared<EWriteError>(QStringLiteral("inner"));
    const EFCreateError failure(message, inner);
    const std::exception& asStandard = failure;
    const char* first = asStandard.what();
    EXPECT_STREQ(first, utf8.constData());

    std::vector<const char*> seen(4);
    std::vector<std::thread> readers;
    for (std::size_t i = 0; i < seen.size(); ++i) {
        readers.emplace_back([&asStandard, &seen, i] {
            for (int call = 0; call < 200; ++call)
                seen[i] = asStandard.what();
        });
    }
    for (std::thread& reader : readers)
        reader.join();
    for (const char* pointer : seen)
        EXPECT_EQ(pointer, first);
    EXPECT_STREQ(first, utf8.constData());

    const EFCreateError copy = failure;
    EXPECT_STREQ(copy.what(), utf8.constData());
    EXPECT_EQ(copy.Message(), message);
}
