// Actors: the record every figure on a stage shares (player, followers,
// characters), how a stage's party and characters are made, the per-frame
// update, the animation player over the disc's lists and the sorted drawing.
#include <cstring>

#include "engine/file.h"
#include "engine/game_state.h"
#include "engine/heap.h"
#include "engine/sound.h"
#include "field/field_actors.h"
#include "pc/gfx_host.h"
#include "pc/mod_characters.h"
#include "pc/log_channels.h"
#include "pc/plog.h"
#include "pc/tim_loader.h"
#include "shared/le_bytes.h"

namespace {

// Turns a stage's actor list into tasks and moves, animates and draws them. The create functions
// fill a record and request its animation file; FIELDSTG_updateActor waits for that load, then
// runs control, action and animation once per update and queues FIELDSTG_drawActor, sorted by tile
// row. File keys carry the file number in the high 16 bits and the entry in the low 16, and
// positions keep 8 fraction bits below the tile coordinates. The animation code picks a frame list
// by set and direction, and uploads an image when the frame number changes or a reload is asked
// for.
enum {
    HOLD_TIME = 0x7FFFFF,
    VRAM_W = 1024,
    VRAM_H = 512,
    TIM_HEAD = 8,
    TIM_CLUT = 8,
    FIRST_PROGRESS_WITH_FOLLOWERS = 3,
};

const int16_t kKeepsDir[] = {40, 41, 42, 62, 282};
const int16_t kNoShadow[] = {130, 131, 213, 287, 316, 319};
// Both creation passes use this list: FIELDSTG_createParty looks for a player among these ids and
// FIELDSTG_createCharacters skips them, so a player form is not also made as a character.
const int16_t kPlayerForms[] = {1, 106, 326, 327};

template <size_t N>
bool listed(const int16_t (&list)[N], int32_t v) {
    for (int16_t x : list)
        if (x == v) return true;
    return false;
}


// A file entry and the bytes from it to its file's end: every read of an
// animation list, frame list or frame stays within them.
const uint8_t* entryBytes(int32_t key, size_t* size) {
    *size = 0;
    if (key <= 0) return nullptr;
    const uint8_t* entry = FILE_CACHE.getEntry((uint32_t)key);
    int32_t sectors = 0;
    const uint8_t* data = fileCacheHeld(key >> 16, &sectors);
    // The entry must lie inside the held file, which is counted in 2048-byte sectors. With 3
    // sectors (6144 bytes) and an entry at offset 2000, the size returned is 4144.
    if (!entry || !data || entry < data || entry >= data + (size_t)sectors * 2048) return nullptr;
    *size = (size_t)(data + (size_t)sectors * 2048 - entry);
    return entry;
}

bool isFollowerKind(int32_t kind) {
    return kind == ACTOR_FOLLOWER1 || kind == ACTOR_FOLLOWER2 || kind == ACTOR_FOLLOWER3;
}

// A missing condition list counts as met, so entries without conditions are made unconditionally.
bool conditionsHold(const CodePair* list) { return !list || FLAGS_00.checkConditions(list) == 1; }

// The same function pointers go into each actor whatever its kind; what differs by kind is
// control, which FIELDSTG_createActor sets afterwards.
void setOperations(Actor* a) {
    a->walkInDir = FIELDSTG_walkActorInDir;
    a->climbUp = FIELDSTG_startClimbUp;
    a->climbDown = FIELDSTG_startClimbDown;
    a->dropDown = FIELDSTG_startDrop;
    a->playGauge = FIELDSTG_startActorGauge;
    a->warp = FIELDSTG_warpActor;
    a->reserved = nullptr;
    a->startWalk = FIELDSTG_startActorWalk;
    a->resetControl = FIELDSTG_resetActorControl;
    a->setDir = FIELDSTG_setActorDir;
    a->isAnimDone = FIELDSTG_isActorAnimDone;
    a->setGoal = FIELDSTG_setActorGoal;
    a->isWalking = FIELDSTG_isActorWalking;
    a->setAnim = FIELDSTG_setActorAnim;
    a->setPose = FIELDSTG_setActorPose;
    a->getFacingTile = FIELDSTG_getFacingTile;
    a->startSlide = FIELDSTG_startActorSlide;
    a->stopSlide = FIELDSTG_stopActorSlide;
    a->launch = FIELDSTG_launchActor;
}

// The set's frame lists from the animation list: the set's record, else the
// list's first; none when the list is missing or too short.
void loadSet(Actor* a) {
    // Character 2 as the player has its animation sets spread over several files, so the file is
    // chosen again from the set before its list is read.
    if (a->task.key2 == ACTOR_PLAYER && a->task.key1 == 2) a->animFile = FIELDSTG_playerAnimFile(a->animSet);
    size_t size;
    const uint8_t* list = entryBytes(a->animFile, &size);
    const uint8_t* pick = nullptr;
    // A record is 12 bytes: an s16 set number, then five s16 entry numbers, one per drawn
    // direction. Set number 0 ends the list.
    for (size_t at = 0; list && at + 12 <= size; at += 12) {
        int16_t set = leS16(list + at);
        if (set == 0) break;
        if (!pick) pick = list + at;
        if (set == a->animSet) {
            pick = list + at;
            break;
        }
    }
    const int32_t file = a->animFile & (int32_t)0xFFFF0000;
    // The entries share the animation list's file, so each key joins that file's high half with
    // the 16-bit entry. A key of 0 makes entryBytes return null, and readFrame then holds.
    for (int d = 0; d < 5; d++) a->setAnims[d] = pick ? file | (uint16_t)leS16(pick + 2 + 2 * d) : 0;
    a->loadedSet = a->animSet;
    a->animDone = 0;
}

// The hold time also counts down; when it runs out, readFrame meets the same end marker and holds
// again.
void holdFrame(Actor* a) {
    a->animTime = HOLD_TIME;
    a->animDone = 1;
}

// Reads the frame list record at animPos; 4 s32 words a record.
void readFrame(Actor* a, const uint8_t* list, size_t size, bool take) {
    bool restarted = false;
    for (;;) {
        // animPos counts 4-byte words, so position 8 is byte 32, the third record. The whole
        // 16-byte record must fit before it is read.
        size_t at = (size_t)a->animPos * 4;
        if (!list || a->animPos < 0 || at + 16 > size) {
            holdFrame(a);
            return;
        }
        int32_t duration = leS32(list + at);
        // A duration of -1 ends a play-once list: animPos stays on the marker and the last frame's
        // values remain in use.
        if (duration == -1) {
            holdFrame(a);
            return;
        }
        if (duration == 0) {
            // A list of nothing but restarts is held rather than looped forever.
            if (restarted) {
                holdFrame(a);
                return;
            }
            restarted = true;
            // A duration of 0 loops the list, reading its first record in the same call so that no
            // update passes without a frame.
            a->animPos = 0;
            continue;
        }
        a->animTime = duration;
        a->frame[0] = leS32(list + at + 4);
        a->frame[2] = leS32(list + at + 8);
        a->frame[3] = leS32(list + at + 12);
        if (take) a->animPos += 4;
        return;
    }
}

// Uploads the frame's TIM to the image's place; a frame that would reach
// past image memory is not uploaded.
void loadFrameImage(Actor* a) {
    // Marked as loaded before anything can fail, so a frame that cannot be uploaded is not tried
    // again on each update, only when the frame number changes or a reload is asked for.
    a->frame[1] = a->frame[0];
    a->reloadImage = 0;
    size_t size;
    const int32_t key = (a->animFile & (int32_t)0xFFFF0000) | (a->frame[0] & 0xFFFF);
    const uint8_t* tim = entryBytes(key, &size);
    if (!tim || !a->image || size < TIM_HEAD + 12) return;
    size_t at = TIM_HEAD;
    if (leS32(tim + 4) & TIM_CLUT) {
        uint32_t len = (uint32_t)leS32(tim + at);
        // The palette block's length includes its own header, so adding it lands on the image
        // block. The first test keeps the subtraction in the second from wrapping; the second
        // leaves room for the 12-byte image header.
        if (len > size - at || size - at - len < 12) return;
        at += len;
    }
    int32_t w = (uint16_t)leS16(tim + at + 8), h = (uint16_t)leS16(tim + at + 10);
    if (a->image->imageX < 0 || a->image->imageY < 0 || a->image->imageX + w > VRAM_W ||
        a->image->imageY + h > VRAM_H) {
        plogLine(kLogField, "field: actor %d frame %d (%dx%d) does not fit image memory at (%d, %d)\n", a->task.key1,
                 a->frame[0], w, h, a->image->imageX, a->image->imageY);
        return;
    }
    static TimLoader loader;
    initTimLoader(&loader);
    loader.setImagePos(a->image->imageX, a->image->imageY);
    loader.setClutPos(a->image->clutX, a->image->clutY);
    if (timUpload(tim, size) != 0) return;
    // The TIM stores its width in 16-bit units, each holding four 4-bit pixels: a stored width of
    // 8 is 32 pixels on screen.
    a->frameWidth = (int16_t)(w * 4);
    a->frameHeight = (int16_t)h;
}

// Climb height is taken off before the shift: pos.y 20480 with climbHeight 4096 gives tile row 64.
// The shadow adds it back to stay at the foot of the climb.
void recomputeTile(Actor* a) {
    a->tile.x = a->pos.x >> 8;
    a->tile.y = (a->pos.y - a->climbHeight) >> 8;
}

void update(Actor* a, Task** children) {
    Task* t = &a->task;
    // Followers keep running their control while the field is frozen; other kinds stop. Actions
    // run either way.
    if ((isFollowerKind(t->key2) || !FIELDSTG_state.frozen) && a->control) a->control(a);
    FIELDSTG_runActorAction(a, children);
    // Control or the action may have ended the task, in which case it must not be animated or
    // queued for drawing.
    if (t->state != TASK_RUNNING) return;
    recomputeTile(a);
    // Nothing to play is at its end at once, so actions waiting on the
    // animation (a use, a search) do not wait forever on an undrawn actor.
    if (!a->animFile) {
        a->animDone = 1;
        return;
    }
    FIELDSTG_animateActor(a);
    // An actor whose tile coordinates sum to zero, such as one still at (0, 0), is animated but
    // not drawn.
    if (a->tile.x + a->tile.y == 0) return;
    Layer* layer = GFX.funcs.getLayer(FIELD_LAYER_MAP);
    if (layer) layer->addSortedCallback(layer, FIELDSTG_drawActor, a, a->tile.y, 0);
}

void leave(Actor* a) {
    GAME.flightZ = a->z;
    // A voice of -1 means no sound is held, the value set at creation.
    if (a->voice != -1) {
        SOUND.keyOff(ACTOR_FLIGHT_SOUND, a->voice);
        a->voice = -1;
    }
    // The actor owns its trail, which only followers are given, so it is released with the task.
    if (a->trail) {
        HEAP.free(a->trail);
        a->trail = nullptr;
    }
}

}  // namespace

