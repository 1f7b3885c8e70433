// The model baker's inside: the bake context every stage works in (arena,
// failure exit, notes), the glTF reader, the texture image decoder, the
// motion entries and samplers, the body baker's stages (polygons, texture
// page, skeleton, motions, meshes) and the writer of fighter model archives.
// Everything lives in namespace bake, since its plain names (Buf, archive,
// accessor...) would clash with the rest of the program.
#pragma once

#include <cstddef>
#include <cstdint>

#include "pc/ext_json.h"
#include "pc/model_bake.h"

namespace bake {

// ---- Bake context ----

enum {
    ERR_MAX = 320,         // a failure message, terminator included
    NOTE_MAX = 400,        // a note, terminator included
    SEEN_MAX = 128,        // distinct warnings remembered
    PATH_MAX_BAKE = 1024,  // a joined path, terminator included
    BLOCK_MIN = 1 << 20,   // the smallest arena block
};
// The arena of one bake holds at most this many bytes: a small glTF or PNG
// that asks for more (4,000,000 MAT4 zeros, an 8192 x 8192 16-bit picture)
// fails with "out of memory" instead of exhausting the machine.
constexpr size_t ARENA_CAP = size_t(384) << 20;

struct Blk {
    Blk* next;
    size_t cap, used;
};

struct Vec {
    void* p;
    int n, cap;
};

struct Bk {
    Blk* blk;
    size_t held;  // bytes of all blocks, against ARENA_CAP
    char err[ERR_MAX];
    ModelLogFn log;
    void* ud;
    const char* seen[SEEN_MAX];
    int nseen;
    Vec json;  // ExtJson* of every parsed document, freed with the bake
    const char* baseDir;
    ModelOriginals orig;
    int fromId;  // the original fighter of a "from" source, or -1
    int dry;
    int fellBack;
    ModelExportOut ex;
    int exLoaded;
    uint64_t hash;
    // The mod's glTF file that "glTF: " leading a failure or a note stands
    // for; empty while none is read, or for the original fighter's.
    char gltfPath[PATH_MAX_BAKE];
};

// A zeroed context (fromId -1) and, when done, everything it owns released.
void bkInit(Bk* b);
void afreeAll(Bk* b);
// Runs fn inside the bake's failure exit: 0, or -1 with the message in b->err.
int bkRun(Bk* b, void (*fn)(Bk* b, void* ud), void* ud);

void* aalloc(Bk* b, size_t n);
[[noreturn]] void fail(Bk* b, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
void note(Bk* b, int warning, const char* fmt, ...) __attribute__((format(printf, 3, 4)));
// A copy of s that lives as long as the bake.
const char* keepText(Bk* b, const char* s);
// A zeroed record appended to v (size bytes each).
void* vpush(Bk* b, Vec* v, size_t size);
// obj[key] of a glTF object as a whole number, def when obj or the key is absent.
int jint(Bk* b, const ExtJson* obj, const char* key, int def);
// 1 for a path that stays inside its folder by its text (a link is seen when
// the file is read).
int relOk(const char* rel);
// Fetches the original fighter's exported files into b->ex once per bake.
void loadOriginal(Bk* b);
// A parsed document that the bake frees at its end.
const ExtJson* keepJson(Bk* b, ExtJson* doc);

// Stable top-down merge sort.
void msortStable(Bk* b, void* a, size_t n, size_t size, int (*cmp)(const void*, const void*));
int cmpInt(const void* a, const void* b);
// Floor division whose remainder takes the sign of the divisor (Python's //).
double pyFloorDiv(double x, double w);
// 2 dr^2 + 3 dg^2 + db^2 over the 5-bit channels of two 15-bit colours.
int dist15(int a, int b);

// ---- Matrices (row-major 3x3, column vectors) ----

struct Rest {
    double t[3], q[4], s[3];  // q: x, y, z, w
};
struct Aff {
    double m[9], t[3];
};

void matmul3(double r[9], const double a[9], const double b[9]);
void matvec3(double r[3], const double a[9], const double v[3]);
double det3(const double a[9]);
void quatMatrix(double r[9], const double q[4]);
Aff localMatrix(const Rest* r);
Aff compose(const Aff* a, const Aff* b);
// Divides v by its length (a zero length counting as 1).
void normalise(double* v, int n);
// out = ibm (column-major 4x4) applied to the point v; v itself without ibm.
void toLocal(double out[3], const double* ibm, const double v[3]);

// ---- glTF reading ----

struct Bytes {
    uint8_t* p;
    size_t n;
};

struct Img {
    int w, h;
    uint8_t* rgba;
};

struct Gltf {
    const ExtJson* js;
    Bytes* bufs;
    int nbuf;
    Bytes* imgRaw;
    Img* img;
    const char** imgLead;  // what leads a fault of each image's data
    uint8_t* imgDone;
    int nimg;
    const ExtJson *nodes, *meshes, *accessors, *views, *skins, *materials, *textures, *images, *anims;
    const char* dir;
};

// The file rel of folder dir, its faults led by what, the name of the file's
// kind ("glTF file") or of the entry that names it ("glTF: buffers[0]").
Bytes readFile(Bk* b, const char* dir, const char* rel, const char* what);
// The JSON text of a model file and its embedded buffer (a .glb's chunks, cut
// to the bytes present; a .gltf is all text and has none): 0 for a .glb
// without a JSON chunk.
int gltfText(Bytes f, Bytes* text, Bytes* bin);
// The data of the glTF's entry (as "buffers[0]") by its uri, a data URI or a
// file of the folder; for a file, *lead (when lead is given) becomes what
// leads a fault of its content: "glTF: <entry> \"<file>\"".
Bytes loadUri(Bk* b, const char* dir, const char* uri, const char* entry, const char** lead);
Gltf* loadGltf(Bk* b, const char* dir, const char* rel);
// The content key's pass of loadGltf (the model file, then the files and data
// URIs its buffers and images name, hashed in that order) taken from the JSON
// text without building its document: 1 when done; 0, with b->hash as it was
// and nothing failed, where it cannot be sure to name what the reader names
// (escapes in the names it needs, a broken text, a file the reader refuses),
// which then needs loadGltf itself.
int gltfKeyPass(Bk* b, const char* dir, const char* rel);
double* accessor(Bk* b, const Gltf* g, int ai, int* nOut, int* ncOut);
// The index value v (whole, 0 to 1,000,000,000), else "glTF: <what> is not an index".
int gltfIndex(Bk* b, const ExtJson* v, const char* what);

struct Scene {
    int nn;
    int* parent;
    uint8_t* reach;
    uint8_t* animated;
    Rest* rest;
    int** children;  // left to the body baker
};

// All ancestors of node, topmost first (node excluded); at most 4096.
int ancestors(const int* parent, int node, int* out);
Aff worldRest(const Scene* sc, int node);

enum { INFL_MAX = 8 };
struct Infl {
    int n;
    int j[INFL_MAX];
    double w[INFL_MAX];
};

struct Prim {
    int node, skin, nv, ntri, mat;
    double* pos;
    double* nrm;
    double* uv;
    Infl* infl;
    int* tri;
};

Scene* makeScene(Bk* b, const Gltf* g);
// Appends the reached nodes' triangle primitives (Prim records) to out.
void readPrimitives(Bk* b, const Gltf* g, const Scene* sc, Vec* out);

// Image img of the document as RGBA, decoded once per bake.
const Img* gltfImage(Bk* b, Gltf* g, int img);
// Decodes PNG bytes into RGBA; what leads each fault (the image's entry).
Img decodePng(Bk* b, const uint8_t* d, size_t n, const char* what);

// ---- Motion entries and samplers ----

struct Spec {
    int used, anim, loop, hold;
    int blendIn, blendOut, loopStart;
    double speed;
};
struct AnimList {
    int n;
    const char** name;
};
enum { INTERP_LINEAR = 0, INTERP_STEP = 1, INTERP_CUBIC = 2 };
struct Sampler {
    int n, nc, interp;
    const double* times;
    const double* vals;
};

void makeSpec(Bk* b, Spec* sp, int slot, const ExtJson* v, const AnimList* al);
void evalSampler(double* out, const Sampler* sm, double t, int isQuat);

// ---- Fighter model archive writer ----

struct Buf {
    uint8_t* p;
    size_t n, cap;
};
void bgrow(Bk* b, Buf* o, size_t more);
void b8(Bk* b, Buf* o, int v);
void b16(Bk* b, Buf* o, int v);
void b32(Bk* b, Buf* o, uint32_t v);
void bput(Bk* b, Buf* o, const void* d, size_t n);
void bpad(Bk* b, Buf* o, size_t m);

struct Entry {
    const uint8_t* p;
    size_t n;
    int has;
};
void archive(Bk* b, Buf* out, const Entry* e, int n);

struct V3s {
    int16_t x, y, z;
};
struct OutPoly {
    uint8_t idx[3], nrm[3], uv[3][2];
    int clutX, clutY;
};
struct Key {
    int16_t x, y, z, f;
};
struct Track {
    int n;
    const Key* k;
};

void encodeBounds(Bk* b, Buf* o, const V3s* v, int nv);
void encodeCmds(Bk* b, Buf* o, const OutPoly* p, int np);
void encodeMesh(Bk* b, Buf* o, const V3s* v, int nv, const V3s* nrm, int nn, const OutPoly* p, int np);
// t: translation, rotation and scale lists.
void encodeKeys(Bk* b, Buf* o, const Track t[3]);
// rows: the 256 x 64 words of the texture page.
void encodeTextureArchive(Bk* b, Buf* o, const uint16_t* rows);
void rlenEncode(Bk* b, Buf* o, const uint8_t* d, size_t n);

// ---- Body baking ----

enum {
    PAGE_W = 256,
    PAGE_H = 240,       // texel rows; the CLUTs fill rows 240-255
    CLUT_MAX = 64,
    MESH_MAX = 256,     // distinct vertices (and normals) a mesh can index
    SLOT_COUNT = 62,
    FRAME_END = 30000,  // the last key of every list
};

struct MatKey {
    int img;
    double fac[4];
    int alphaMode;  // 0 opaque, 1 MASK, 2 BLEND
    double cutoff;
};
struct Corner {
    double pos[3], nrm[3], uv[2];
};
struct Poly {
    int bone, mat;
    Corner c[3];
    // Filled by the texture builder.
    double px[3][2];
    int uv[3][2];
    int isl, clutX, clutY;
    // Filled by the body baker: game space, rounded.
    int gpos[3][3], gnrm[3][3];
};
struct Skin {
    int nj;
    int* joints;
    double* ibm;  // 16 per joint, column-major
};
struct Bone {
    int node, parent;
    Vec polys, children, kids;  // int
    int top, keep;
    double k;
    double foldR[9], foldT[3], foldS;
};
struct TexStats {
    int islands, palettes, merged, maxColors;
    double scale, rms;
};
struct Build {
    Bk* b;
    Gltf* g;
    const ExtJson* meta;
    Scene* sc;
    Skin* skins;  // per glTF skin; nj 0 until read
    int nskins;
    uint8_t* inc;
    Vec bones;  // Bone
    int* nodeBone;
    Vec polys;  // Poly
    Vec mats;   // MatKey
    Prim* prims;
    int nprims;
    double s, height;
    double yaw[9];
    double (*rest)[9];  // per bone: game position, angles, scale
};
inline Bone* bonesOf(const Build* bd) { return static_cast<Bone*>(bd->bones.p); }

int* ipush(Bk* b, Vec* v, int value);
// The string value of obj[key], or null.
const char* jstr(const ExtJson* obj, const char* key);

void polygons(Build* bd, const Prim* prims, int np);
void buildTexture(Build* bd, const int* ids, int np, uint16_t* rows, TexStats* st);
int shelfPack(Bk* b, const int (*sizes)[2], int n, int (*pos)[2]);

// Part of buildTexture: palettes, CLUTs and the page from the islands' texels.
struct Island {
    int mat, x0, y0, x1, y1;
    int rx, ry, rw, rh;
    int* tex;        // rw * rh: -1 transparent, else a 15-bit colour
    uint8_t* used;   // rw * rh
    Vec polys;       // int, indices into polys
};
struct Hist {
    int n;
    int* k;
    int* c;
};
int medianCut(Bk* b, const Hist* h, int n, int* pal);
void histAdd(Bk* b, Hist* dst, const Hist* src);
void paletteStage(Build* bd, Island* isl, int n, uint16_t* rows, TexStats* st);

// The game's local transform of bone bi from a glTF translation, rotation and scale.
void localGame(const Build* bd, int bi, const double t[3], const double q[4], const double sc[3], double pos[3],
               double rot[9], double scl[3]);
// The game's three angles (1/4096 turn) of a rotation, nearest to prev (or 0).
void rawAngles(double out[3], const double m[9], const double* prev);
// Fails unless v rounds into the 16-bit range; the rounded value.
int fit16(Bk* b, double v, const char* what);

struct Step {
    int16_t index, count, frame, endFrame;
};
struct Motions {
    int nclips, nslots;
    Vec steps[SLOT_COUNT];  // Step, terminator included; empty for an unused slot
    Track* tracks;          // 3 per bone (the bones before any extra bone)
};
void bakeMotions(Build* bd, int nb, Motions* out);
// Cuts the meshes, writes the archive into out (system allocator) and its statistics.
void writeFighter(Build* bd, int nb, const Motions* mo, const uint16_t* rows, const TexStats* ts, ModelBaked* out);
void bakeBody(Bk* b, const ExtJson* meta, Gltf* g, ModelBaked* out);

// 0 when the bytes are a fighter archive whose every offset, count and command
// stream stays inside it; else -1 with the fault in why.
int checkFighterArchive(const uint8_t* d, size_t n, char* why, size_t cap);

}  // namespace bake
