// The PNG writer's strips on the pool, as the export and the removal worker
// may run them at once: the same bytes as on one thread, and a write that
// fails half way stops every strip cleanly. Run under ThreadSanitizer.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "engine/parallel.h"
#include "engine/png_writer.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes Pixels(int32_t w, int32_t h, uint32_t salt) {
    Bytes px(size_t(w) * size_t(h) * 4);
    for (size_t i = 0; i < px.size(); ++i) {
        uint32_t x = uint32_t(i) * 2654435761u + salt;
        x ^= x >> 13;
        px[i] = uint8_t((i / 4) % 251 + (x & 3));
    }
    return px;
}

TEST(PngWriterThreads, EncodesFromTwoThreadsAtOnceGiveTheOneThreadBytes) {
    const int32_t w = 1200, h = 1700;  // a few strips each
    const Bytes a = Pixels(w, h, 1), b = Pixels(w, h, 2);
    std::string error;
    Bytes aAlone, bAlone;
    SetParallelThreadLimit(1);
    ASSERT_TRUE(EncodePngBytes(a.data(), a.size(), w, h, {}, aAlone, error)) << error;
    ASSERT_TRUE(EncodePngBytes(b.data(), b.size(), w, h, {}, bAlone, error)) << error;
    SetParallelThreadLimit(0);

    Bytes aTogether, bTogether;
    std::atomic<int> progressElsewhere{0};
    std::thread other([&] {
        const std::thread::id self = std::this_thread::get_id();
        PngWriteOptions options;
        options.progress = [&](double) {
            if (std::this_thread::get_id() != self) ++progressElsewhere;
        };
        std::string e;
        EXPECT_TRUE(EncodePngBytes(b.data(), b.size(), w, h, options, bTogether, e)) << e;
    });
    EXPECT_TRUE(EncodePngBytes(a.data(), a.size(), w, h, {}, aTogether, error)) << error;
    other.join();
    EXPECT_TRUE(aTogether == aAlone);
    EXPECT_TRUE(bTogether == bAlone);
    EXPECT_EQ(progressElsewhere.load(), 0);
}

TEST(PngWriterThreads, AWriteThatFailsHalfWayStopsEveryStrip) {
    const int32_t w = 2000, h = 2000;
    const Bytes px = Pixels(w, h, 3);
    for (int round = 0; round < 5; ++round) {
        int pieces = 0;
        const PngSink sink = [&](const uint8_t*, size_t) { return ++pieces < 4 + round; };
        std::string error;
        EXPECT_FALSE(WritePng(px.data(), px.size(), w, h, {}, sink, error));
        EXPECT_EQ(error, "Cannot write file");
        EXPECT_EQ(pieces, 4 + round) << "no piece after the refused one";
    }
}

}  // namespace