// Indexed by dir, starting down the screen and going clockwise through left, up and right.
// Diagonals use 11 because 16 divided by the square root of 2 is about 11.3, keeping steps nearly
// equal in length.
const int16_t FIELDSTG_dirSteps[8][2] = {{0, 16}, {-11, 11}, {-16, 0}, {-11, -11},
                                        {0, -16}, {11, -11}, {16, 0},  {11, 11}};

// Returns a file key for the set: set 8 gives file 971, entry 30. Sets above 36 share the key of
// sets 9 to 21.
int32_t FIELDSTG_playerAnimFile(int32_t set) {
    if (set <= 7) return (391 << 16) | 112;
    if (set == 8) return (971 << 16) | 30;
    if (set <= 21) return (970 << 16) | 100;
    if (set <= 25) return (969 << 16) | 11;
    if (set <= 36) return (972 << 16) | 23;
    return (970 << 16) | 100;
}

// Returns 0 and leaves the outputs untouched when the task is null or not an actor. The position
// is in 1/256 units, not tile coordinates.
int32_t fieldActorPlace(Task* actor, Vec2* pos, int32_t* kind, int32_t* dir) {
    if (!actor || actor->id != TASK_ID_ACTOR) return 0;
    const Actor* a = reinterpret_cast<const Actor*>(actor);
    *pos = a->pos;
    *kind = actor->key1;
    *dir = a->dir;
    return 1;
}

