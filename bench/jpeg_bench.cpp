// Our JPEG decoder against libjpeg-turbo on movie-sized frames: the same
// 4:2:0 quality-85 file, made by libjpeg, decoded to RGB by both.
#include "pc/jpeg.h"

#include "codec_bench_report.h"
#include "pc/shim/codec_tools.h"

#include <benchmark/benchmark.h>
#include <cstdio>
#include <jpeglib.h>

#include <cstdlib>

namespace {

using codec_test::Bytes;

const int kSizes[][2] = {{320, 240}, {1280, 720}};

codec_bench::Report gReport = [] {
    codec_bench::Report r;
    r.what = "JPEG decode vs libjpeg-turbo";
    r.target = 0.3;
    r.sizes = false;
    for (auto& s : kSizes) {
        std::string key = std::to_string(s[0]) + "x" + std::to_string(s[1]) + " q85 4:2:0";
        r.rows.push_back({"ours " + key, "turbo " + key, key});
    }
    return r;
}();

std::string key(int i) { return std::to_string(kSizes[i][0]) + "x" + std::to_string(kSizes[i][1]) + " q85 4:2:0"; }

// A frame with gradients, edges and grain, like a movie still.
Bytes picture(int w, int h) {
    Bytes px(size_t(w) * size_t(h) * 3);
    Bytes grain = codec_test::noise(px.size(), 3);
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) {
            size_t i = (size_t(y) * size_t(w) + size_t(x)) * 3;
            int edge = ((x / 40) + (y / 30)) & 1 ? 60 : 0;
            px[i] = uint8_t((x * 200 / w + edge + (grain[i] & 7)) & 255);
            px[i + 1] = uint8_t((y * 200 / h + (grain[i + 1] & 7)) & 255);
            px[i + 2] = uint8_t(((x + y) * 100 / (w + h) + edge + (grain[i + 2] & 7)) & 255);
        }
    return px;
}

const Bytes& frame(int i) {
    static Bytes files[2];
    Bytes& f = files[i];
    if (f.empty()) {
        int w = kSizes[i][0], h = kSizes[i][1];
        Bytes px = picture(w, h);
        jpeg_compress_struct c{};
        jpeg_error_mgr e{};
        c.err = jpeg_std_error(&e);
        jpeg_create_compress(&c);
        unsigned char* mem = nullptr;
        unsigned long size = 0;
        jpeg_mem_dest(&c, &mem, &size);
        c.image_width = JDIMENSION(w);
        c.image_height = JDIMENSION(h);
        c.input_components = 3;
        c.in_color_space = JCS_RGB;
        jpeg_set_defaults(&c);
        jpeg_set_quality(&c, 85, TRUE);
        jpeg_start_compress(&c, TRUE);
        while (c.next_scanline < c.image_height) {
            JSAMPROW row = px.data() + size_t(c.next_scanline) * size_t(w) * 3;
            jpeg_write_scanlines(&c, &row, 1);
        }
        jpeg_finish_compress(&c);
        f.assign(mem, mem + size);
        jpeg_destroy_compress(&c);
        free(mem);
    }
    return f;
}

void BM_OurDecode(benchmark::State& state) {
    int i = int(state.range(0));
    const Bytes& jpg = frame(i);
    double outBytes = double(kSizes[i][0]) * kSizes[i][1] * 3;
    codec_bench::timed(state, gReport, "ours " + key(i), outBytes, [&] {
        uint8_t* rgb = nullptr;
        if (jpegDecodeRgb24(jpg.data(), jpg.size(), &rgb, nullptr, nullptr, nullptr, 0) != 0) abort();
        free(rgb);
        return jpg.size();
    });
}

void BM_TurboDecode(benchmark::State& state) {
    int i = int(state.range(0));
    const Bytes& jpg = frame(i);
    int w = kSizes[i][0];
    double outBytes = double(w) * kSizes[i][1] * 3;
    Bytes out(static_cast<size_t>(outBytes));
    jpeg_decompress_struct d{};
    jpeg_error_mgr e{};
    d.err = jpeg_std_error(&e);
    jpeg_create_decompress(&d);
    codec_bench::timed(state, gReport, "turbo " + key(i), outBytes, [&] {
        jpeg_mem_src(&d, jpg.data(), jpg.size());
        jpeg_read_header(&d, TRUE);
        d.out_color_space = JCS_RGB;
        jpeg_start_decompress(&d);
        while (d.output_scanline < d.output_height) {
            JSAMPROW row = out.data() + size_t(d.output_scanline) * size_t(w) * 3;
            jpeg_read_scanlines(&d, &row, 1);
        }
        jpeg_finish_decompress(&d);
        return jpg.size();
    });
    jpeg_destroy_decompress(&d);
}

BENCHMARK(BM_OurDecode)->DenseRange(0, 1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TurboDecode)->DenseRange(0, 1)->Unit(benchmark::kMicrosecond);

}  // namespace
