// glTF and .glb model files of content mods, read by the model baker: the
// document, its buffers and images, every accessor, the scene's primitives
// and the images decoded as PNG. The input is the model file of a folder of
// its own; every failure ends its step of the bake with a message.
#include <cstdlib>
#include <string>

#include "fuzz_input.h"
#include "pc/model_bake_internal.h"

namespace {

// A per-process folder that holds the model file only.
const std::string& folder() {
    static std::string dir = [] {
        char tmpl[] = "/tmp/qzk-fuzz-gltf-XXXXXX";
        const char* d = mkdtemp(tmpl);
        return std::string(d ? d : "");
    }();
    return dir;
}

struct Run {
    const uint8_t* data;
    size_t size;
    bake::Gltf* g;
};

void load(bake::Bk* b, void* ud) {
    Run* r = static_cast<Run*>(ud);
    std::string path = folder() + "/m.gltf";
    FILE* f = fopen(path.c_str(), "wb");
    if (!f) return;
    fwrite(r->data, 1, r->size, f);
    fclose(f);
    r->g = bake::loadGltf(b, folder().c_str(), "m.gltf");
}

void accessors(bake::Bk* b, void* ud) {
    const bake::Gltf* g = static_cast<Run*>(ud)->g;
    for (int i = 0; g->accessors && i < g->accessors->n; i++) {
        int n, nc;
        bake::accessor(b, g, i, &n, &nc);
    }
}

void scene(bake::Bk* b, void* ud) {
    const bake::Gltf* g = static_cast<Run*>(ud)->g;
    bake::Vec prims{};
    bake::readPrimitives(b, g, bake::makeScene(b, g), &prims);
}

void images(bake::Bk* b, void* ud) {
    bake::Gltf* g = static_cast<Run*>(ud)->g;
    for (int i = 0; i < g->nimg; i++) bake::gltfImage(b, g, i);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (folder().empty()) return 0;
    bake::Bk b;
    bake::bkInit(&b);
    Run r{data, size, nullptr};
    if (bake::bkRun(&b, load, &r) == 0 && r.g) {
        // Each step on its own: a failure in one leaves the others to run.
        bake::bkRun(&b, accessors, &r);
        bake::bkRun(&b, scene, &r);
        bake::bkRun(&b, images, &r);
    }
    bake::afreeAll(&b);
    return 0;
}
