// Mod sprites in the port's band of texture memory: the field sprites of
// mods' partners, placed first so followers keep their places on every
// stage, then the extra characters a patched stage brings, whose places
// extend the stage's actor image table.
#include "field/field_mode.h"
#include "pc/mod_characters.h"
#include "pc/partner_registry.h"
#include "pc/log_channels.h"
#include "pc/plog.h"
#include "pc/spr_bank.h"
#include "pc/stage_mods.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

enum {
    FOLLOW_SLOTS = 256,
    FIRST_MOD_PARTNER = 8,
    FIRST_FOLLOWER = 3,
    EXTRA_MAX = 4096,
    EXTRA_IMAGE = FIELD_ACTOR_IMAGES,  // extra character k is image 20 + k
};

struct FollowSlot {
    int32_t character;
    ActorImage image;
};

// Only the first sSlotCount entries count. pcFollowerImage hands out pointers into this array, and
// a rebuild rewrites the entries in place, so such a pointer may show another character
// afterwards.
FollowSlot sSlots[FOLLOW_SLOTS];
int sSlotCount;
bool sBuilt;
// Followers and extra characters are allocated from this one band, so resetting it gives up the
// places of both.
SprVram sBand;

// The installed tables: the current one and the one before, which the
// field may still be drawing from.
struct ImageTable {
    // A copy of the stage's own table. Its address also identifies the whole ImageTable: the field
    // state holds only this pointer, and pcActorImageAt compares against it to find the extras.
    FieldImages base;
    int32_t extras;
    ActorImage* extra;
};
ImageTable* sTables[2];

void tableFree(ImageTable* t) {
    if (!t) return;
    free(t->extra);
    free(t);
}

ActorImage imageOf(const SprSlot& s) {
    return ActorImage{(int16_t)s.x, (int16_t)s.y, (int16_t)s.imageX, (int16_t)s.imageY,
                      (int16_t)s.u, (int16_t)s.v, (int16_t)s.clutX,  (int16_t)s.clutY};
}

FollowSlot* slotOf(int32_t character) {
    for (int i = 0; i < sSlotCount; i++)
        if (sSlots[i].character == character) return &sSlots[i];
    return nullptr;
}

bool mods() { return plogOn(kLogStages, PLOG_MODS); }

// Places extra character k of the stage; the reason it got no place, or
// null.
const char* place(const SdStage* st, int k, ActorImage* out) {
    // Both checks come before the allocation, so a character that cannot be drawn takes no room in
    // the band.
    const int32_t c = st->extra[k];
    int32_t w = 0, h = 0;
    SprSlot slot;
    if (!pcCharacterFrame(c, &w, &h)) return "no sprite file";
    if (c >= SM_CHAR_FIRST && pcModSpriteFile() < 0) return "the mods' sprite file is not there";
    if (sprVramAlloc(&sBand, w, h, &slot) != 0) return "the port's VRAM band has no room left";
    *out = imageOf(slot);
    if (mods())
        plogLine(kLogStages, "stage %s: character %d: image %d at VRAM (%d, %d), frames up to %dx%d\n",
                 smStageLabel(st->number).text, c, EXTRA_IMAGE + k, slot.imageX, slot.imageY, w, h);
    return nullptr;
}

// Drops the actors whose image is an extra place that was not given.
void dropUnplaced(SdStage* st, int considered) {
    // Survivors move down over the dropped actors in the same array and keep their order. Image 23
    // is extra 3: it goes when considered is 3 or less, or when extra[3] is -1. Images below 20
    // give a negative k and stay.
    int kept = 0;
    for (int i = 0; i < st->nactors; i++) {
        SdActor& a = st->actors[i];
        const int32_t k = a.image - EXTRA_IMAGE;
        // The test against considered must come first, as it keeps the read of extra[k] within the
        // entries that were handled.
        if (k >= 0 && (k >= considered || st->extra[k] < 0)) {
            sdActorFree(&a);
            continue;
        }
        st->actors[kept++] = a;
    }
    st->nactors = kept;
}

}  // namespace

int32_t pcFollowerSprite(int32_t partner) {
    if (pcModSpriteFile() < 0) return -1;
    return smSpriteFind(pcPartnerSpriteName(partner));
}

