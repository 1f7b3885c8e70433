// The training sets partners bring: per partner number and training, the set
// built from the first asset layer whose training folder reads and builds (a
// data folder export only once edited), and the gym's question which set
// shows a partner, following the partner an added one borrows its art from.
#include "pc/partner_train.h"

#include "pc/file_limits.h"
#include "pc/mods.h"
#include "pc/partner_export.h"
#include "pc/partner_pack.h"
#include "pc/pfs.h"
#include "pc/log_channels.h"
#include "pc/plog.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

namespace {


// Builds training sets for partners from the asset layers and answers which set shows a partner in
// a given training. ptLoadPartner makes sure the folder names are known, frees the partner's old
// sets and has loadOne try the layers in order, parsing and building until one succeeds.
// pcTrainSetFor later looks for a set of the partner's own, follows g.base to the partners it
// borrows from, and otherwise reports the number of a disc partner. The sets, names and log marks
// live in g, and ptReset releases the sets.
struct Own {
    int partner;
    PtSet set[PE_TRAININGS];
    bool has[PE_TRAININGS];
};

struct Folder {
    const AssetLayer* layer;
    const char* key;
    const char* name;
    // edited is raised by readFile while checkEdit is on, and one changed file is enough.
    bool edited, checkEdit;
};

struct {
    // A heap array that realloc may move, so an Own pointer holds only until the next ownOf call
    // that adds.
    Own* own;
    int nOwn, capOwn;
    char names[PE_TRAININGS][PE_NAME_CAP];
    bool haveNames;
    bool logged[PT_PARTNERS][PE_TRAININGS];
    int32_t (*base)(int32_t);
} g;

// A failed read leaves haveNames false, so the next call tries the disc again.
void namesFromDisc() {
    if (g.haveNames) return;
    const PfsFile* f = pfsDiscIsOpen() ? pfsFindPath("AAA/DAT/COUNTRY/ENG/ESTRAINI.BIN") : nullptr;
    uint8_t* bytes = f && f->size ? pfsDiscRead(f->lba, f->size) : nullptr;
    if (!bytes) return;
    peTrainFolders(bytes, f->size, g.names);
    free(bytes);
    g.haveNames = true;
}

Own* ownOf(int partner, bool add) {
    for (int i = 0; i < g.nOwn; i++)
        if (g.own[i].partner == partner) return &g.own[i];
    if (!add) return nullptr;
    if (g.nOwn == g.capOwn) {
        const int cap = g.capOwn ? 2 * g.capOwn : 8;
        Own* grown = (Own*)realloc(g.own, (size_t)cap * sizeof *grown);
        if (!grown) return nullptr;
        g.own = grown;
        g.capOwn = cap;
    }
    // The slot can hold a leftover copy from ptReset whose sets now belong to another entry, so it
    // is overwritten without freeing them.
    Own* o = &g.own[g.nOwn++];
    *o = Own{};
    o->partner = partner;
    return o;
}

void dropSets(Own* o) {
    for (int k = 0; k < PE_TRAININGS; k++) {
        ptSetFree(&o->set[k]);
        o->has[k] = false;
    }
}

// The read callback for ptParse, with the Folder as its user data. A cut path, a file the layer
// lacks and an empty read all come back as -1.
int readFile(void* ud, const char* name, uint8_t** bytes, size_t* len) {
    Folder* f = (Folder*)ud;
    char rel[300], path[1400];
    if (snprintf(rel, sizeof rel, "%s/training/%s/%s", f->key, f->name, name) >= (int)sizeof rel ||
        !assetLayerFile(f->layer, "partners", rel, path, sizeof path) ||
        modsReadFile(path, strcmp(name, "training.json") == 0 ? FILE_JSON : FILE_PICTURE, bytes, len, nullptr, 0) <= 0)
        return -1;
    if (f->checkEdit && pbDataFileEdited(rel, *bytes, *len)) f->edited = true;
    return 0;
}

bool loadOne(int partner, const char* key, int original, int k, PtSet* out) {
    char rel[200], path[1400];
    if (snprintf(rel, sizeof rel, "%s/training/%s/training.json", key, g.names[k]) >= (int)sizeof rel) return false;
    AssetLayer l;
    for (int i = 0; assetLayerAt(i, &l); i++) {
        if (!assetLayerFile(&l, "partners", rel, path, sizeof path)) continue;
        Folder f = {&l, key, g.names[k], false, false};
        char why[400];
        PtSource src;
        // For an original partner outside a mod, a first pass without decoding reads the files
        // only to compare them with the export. Its result code does not decide anything: an
        // edited folder that fails here goes on to the second pass, which logs the reason, while
        // an unedited one is skipped.
        if (original && l.mod < 0) {
            f.checkEdit = true;
            const int rc = ptParse(readFile, &f, 0, &src, why, sizeof why);
            // Only a successful parse leaves something to free, as ptParse cleans up after its own
            // failures.
            if (rc == 0) ptSourceFree(&src);
            if (!f.edited) continue;
            f.checkEdit = false;
        }
        if (ptParse(readFile, &f, 1, &src, why, sizeof why) != 0) {
            plogLine(kLogPartners, "%s rejected: %s\n", path, why);
            continue;
        }
        const int rc = ptBuild(&src, out, why, sizeof why);
        // The built set holds its own copy of the data, so the source can go whether or not the
        // build worked.
        ptSourceFree(&src);
        if (rc != 0) {
            plogLine(kLogPartners, "%s rejected: %s\n", path, why);
            continue;
        }
        if (plogOn(kLogPartners, PLOG_MODS))
            plogLine(kLogPartners, "partner %d (%s): training %s from %s: %d sprites, %d parts, %d + %d palette rows, %d page(s)\n",
                     partner, key, g.names[k], l.label, out->sprites, out->parts, out->rows[0], out->rows[1],
                     out->nImages);
        return true;
    }
    return false;
}

// Asking also sets the mark, so each pair of partner and training gives true once until ptReset.
bool firstTime(int partner, int k) {
    if (partner < 0 || partner >= PT_PARTNERS || g.logged[partner][k]) return false;
    g.logged[partner][k] = true;
    return true;
}

}  // namespace

