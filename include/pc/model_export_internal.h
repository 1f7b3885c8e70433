// The model exporter's inside: the reader of the fighters file, fighter model
// archives and motion tables, motion expansion and posing, the matrix kit of
// the exported document's conventions, the atlas and PNG writer with its own
// fixed-code DEFLATE, the glTF document and its animations. A build runs in
// the baker's context (arena, failure exit), so a failure anywhere ends the
// fighter's build with one message and releases everything.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "pc/deflate.h"
#include "pc/model_bake_internal.h"
#include "pc/model_export.h"

namespace mexp {

using bake::Bk;
using bake::Vec;

// ---- Reader ----

struct Sp {
    const uint8_t* p;
    size_t n;
};

struct Fighter {
    int id, enemy;
    uint32_t model, motions, effects;
    int distance, height;
};

struct Key {
    int x, y, z, f;
};
struct Keys {
    Key* p;
    int n;
};

struct Poly {
    int k;
    int idx[4], nrm[4];
    int hasN, hasUV;
    int u[4], v[4];
    int page, mode, cx, cy, lit, abr;
    int color[3];
};

struct Mesh {
    int nv, nn;
    int (*verts)[3];
    int (*norms)[3];
    Vec polys;  // Poly
};

struct Bone {
    int parent;
    Mesh mesh;
    Keys key[3];  // translation, rotation, scale
};

struct Model {
    int nb;
    Bone* b;
    int vw;
    uint16_t* vram;  // vw x 512
};

enum { VRAM_ROWS = 512, SLOTS_MAX = 256, SAMPLES_MAX = 262144, NO_LOOP = -100000, STEP_END = 0x7FFF };

struct Step {
    int index, count, frame, endFrame;
};
struct Steps {
    int n;
    Step* s;
};
struct Motions {
    int n;
    Steps* slot;
};

struct Sample {
    int blend, hasSrc;
    int frame, src, to, w;
};

struct BP {
    int64_t v[9];  // translation, rotation, scale
};

struct Mx {
    double r[9], t[3];
};

// Runs fn in a fresh context released after it: 0, or -1 with its message in err.
int inContext(void (*fn)(Bk* b, void* ud), void* ud, char* err, size_t cap);

// Fields of a file span: one past its end fails the export, naming the offset.
uint32_t spanU32(Bk* b, Sp s, size_t off);
int spanS16(Bk* b, Sp s, size_t off);
int spanU8(Bk* b, Sp s, size_t off);
int findFighter(Bk* b, Sp fighters, int fid, Fighter* f);
Sp loadFile(Bk* b, const ModelExportIo* io, int file);
// The absolute offset of entry index of the file's offset table.
size_t entryOffset(Bk* b, Sp file, int index);
void parseModel(Bk* b, Sp file, size_t off, Model* m);
void parseTims(Bk* b, Sp file, size_t off, Model* m);
void parseMotions(Bk* b, Sp file, size_t off, Motions* out);
// The samples of one slot (count in *n; arena memory).
Sample* expandMotion(Bk* b, const Steps* st, int idleFrame, int* n, int* loopStart, int* ends);
void sampleKeys(Bk* b, const Keys* k, int frame, int64_t out[3]);
void firstKeyAt(const Keys* k, int frame, int64_t out[3]);
void poseAt(Bk* b, const Model* m, int frame, BP* out);
void blendPose(const Model* m, const BP* prev, int target, int w, BP* out);
void mix3(const int64_t* a, const int64_t* b, int w, int64_t* out);
// The model and motion file numbers of a fighter, 0 and 0 when not found.
void fighterFiles(Sp fighters, int fid, int files[2]);
// The slot 0's first frame, or 0.
int idleFrame(const Motions* mo);

// ---- Matrix kit ----

void rotzyx(double m[9], const int64_t rot[3]);
void conjM(double m[9]);
int inv3(double r[9], const double a[9]);
void quatFromMatrix(double q[4], const double m[9]);
int isHidden(const int64_t s[3]);
void bindScale(double out[3], const int64_t s[3]);
void glScale(double out[3], const int64_t s[3]);
void worldMatrices(const Model* m, const BP* pose, int bind, Mx* out);
// The node values of a bone's pose in the document's conventions.
void nodeTRS(const BP* p, double us, double t[3], double q[4], double s[3]);

// ---- Atlas and PNG ----

struct Variant {
    int page, mode, cx, cy, alpha;
};

// A unit of the packed rows; 0 outside them.
uint16_t vramAt(const Model* m, int row, int col);
// Texel (u, v) of a page: the palette index for modes 0 and 1, else the colour.
int texelAt(const Model* m, int page, int mode, int u, int v);
void variantRgba(const Model* m, const Variant* v, uint8_t* tile);
void atlasSize(int variants, int* cols, int* w, int* h);
// The atlas of the variants as RGBA (w x h, arena memory).
uint8_t* buildAtlas(Bk* b, const Model* m, const Variant* v, int n, int* w, int* h);
// Both append to a heap buffer (the caller frees it, also after a failure).
void writePng(Bk* b, ::Buf* out, int w, int h, const uint8_t* rgba);
// One fixed-code DEFLATE block in a zlib stream, without lazy matching.
void zlibCompress(Bk* b, ::Buf* out, const uint8_t* src, size_t n);

// ---- glTF ----

enum { T_SCALAR, T_VEC2, T_VEC3, T_VEC4, T_MAT4 };
enum { C_UBYTE = 5121, C_USHORT = 5123, C_UINT = 5125, C_FLOAT = 5126 };

struct View {
    size_t off, len;
    int target;
};
struct Acc {
    int view, ctype, count, atype;
    size_t off;
    int nmm;
    double mn[3], mx[3];
};
struct Gb {
    bake::Buf bin;
    Vec views;  // View
    Vec accs;   // Acc
};

int gbView(Bk* b, Gb* g, const void* data, size_t len, int target);
int gbAcc(Bk* b, Gb* g, int view, int ctype, int count, int atype, size_t off, int nmm, const double* mn,
          const double* mx);
void putF32(Bk* b, bake::Buf* o, double v);
// The exporter's number format, the same in every locale.
void fmtDouble(double v, char* out, size_t cap);

struct AnimOut {
    int slot, frames, ends, loopStart, nch;
    int* sIn;
    int* sOut;
    int* cNode;
    int* cPath;
};

void buildAnimations(Bk* b, const Model* m, const Motions* mo, Gb* g, int idle, double us, Vec* out,
                     uint8_t used[SLOTS_MAX]);

struct GltfOut {
    std::string json;
    ::Buf png;
    uint8_t used[SLOTS_MAX];
    int anims, tris, variants, idle;
};

void buildGltf(Bk* b, const Model* m, const Motions* mo, const char* name, const char* stem, double us, Gb* g,
               GltfOut* out);

}  // namespace mexp
