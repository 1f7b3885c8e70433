// Our PNG writer and compressor against zlib at levels 6 and 9 on the same
// palette images, at the sizes pictures are exported at, one call after
// another as an export writes them; and the whole writer against libpng's
// default settings on the same pixels, for speed and file size.
#include "pc/deflate.h"
#include "pc/png_read.h"
#include "pc/png_write.h"

#include "codec_bench_report.h"
#include "pc/shim/codec_tools.h"
#include "shared/be_bytes.h"

#include <benchmark/benchmark.h>
#include <png.h>
#include <zlib.h>

#include <cstdlib>
#include <cstring>

namespace {

using codec_test::Bytes;

const int kSizes[][2] = {{320, 240}, {640, 480}, {1024, 512}};
constexpr int kSizeCount = 3;

const char* const kKindName[] = {"all-zero", "photo-like", "random"};

// The case of benchmark argument i: a size and a kind.
int caseW(int i) { return kSizes[i / 3][0]; }
int caseH(int i) { return kSizes[i / 3][1]; }
std::string caseName(int i) { return std::to_string(caseW(i)) + "x" + std::to_string(caseH(i)) + " " + kKindName[i % 3]; }

codec_bench::Report gReport = [] {
    codec_bench::Report r;
    r.what = "PNG writer / DEFLATE vs zlib";
    r.target = 0.8;
    for (int i = 0; i < kSizeCount * 3; i++) {
        std::string n = caseName(i);
        r.rows.push_back({"png " + n, "zlib6 " + n, "png writer vs zlib 6, " + n});
        r.rows.push_back({"png " + n, "libpng " + n, "png writer vs libpng, " + n});
        r.rows.push_back({"deflate " + n, "zlib6 " + n, "deflate only vs zlib 6, " + n});
        r.rows.push_back({"deflate " + n, "zlib9 " + n, "deflate only vs zlib 9, " + n});
    }
    return r;
}();

struct Input {
    Bytes px;
    Bytes rgb;
    Bytes scan;  // the filtered scanlines our writer compresses
};

const Input& input(int c) {
    static Input in[kSizeCount * 3];
    Input& i = in[c];
    const int w = caseW(c), h = caseH(c);
    if (i.px.empty()) {
        i.px = codec_test::indexedImage(codec_test::ImageKind(c % 3), w, h, 8, 77);
        i.rgb.assign(768, 0);
        for (size_t k = 0; k < 768; k++) i.rgb[k] = uint8_t(k * 7);
        uint8_t* png = nullptr;
        size_t len = 0;
        if (pngWriteIndexed(i.px.data(), w, h, 8, i.rgb.data(), 256, nullptr, 0, &png, &len) != 0) abort();
        // IDAT data starts after the signature, IHDR (25) and PLTE (12 + 768).
        size_t idat = 8 + 25 + 12 + 768;
        size_t zlen = beU32(png + idat);
        i.scan.resize(size_t(h) * (w + 1));
        size_t got = 0;
        if (pngInflate(png + idat + 10, zlen - 6, i.scan.data(), i.scan.size(), &got) != 0) abort();
        free(png);
    }
    return i;
}

void BM_PngWrite(benchmark::State& state) {
    int kind = int(state.range(0));
    const Input& in = input(kind);
    codec_bench::timed(state, gReport, "png " + caseName(kind), double(in.scan.size()), [&] {
        uint8_t* out = nullptr;
        size_t len = 0;
        pngWriteIndexed(in.px.data(), caseW(kind), caseH(kind), 8, in.rgb.data(), 256, nullptr, 0, &out, &len);
        free(out);
        // Sizes are compared on the compressed data alone, without the
        // signature, header, palette and chunk framing.
        return len - (8 + 25 + 12 + 768 + 12 + 12);
    });
}

void BM_Deflate(benchmark::State& state) {
    int kind = int(state.range(0));
    const Input& in = input(kind);
    codec_bench::timed(state, gReport, "deflate " + caseName(kind), double(in.scan.size()), [&] {
        Buf z{};
        deflateZlib(in.scan.data(), in.scan.size(), &z);
        size_t n = z.n;
        bufFree(&z);
        return n;
    });
}

void BM_Zlib(benchmark::State& state) {
    int kind = int(state.range(0)), level = int(state.range(1));
    const Input& in = input(kind);
    Bytes out(compressBound(uLong(in.scan.size())));
    codec_bench::timed(state, gReport, "zlib" + std::to_string(level) + " " + caseName(kind), double(in.scan.size()), [&] {
        uLongf len = uLongf(out.size());
        compress2(out.data(), &len, in.scan.data(), uLong(in.scan.size()), level);
        return len;
    });
}

// libpng with its defaults writing to memory; the size counted is the same
// compressed data as ours, the IDAT chunks' contents (libpng splits them).
void BM_Libpng(benchmark::State& state) {
    int kind = int(state.range(0));
    const Input& in = input(kind);
    const int w = caseW(kind), h = caseH(kind);
    codec_bench::timed(state, gReport, "libpng " + caseName(kind), double(in.scan.size()), [&] {
        png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
        png_infop info = png_create_info_struct(png);
        Bytes file;
        png_set_write_fn(
            png, &file,
            [](png_structp p, png_bytep data, size_t n) {
                Bytes* f = static_cast<Bytes*>(png_get_io_ptr(p));
                f->insert(f->end(), data, data + n);
            },
            nullptr);
        png_set_IHDR(png, info, png_uint_32(w), png_uint_32(h), 8, PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE,
                     PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        png_color pal[256];
        for (int k = 0; k < 256; k++) pal[k] = {in.rgb[size_t(k) * 3], in.rgb[size_t(k) * 3 + 1], in.rgb[size_t(k) * 3 + 2]};
        png_set_PLTE(png, info, pal, 256);
        png_write_info(png, info);
        for (int y = 0; y < h; y++) png_write_row(png, in.px.data() + size_t(y) * size_t(w));
        png_write_end(png, info);
        png_destroy_write_struct(&png, &info);
        size_t idat = 0;
        for (size_t pos = 8; pos + 12 <= file.size();) {
            size_t n = beU32(&file[pos]);
            if (memcmp(&file[pos + 4], "IDAT", 4) == 0) idat += n;
            pos += 12 + n;
        }
        return idat;
    });
}

BENCHMARK(BM_PngWrite)->DenseRange(0, kSizeCount * 3 - 1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Libpng)->DenseRange(0, kSizeCount * 3 - 1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Deflate)->DenseRange(0, kSizeCount * 3 - 1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Zlib)->ArgsProduct({benchmark::CreateDenseRange(0, kSizeCount * 3 - 1, 1), {6, 9}})
    ->Unit(benchmark::kMillisecond);

}  // namespace