void ptSetNames(const char* const names[12]) {
    // Passing null clears the names and makes the next lookup read them from the disc.
    g.haveNames = names != nullptr;
    for (int k = 0; k < PE_TRAININGS; k++) snprintf(g.names[k], PE_NAME_CAP, "%s", names && names[k] ? names[k] : "");
}

void ptSetBase(int32_t (*base)(int32_t)) { g.base = base; }

// Rows count from 1 and repeat through the trainings: row 1 and row PE_TRAININGS + 1 both give
// training 0, as do rows below 1.
int ptTrainingOfRow(int row) { return row >= 1 ? (row - 1) % PE_TRAININGS : 0; }

int ptTrainingNamed(const char* name) {
    namesFromDisc();
    for (int k = 0; name && k < PE_TRAININGS; k++)
        if (g.names[k][0] && strcasecmp(g.names[k], name) == 0) return 1;
    return 0;
}

// With a positive first, partners below it keep their sets and the rest are freed; otherwise
// everything goes, including the array.
void ptReset(int first) {
    int kept = 0;
    for (int i = 0; i < g.nOwn; i++) {
        if (first > 0 && g.own[i].partner < first) {
            // The copy hands the sets over to the new slot, so the old slot must not be freed.
            g.own[kept++] = g.own[i];
            continue;
        }
        dropSets(&g.own[i]);
    }
    g.nOwn = kept;
    if (first <= 0) {
        free(g.own);
        g.own = nullptr;
        g.capOwn = 0;
    }
    memset(g.logged, 0, sizeof g.logged);
}

// Returns how many sets were built, 0 for a bad partner or key, and -1 when there is no memory for
// the entry.
int ptLoadPartner(int partner, const char* key, int original) {
    if (partner < 0 || partner >= PT_PARTNERS || !key || !key[0]) return 0;
    namesFromDisc();
    Own* o = ownOf(partner, true);
    if (!o) return -1;
    dropSets(o);
    int n = 0;
    for (int k = 0; k < PE_TRAININGS; k++) {
        if (!g.names[k][0]) continue;
        o->has[k] = loadOne(partner, key, original, k, &o->set[k]);
        n += o->has[k];
    }
    return n;
}

int ptLoadMod(int partner, const char* key) { return ptLoadPartner(partner, key, 0); }

// Counts the partners that got at least one set, not the sets.
int ptStartOriginals() {
    ptReset(0);
    int n = 0;
    for (int p = 0; p < PE_PARTNERS; p++)
        if (const char* key = pbOriginalKey(p)) n += ptLoadPartner(p, key, 1) > 0;
    return n;
}

// Returns 1 and fills view when a loaded set is found, or 0 and sets discSet when the game's own
// set is to be shown. The other output is left as it was.
int32_t pcTrainSetFor(int32_t row, int32_t partner, PcTrainView* view, int32_t* discSet) {
    const int k = ptTrainingOfRow(row);
    int32_t p = partner;
    for (int step = 0;; step++) {
        const Own* o = ownOf(p, false);
        if (o && o->has[k]) {
            if (p != partner && firstTime(partner, k))
                plogLine(kLogPartners, "partner %d has no training %s of its own: it shows partner %d's\n", partner, g.names[k],
                         p);
            // The view points into the stored set, so it goes stale when that partner is loaded
            // again or reset.
            if (view) ptView(&o->set[k], view);
            return 1;
        }
        if (p < PE_PARTNERS) break;
        // The limit ends a circle of borrowing, such as 70 to 71 to 70, after seven lookups and
        // settles on partner 0. Without a base function the walk goes to partner 0, whose own
        // loaded set is still tried.
        const int32_t b = step < 7 && g.base ? g.base(p) : step < 7 ? 0 : -1;
        if (b == p || b < 0) {
            p = 0;
            break;
        }
        p = b;
    }
    if (p < 0 || p >= PE_PARTNERS) p = 0;
    if (discSet) *discSet = p;
    if (partner >= PE_PARTNERS && firstTime(partner, k))
        plogLine(kLogPartners, "partner %d has no training %s of its own: it shows partner %d's (the game's)\n", partner,
                 g.names[k], p);
    return 0;
}
