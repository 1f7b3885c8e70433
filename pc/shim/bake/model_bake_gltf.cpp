// The glTF 2.0 reader of the model baker: model files (.gltf or .glb) inside
// the model's folder, their buffers and image bytes (files or data URIs), the
// content hash over what was read, and accessors resolved into doubles. A
// glTF is outside input: every path stays in its folder and every count,
// offset and stride is checked against its buffer before a byte is read.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "pc/file_limits.h"
#include "pc/model_bake_internal.h"
#include "pc/mods.h"
#include "pc/pfs.h"
#include "pc/port_paths.h"
#include "shared/le_bytes.h"

namespace bake {

namespace {

// Compared in gltfText with the little-endian word that follows each chunk's length in a .glb.
constexpr uint32_t kChunkJson = 0x4E4F534A, kChunkBin = 0x004E4942;
// Together with kOffsetMax this keeps the end computed in accessor inside int64_t: 4000000 strides
// of 2^40 bytes come to about 4.4e18, below the limit of about 9.2e18.
constexpr int kCountMax = 4000000;
// Offsets and strides beyond this cannot name a byte of a 64 MiB buffer.
constexpr int64_t kOffsetMax = int64_t(1) << 40;


// The extra byte stays zero because arena blocks come from calloc and are not handed out twice
// before the bake ends. It also gives an empty input a pointer that is not null.
Bytes copyOf(Bk* b, const uint8_t* p, size_t n) {
    Bytes o{static_cast<uint8_t*>(aalloc(b, n + 1)), n};
    if (n) memcpy(o.p, p, n);
    return o;
}

// Sets fellBack so that callers keep these bytes out of the hash. The caller has already matched
// rel with isOriginalFile, so whatever is neither the .gltf nor the .bin must be the .png.
Bytes fromOriginal(Bk* b, const char* rel) {
    b->fellBack = 1;
    // A dry run does not build the original; it gets zero bytes behind a valid pointer, which is
    // why loadGltf skips its byteLength check for such data.
    if (b->dry) return Bytes{static_cast<uint8_t*>(aalloc(b, 1)), 0};
    loadOriginal(b);
    if (!strcmp(rel, "model.gltf")) return copyOf(b, b->ex.gltf, b->ex.gltfLen);
    if (!strcmp(rel, "model.bin")) return copyOf(b, b->ex.bin, b->ex.binLen);
    return copyOf(b, b->ex.png, b->ex.pngLen);
}

bool isOriginalFile(const char* rel) {
    return !strcmp(rel, "model.gltf") || !strcmp(rel, "model.bin") || !strcmp(rel, "model.png");
}

// The running hash seeds the next step, so the order in which files are read is part of the
// result. Reordering the loads in loadGltf would change the hash of an unchanged model.
void hashBytes(Bk* b, Bytes d) { b->hash = pfsFnv1a(b->hash, d.p, d.n); }

// Takes both the standard alphabet and the URL variant, where "-" and "_" replace "+" and "/". The
// result is -1 for any other character.
int b64Value(int c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+' || c == '-') return 62;
    if (c == '/' || c == '_') return 63;
    return -1;
}

// Collects six bits per character and emits a byte whenever eight are ready. For "TW", 19 and 22
// make 1238 in 12 bits; shifting right by the 4 left over gives 77, the letter M. Leftover bits at
// the end are dropped, and padding and line breaks are skipped wherever they stand. The size
// rounds down to whole groups of four and adds 4 to cover a partial last group.
Bytes decodeBase64(Bk* b, const char* s, const char* entry) {
    size_t len = strlen(s);
    Bytes o{static_cast<uint8_t*>(aalloc(b, len / 4 * 3 + 4)), 0};
    uint32_t acc = 0;
    int bits = 0;
    for (; *s; s++) {
        int c = static_cast<unsigned char>(*s);
        if (c == '=' || c == '\n' || c == '\r' || c == ' ') continue;
        int v = b64Value(c);
        if (v < 0) fail(b, "glTF: %s: a data URI is not valid base64", entry);
        // Fewer than 8 bits are still pending here, so the mask only discards bits already written
        // out and the shift cannot lose a needed one.
        acc = (acc << 6 | uint32_t(v)) & 0xFFFFFF;
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            o.p[o.n++] = uint8_t(acc >> bits);
        }
    }
    return o;
}

// The -1 for the terminating zero matters to loadUri, which relies on it to stop looking ahead at
// the end of a URI.
int hexValue(int c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// An absent list comes back as null, not as a failure, so users of the Gltf lists must test for
// null before indexing.
const ExtJson* listOf(Bk* b, const ExtJson* js, const char* key) {
    const ExtJson* v = extJsonGet(js, key);
    if (v && v->t != EXT_ARRAY) fail(b, "glTF: \"%s\" is not a list", key);
    return v;
}

// A number that is present must be a whole byte count; absent or not a number is 0.
int64_t byteCount(Bk* b, const ExtJson* obj, const char* key, const char* what, int index) {
    const ExtJson* v = extJsonGet(obj, key);
    if (!v || v->t != EXT_NUMBER) return 0;
    if (!extWhole(v->num, 0, kOffsetMax)) fail(b, "glTF: %s %d has a bad %s", what, index, key);
    return int64_t(v->num);
}

}  // namespace

// Checks the path as text, then for links, and only then opens the file. fellBack is reset here
// and tells whether this read came from the original fighter, so a caller must look at it before
// the next readFile call.
Bytes readFile(Bk* b, const char* dir, const char* rel, const char* what) {
    b->fellBack = 0;
    if (!relOk(rel)) fail(b, "%s \"%s\": a path inside the model's folder (no \"..\", no drive)", what, rel ? rel : "");
    char path[PATH_MAX_BAKE];
    if (!portJoin(path, sizeof path, dir, rel)) fail(b, "%s \"%s\": path too long", what, rel);
    // A link among the model's files reads nothing outside its folder.
    char leaves[PATH_MAX_BAKE + 80];
    if (assetPathLeaves(dir, "the model's folder", path, leaves, sizeof leaves))
        fail(b, "%s \"%s\" refused: %s", what, rel, leaves);
    uint8_t* whole = nullptr;
    size_t n = 0;
    char fault[160];
    const int got = fileReadWhole(path, FILE_MODEL, &whole, &n, fault, sizeof fault);
    // A file that is present but refused ends the bake. Only a missing file, the zero case below,
    // may be replaced by the original's.
    if (got < 0) fail(b, "%s \"%s\" refused: %s", what, rel, fault);
    if (got == 0) {
        if (b->fromId >= 0 && isOriginalFile(rel)) return fromOriginal(b, rel);
        fail(b, "%s \"%s\": no such file", what, rel);
    }
    if (n == 0) {
        // This buffer is outside the arena and fail leaves by throwing, so it has to be freed
        // first.
        free(whole);
        fail(b, "%s \"%s\" is empty", what, rel);
    }
    // The bake's own memory holds it, freed with the rest of the bake.
    Bytes o{nullptr, n};
    // aalloc throws when the arena is full, and nothing else would then free the buffer just read.
    // The rethrow lets bkRun still see the failure.
    try {
        o.p = static_cast<uint8_t*>(aalloc(b, o.n + 1));
    } catch (...) {
        free(whole);
        throw;
    }
    // Copies one byte past the data, so it counts on fileReadWhole leaving a readable byte there.
    memcpy(o.p, whole, o.n + 1);
    free(whole);
    return o;
}

// Returns the bytes of a data URI or of a file in the model's folder. When lead is given and a
// file was read, it is replaced by a message prefix that also names the file, such as glTF:
// images[0] "skin.png"; for a data URI it keeps the caller's value.
Bytes loadUri(Bk* b, const char* dir, const char* uri, const char* entry, const char** lead) {
    char said[PATH_MAX_BAKE + 48];
    snprintf(said, sizeof said, "glTF: %s", entry);
    if (!strncmp(uri, "data:", 5)) {
        const char* comma = strchr(uri, ',');
        if (!comma) fail(b, "glTF: %s: a data URI has no data", entry);
        Bytes o = decodeBase64(b, comma + 1, entry);
        // The decoded bytes are hashed, so line breaks or padding in the base64 text do not affect
        // the result.
        hashBytes(b, o);
        return o;
    }
    char name[PATH_MAX_BAKE];
    size_t n = 0;
    for (const char* s = uri; *s && n < PATH_MAX_BAKE - 1; s++) {
        int hi, lo;
        // "%20" gives 2 and 0, hence the byte 0x20, a space. A "%" without two hex digits is kept
        // as it stands, and the short-circuit keeps s[2] from being read when s[1] is already the
        // end.
        if (s[0] == '%' && (hi = hexValue(s[1])) >= 0 && (lo = hexValue(s[2])) >= 0) {
            name[n++] = char(hi << 4 | lo);
            s += 2;
        } else {
            name[n++] = *s;
        }
    }
    name[n] = 0;
    // A "%00" would cut the name short unseen: refuse it with the path message.
    if (strlen(name) != n) fail(b, "%s \"%s\": a path inside the model's folder (no \"..\", no drive)", said, uri);
    // The decoded name is what gets checked, so an escaped ".." such as "%2e%2e" meets the same
    // path rules as a plain one.
    Bytes o = readFile(b, dir, name, said);
    if (lead) {
        snprintf(said + strlen(said), sizeof said - strlen(said), " \"%s\"", name);
        *lead = keepText(b, said);
    }
    if (!b->fellBack) hashBytes(b, o);
    return o;
}

// Finds the JSON text and the binary chunk as slices of f, without copying. Data that does not
// begin with a .glb header is taken whole as JSON text, with an empty bin. Returns 0 only for a
// .glb in which no JSON chunk is found.
int gltfText(Bytes f, Bytes* text, Bytes* bin) {
    *text = f;
    *bin = Bytes{f.p, 0};
    if (f.n < 12 || memcmp(f.p, "glTF", 4)) return 1;
    size_t total = leU32(f.p + 8);
    if (total > f.n) total = f.n;
    // Twenty bytes are the 12-byte header plus one 8-byte chunk header. Returning here also keeps
    // the unsigned total - pos below from wrapping on its first use.
    if (total < 20) return 0;
    bool json = false;
    for (size_t pos = 12; total - pos >= 8;) {
        size_t len = leU32(f.p + pos), type = leU32(f.p + pos + 4);
        size_t left = total - pos - 8;
        // Cutting the length to what is left keeps pos from passing total. With total 100 and pos
        // 12, a claimed 200 becomes 80, pos lands on 100 and the loop ends.
        if (len > left) len = left;
        Bytes data{f.p + pos + 8, len};
        if (type == kChunkJson) {
            *text = data, json = true;
        } else if (type == kChunkBin) {
            *bin = data;
        }
        pos += 8 + len;
    }
    return json ? 1 : 0;
}

// Reads the file, parses it, then loads all buffers and the images that have a string uri, leaving
// accessors to be decoded on request. Everything returned belongs to the bake and is valid until
// afreeAll.
Gltf* loadGltf(Bk* b, const char* dir, const char* rel) {
    Bytes f = readFile(b, dir, rel, "glTF file");
    // Saved now because each file loaded through loadUri overwrites fellBack.
    const bool original = b->fellBack;
    if (!original) hashBytes(b, f);
    // From here on, messages starting with "glTF: " name this path instead. It is cleared for the
    // original's file, which is not one the modder has.
    if (original || !portJoin(b->gltfPath, sizeof b->gltfPath, dir, rel)) b->gltfPath[0] = 0;
    Bytes text, bin;
    if (!gltfText(f, &text, &bin)) fail(b, "glTF: a glb without a JSON chunk");
    ExtJson* doc = static_cast<ExtJson*>(aalloc(b, sizeof(ExtJson)));
    // Registered before parsing so that afreeAll also releases the document when the parse fails.
    keepJson(b, doc);
    char fault[EXT_WHY_MAX];
    if (extJsonParseWhy(text.p, text.n, doc, fault, sizeof fault)) fail(b, "glTF: %s", fault);

    Gltf* g = static_cast<Gltf*>(aalloc(b, sizeof(Gltf)));
    g->js = doc;
    g->dir = keepText(b, dir);
    const ExtJson* ver = extJsonGet(extJsonGet(doc, "asset"), "version");
    if (ver && ver->t == EXT_STRING && ver->str[0] != '2') fail(b, "glTF: only glTF 2.0 is supported");
    // These lists point into doc and are not copies, so they last only as long as it does.
    g->nodes = listOf(b, doc, "nodes");
    g->meshes = listOf(b, doc, "meshes");
    g->accessors = listOf(b, doc, "accessors");
    g->views = listOf(b, doc, "bufferViews");
    g->skins = listOf(b, doc, "skins");
    g->materials = listOf(b, doc, "materials");
    g->textures = listOf(b, doc, "textures");
    g->images = listOf(b, doc, "images");
    g->anims = listOf(b, doc, "animations");
    const ExtJson* bufs = listOf(b, doc, "buffers");

    g->nbuf = bufs ? bufs->n : 0;
    g->bufs = static_cast<Bytes*>(aalloc(b, sizeof(Bytes) * (size_t(g->nbuf) + 1)));
    for (int i = 0; i < g->nbuf; i++) {
        const ExtJson* uri = extJsonGet(&bufs->v[i], "uri");
        if (uri && uri->t != EXT_STRING) fail(b, "glTF: a buffer has a bad uri");
        char entry[32];
        snprintf(entry, sizeof entry, "buffers[%d]", i);
        // A buffer without a uri takes the .glb's binary chunk. In a plain .gltf that chunk is
        // empty, so there a byteLength above zero fails below, unless a dry run skips the check.
        g->bufs[i] = uri ? loadUri(b, dir, uri->str, entry, nullptr) : bin;
        // The buffer is the first byteLength bytes of its data: a length
        // past them claims bytes that are not there. A dry run has none of
        // the original's.
        const ExtJson* len = extJsonGet(&bufs->v[i], "byteLength");
        if (!len || (b->dry && (uri ? b->fellBack : original))) continue;
        if (len->t != EXT_NUMBER || !extWhole(len->num, 0, INT64_MAX))
            fail(b, "glTF: buffer %d has a bad byteLength", i);
        if (len->num > double(g->bufs[i].n))
            fail(b, "glTF: buffer %d has a byteLength of %.0f bytes, more than the %zu its data holds", i, len->num,
                 g->bufs[i].n);
        // Trims padding: a binary chunk filled up from 101 to 104 bytes is cut back to 101, and
        // accessor checks its reads against this shorter length.
        g->bufs[i].n = size_t(len->num);
    }
    g->nimg = g->images ? g->images->n : 0;
    // The image arrays run parallel to the images list and start zeroed by the arena. An image
    // without a string uri keeps an empty imgRaw entry.
    g->imgRaw = static_cast<Bytes*>(aalloc(b, sizeof(Bytes) * (size_t(g->nimg) + 1)));
    g->img = static_cast<Img*>(aalloc(b, sizeof(Img) * (size_t(g->nimg) + 1)));
    g->imgDone = static_cast<uint8_t*>(aalloc(b, size_t(g->nimg) + 1));
    g->imgLead = static_cast<const char**>(aalloc(b, sizeof(const char*) * (size_t(g->nimg) + 1)));
    for (int i = 0; i < g->nimg; i++) {
        const ExtJson* uri = extJsonGet(&g->images->v[i], "uri");
        char entry[32], lead[48];
        snprintf(entry, sizeof entry, "images[%d]", i);
        snprintf(lead, sizeof lead, "glTF: %s", entry);
        g->imgLead[i] = keepText(b, lead);
        if (uri && uri->t == EXT_STRING) g->imgRaw[i] = loadUri(b, dir, uri->str, entry, &g->imgLead[i]);
    }
    return g;
}

// Checks only that the value is a whole number from 0 to 1000000000. The caller must still compare
// it with the length of the list it indexes.
int gltfIndex(Bk* b, const ExtJson* v, const char* what) {
    if (!v || v->t != EXT_NUMBER || !extWhole(v->num, 0, 1000000000)) fail(b, "glTF: %s is not an index", what);
    return int(v->num);
}

// Returns count times nc doubles in one flat arena array, element after element, whatever the
// stored component type. All range checks come before the decoding loop, which does none of its
// own.
double* accessor(Bk* b, const Gltf* g, int ai, int* nOut, int* ncOut) {
    if (!g->accessors || ai < 0 || ai >= g->accessors->n) fail(b, "glTF: %s %d does not exist", "accessor", ai);
    const ExtJson* a = &g->accessors->v[ai];
    if (extJsonGet(a, "sparse")) fail(b, "glTF: sparse accessors are not supported (export without sparse storage)");
    const ExtJson* type = extJsonGet(a, "type");
    if (!type || type->t != EXT_STRING) fail(b, "glTF: accessor %d has no type", ai);
    static const struct {
        const char* name;
        int nc;
    } kTypes[] = {{"SCALAR", 1}, {"VEC2", 2}, {"VEC3", 3}, {"VEC4", 4}, {"MAT2", 4}, {"MAT3", 9}, {"MAT4", 16}};
    int nc = 0;
    for (const auto& t : kTypes)
        if (!strcmp(type->str, t.name)) nc = t.nc;
    if (!nc) fail(b, "glTF: accessor %d has an unknown type", ai);
    const ExtJson* cv = extJsonGet(a, "count");
    if (!cv || cv->t != EXT_NUMBER || !extWhole(cv->num, 0, kCountMax))
        fail(b, "glTF: accessor %d has a bad count", ai);
    int count = int(cv->num);
    const ExtJson* ctv = extJsonGet(a, "componentType");
    int ct = ctv && ctv->t == EXT_NUMBER && extWhole(ctv->num, 5120, 5126) ? int(ctv->num) : 0, cs = 0;
    // A type code that matches none of these, 5124 included, leaves the size at 0 and is refused.
    if (ct == 5120 || ct == 5121) cs = 1;
    if (ct == 5122 || ct == 5123) cs = 2;
    if (ct == 5125 || ct == 5126) cs = 4;
    if (!cs) fail(b, "glTF: accessor %d has an unknown componentType", ai);
    double* out = static_cast<double*>(aalloc(b, sizeof(double) * (size_t(count) * size_t(nc) + 1)));
    *nOut = count;
    *ncOut = nc;
    const ExtJson* bv = extJsonGet(a, "bufferView");
    // Without a bufferView the values are all zero, as glTF defines, and the fresh arena memory
    // already holds them.
    if (!bv) return out;
    int vi = gltfIndex(b, bv, "bufferView");
    if (!g->views || vi >= g->views->n) fail(b, "glTF: %s %d does not exist", "bufferView", vi);
    const ExtJson* view = &g->views->v[vi];
    int bi = jint(b, view, "buffer", -1);
    if (bi < 0 || bi >= g->nbuf) fail(b, "glTF: a bufferView names a buffer that does not exist");
    const int64_t viewOffset = byteCount(b, view, "byteOffset", "bufferView", vi);
    int64_t offset = viewOffset + byteCount(b, a, "byteOffset", "accessor", ai);
    int64_t elem = int64_t(nc) * cs;
    int64_t stride = byteCount(b, view, "byteStride", "bufferView", vi);
    // A stride below the element size would make elements overlap. Zero or absent means tightly
    // packed, so the element size is used.
    if (stride && stride < elem) fail(b, "glTF: bufferView %d has a bad byteStride", vi);
    if (!stride) stride = elem;
    const Bytes& buf = g->bufs[bi];
    // An accessor reads inside its view, which lies inside its buffer (a
    // view without byteLength runs to the buffer's end).
    int64_t viewEnd = int64_t(buf.n);
    if (extJsonGet(view, "byteLength")) {
        viewEnd = viewOffset + byteCount(b, view, "byteLength", "bufferView", vi);
        if (uint64_t(viewEnd) > buf.n) fail(b, "glTF: bufferView %d runs past the end of its buffer", vi);
    }
    // Must come before the end is computed, since count - 1 would be negative. An accessor with no
    // elements reads nothing, so its offset is not compared with the buffer.
    if (count == 0) return out;
    // The last element needs only its own bytes, not a full stride. For offset 8, stride 16 and
    // three VEC3 floats of 12 bytes, the end is 8 + 32 + 12 = 52.
    const int64_t end = offset + stride * (count - 1) + elem;
    if (uint64_t(end) > buf.n) fail(b, "glTF: accessor %d reads past the end of its buffer", ai);
    if (end > viewEnd) fail(b, "glTF: accessor %d reads past the end of bufferView %d", ai, vi);
    const ExtJson* nz = extJsonGet(a, "normalized");
    // Only a JSON literal counts; a number such as 1 leaves the values unscaled.
    bool norm = nz && nz->t == EXT_LITERAL && nz->num != 0;
    for (int e = 0; e < count; e++) {
        const uint8_t* p = buf.p + offset + stride * e;
        for (int c = 0; c < nc; c++, p += cs) {
            double v = 0;
            switch (ct) {
                // Signed types have one more negative value than positive: -128 / 127 is about
                // -1.008, so it is clamped to -1. The 16-bit case below does the same.
                case 5120: v = int8_t(p[0]), v = norm ? fmax(v / 127.0, -1.0) : v; break;
                case 5121: v = p[0], v = norm ? v / 255.0 : v; break;
                case 5122: v = int16_t(uint16_t(p[0] | p[1] << 8)), v = norm ? fmax(v / 32767.0, -1.0) : v; break;
                case 5123: v = uint16_t(p[0] | p[1] << 8), v = norm ? v / 65535.0 : v; break;
                case 5125: v = leU32(p); break;
                // Only 5126, the 32-bit float, gets here. Its bits are assembled from
                // little-endian bytes and copied over, so p needs no alignment; normalized has no
                // effect on it or on 5125.
                default: {
                    uint32_t u = leU32(p);
                    float fl;
                    memcpy(&fl, &u, 4);
                    v = fl;
                }
            }
            out[size_t(e) * size_t(nc) + size_t(c)] = v;
        }
    }
    return out;
}

}  // namespace bake
