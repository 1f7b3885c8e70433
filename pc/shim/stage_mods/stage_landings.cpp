// Where a stage document's exits and warps put the player on a new stage of
// a mod: a closed cell of its floor, or a point off its map, strands them
// there, so the read of the document says it (the validation makes it an
// error). A landing on a stage of the game is not looked at: its floor is
// read only when the player enters it. And the talks of a list that come
// after one with no conditions, which the field never reaches.
#include "pc/stage_mods.h"

#include "pc/log_channels.h"
#include "pc/plog.h"
#include "pc/stage_mod_ops.h"
#include "pc/stage_new.h"

#include <cstdio>
#include <cstring>

namespace {

void say(const SmHost* host, const SmFile* f, const char* what, int stage, int x, int y) {
    const char* key = host->stageName ? host->stageName(stage) : nullptr;
    int w = 0, h = 0;
    const int at = key && host->landing ? host->landing(key, x, y, &w, &h) : NS_UNKNOWN;
    if (at == NS_CLOSED)
        plogLine(kLogStages,
                 "%s: %s puts the player at (%d, %d) of %s, a closed cell of its floor.png (value 0): they would "
                 "arrive inside a wall\n",
                 f->path, what, x, y, key);
    else if (at == NS_OFF_MAP)
        plogLine(kLogStages,
                 "%s: %s puts the player at (%d, %d) of %s, outside its map (%d x %d): they would arrive off the map\n",
                 f->path, what, x, y, key, w, h);
}

struct Landing {
    const SmHost* host;
    const SmFile* f;
};

void talks(void* ud, const char* who, const char* list, const SdTalk* talk, int32_t n) {
    const Landing& l = *static_cast<const Landing*>(ud);
    for (int32_t t = 0; t < n; t++) {
        const SdList& codes = talk[t].actions;
        for (int32_t i = 0; codes.set && i + 1 < codes.n; i += 2) {
            int kind = 0;
            int32_t a[4];
            if (!smActInfo(codes.w[i], &kind, a) || kind != SM_ACT_WARP) continue;
            char what[2 * SM_WHY_CAP];
            snprintf(what, sizeof what, "\"actors\" %s \"%s\" talk %d: its warp", who, list, t);
            say(l.host, l.f, what, a[0], a[1], a[2]);
        }
    }
}

// The field plays the first talk of a list whose conditions hold: one with
// none always holds, so the talks after it are never played. The talks a
// patch puts first go before the character's own, which one of them without
// conditions hides as well.
void unreachable(void* ud, const char* who, const char* list, const SdTalk* talk, int32_t n) {
    const SmFile* f = static_cast<const SmFile*>(ud);
    for (int32_t t = 0; t < n; t++) {
        if (talk[t].cond.set) continue;
        if (!strcmp(list, "prependTalks"))
            plogLine(kLogStages,
                     "%s: \"actors\" %s: the character's talks are ignored: \"prependTalks\" talk %d before them has no "
                     "conditions, so it always plays first (a talk put before them needs conditions)\n",
                     f->path, who, t);
        if (t + 1 == n) return;
        if (t + 2 == n)
            plogLine(kLogStages,
                     "%s: \"actors\" %s \"%s\" talk %d is ignored: talk %d before it has no conditions, so it always "
                     "plays first (only the last talk of a list goes without conditions)\n",
                     f->path, who, list, t + 1, t);
        else
            plogLine(kLogStages,
                     "%s: \"actors\" %s \"%s\" talks %d to %d are ignored: talk %d before them has no conditions, "
                     "so it always plays first (only the last talk of a list goes without conditions)\n",
                     f->path, who, list, t + 1, n - 1, t);
        return;
    }
}

}  // namespace

void smCheckTalkOrder(const SmFile* f) { smEachTalkList(f, unreachable, const_cast<SmFile*>(f)); }

void smCheckLandings(const SmHost* host, const SmFile* f) {
    for (int32_t i = 0; i < f->nsedits; i++) {
        const SmSlotEdit& s = f->sedits[i];
        // A patch that moves only one side lands where the slot's other side is.
        const uint32_t xy = (1u << SM_S_X) | (1u << SM_S_Y);
        const bool exit = !(s.mask & (1u << SM_S_TYPE)) || s.v[0] == 1;
        if (!s.stage || !exit || (!s.isAdd && (s.mask & xy) != xy)) continue;
        char what[SM_WHY_CAP];
        if (s.key)
            snprintf(what, sizeof what, "\"slots\" %s \"%s\"", s.isAdd ? "add" : "patch", s.key);
        else
            snprintf(what, sizeof what, "\"slots\" patch index %d", s.index);
        say(host, f, what, s.stage, s.v[2], s.v[3]);
    }
    Landing l = {host, f};
    smEachTalkList(f, talks, &l);
}

void smEachTalkList(const SmFile* f, SmTalkListFn fn, void* ud) {
    char who[SM_WHY_CAP];
    for (int32_t i = 0; i < f->nedits; i++) {
        const SmEdit& e = f->edits[i];
        if (e.key)
            snprintf(who, sizeof who, "patch \"%s\"", e.key);
        else
            snprintf(who, sizeof who, "patch index %d", e.index);
        fn(ud, who, "prependTalks", e.prepend, e.nprepend);
        fn(ud, who, "talks", e.talks, e.ntalks);
    }
    for (int32_t i = 0; i < f->nadds; i++) {
        snprintf(who, sizeof who, "add \"%s\"", f->adds[i].key ? f->adds[i].key : "");
        fn(ud, who, "talks", f->adds[i].actor.talks, f->adds[i].actor.ntalks);
    }
}
