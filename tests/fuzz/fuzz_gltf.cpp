// glTF and .glb model files of content mods, read by the model baker: the
// document, its buffers and images, every accessor, the scene's primitives
// and the images decoded as PNG; and the content key's pass without the
// document, which must never fail and, where it and the reader both read the
// model, hashes what the reader hashes (a text the reader refuses can have no
// archive in the cache, so what the pass makes of it does not matter). The input is the model file of a folder of its own;
// every failure ends its step of the bake with a message.
#include <cstdlib>
#include <string>

#include "fuzz_input.h"
#include "pc/model_bake_internal.h"

namespace {

// The folder that holds the model file only.
const std::string& folder() { return fuzzFolder("gltf"); }

struct Run {
    bake::Gltf* g;
};

bool put(const uint8_t* data, size_t size) {
    std::string path = folder() + "/m.gltf";
    FILE* f = fopen(path.c_str(), "wb");
    if (!f) return false;
    fwrite(data, 1, size, f);
    return fclose(f) == 0;
}

void load(bake::Bk* b, void* ud) {
    Run* r = static_cast<Run*>(ud);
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
    if (folder().empty() || !put(data, size)) return 0;
    bake::Bk quick;
    bake::bkInit(&quick);
    const int done = bake::gltfKeyPass(&quick, folder().c_str(), "m.gltf");
    if (quick.err[0] || (!done && quick.hash)) abort();
    bake::Bk b;
    bake::bkInit(&b);
    Run r{nullptr};
    const int loaded = bake::bkRun(&b, load, &r);
    if (done && loaded == 0 && quick.hash != b.hash) abort();
    bake::afreeAll(&quick);
    if (loaded == 0 && r.g) {
        // Each step on its own: a failure in one leaves the others to run.
        bake::bkRun(&b, accessors, &r);
        bake::bkRun(&b, scene, &r);
        bake::bkRun(&b, images, &r);
    }
    bake::afreeAll(&b);
    return 0;
}