// The band is not reset here. The caller does that first, or the followers would land behind
// whatever was already placed.
void pcFollowersBuild(SprVram* band) {
    sSlotCount = 0;
    for (int32_t p = FIRST_MOD_PARTNER; p < pcPartnerCount(); p++) {
        const int32_t c = pcFollowerSprite(p);
        // Partners that share a sprite share one slot.
        if (c < 0 || slotOf(c)) continue;
        int32_t w = 0, h = 0;
        SprSlot slot;
        // A full slot table is tested before allocating, so no band space is taken that no slot
        // records.
        if (sSlotCount >= FOLLOW_SLOTS || !pcCharacterFrame(c, &w, &h) || sprVramAlloc(band, w, h, &slot) != 0) {
            plogLine(kLogStages, "partner %s: its sprite gets no slot in the port's band: the base's character stands in\n",
                     pcPartnerName(p));
            continue;
        }
        sSlots[sSlotCount++] = FollowSlot{c, imageOf(slot)};
        if (mods())
            plogLine(kLogStages, "follower sprite %s: character %d at VRAM (%d, %d), frames up to %dx%d\n", smSpriteName(c),
                     c, slot.imageX, slot.imageY, w, h);
    }
    // Set even when no follower got a slot, so that pcFollowerImage does not rebuild at every
    // call.
    sBuilt = true;
}

void pcFollowersForget() {
    sSlotCount = 0;
    sBuilt = false;
}

ActorImage* pcFollowerImage(int32_t character) {
    if (character < SM_CHAR_FIRST) return nullptr;
    if (!sBuilt) {
        sprVramReset(&sBand);
        pcFollowersBuild(&sBand);
    }
    FollowSlot* s = slotOf(character);
    return s ? &s->image : nullptr;
}

int32_t pcPartnerFollowerCharacter(int32_t partner) {
    int32_t own = -1;
    if (partner >= FIRST_MOD_PARTNER) {
        const int32_t c = pcFollowerSprite(partner);
        if (c >= 0 && pcFollowerImage(c)) {
            pcInstallCharWrappers();
            own = c;
        }
    }
    return pcPartnerFieldCharacter(partner, own, FIRST_FOLLOWER);
}

void pcImagesInstall(SdStage* st) {
    if (!st || st->nextra <= 0 || !st->extra || !FIELDSTG_state.images) return;
    const int n = std::min<int>(st->nextra, EXTRA_MAX);
    ImageTable* t = static_cast<ImageTable*>(calloc(1, sizeof(ImageTable)));
    ActorImage* extra = static_cast<ActorImage*>(calloc((size_t)n, sizeof(ActorImage)));
    // One of the two may have been allocated, and free accepts null for the other. Without the
    // table no extra image can be looked up, so every extra is marked -1 and its actors go.
    if (!t || !extra) {
        free(t);
        free(extra);
        plogLine(kLogStages, "stage %s: no memory for its image table: its %d extra character(s) are left out\n",
                 smStageLabel(st->number).text, n);
        for (int k = 0; k < n; k++) st->extra[k] = -1;
        dropUnplaced(st, n);
        return;
    }
    // Copied before the tables rotate below, since the rotation frees one.
    memcpy(&t->base, FIELDSTG_state.images, sizeof t->base);
    t->extras = n;
    t->extra = extra;
    sprVramReset(&sBand);
    pcFollowersBuild(&sBand);
    for (int k = 0; k < n; k++) {
        const char* why = place(st, k, &extra[k]);
        if (!why) continue;
        plogLine(kLogStages, "stage %s: the character %d gets no slot (%s): its actors are left out\n",
                 smStageLabel(st->number).text, st->extra[k], why);
        // This -1 is the mark by which dropUnplaced finds the actors to remove.
        st->extra[k] = -1;
    }
    dropUnplaced(st, n);
    // With A then B installed, installing C frees A, keeps B as the previous table and makes C
    // current.
    tableFree(sTables[1]);
    sTables[1] = sTables[0];
    sTables[0] = t;
    FIELDSTG_state.images = &t->base;
    pcInstallCharWrappers();
}

// Place 5 is read straight from the given table. Place 25 is extra 5, found only if images is the
// base of one of the two kept tables and that table has more than 5 extras; otherwise the result
// is null.
ActorImage* pcActorImageAt(FieldImages* images, int32_t place) {
    if (!images || place < 0) return nullptr;
    if (place < FIELD_ACTOR_IMAGES) return &images->actors[place];
    for (ImageTable* t : sTables)
        if (t && images == &t->base && place - EXTRA_IMAGE < t->extras) return &t->extra[place - EXTRA_IMAGE];
    return nullptr;
}