Actor* FIELDSTG_findPlayer() { return reinterpret_cast<Actor*>(TASK_REGISTRY.funcs.find(TASK_ID_ACTOR, -1, 0)); }

Actor* FIELDSTG_createActor(int32_t character, int32_t kind, int32_t imagePlace, const FieldActorEntry* entry) {
    // A character or image place outside the tables gets no frames and no place.
    Task* t = createTaskWithId(FIELDSTG_updateActor, sizeof(Actor), ACTOR_CHILDREN * (int32_t)sizeof(Task*),
                               TASK_ID_ACTOR);
    if (!t) return nullptr;
    // The task is the start of the actor record, so the code casts freely between the two; it must
    // stay the first member.
    Actor* a = reinterpret_cast<Actor*>(t);
    setOperations(a);
    t->key1 = character;
    t->key2 = kind;
    FieldState& s = FIELDSTG_state;
    const bool known = (character >= 0 && character <= ACTOR_LAST_KIND) || character > ACTOR_MOD_KINDS;
    a->animFile = known && s.getFileEntry ? s.getFileEntry(character) : 0;
    a->halfWidth = known && s.getActorWidth ? s.getActorWidth(character) >> 1 : 0;
    a->animSet = 1;
    a->dir = 1;
    // A mod sprite's archive starts with its frames, so its first frame may be
    // entry 0, which the frame-change test cannot tell from no frame yet.
    a->reloadImage = character > ACTOR_MOD_KINDS;
    a->image = pcActorImageAt(s.images, imagePlace);
    // A mod character that follows takes its own image when there is one; otherwise it keeps the
    // one for its image place.
    if (character > ACTOR_MOD_KINDS && isFollowerKind(kind))
        if (ActorImage* own = pcFollowerImage(character)) a->image = own;
    if (s.images) a->fieldImage = &s.images->field;
    if (a->animFile) FILE_CACHE.request(a->animFile >> 16);
    // The step per update makes up for the lower PAL rate: 1024 at 60 updates a second is 61440,
    // 1228 at 50 is 61400.
    a->speed = NTSC_MODE ? 1024 : 1228;
    if (character == 326) a->speed /= 2;
    a->voice = -1;
    a->depth = 4;
    switch (kind) {
        case ACTOR_CHARACTER:
            a->keepsDir = listed(kKeepsDir, character);
            a->hasShadow = !listed(kNoShadow, character);
            a->entry = entry;
            // Characters leave here without a position or the party's depth;
            // FIELDSTG_createCharacters places them from their entry.
            return a;
        case ACTOR_FOLLOWER1:
        case ACTOR_FOLLOWER2:
        case ACTOR_FOLLOWER3:
            a->trail = static_cast<Trail*>(HEAP.alloc((int32_t)sizeof(Trail), HEAP_TAG_MODE));
            if (a->trail) {
                HEAP.zero(a->trail, (int32_t)sizeof(Trail));
                a->trail->tail = kind == ACTOR_FOLLOWER1 ? 55 : kind == ACTOR_FOLLOWER2 ? 46 : 37;
            }
            a->control = FIELDSTG_followLeader;
            break;
        default:
            if (character == 327) {
                a->control = FIELDSTG_controlFlight;
                // Height is in 1/256 pixels, so 0x3000 draws the figure 48 pixels above its tile.
                a->z = GAME.clearTempFlags ? 0x3000 : GAME.flightZ;
                a->flying = 1;
            } else {
                a->control = FIELDSTG_controlPlayer;
            }
            if (GAME.modeArg == -1) {
                a->pos = s.defaultStart;
                a->dir = s.defaultStartDir;
            } else {
                a->pos = s.start;
                a->dir = s.startDir;
            }
            a->tile = Vec2{a->pos.x >> 8, a->pos.y >> 8};
            break;
    }
    // The player and followers take the depth kept in the game state, so it carries over between
    // stages unless the temporary flags are being cleared.
    if (GAME.clearTempFlags) {
        a->depth = 4;
        GAME.playerDepth = 4;
    } else {
        a->depth = GAME.playerDepth;
    }
    return a;
}

