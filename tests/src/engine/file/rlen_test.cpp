// RLEN: the format's worked examples, round trips against the encoder, the
// chunked task, and blocks that try to read or write past either buffer.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine/decompressor.h"
#include "engine/heap.h"

namespace {

// The size is stored in four bytes, lowest first, so 5 becomes 05 00 00 00 and the ops start at
// offset 8. It is the caller's claim, not measured from the ops, which lets a case declare a size
// that its ops underfill or overrun.
std::vector<uint8_t> packed(uint32_t size, std::vector<uint8_t> ops) {
    std::vector<uint8_t> b = {'R', 'L', 'E', 'N', (uint8_t)size, (uint8_t)(size >> 8), (uint8_t)(size >> 16),
                              (uint8_t)(size >> 24)};
    for (uint8_t c : ops) b.push_back(c);
    return b;
}

// Exactly sized heap copies, so that any read or write past them is caught
// by the address sanitizer.
std::vector<uint8_t> decodeAll(const std::vector<uint8_t>& block) {
    Decompressor* d = createDecompressor();
    uint8_t* in = new uint8_t[block.size()];
    memcpy(in, block.data(), block.size());
    uint8_t* out = d->run(d, in, (int32_t)block.size());
    std::vector<uint8_t> got;
    // For an unpacked block out is the input pointer itself, so the length is the block's; for a
    // packed one it is what has been written up to dst, even when decoding stopped early. The copy
    // comes before delete[] because out may be in, and before kill because dst and buffer are read
    // from d.
    if (out) got.assign(out, out + (d->compressed ? d->dst - d->buffer : (ptrdiff_t)block.size()));
    delete[] in;
    TASK_REGISTRY.funcs.kill(&d->task);
    return got;
}

std::vector<uint8_t> sample(size_t n) {
    std::vector<uint8_t> v(n);
    uint32_t s = 3;
    for (size_t i = 0; i < n; i++) {
        s = s * 1103515245u + 12345u;
        // About one byte in seven is noise; otherwise the previous byte is repeated two times in
        // three, so the encoder meets both runs and literals. The i > 0 test keeps the first byte
        // from looking back past the start.
        v[i] = (s >> 20) % 7 == 0 ? (uint8_t)(s >> 8) : (i > 0 && (s >> 16) % 3 ? v[i - 1] : (uint8_t)(s >> 24));
    }
    return v;
}

TEST(Rlen, WorkedExamples) {
    // 0x83 is a repeat of three (0x80 plus the count) of 0x41, 0x02 copies the next two bytes and
    // 0x00 ends the block: 3 + 2 fills the declared 5.
    EXPECT_EQ(decodeAll(packed(5, {0x83, 0x41, 0x02, 0x42, 0x43, 0x00})),
              (std::vector<uint8_t>{0x41, 0x41, 0x41, 0x42, 0x43}));
    EXPECT_EQ(decodeAll(packed(2, {0x80, 0x99, 0x02, 0x42, 0x43, 0x00})), (std::vector<uint8_t>{0x42, 0x43}))
        << "0x80 writes nothing and consumes two bytes";
    std::vector<uint8_t> plain = {1, 2, 3, 4, 5};
    EXPECT_EQ(decodeAll(plain), plain);
}

TEST(Rlen, UnpackedBlocksComeBackUnchanged) {
    Decompressor* d = createDecompressor();
    uint8_t plain[6] = {'R', 'L', 'E', 'X', 1, 2};
    EXPECT_EQ(d->run(d, plain, sizeof plain), plain);
    d->start(d, plain, sizeof plain, 4);
    EXPECT_EQ(d->getData(d), plain);
    TASK_REGISTRY.funcs.kill(&d->task);
}

TEST(Rlen, ChunkedDecodeTakesOneStepPerFrame) {
    std::vector<uint8_t> block = packed(5, {0x83, 0x41, 0x02, 0x42, 0x43, 0x00});
    Decompressor* d = createDecompressor();
    // The chunk of 4 is tested between ops, not inside one. After the repeat 3 bytes are out, so
    // the frame goes on; the literal takes it to 5 and only then does it stop.
    d->start(d, block.data(), (int32_t)block.size(), 4);
    EXPECT_EQ(d->getData(d), nullptr);
    TASK_REGISTRY.funcs.run(&d->task);  // first frame: state 0 to 1
    EXPECT_EQ(d->getData(d), nullptr);
    TASK_REGISTRY.funcs.run(&d->task);  // writes all five bytes: the literal crosses the chunk
    EXPECT_EQ(d->dst - d->buffer, 5);
    EXPECT_EQ(d->getData(d), nullptr);
    TASK_REGISTRY.funcs.run(&d->task);  // reads only the end byte
    ASSERT_EQ(d->getData(d), d->buffer);
    EXPECT_EQ(memcmp(d->buffer, "AAABC", 5), 0);
    TASK_REGISTRY.funcs.kill(&d->task);
}

TEST(Rlen, RoundTripsAndReusesTheBuffer) {
    std::vector<uint8_t> data = sample(100000);
    std::vector<uint8_t> block(rlenEncodeBound(data.size()));
    size_t n = rlenEncode(data.data(), data.size(), block.data(), block.size());
    ASSERT_GT(n, 0u);
    block.resize(n);
    EXPECT_LT(n, data.size());
    EXPECT_EQ(decodeAll(block), data);
    std::vector<uint8_t> out(data.size());
    EXPECT_EQ(rlenDecode(block.data(), block.size(), out.data(), out.size()), (int64_t)data.size());
    EXPECT_EQ(out, data);

    Decompressor* d = createDecompressor();
    uint8_t* first = d->run(d, block.data(), (int32_t)block.size());
    std::vector<uint8_t> small(rlenEncodeBound(10));
    // The encode is resize's argument and runs first, so the encoder still sees the full bound of
    // room.
    small.resize(rlenEncode(data.data(), 10, small.data(), small.size()));
    EXPECT_EQ(d->run(d, small.data(), (int32_t)small.size()), first) << "a large enough buffer is kept";
    EXPECT_EQ(d->bufferSize, (int32_t)data.size());
    d->free(d);
    EXPECT_EQ(d->bufferSize, 0);
    TASK_REGISTRY.funcs.kill(&d->task);
}

TEST(Rlen, NeverReadsOrWritesPastEitherBuffer) {
    struct Case {
        const char* what;
        std::vector<uint8_t> block;
        std::vector<uint8_t> kept;  // what the task keeps before it stops
    } cases[] = {
        {"repeat past the declared size", packed(3, {0x85, 0x41, 0x00}), {}},
        {"literal past the declared size", packed(2, {0x01, 0x41, 0x03, 1, 2, 3, 0x00}), {0x41}},
        {"no end byte", packed(4, {0x82, 0x41}), {0x41, 0x41}},
        {"literal cut by the block's end", packed(9, {0x01, 0x07, 0x08, 0x01, 0x02}), {0x07}},
        {"repeat value missing", packed(9, {0x83}), {}},
        {"header only", packed(9, {}), {}},
    };
    for (const Case& c : cases) {
        testing::internal::CaptureStderr();
        // An op that does not fit writes nothing at all: with size 2 the first literal leaves room
        // for one byte, the literal of three is dropped whole and just 0x41 is kept. The task
        // keeps what earlier ops wrote, whereas rlenDecode answers -1 for the whole block.
        EXPECT_EQ(decodeAll(c.block), c.kept) << c.what;
        std::string log = testing::internal::GetCapturedStderr();
        EXPECT_EQ(log.rfind("rlen: ", 0), 0u) << c.what << ": " << log;
        // Room for 16 exceeds each declared size, so the -1 comes from the block and not from the
        // caller's buffer.
        std::vector<uint8_t> out(16);
        EXPECT_EQ(rlenDecode(c.block.data(), c.block.size(), out.data(), out.size()), -1) << c.what;
    }
    // An empty block has no buffer to write into; a repeat of nothing still
    // writes nothing there.
    std::vector<uint8_t> empty = packed(0, {0x80, 0x41, 0x00});
    EXPECT_EQ(rlenDecode(empty.data(), empty.size(), nullptr, 0), 0);

    std::vector<uint8_t> fine = packed(5, {0x85, 0x41, 0x00});
    uint8_t four[4];
    EXPECT_EQ(rlenDecode(fine.data(), fine.size(), four, sizeof four), -1) << "the caller's room is a bound too";

    testing::internal::CaptureStderr();
    Decompressor* d = createDecompressor();
    // Read as a signed 32-bit number this size is -16; run and getData both give null for it.
    std::vector<uint8_t> huge = packed(0xFFFFFFF0u, {0x00});
    EXPECT_EQ(d->run(d, huge.data(), (int32_t)huge.size()), nullptr);
    EXPECT_EQ(d->getData(d), nullptr);
    TASK_REGISTRY.funcs.kill(&d->task);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("block refused"), std::string::npos);

    std::vector<uint8_t> data = sample(1000);
    std::vector<uint8_t> tight(rlenEncodeBound(data.size()));
    size_t n = rlenEncode(data.data(), data.size(), tight.data(), tight.size());
    // No room, room for the header alone, and one byte less than the n that was needed: each gives
    // 0 rather than a truncated block.
    for (size_t cap : {size_t(0), size_t(8), n - 1})
        EXPECT_EQ(rlenEncode(data.data(), data.size(), tight.data(), cap), 0u) << cap;
}

}  // namespace
