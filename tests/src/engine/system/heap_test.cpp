#include "engine/heap.h"
#include "src/engine/task/output_capture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <set>
#include <vector>

namespace {

// The blocks of `mine` in the order the live walk meets them.
std::vector<void*> walkOf(const std::set<void*>& mine, std::vector<int32_t>* tags = nullptr) {
    std::vector<void*> seen;
    for (HostBlock* b = pcHeapFirstBlock(); b; b = pcHeapNextBlock(b)) {
        if (!mine.count(pcHeapBlockData(b))) continue;
        seen.push_back(pcHeapBlockData(b));
        if (tags) tags->push_back(pcHeapBlockTag(b));
    }
    return seen;
}

struct SizeCase {
    const char* name;
    bool zeroed;
    int32_t request;
    size_t usable;  // bytes the block must hold (ASan faults on any overrun)
};

TEST(Heap, SizesOfBlocks) {
    const SizeCase cases[] = {
        {"negative_is_128", false, -5, 128}, {"zero_is_128", false, 0, 128},     {"one_byte", false, 1, 1},
        {"zeroed_16_gives_32", true, 16, 32}, {"zeroed_0_gives_256", true, 0, 256}, {"zeroed_negative", true, -3, 256},
        {"zeroed_100_gives_200", true, 100, 200},
    };
    for (const SizeCase& c : cases) {
        SCOPED_TRACE(c.name);
        unsigned char* p =
            (unsigned char*)(c.zeroed ? HEAP.allocZeroed(c.request, 7) : HEAP.alloc(c.request, 7));
        ASSERT_NE(p, nullptr);
        EXPECT_EQ((uintptr_t)p % alignof(std::max_align_t), 0u);
        std::vector<unsigned char> zeros(c.usable, 0);
        EXPECT_EQ(memcmp(p, zeros.data(), c.usable), 0);
        memset(p, 0x5A, c.usable);
        HEAP.free(p);
    }
}

// A block freed and asked for again at its size is the chunk the system
// allocator hands back first: the new owner, and a walk over the live blocks
// that reads records in them, must not find the old owner's bytes (a task's
// update pointer among them), whichever chunk comes back.
TEST(Heap, AReusedBlockShowsNoneOfItsFormerOwnersBytes) {
    const int32_t sizes[] = {24, 1600, 70000};
    for (int32_t size : sizes) {
        SCOPED_TRACE(size);
        for (int i = 0; i < 4; i++) {
            void* old = HEAP.alloc(size, HEAP_TAG_MODE);
            ASSERT_NE(old, nullptr);
            memset(old, 0xA5, (size_t)size);
            HEAP.free(old);
            unsigned char* again = (unsigned char*)(i % 2 ? HEAP.allocZeroed(size / 2, HEAP_TAG_MODE)
                                                          : HEAP.alloc(size, HEAP_TAG_MODE));
            ASSERT_NE(again, nullptr);
            std::vector<unsigned char> zeros((size_t)size, 0);
            EXPECT_EQ(memcmp(again, zeros.data(), (size_t)size), 0);
            HEAP.free(again);
        }
    }
}

TEST(Heap, FreeByTagLeavesOtherTagsNewestFirst) {
    void* a = HEAP.alloc(8, 2);
    void* b = HEAP.alloc(8, 3);
    void* c = HEAP.allocZeroed(8, 2);
    void* d = HEAP.alloc(8, 3);
    void* e = HEAP.alloc(8, 2);
    std::set<void*> mine = {a, b, c, d, e};
    std::vector<int32_t> tags;
    EXPECT_EQ(walkOf(mine, &tags), (std::vector<void*>{e, d, c, b, a}));
    EXPECT_EQ(tags, (std::vector<int32_t>{2, 3, 2, 3, 2}));
    HEAP.freeByTag(2);
    tags.clear();
    EXPECT_EQ(walkOf(mine, &tags), (std::vector<void*>{d, b}));
    EXPECT_EQ(tags, (std::vector<int32_t>{3, 3}));
    for (HostBlock* blk = pcHeapFirstBlock(); blk; blk = pcHeapNextBlock(blk)) EXPECT_NE(pcHeapBlockTag(blk), 2);
    HEAP.free(b);
    EXPECT_EQ(walkOf(mine), (std::vector<void*>{d}));
    HEAP.free(d);
    EXPECT_TRUE(walkOf(mine).empty());
}

TEST(Heap, FreeUnlinksOnlyThatBlock) {
    void* a = HEAP.alloc(4, 5);
    void* b = HEAP.alloc(4, 5);
    void* c = HEAP.alloc(4, 5);
    std::set<void*> mine = {a, b, c};
    HEAP.free(b);
    EXPECT_EQ(walkOf(mine), (std::vector<void*>{c, a}));
    HEAP.free(c);
    EXPECT_EQ(walkOf(mine), (std::vector<void*>{a}));
    HEAP.free(nullptr);
    HEAP.free(a);
    EXPECT_TRUE(walkOf(mine).empty());
}

// Run under AddressSanitizer too: a bad free must never read the freed
// block's header.
TEST(Heap, BadFreesAreIgnoredWithOneMessagePerProcess) {
    std::string out = qzktest::captureFdInChild(1, [&] {
        pcHeapResetReports();  // as a fresh process, whatever ran before
        void* keep = HEAP.alloc(16, 3);
        void* a = HEAP.alloc(16, 2);
        HEAP.free(a);
        printf("[%p]\n", a);
        HEAP.free(a);  // double free: the message
        HEAP.free(a);  // third: silent
        void* b = HEAP.alloc(16, 2);
        HEAP.freeByTag(2);
        HEAP.free(b);  // freed behind its owner's back: silent now
        int onStack = 0;
        HEAP.free(&onStack);  // foreign pointer: silent
        HostBlock* blk = pcHeapFirstBlock();
        bool keepLive = false;
        for (; blk; blk = pcHeapNextBlock(blk)) keepLive |= pcHeapBlockData(blk) == keep;
        printf("keep %s\n", keepLive ? "live" : "lost");
        HEAP.free(keep);
    });
    size_t open = out.find('['), close = out.find("]\n");
    ASSERT_NE(open, std::string::npos) << out;
    std::string addr = out.substr(open + 1, close - open - 1);
    EXPECT_EQ(out, "[" + addr + "]\nheap: free of a block that is no longer live (" + addr + "), ignored\nkeep live\n");
}

TEST(Heap, ZeroAndFillStopAtTheirSize) {
    unsigned char* p = (unsigned char*)HEAP.alloc(12, 4);
    memset(p, 0x11, 12);
    HEAP.fill(p, 0xAB, 10);
    EXPECT_EQ(p[9], 0xAB);
    EXPECT_EQ(p[10], 0x11);
    HEAP.zero(p + 2, 3);
    EXPECT_EQ(p[1], 0xAB);
    EXPECT_EQ(p[2], 0);
    EXPECT_EQ(p[4], 0);
    EXPECT_EQ(p[5], 0xAB);
    HEAP.fill(p, 0x22, 0);
    HEAP.zero(p, -1);
    EXPECT_EQ(p[0], 0xAB);
    HEAP.free(p);
}

TEST(Heap, BlocksKnowTheSizeTheirOwnersMayUse) {
    void* small = HEAP.alloc(20, HEAP_TAG_MODE);
    void* none = HEAP.alloc(0, HEAP_TAG_MODE);
    void* zeroed = HEAP.allocZeroed(6, HEAP_TAG_MODE);
    int32_t sizes[3] = {-1, -1, -1};
    for (HostBlock* b = pcHeapFirstBlock(); b; b = pcHeapNextBlock(b)) {
        void* d = pcHeapBlockData(b);
        int at = d == small ? 0 : d == none ? 1 : d == zeroed ? 2 : -1;
        if (at >= 0) sizes[at] = pcHeapBlockSize(b);
    }
    EXPECT_EQ(sizes[0], 20);
    EXPECT_EQ(sizes[1], 128);  // a request of nothing gets the console's default block
    EXPECT_EQ(sizes[2], 12);
    EXPECT_EQ(pcHeapBlockSize(nullptr), 0);
    HEAP.free(small);
    HEAP.free(none);
    HEAP.free(zeroed);
}

}  // namespace