// Slot 0 is the player and slots 1 to 3 the followers. The first listed player form whose
// conditions hold is used alone; otherwise character 2 is made, with followers once progress
// reaches 3.
void FIELDSTG_createParty(Task** actorSlots) {
    FieldActorEntry** list = FIELDSTG_state.actors;
    for (FieldActorEntry** e = list; e && *e; e++) {
        if (!listed(kPlayerForms, (*e)->id) || !conditionsHold((*e)->conditions)) continue;
        actorSlots[0] = &FIELDSTG_createActor((*e)->id, ACTOR_PLAYER, (*e)->image, *e)->task;
        return;
    }
    Actor* player = FIELDSTG_createActor(2, ACTOR_PLAYER, 0, nullptr);
    actorSlots[0] = player ? &player->task : nullptr;
    if (GAME.progress < FIRST_PROGRESS_WITH_FOLLOWERS) return;
    static const int32_t kinds[3] = {ACTOR_FOLLOWER1, ACTOR_FOLLOWER2, ACTOR_FOLLOWER3};
    for (int place = 0; place < 3; place++) {
        int32_t partner = GAME.funcs.getPartyPartner(place);
        // A negative partner leaves its slot unwritten, and later partners keep their own places.
        if (partner < 0) continue;
        Actor* f = FIELDSTG_createActor(pcPartnerFollowerCharacter(partner), kinds[place], place + 1, nullptr);
        actorSlots[place + 1] = f ? &f->task : nullptr;
    }
}

