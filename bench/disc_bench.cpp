// Disc reads and indexing. Target: an engine file read sector by sector from
// the raw image within 1.5x of reading the same bytes from a 2048-byte-sector
// image with plain read(). Indexing a 10,000-file tree is shown beside the
// plain read() of the same tables and directories, the floor it cannot beat.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstring>

// The fixture builder is test code; the benchmark builds its images with it.
#include "fixtures/disc_builder.cpp"
#include "pc/cd_host.h"
#include "pc/pfs.h"

namespace {

const uint32_t kBigSectors = 8192;  // 16 MiB
const int kTreeFiles = 10000;

struct Images {
    std::string dir;
    DiscImage big, tree;
    std::string bigIso;
    uint32_t bigLba = 0, treeMetaEnd = 0;
    Images() {
        dir = discTempDir("bench");
        DiscSpec s;
        s.files.push_back(discFile("AAA/BIG.BIN", discPattern((size_t)kBigSectors * 2048, 1)));
        discBuild(s, dir + "/big", &big, nullptr);
        bigLba = big.placed["AAA/BIG.BIN"].lba;
        // The same user bytes as a 2048-byte-sector image.
        bigIso = dir + "/big.iso";
        int in = open(big.bin.c_str(), O_RDONLY), out = open(bigIso.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        uint8_t raw[2352];
        for (uint32_t i = 0; i < big.sectors; i++)
            if (pread(in, raw, sizeof raw, (off_t)i * 2352) == (ssize_t)sizeof raw && write(out, raw + 24, 2048) != 2048) break;
        close(in);
        close(out);

        DiscSpec t;
        for (int i = 0; i < kTreeFiles; i++) {
            char path[64];
            snprintf(path, sizeof path, "AAA/D%02d/S%02d/F%05d.BIN", i % 40, (i / 40) % 10, i);
            t.files.push_back(discFile(path, {1}));
        }
        discBuild(t, dir + "/tree", &tree, nullptr);
        treeMetaEnd = tree.placed["AAA/D00/S00/F00000.BIN"].lba;
        for (auto& [p, placed] : tree.placed) treeMetaEnd = std::min(treeMetaEnd, placed.lba);
    }
    ~Images() { discRemoveTree(dir); }
};

Images& images() {
    static Images im;
    return im;
}

void BM_EngineReadRawImage(benchmark::State& state) {
    Images& im = images();
    int32_t sectors[FILE_COUNT] = {};
    uint16_t counts[FILE_COUNT] = {};
    sectors[1] = (int32_t)im.bigLba;
    counts[1] = (uint16_t)kBigSectors;
    fileTableSetData(sectors, counts);
    pcCdReaderOpen(im.big.bin.c_str());
    std::vector<uint8_t> buf((size_t)kBigSectors * 2048);
    for (auto _ : state) {
        cdRead(1, 0, 0, buf.data(), nullptr);
        benchmark::DoNotOptimize(buf.data());
    }
    state.SetBytesProcessed(state.iterations() * (int64_t)buf.size());
    pcCdReaderClose();
}
BENCHMARK(BM_EngineReadRawImage)->Unit(benchmark::kMillisecond);

void BM_PlainReadCookedImage(benchmark::State& state) {
    Images& im = images();
    int fd = open(im.bigIso.c_str(), O_RDONLY);
    std::vector<uint8_t> buf((size_t)kBigSectors * 2048);
    for (auto _ : state) {
        size_t got = 0;
        while (got < buf.size()) {
            ssize_t r = pread(fd, buf.data() + got, buf.size() - got, (off_t)im.bigLba * 2048 + (off_t)got);
            if (r <= 0) break;
            got += (size_t)r;
        }
        benchmark::DoNotOptimize(buf.data());
    }
    state.SetBytesProcessed(state.iterations() * (int64_t)buf.size());
    close(fd);
}
BENCHMARK(BM_PlainReadCookedImage)->Unit(benchmark::kMillisecond);

void BM_IndexTenThousandFiles(benchmark::State& state) {
    Images& im = images();
    pcCdReaderOpen(im.tree.bin.c_str());
    for (auto _ : state) {
        pfsDiscOpen(pcCdDisc());
        benchmark::DoNotOptimize(pfsList(nullptr, nullptr, 0));
    }
    pfsShutdown();
    pcCdReaderClose();
}
BENCHMARK(BM_IndexTenThousandFiles)->Unit(benchmark::kMillisecond);

// The same tables and directories read with plain read(), nothing parsed.
void BM_PlainReadTreeMetadata(benchmark::State& state) {
    Images& im = images();
    int fd = open(im.tree.bin.c_str(), O_RDONLY);
    std::vector<uint8_t> raw((size_t)im.treeMetaEnd * 2352);
    for (auto _ : state) {
        size_t got = 0;
        while (got < raw.size()) {
            ssize_t r = pread(fd, raw.data() + got, raw.size() - got, (off_t)got);
            if (r <= 0) break;
            got += (size_t)r;
        }
        benchmark::DoNotOptimize(raw.data());
    }
    close(fd);
}
BENCHMARK(BM_PlainReadTreeMetadata)->Unit(benchmark::kMillisecond);

}  // namespace
