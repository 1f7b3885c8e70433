// The validation's look at a game stage's patch against the stage it
// patches: a character named by an index the stage does not have. The game
// says so only when the player enters the stage; the stage data this start
// wrote (data/stages/s<nnn>/stage.json) lets the validation say it first.
#include "pc/stage_mods.h"

#include "field/field_data.h"
#include "pc/ext_json.h"
#include "pc/log_channels.h"
#include "pc/mods.h"
#include "pc/plog.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// The characters of a game stage at the start of the game, or -1 when its
// stage data is not there or its characters change with the story (then no
// count holds for every visit).
int actorCount(const char* dataDir, int stage) {
    char path[1300];
    if (snprintf(path, sizeof path, "%s/stages/s%03d/stage.json", dataDir, stage) >= (int)sizeof path) return -1;
    size_t len = 0;
    char* text = modsReadFile(path, EXT_JSON_MAX_BYTES, &len, nullptr);
    if (!text) return -1;
    ExtJson doc = {};
    const bool parsed = extJsonParse(text, len, &doc) == 0 && doc.t == EXT_OBJECT;
    free(text);
    int count = -1;
    const ExtJson* actors = parsed ? extJsonGet(&doc, "actors") : nullptr;
    if (actors && actors->t == EXT_ARRAY) count = actors->n;
    const ExtJson* notes = parsed ? extJsonGet(&doc, "notes") : nullptr;
    for (int i = 0; notes && notes->t == EXT_ARRAY && i < notes->n; i++) {
        const ExtJson& n = notes->v[i];
        if (n.t == EXT_STRING && strncmp(n.str, "setup varies with the story progress:", 37) == 0 &&
            strstr(n.str, "actors"))
            count = -1;
    }
    extJsonFree(&doc);
    return count;
}

void sayPast(const SmFile& f, const char* section, int index, int count) {
    if (count == 0)
        plogLine(kLogStages, "%s: \"actors\" %s index %d is ignored: stage %d has no characters\n", f.path, section, index,
                 f.stage);
    else
        plogLine(kLogStages,
                 "%s: \"actors\" %s index %d is ignored: stage %d has %d character%s (indexes 0 to %d, as "
                 "data/stages/s%03d/stage.json lists them)\n",
                 f.path, section, index, f.stage, count, count == 1 ? "" : "s", count - 1, f.stage);
}

}  // namespace

void smCheckActorIndexes(const char* dataDir) {
    if (!dataDir || !dataDir[0]) return;
    for (int r = 0; r < smPatchCount(); r++) {
        const SmFile* f = smPatchAt(r);
        // A stage without installed data runs without its lists, so the file
        // written for it counts no characters the stage really has.
        if (!f || f->isNew || f->stage < 0 || !fieldDataStage(f->stage)) continue;
        int count = -2;
        for (int32_t i = 0; i < f->nedits + f->nrems; i++) {
            const bool edit = i < f->nedits;
            const int32_t index = edit ? f->edits[i].index : f->rems[i - f->nedits].index;
            const char* key = edit ? f->edits[i].key : f->rems[i - f->nedits].key;
            if (key || index < 0) continue;
            if (count == -2) count = actorCount(dataDir, f->stage);
            if (count >= 0 && index >= count) sayPast(*f, edit ? "patch" : "remove", index, count);
        }
    }
}