// Slots are filled without gaps: entries that are skipped or cannot be made use none, and creation
// stops at FIELD_NPCS.
void FIELDSTG_createCharacters(Task** npcSlots) {
    int made = 0;
    for (FieldActorEntry** e = FIELDSTG_state.actors; e && *e && made < FIELD_NPCS; e++) {
        const FieldActorEntry* entry = *e;
        if (listed(kPlayerForms, entry->id) || !conditionsHold(entry->conditions)) continue;
        Actor* a = FIELDSTG_createActor(entry->id, ACTOR_CHARACTER, entry->image, entry);
        if (!a) continue;
        a->pos = Vec2{entry->x << 8, entry->y << 8};
        a->dir = entry->dir & 7;
        npcSlots[made++] = &a->task;
    }
}

void FIELDSTG_updateActor(Task* task, Task** children) {
    Actor* a = reinterpret_cast<Actor*>(task);
    switch (task->state) {
        case TASK_FIRST:
            // Stays in the first state until the file is loaded, so no list is read too early. An
            // actor without a file goes straight on.
            if (a->animFile && FILE_CACHE.isLoading(a->animFile >> 16)) return;
            if (task->key2 == ACTOR_PLAYER) children[ACTOR_CHILD_ICON] = FIELDSTG_createActorIcon(a);
            task->setState(task, TASK_RUNNING);
            return;
        case TASK_RUNNING: update(a, children); return;
        case TASK_DESTROY: leave(a); return;
        default: return;
    }
}

void FIELDSTG_animateActor(Actor* a) {
    if (a->animSet != a->loadedSet) loadSet(a);
    // Lists exist for directions 0 to 4 only; 5, 6 and 7 use those of 3, 2 and 1, and the drawing
    // mirrors them.
    const int32_t d = a->dir > 4 ? 8 - a->dir : a->dir & 7;
    size_t size;
    const uint8_t* list = entryBytes(a->setAnims[d], &size);
    if (a->animTime < 1) readFrame(a, list, size, true);
    a->animTime -= GFX.funcs.getFrameTime();
    // The reload steps back one record, which readFrame then passes again, so the position ends
    // unchanged but the frame gets its full duration anew.
    if (a->reloadImage && a->animPos >= 4) {
        // The record just read, from the new direction's list.
        a->animPos -= 4;
        readFrame(a, list, size, true);
    }
    if (a->reloadImage || a->frame[0] != a->frame[1]) loadFrameImage(a);
}

