// One fighter built in memory: the fighters file read, the fighter's model
// and motion table parsed, the glTF document, buffer and atlas written, and
// the model source that names them; and the list of every fighter number.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "pc/export_jobs.h"
#include "pc/json_out.h"
#include "pc/model_export_internal.h"

namespace mexp {

namespace {

struct BuildAsk {
    const ModelExportIo* io;
    int fid;
    double us;
    ModelExportOut* out;
};

// scale is the inverse of us, so 0.001 gives 1000. A value within 1e-9 of a whole number is
// printed without decimals; others go through fmtDouble.
void modelSource(const Fighter& f, double us, const Motions& mo, const uint8_t used[SLOTS_MAX], std::string* s) {
    const double scale = 1.0 / us;
    char sc[40];
    const double whole = floor(scale + 0.5);
    if (fabs(scale - whole) <= 1e-9) snprintf(sc, sizeof sc, "%.0f", whole);
    else fmtDouble(scale, sc, sizeof sc);
    jsonAppendf(s,
                "{\n  \"format\": \"model-src-v1\",\n  \"name\": \"fighter_%d\",\n  \"gltf\": \"model.gltf\",\n"
                "  \"scale\": %s,\n  \"effects\": \"qzk:vaskrel/%d\",\n  \"template\": \"qzk:vaskrel/%d\",\n"
                "  \"info\": {\n    \"distance\": %d,\n    \"height\": %d\n  },\n  \"motions\": {\n",
                f.id, sc, f.id, f.id, f.distance, f.height);
    bool first = true;
    for (int i = 0; i < mo.n && i < SLOTS_MAX; i++) {
        // Motions are named by slot number, so gaps remain where a slot produced no animation.
        if (!used[i]) continue;
        jsonAppendf(s, "%s    \"%d\": \"motion_%02d\"", first ? "" : ",\n", i, i);
        first = false;
    }
    s->append("\n  }\n}\n");
}

// malloc'd because the result outlives the build context and modelExportFree releases it with
// free. Empty input becomes a single zero byte with length 1, so a successful copy is not null.
uint8_t* heapCopy(Bk* b, const void* p, size_t n, size_t* len) {
    uint8_t* c = static_cast<uint8_t*>(malloc(n ? n : 1));
    if (!c) bake::fail(b, "out of memory");
    if (n) memcpy(c, p, n);
    else c[0] = 0;
    *len = n ? n : 1;
    return c;
}

// Steps that fail leave through bake::fail, so no result is checked on the way. The copies go
// straight into the caller's out, which lets modelExportBuild free whatever was made before a
// failure.
void build(Bk* b, void* ud) {
    BuildAsk* a = static_cast<BuildAsk*>(ud);
    const Sp fs = loadFile(b, a->io, MODEL_FIGHTERS_FILE);
    Fighter f;
    if (!findFighter(b, fs, a->fid, &f)) bake::fail(b, "no fighter %d", a->fid);
    // The high half of each word is the file number, the low half the entry in it: 0x00120003
    // means file 18, entry 3.
    const int modelFile = int(f.model >> 16), motionFile = int(f.motions >> 16);
    const Sp mf = loadFile(b, a->io, modelFile);
    Model m;
    parseModel(b, mf, entryOffset(b, mf, int(f.model & 0xFFFF)), &m);
    const Sp tf = motionFile == modelFile ? mf : loadFile(b, a->io, motionFile);
    Motions mo;
    parseMotions(b, tf, entryOffset(b, tf, int(f.motions & 0xFFFF)), &mo);
    // The PNG buffer is released by this destructor when build is left.
    struct Held {
        GltfOut g{};
        ~Held() { bufFree(&g.png); }
    } held;
    Gb gb{};
    char name[32];
    snprintf(name, sizeof name, "fighter_%d", a->fid);
    buildGltf(b, &m, &mo, name, "model", a->us, &gb, &held.g);
    std::string src;
    modelSource(f, a->us, mo, held.g.used, &src);
    ModelExportOut* o = a->out;
    o->gltf = heapCopy(b, held.g.json.data(), held.g.json.size(), &o->gltfLen);
    o->bin = heapCopy(b, gb.bin.p, gb.bin.n, &o->binLen);
    o->png = heapCopy(b, held.g.png.p, held.g.png.n, &o->pngLen);
    o->json = heapCopy(b, src.data(), src.size(), &o->jsonLen);
    o->bones = m.nb, o->anims = held.g.anims, o->tris = held.g.tris;
}

struct Watch {
    const ModelExportIo* io;
    int32_t unread;  // the first file the reader could not give, or -1
};

const uint8_t* watchedFile(void* ud, int32_t file, int32_t* outLen) {
    Watch* w = static_cast<Watch*>(ud);
    const uint8_t* p = w->io->file ? w->io->file(w->io->ud, file, outLen) : nullptr;
    // Only the first failure is kept. A null pointer is tested first, so outLen is not read then;
    // an empty file counts as unreadable too.
    if ((!p || *outLen <= 0) && w->unread < 0) w->unread = file;
    return p;
}

struct IdsAsk {
    const ModelExportIo* io;
    int* out;
    int cap, n;
};

void listIds(Bk* b, void* ud) {
    IdsAsk* a = static_cast<IdsAsk*>(ud);
    const Sp fs = loadFile(b, a->io, MODEL_FIGHTERS_FILE);
    // The word at byte 4 gives the offset of the list. Its entries are 4 bytes apart with the
    // number in the first 16 bits; 0 ends the list, so 0 cannot be a fighter's number.
    for (size_t e = spanU32(b, fs, 4); a->n < a->cap; e += 4) {
        const int id = spanS16(b, fs, e);
        if (id == 0) break;
        a->out[a->n++] = id;
    }
}

}  // namespace

// Returns 0 or the error code. The message is copied out before the context goes, and whatever fn
// allocated from the context's arena goes with it, so results must be plain values or heap copies.
int inContext(void (*fn)(Bk*, void*), void* ud, char* err, size_t cap) {
    Bk* b = new Bk;
    bake::bkInit(b);
    const int rc = bake::bkRun(b, fn, ud);
    if (rc != 0 && err && cap) snprintf(err, cap, "%s", b->err);
    bake::afreeAll(b);
    delete b;
    return rc;
}

}  // namespace mexp

