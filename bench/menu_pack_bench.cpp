// The piece packers' costs: building the plan when a screen with 100 edited
// pieces loads, against Pillow decoding the same 100 PNGs (target: within
// 2x; the counter pillow_ms is Pillow's time for the same files, measured
// inside python3 so the interpreter's start is left out), and a start with
// 300 stage folders whose stamp is unchanged (it reads no PNG).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "fixtures/gfx/sprite_sheet.h"
#include "fixtures/images_fixture.h"
#include "pc/manifest.h"
#include "pc/menu_export.h"
#include "pc/menu_pack.h"
#include "pc/mods.h"
#include "pc/png_read.h"
#include "pc/png_write.h"
#include "pc/shim/codec_tools.h"
#include "quiet_stderr.h"

namespace {

using codec_test::Bytes;
using codec_test::writeFile;

// A scratch folder of this run, removed when the program ends.
const std::string& dir() {
    static const codec_test::TempDir d;
    if (d.path.empty()) abort();
    return d.path;
}

ImgBytes screenFile() {
    std::vector<ImgBytes> pages;
    for (int k = 0; k < 4; k++) {
        std::vector<uint16_t> px;
        for (int i = 0; i < 64 * 256; i++) px.push_back((uint16_t)(i * 31 + k));
        pages.push_back(imgFixTim(2, 64, 256, px));
    }
    return imgFixTable(pages);
}

// 100 parts of 16 x 16 texels, each drawn by a frame of its own.
ImgBytes screenSheet() {
    std::vector<SheetPart> parts;
    std::vector<SheetFrame> frames;
    for (int i = 0; i < 100; i++) {
        parts.push_back({(int16_t)((i % 50) * 16), (int16_t)((i / 50) * 16), 16, 16, 0, 255, 0});
        frames.push_back({(uint8_t)i, 0, -1, {{(int16_t)i, 0, 0}}});
    }
    return imgFixSheetFile(parts, frames);
}

int collect(void* ctx, const char* rel, const uint8_t* b, size_t n) {
    (*static_cast<std::map<std::string, Bytes>*>(ctx))[rel] = Bytes(b, b + n);
    return 0;
}

// The data folder with every piece edited.
void editedPieces(const ImgBytes& image, const ImgBytes& sheet) {
    std::map<std::string, Bytes> out;
    menuScreenExport("bench", "AAA/DAT/SCREEN/BENCHTM.BIN", "AAA/DAT/SCREEN/BENCHCS.BIN", image.data(), image.size(),
                     sheet.data(), sheet.size(), collect, &out, nullptr);
    tdMakeDirs((dir() + "/data/menus/bench").c_str());
    for (const auto& [name, bytes] : out) {
        PngImage p;
        if (name.size() < 4 || name.compare(name.size() - 4, 4, ".png") != 0 ||
            pngReadIndexed(bytes.data(), bytes.size(), &p, nullptr, 0) != 0)
            continue;
        for (int i = 0; i < p.w * p.h; i++) p.px[i] ^= 5;
        uint8_t* png = nullptr;
        size_t len = 0;
        pngWriteIndexed(p.px, p.w, p.h, 4, p.rgb, p.nPal, p.alpha, p.nAlpha, &png, &len);
        writeFile(dir() + "/data/menus/bench/" + name, Bytes(png, png + len));
        free(png);
        pngImageFree(&p);
    }
}

double pillowMs() {
    const std::string script = dir() + "/pillow.py";
    const std::string text =
        "import glob, time\nfrom PIL import Image\nfiles = sorted(glob.glob('" + dir() +
        "/data/menus/bench/*.png'))\nbest = 1e9\nfor r in range(5):\n    t = time.perf_counter()\n    for f in "
        "files:\n        im = Image.open(f)\n        im.load()\n        list(im.getdata())\n    best = min(best, "
        "time.perf_counter() - t)\nprint(best * 1000)\n";
    writeFile(script, Bytes(text.begin(), text.end()));
    FILE* p = popen(("/usr/bin/python3 " + script + " 2>/dev/null").c_str(), "r");
    double ms = -1;
    if (p) {
        if (fscanf(p, "%lf", &ms) != 1) ms = -1;
        pclose(p);
    }
    return ms;
}

void BM_PlanHundredEditedPieces(benchmark::State& state) {
    const ImgBytes image = screenFile(), sheet = screenSheet();
    editedPieces(image, sheet);
    assetSetData((dir() + "/data").c_str());
    menuPackStart();
    const PackSource src = {"menus", "menus", "bench", "bench", 0};
    int planned = 0;
    {
        QuietStderr quiet;  // the override lines
        for (auto _ : state) {
            planned = menuPackBegin(&src, image.data(), image.size(), sheet.data(), sheet.size());
            menuPackEnd();
        }
    }
    MenuPackStats st;
    menuPackTotals(&st);
    state.counters["planned"] = planned;
    state.counters["pieces_per_plan"] = st.pieces / (double)st.screens;
    state.counters["pillow_ms"] = pillowMs();
    menuPackReset();
    assetSetData(nullptr);
}
BENCHMARK(BM_PlanHundredEditedPieces)->Unit(benchmark::kMillisecond);

void BM_StartThreeHundredStagesUnchanged(benchmark::State& state) {
    const std::string data = dir() + "/stagedata";
    const Bytes piece(600, 7);
    char hex[17];
    tdHashHex(tdHash(piece.data(), piece.size()), hex);
    tdMakeDirs((data + "/stages").c_str());
    ExpManifest em;
    expManOpen(&em, "bench", (data + "/stages/manifest.json").c_str(), "stages");
    for (int n = 0; n < 300; n++) {
        char folder[64];
        snprintf(folder, sizeof folder, "s%03d/objects", n);
        tdMakeDirs((data + "/stages/" + folder).c_str());
        for (int k = 0; k < 4; k++) {
            const std::string rel = std::string(folder) + "/f00" + std::to_string(k) + "p00.png";
            writeFile(data + "/stages/" + rel, piece);
            expManSet(&em, rel.c_str(), hex);
        }
    }
    expManSave(&em, 0);
    expManFree(&em);
    assetSetData(data.c_str());
    menuPackStart();
    stageObjPackStart();  // the first start hashes every piece, finds none edited and writes the stamp
    for (auto _ : state) stageObjPackStart();
    StageObjPackStats st;
    stageObjPackTotals(&st);
    state.counters["flagged"] = st.edited;
    stageObjPackReset();
    menuPackReset();
    assetSetData(nullptr);
}
BENCHMARK(BM_StartThreeHundredStagesUnchanged)->Unit(benchmark::kMillisecond);

}  // namespace