void FIELDSTG_drawActor(void* actor, Layer* layer, int32_t) {
    Actor* a = static_cast<Actor*>(actor);
    // The drawing is queued during the update and runs later, so the state is checked again here.
    if (a->task.state != TASK_RUNNING || !a->image) return;
    Vec2 scroll;
    layer->getScroll(layer, &scroll);
    uint8_t* at = (uint8_t*)GFX.funcs.getPrim();
    const ActorImage& im = *a->image;
    const int32_t w = a->frameWidth, h = a->frameHeight;
    const bool mirror = a->dir > 4;
    int32_t ox = a->frame[2];
    // Mirroring reflects the offset about the actor's position: width 32 and offset -10 become
    // -22.
    if (mirror) ox = -w - ox;
    const int32_t x = a->tile.x + ox - scroll.x, y = a->tile.y - a->z / 256 + a->frame[3] - scroll.y;
    POLY_FT4* q = reinterpret_cast<POLY_FT4*>(at);
    at += sizeof(POLY_FT4);
    setPolyFT4(q);
    setRGB0(q, 128, 128, 128);
    // The mirrored quad is one pixel narrower, matching texture coordinates that run from u + w -
    // 1 down to u.
    const int32_t right = mirror ? x + w - 1 : x + w;
    setXY4(q, x, y, right, y, x, y + h, right, y + h);
    const uint8_t u0 = (uint8_t)im.u, v0 = (uint8_t)im.v, u1 = (uint8_t)(im.u + w - 1), v1 = (uint8_t)(im.v + h);
    if (mirror)
        setUV4(q, u1, v0, u0, v0, u1, v1, u0, v1);
    else
        setUV4(q, u0, v0, (uint8_t)(im.u + w), v0, u0, v1, (uint8_t)(im.u + w), v1);
    q->tpage = getTPage(0, 0, im.x, im.y);
    q->clut = getClut(im.clutX, im.clutY);
    addPrim(layer->getOtEntry(layer, a->depth), q);
    if (a->hasShadow && a->fieldImage) {
        const ActorImage& sh = a->fieldImage->shadow;
        OT_TAG* ot = layer->getOtEntry(layer, a->depth + 1);
        // Linked first so it runs after the sprite: the page setting is for the shadow.
        DR_TPAGE* page = reinterpret_cast<DR_TPAGE*>(at);
        at += sizeof(DR_TPAGE);
        SPRT* s = reinterpret_cast<SPRT*>(at);
        at += sizeof(SPRT);
        setSprt(s);
        setRGB0(s, 128, 128, 128);
        // Centres the 32 by 16 shadow on the ground point. Flight height is left out, so the
        // shadow stays below a raised figure.
        setXY0(s, a->tile.x - 16 - scroll.x, a->tile.y + a->climbHeight / 256 - 8 - scroll.y);
        setUV0(s, (uint8_t)sh.u, (uint8_t)sh.v);
        setWH(s, 32, 16);
        s->clut = getClut(sh.clutX, sh.clutY);
        // addPrim puts the newest primitive at the head of its entry, so the page setting added
        // after this sprite is processed before it; a SPRT carries no texture page itself.
        addPrim(ot, s);
        SetDrawTPage(page, 0, 1, getTPage(0, 0, sh.x, sh.y));
        addPrim(ot, page);
    }
    // Hands back the advanced pointer so the next drawing code does not overwrite these
    // primitives.
    GFX.funcs.setPrim(at);
}

// Gives the point about 16 pixels ahead: from (100, 80) with dir 1 it is (89, 91).
void FIELDSTG_getFacingTile(Actor* a, Vec2* out) {
    const int32_t d = a->dir & 7;
    out->x = a->tile.x + FIELDSTG_dirSteps[d][0];
    out->y = a->tile.y + FIELDSTG_dirSteps[d][1];
}