// Leaves the struct empty, so calling it again does no harm.
void modelExportFree(ModelExportOut* out) {
    if (!out) return;
    free(out->gltf);
    free(out->bin);
    free(out->png);
    free(out->json);
    *out = ModelExportOut{};
}

int modelExportBuild(const ModelExportIo* io, int fighter, double us, ModelExportOut* out, char* err, size_t cap) {
    if (!out) return -1;
    *out = ModelExportOut{};
    // The build reads through a watch on the caller's reader, which keeps
    // the first file it could not give: the failure is then the disc's.
    mexp::Watch watch{io, -1};
    const ModelExportIo watched{mexp::watchedFile, &watch, nullptr};
    mexp::BuildAsk ask{io ? &watched : nullptr, fighter, us, out};
    if (mexp::inContext(mexp::build, &ask, err, cap) == 0) return 0;
    modelExportFree(out);
    // No unread file means the data itself was at fault. With a null io the watch is not reached
    // either, so this return also keeps io->name below from being read through null.
    if (watch.unread < 0) return -1;
    char name[160];
    ExpFault f{err, cap, false, false};
    expFailUnread(&f, expDiscFileName(io->name, io->ud, watch.unread, name, sizeof name));
    return expFaultResult(f);
}

int modelExportIds(const ModelExportIo* io, int* out, int cap) {
    // A null out or a cap of zero or less stores nothing and returns 0, though the fighters file
    // is still read; -1 means that failed.
    mexp::IdsAsk ask{io, out, out && cap > 0 ? cap : 0, 0};
    return mexp::inContext(mexp::listIds, &ask, nullptr, 0) == 0 ? ask.n : -1;
}

// Fighter 52 gives vaskrel/d052/model/ and 1234 gives d1234, as three digits is a minimum.
void modelExportFolder(int fighter, char* out, size_t cap) {
    if (out && cap) snprintf(out, cap, "vaskrel/d%03d/model/", fighter);
}
