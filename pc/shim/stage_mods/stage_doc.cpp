// The "stage-v1" document: a stage record written in a fixed layout that
// modders read line by line, and read back with every value range-checked.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "pc/ext_json.h"
#include "pc/stage_codes.h"
#include "pc/stage_codes_internal.h"
#include "pc/stage_data.h"

namespace {

// Written by sdStageToJson and demanded by sdStageFromJson, so changing it makes documents written
// earlier unreadable.
const char* const FORMAT = "stage-v1";

const char* const ABOUT =
    "This file is a reference copy of one field stage, written from your own disc in the format stage-v1. "
    "Editing it does not change the game: a mod patches a stage with a file of its own, using the same names "
    "and giving only what changes. Lists of codes are [name, reference, value] arrays, for example "
    "[\"flag\", \"1A:1F\", 1] (flag 0x1F of group 0x1A is set) and [\"item\", \"qzk:item/18\", 1] (the player "
    "has item 18). Conditions hold when the whole list holds; a talk without \"conditions\" is the last one and "
    "always holds. A script is a list of commands ending with [\"end\"]. The x and y of characters are pixels; "
    "\"start\" is in pixels times 256. \"preview\" lines are text in the language the export ran in, only to "
    "read. \"notes\" lists what the stage does in native code that these data do not hold; the file shows the "
    "stage at story progress 0.";

// The range begins one above the lowest int32_t, so -2147483648 is refused wherever these bounds
// are used.
const int32_t S32_LO = -2147483647, S32_HI = 2147483647;

// ---- writing ----

void putString(ScBuf* b, const char* s) {
    // The quotes are written apart from the text because only the text goes through escaping. A
    // null string becomes an empty one.
    scPrintf(b, "\"");
    scPutEsc(b, s ? s : "");
    scPrintf(b, "\"");
}

// Starts with a comma, so another member must already stand in the same object. An absent list
// writes nothing while a present empty one is still written, which lets readList restore the
// difference. A failed conversion marks the buffer bad and so drops the whole document.
void putList(const StageCodeEnv* env, ScBuf* b, const char* key, const SdList* l) {
    if (!l->set) return;
    scPrintf(b, ", \"%s\": ", key);
    if (scListToJson(env, l->w, l->n, b)) b->bad = 1;
}

// The opening of an array of one-line elements: "[]" when empty.
void openArray(ScBuf* b, const char* key, int count) { scPrintf(b, "  \"%s\": [%s", key, count ? "\n" : "],\n"); }
// Must get the same count as openArray, which has already closed an empty array itself. Either way
// a comma ends the line, so another member has to follow the array.
void closeArray(ScBuf* b, int count) {
    if (count) scPrintf(b, "  ],\n");
}
// Puts a comma after each element but the last: of 3 elements, those at 0 and 1 get one and the
// one at 2 does not.
void nextLine(ScBuf* b, int i, int count) { scPrintf(b, "%s\n", i + 1 < count ? "," : ""); }

void putImages(ScBuf* b, const SdStage* s) {
    openArray(b, "images", s->nimages);
    for (int32_t i = 0; i < s->nimages; i++) {
        const SdImage& m = s->images[i];
        // The keys must stay the ones readImages asks for: a key it does not find is no error
        // there, and the value would silently come back as 0.
        scPrintf(b,
                 "    {\"x\": %d, \"y\": %d, \"imageX\": %d, \"imageY\": %d, \"u\": %d, \"v\": %d, \"clutX\": %d, "
                 "\"clutY\": %d}",
                 m.x, m.y, m.imageX, m.imageY, m.u, m.v, m.clutX, m.clutY);
        nextLine(b, i, s->nimages);
    }
    closeArray(b, s->nimages);
}

void putActors(const StageCodeEnv* env, ScBuf* b, const SdStage* s) {
    openArray(b, "actors", s->nactors);
    for (int32_t i = 0; i < s->nactors; i++) {
        const SdActor& a = s->actors[i];
        scPrintf(b, "    {\"index\": %d, \"character\": %d", i, a.character);
        // The name is for the human reader only, as is the index before it. readActors takes
        // neither: an actor's place in the array is its index, and the character number alone
        // decides who it is.
        if (a.character == 2 || a.character == 3) scPrintf(b, ", \"name\": \"%s\"", a.character == 2 ? "player" : "partner");
        scPrintf(b, ", \"image\": %d, \"x\": %d, \"y\": %d, \"dir\": %d", a.image, a.x, a.y, a.dir);
        putList(env, b, "conditions", &a.cond);
        // An actor without talks is closed on its own line here, comma included, so the shared
        // ending below must be skipped.
        if (a.ntalks == 0) {
            scPrintf(b, ", \"talks\": []}");
            nextLine(b, i, s->nactors);
            continue;
        }
        scPrintf(b, ", \"talks\": [\n");
        for (int32_t t = 0; t < a.ntalks; t++) {
            const SdTalk& k = a.talks[t];
            scPrintf(b, "      {\"entry\": %d", k.entry);
            putList(env, b, "conditions", &k.cond);
            putList(env, b, "actions", &k.actions);
            // Only a null preview is left out; an empty one is written and comes back as an empty
            // string.
            if (k.preview) {
                scPrintf(b, ", \"preview\": ");
                putString(b, k.preview);
            }
            scPrintf(b, "}");
            nextLine(b, t, a.ntalks);
        }
        scPrintf(b, "    ]}");
        nextLine(b, i, s->nactors);
    }
    closeArray(b, s->nactors);
}

void putSlots(const StageCodeEnv* env, ScBuf* b, const SdStage* s) {
    openArray(b, "slots", s->nslots);
    for (int32_t i = 0; i < s->nslots; i++) {
        const SdSlot& t = s->slots[i];
        // A type without a name is written as its number. readSlots takes both forms, so such a
        // slot still survives being written and read back.
        const char* name = scSlotTypeName(t.type);
        if (name) scPrintf(b, "    {\"type\": \"%s\"", name);
        else scPrintf(b, "    {\"type\": %d", t.type);
        scPrintf(b,
                 ", \"arg\": %d, \"x\": %d, \"y\": %d, \"dir\": %d, \"hideAnim\": %d, \"place\": %d, \"placeArg\": %d",
                 t.arg, t.x, t.y, t.dir, t.hideAnim, t.place, t.placeArg);
        if (t.hasArea) {
            scPrintf(b, ", \"area\": {\"x\": %d, \"y\": %d, \"w\": %d, \"h\": %d", t.ax, t.ay, t.aw, t.ah);
            // A negative facing is left out. readSlots starts each slot at -1, so a missing key
            // reads back as -1, while facing 0 has to be written.
            if (t.facing >= 0) scPrintf(b, ", \"facing\": %d", t.facing);
            scPrintf(b, "}");
        }
        putList(env, b, "conditions", &t.cond);
        scPrintf(b, "}");
        nextLine(b, i, s->nslots);
    }
    closeArray(b, s->nslots);
}

void putEvents(ScBuf* b, const SdStage* s) {
    openArray(b, "events", s->nevents);
    for (int32_t i = 0; i < s->nevents; i++) {
        const SdEvent& e = s->events[i];
        scPrintf(b, "    {\"id\": %d", e.id);
        // The text reference, the two flags and the script appear only when the event has them.
        // readEvents takes a missing key as not set, so nothing is lost by leaving them out.
        if (e.hasText) scPrintf(b, ", \"text\": {\"file\": %d, \"entry\": %d}", e.textFile, e.textEntry);
        if (e.hasStart) scPrintf(b, ", \"start\": true");
        if (e.hasEnd) scPrintf(b, ", \"end\": true");
        if (e.hasScript) {
            scPrintf(b, ", \"script\": ");
            // The putters return nothing; a failure is noted in the buffer, and sdStageToJson
            // checks it once at the end.
            if (scScriptToJson(e.script, e.nscript, b)) b->bad = 1;
        }
        if (e.npreviews) {
            scPrintf(b, ", \"previews\": {");
            // Previews form an object whose keys are the entry numbers as text, since JSON keys
            // must be strings. entryOfKey turns them back into numbers.
            for (int32_t p = 0; p < e.npreviews; p++) {
                scPrintf(b, "%s\"%d\": ", p ? ", " : "", e.previews[p].entry);
                putString(b, e.previews[p].text);
            }
            scPrintf(b, "}");
        }
        scPrintf(b, "}");
        nextLine(b, i, s->nevents);
    }
    closeArray(b, s->nevents);
}

void putBattles(ScBuf* b, const SdBattles* t) {
    if (!t->present) return;
    // Keeps the loop inside the areas array: a count below 0 becomes 0 and one above SD_AREAS_MAX
    // becomes SD_AREAS_MAX. The clamped count also goes to nextLine, so the comma is left out
    // after the last area really written.
    const int32_t n = t->nareas < 0 ? 0 : t->nareas > SD_AREAS_MAX ? SD_AREAS_MAX : t->nareas;
    scPrintf(b, "  \"battles\": {\"place\": %d, \"serial\": %d, \"areas\": [\n", t->place, t->serial);
    for (int32_t i = 0; i < n; i++) {
        // Areas are numbered from 1 for the reader, so index 0 shows as area 1. The number is not
        // read back; readBattles goes by position.
        scPrintf(b, "    {\"area\": %d, \"rate\": %d, \"slots\": [", i + 1, t->areas[i].rate);
        for (int k = 0; k < SD_AREA_BATTLES; k++) {
            const SdAreaBattle& x = t->areas[i].b[k];
            scPrintf(b, "%s{\"encounter\": %d, \"stage\": %d, \"music\": %d}", k ? ", " : "", x.encounter, x.stage,
                     x.music);
        }
        scPrintf(b, "]}");
        nextLine(b, i, n);
    }
    // The trailing comma is valid only because sdStageToJson always writes "functions" after the
    // battles.
    scPrintf(b, "  ]},\n");
}

void putStrings(ScBuf* b, char* const* v, int32_t n, const char* sep) {
    for (int32_t i = 0; i < n; i++) {
        if (i) scPrintf(b, "%s", sep);
        putString(b, v[i]);
    }
}

// ---- reading ----

struct Doc {
    // Needed to turn code lists from JSON back into words. Like the other two members it is
    // borrowed from the caller of sdStageFromJson and is not freed here.
    const StageCodeEnv* env;
    // The caller's message buffer, to which each reader's failure goes through scFail.
    char* err;
    size_t errCap;
};

// Reads key of object o into *v when present; a value that is not a whole
// number in lo..hi is an error naming label and key.
int readInt(const Doc& d, const ExtJson* o, const char* label, const char* key, int64_t lo, int64_t hi,
            int32_t* v) {
    const ExtJson* j = extJsonGet(o, key);
    // A missing key is no error and leaves *v alone, so whatever the caller put there beforehand
    // acts as the default: 0 from the zeroed stage, or a value such as -1 for textFile.
    if (!j) return 0;
    char shown[64];
    // The type is tested first because num is only meaningful for a number. The range check also
    // makes the cast below exact: 3.5 is refused, not cut to 3.
    if (j->t != EXT_NUMBER || !extWhole(j->num, lo, hi))
        return scFail(d.err, d.errCap, "%s: \"%s\" must be a whole number from %ld to %ld, not %s", label, key, (long)lo,
                      (long)hi, extShown(shown, sizeof shown, j));
    *v = (int32_t)j->num;
    return 0;
}

// A value of the wrong type gives null just like a missing key. Readers that use this therefore
// skip a mistyped optional value without an error, unlike readInt and readList.
const ExtJson* getKind(const ExtJson* o, const char* key, int kind) {
    const ExtJson* j = extJsonGet(o, key);
    return j && j->t == kind ? j : nullptr;
}

// A code list under key, when present; any other type than an array fails.
int readList(const Doc& d, const ExtJson* o, const char* label, const char* key, SdList* l) {
    const ExtJson* j = extJsonGet(o, key);
    if (!j) return 0;
    // The list parser explains the fault in its own words, and the message is then put behind the
    // place, as in: actor 2 "conditions": followed by the reason.
    char why[512] = "";
    int n = 0;
    if (scListFromJson(d.env, j, &l->w, &n, why, sizeof why)) return scFail(d.err, d.errCap, "%s \"%s\": %s", label, key, why);
    l->n = n;
    // Set for an empty array too, so "conditions": [] stays different from no conditions at all.
    l->set = 1;
    return 0;
}

// The add function decides which array of the stage is filled, so "functions" and "notes" share
// one reader. Both adders copy the string, which they must, as the JSON tree is freed before the
// stage is handed back.
int readStrings(const Doc& d, const ExtJson* o, const char* key, SdStage* s, int (*add)(SdStage*, const char*)) {
    const ExtJson* j = extJsonGet(o, key);
    if (!j) return 0;
    if (j->t != EXT_ARRAY) return scFail(d.err, d.errCap, "\"%s\" must be an array of strings", key);
    for (int i = 0; i < j->n; i++) {
        if (j->v[i].t != EXT_STRING) return scFail(d.err, d.errCap, "\"%s\" must be an array of strings", key);
        // Running out of memory returns -1 without a message; sdStageFromJson then fills in its
        // general one.
        if (add(s, j->v[i].str)) return -1;
    }
    return 0;
}

int readHeader(const Doc& d, const ExtJson* o, SdStage* s) {
    // The stage was zeroed before, so a document without "textFile" would otherwise read as file
    // 0.
    s->textFile = -1;
    const ExtJson* name = getKind(o, "name", EXT_STRING);
    // A name too long for the field is cut to fit, and the terminator is always written.
    if (name) snprintf(s->name, sizeof s->name, "%s", name->str);
    if (readInt(d, o, "stage", "stage", 0, 9999, &s->number) ||
        readInt(d, o, "stage", "textFile", -1, 16777215, &s->textFile))
        return -1;
    const ExtJson* modes = getKind(o, "modes", EXT_ARRAY);
    char shown[64];
    // Entries after the fourth are ignored without being checked, since modes has room for four.
    // An array of five numbers gives nmodes 4.
    for (int i = 0; modes && i < modes->n && i < 4; i++) {
        if (modes->v[i].t != EXT_NUMBER || !extWhole(modes->v[i].num, 0, 65535))
            return scFail(d.err, d.errCap, "\"modes\" must be whole numbers from 0 to 65535, not %s",
                          extShown(shown, sizeof shown, &modes->v[i]));
        s->modes[s->nmodes++] = (int32_t)modes->v[i].num;
    }
    // Fields that share one range and one label are read through a table of key and target, so
    // another such field needs just a new row here and a line in the writer.
    struct {
        const char* key;
        int32_t* v;
    } wide[] = {{"mapFile", &s->mapFile},     {"sheetEntry", &s->sheetEntry}, {"imageEntry", &s->imageEntry},
                {"imageFile", &s->imageFile}, {"soundBank", &s->soundBank},   {"music", &s->music}};
    for (auto& w : wide)
        if (readInt(d, o, "stage", w.key, S32_LO, S32_HI, w.v)) return -1;
    const ExtJson* start = getKind(o, "start", EXT_OBJECT);
    if (start && (readInt(d, start, "start", "x", S32_LO, S32_HI, &s->startX) ||
                  readInt(d, start, "start", "y", S32_LO, S32_HI, &s->startY) ||
                  readInt(d, start, "start", "dir", S32_LO, S32_HI, &s->startDir)))
        return -1;
    const ExtJson* color = getKind(o, "spriteColor", EXT_ARRAY);
    // The colour is taken only when it has exactly four entries; with any other number it stays at
    // zero.
    if (color && color->n == 4)
        for (int i = 0; i < 4; i++) {
            const ExtJson* c = &color->v[i];
            if (c->t != EXT_NUMBER) {
                // An entry that is not a number reads as 0 instead of failing the document.
                s->spriteColor[i] = 0;
                continue;
            }
            // Truncated toward zero, but never a value the cast cannot hold.
            if (!(c->num > -2147483648.0 && c->num < 2147483648.0))
                return scFail(d.err, d.errCap, "stage: \"spriteColor\" must be a whole number from %ld to %ld, not %s",
                              (long)S32_LO, (long)S32_HI, extShown(shown, sizeof shown, c));
            s->spriteColor[i] = (int32_t)c->num;
        }
    return readInt(d, o, "stage", "objects", 0, 16777215, &s->nobjects);
}

int readImages(const Doc& d, const ExtJson* o, SdStage* s) {
    const ExtJson* arr = getKind(o, "images", EXT_ARRAY);
    for (int i = 0; arr && i < arr->n; i++) {
        // The element joins the stage before its values are read. If one is refused, the
        // half-filled element already belongs to the stage and goes away with it in sdStageFree.
        SdImage* m = sdStageAddImage(s);
        if (!m) return -1;
        char label[32];
        snprintf(label, sizeof label, "image %d", i);
        const ExtJson* e = &arr->v[i];
        // The bounds are those of a signed 16-bit number. The chain stops at the first failure, so
        // the message names the first bad key.
        if (readInt(d, e, label, "x", -32768, 32767, &m->x) || readInt(d, e, label, "y", -32768, 32767, &m->y) ||
            readInt(d, e, label, "imageX", -32768, 32767, &m->imageX) ||
            readInt(d, e, label, "imageY", -32768, 32767, &m->imageY) ||
            readInt(d, e, label, "u", -32768, 32767, &m->u) || readInt(d, e, label, "v", -32768, 32767, &m->v) ||
            readInt(d, e, label, "clutX", -32768, 32767, &m->clutX) ||
            readInt(d, e, label, "clutY", -32768, 32767, &m->clutY))
            return -1;
    }
    return 0;
}

int readTalks(const Doc& d, const ExtJson* e, int actor, SdActor* a) {
    const ExtJson* arr = getKind(e, "talks", EXT_ARRAY);
    for (int t = 0; arr && t < arr->n; t++) {
        // Adding talks grows only the actor's own array, so the pointer a into the stage's actors
        // stays valid. The pointer k does not outlive its turn of the loop, because the next add
        // may move the talks.
        SdTalk* k = sdActorAddTalk(a);
        if (!k) return -1;
        char label[48];
        snprintf(label, sizeof label, "actor %d talk %d", actor, t);
        const ExtJson* j = &arr->v[t];
        if (readInt(d, j, label, "entry", S32_LO, S32_HI, &k->entry) ||
            readList(d, j, label, "conditions", &k->cond) || readList(d, j, label, "actions", &k->actions))
            return -1;
        const ExtJson* preview = getKind(j, "preview", EXT_STRING);
        if (preview && sdTalkSetPreview(k, preview->str)) return -1;
    }
    return 0;
}

int readActors(const Doc& d, const ExtJson* o, SdStage* s) {
    const ExtJson* arr = getKind(o, "actors", EXT_ARRAY);
    for (int i = 0; arr && i < arr->n; i++) {
        SdActor* a = sdStageAddActor(s);
        if (!a) return -1;
        char label[32];
        snprintf(label, sizeof label, "actor %d", i);
        const ExtJson* e = &arr->v[i];
        // Keys that are left out stay 0 from the zeroed actor. The talks are read last, with the
        // actor's index passed along for their labels, so an error reads like: actor 1 talk 0.
        if (readInt(d, e, label, "character", 0, 65535, &a->character) ||
            readInt(d, e, label, "image", -32768, 32767, &a->image) ||
            readInt(d, e, label, "x", -32768, 32767, &a->x) || readInt(d, e, label, "y", -32768, 32767, &a->y) ||
            readInt(d, e, label, "dir", -32768, 32767, &a->dir) || readList(d, e, label, "conditions", &a->cond) ||
            readTalks(d, e, i, a))
            return -1;
    }
    return 0;
}

int readSlots(const Doc& d, const ExtJson* o, SdStage* s) {
    const ExtJson* arr = getKind(o, "slots", EXT_ARRAY);
    for (int i = 0; arr && i < arr->n; i++) {
        SdSlot* t = sdStageAddSlot(s);
        if (!t) return -1;
        // Set before anything is read because the zeroed slot would otherwise say facing 0, which
        // is a valid value. It stays -1 when there is no area or the area gives no facing.
        t->facing = -1;
        char label[32];
        snprintf(label, sizeof label, "slot %d", i);
        const ExtJson* e = &arr->v[i];
        const ExtJson* type = extJsonGet(e, "type");
        if (type && type->t == EXT_STRING) {
            t->type = scSlotTypeByName(type->str);
            // A type of 0 stands for an unknown name, which is also why the numeric form below
            // starts at 1.
            if (!t->type) return scFail(d.err, d.errCap, "%s: unknown type \"%s\"", label, type->str);
        } else if (type && type->t == EXT_NUMBER) {
            if (readInt(d, e, label, "type", 1, 65535, &t->type)) return -1;
        } else {
            // The type is the one key a slot cannot do without; the others fall back to their
            // defaults.
            return scFail(d.err, d.errCap, "%s: \"type\" is a slot name or a number", label);
        }
        if (readInt(d, e, label, "arg", 0, 65535, &t->arg) || readInt(d, e, label, "x", 0, 65535, &t->x) ||
            readInt(d, e, label, "y", 0, 65535, &t->y) || readInt(d, e, label, "dir", 0, 65535, &t->dir) ||
            readInt(d, e, label, "hideAnim", 0, 65535, &t->hideAnim) ||
            readInt(d, e, label, "place", 0, 65535, &t->place) ||
            readInt(d, e, label, "placeArg", 0, 65535, &t->placeArg))
            return -1;
        const ExtJson* area = getKind(e, "area", EXT_OBJECT);
        if (area) {
            t->hasArea = 1;
            // Width and height start at 1, the smallest size accepted, so an area given only by x
            // and y covers one unit each way and not an empty rectangle.
            t->aw = t->ah = 1;
            if (readInt(d, area, label, "x", 0, 32767, &t->ax) || readInt(d, area, label, "y", 0, 32767, &t->ay) ||
                readInt(d, area, label, "w", 1, 32767, &t->aw) || readInt(d, area, label, "h", 1, 32767, &t->ah) ||
                readInt(d, area, label, "facing", -1, 7, &t->facing))
                return -1;
        }
        if (readList(d, e, label, "conditions", &t->cond)) return -1;
    }
    return 0;
}

// Preview keys are entry numbers in decimal; anything else reads as 0.
int32_t entryOfKey(const char* k) {
    char* end = nullptr;
    const long long v = strtoll(k, &end, 10);
    // The whole key must be a number: "12" gives 12, while "12a" and an empty key give 0. A number
    // too large for strtoll is clamped by it and then fails the range test, so it also gives 0.
    return end != k && !*end && v >= S32_LO && v <= S32_HI ? (int32_t)v : 0;
}

int readEvents(const Doc& d, const ExtJson* o, SdStage* s) {
    const ExtJson* arr = getKind(o, "events", EXT_ARRAY);
    for (int i = 0; arr && i < arr->n; i++) {
        SdEvent* ev = sdStageAddEvent(s);
        if (!ev) return -1;
        char label[32];
        snprintf(label, sizeof label, "event %d", i);
        const ExtJson* e = &arr->v[i];
        if (readInt(d, e, label, "id", S32_LO, S32_HI, &ev->id)) return -1;
        const ExtJson* text = getKind(e, "text", EXT_OBJECT);
        if (text) {
            ev->hasText = 1;
            if (readInt(d, text, label, "file", 0, 65535, &ev->textFile) ||
                readInt(d, text, label, "entry", 0, 65535, &ev->textEntry))
                return -1;
        }
        // Only a JSON literal counts here. Something like "start": "yes" is a string, so getKind
        // returns null and the flag stays 0.
        const ExtJson* start = getKind(e, "start", EXT_LITERAL);
        const ExtJson* end = getKind(e, "end", EXT_LITERAL);
        ev->hasStart = start && start->num != 0;
        ev->hasEnd = end && end->num != 0;
        const ExtJson* script = extJsonGet(e, "script");
        // Fetched without a type check, so a script of the wrong kind reaches scScriptFromJson and
        // is not skipped as if it were missing.
        if (script) {
            char why[512] = "";
            int n = 0;
            if (scScriptFromJson(script, &ev->script, &n, why, sizeof why))
                return scFail(d.err, d.errCap, "%s \"script\": %s", label, why);
            ev->nscript = n;
            ev->hasScript = 1;
        }
        const ExtJson* previews = getKind(e, "previews", EXT_OBJECT);
        // Values that are not strings are skipped, but a failed allocation ends the read. The
        // order of the keys in the document becomes the order of the previews, which eventEqual
        // takes into account.
        for (int p = 0; previews && p < previews->n; p++)
            if (previews->v[p].t == EXT_STRING &&
                sdEventAddPreview(ev, entryOfKey(previews->keys[p]), previews->v[p].str))
                return -1;
    }
    return 0;
}

int readBattles(const Doc& d, const ExtJson* o, SdBattles* t) {
    const ExtJson* b = getKind(o, "battles", EXT_OBJECT);
    if (!b) return 0;
    // From here on the stage counts as having battles, and so "areas" must be there and valid.
    t->present = 1;
    if (readInt(d, b, "battles", "place", S32_LO, S32_HI, &t->place) ||
        readInt(d, b, "battles", "serial", S32_LO, S32_HI, &t->serial))
        return -1;
    const ExtJson* areas = getKind(b, "areas", EXT_ARRAY);
    if (!areas)
        return scFail(d.err, d.errCap, "\"battles\".\"areas\" must be a list of 1 to %d areas", SD_AREAS_MAX);
    // Has to come before the loop, which writes to the fixed areas array by index.
    if (areas->n < 1 || areas->n > SD_AREAS_MAX)
        return scFail(d.err, d.errCap, "\"battles\".\"areas\" must be a list of 1 to %d areas, not %d", SD_AREAS_MAX,
                      areas->n);
    for (int i = 0; i < areas->n; i++) {
        char label[32];
        // Counts from 1 to match the "area" number putBattles writes, while the labels of actors,
        // slots and events count from 0.
        snprintf(label, sizeof label, "battles area %d", i + 1);
        const ExtJson* a = &areas->v[i];
        if (readInt(d, a, label, "rate", 0, 65535, &t->areas[i].rate)) return -1;
        const ExtJson* slots = getKind(a, "slots", EXT_ARRAY);
        if (!slots) return scFail(d.err, d.errCap, "%s: \"slots\" must be a list of 8 battles", label);
        // An area needs its full set of battles, neither more nor fewer, so the loop below can
        // index both the JSON array and b without further checks.
        if (slots->n != SD_AREA_BATTLES)
            return scFail(d.err, d.errCap, "%s: \"slots\" must be a list of 8 battles, not %d", label, slots->n);
        for (int k = 0; k < SD_AREA_BATTLES; k++) {
            SdAreaBattle* x = &t->areas[i].b[k];
            const ExtJson* e = &slots->v[k];
            if (readInt(d, e, label, "encounter", 0, S32_HI, &x->encounter) ||
                readInt(d, e, label, "stage", S32_LO, S32_HI, &x->stage) ||
                readInt(d, e, label, "music", S32_LO, S32_HI, &x->music))
                return -1;
        }
        // Raised only once an area is complete, so nareas never counts one that failed partway.
        t->nareas = i + 1;
    }
    return 0;
}

}  // namespace

// Returns the finished text, which then belongs to the caller, or null for a null stage or any
// failure while writing. The members come in a fixed order, and each piece brings its own commas,
// so moving one means checking the commas around it.
char* sdStageToJson(const StageCodeEnv* env, const SdStage* s) {
    if (!s) return nullptr;
    ScBuf b = {};
    scPrintf(&b, "{\n  \"format\": \"%s\",\n  \"about\": ", FORMAT);
    putString(&b, ABOUT);
    scPrintf(&b, ",\n");
    openArray(&b, "notes", s->nnotes);
    for (int32_t i = 0; i < s->nnotes; i++) {
        scPrintf(&b, "    ");
        putString(&b, s->notes[i]);
        nextLine(&b, i, s->nnotes);
    }
    closeArray(&b, s->nnotes);
    char name[SD_NAME_CAP];
    // The precision stops the read at SD_NAME_CAP - 1 characters, so a name filling its whole
    // field without a terminator is not read past its end.
    snprintf(name, sizeof name, "%.*s", SD_NAME_CAP - 1, s->name);
    scPrintf(&b, "  \"stage\": %d,\n  \"name\": ", s->number);
    putString(&b, name);
    scPrintf(&b, ",\n  \"modes\": [");
    for (int32_t i = 0; i < s->nmodes && i < 4; i++) scPrintf(&b, "%s%d", i ? ", " : "", s->modes[i]);
    scPrintf(&b, "],\n  \"textFile\": %d,\n", s->textFile);
    scPrintf(&b, "  \"mapFile\": %d, \"sheetEntry\": %d, \"imageEntry\": %d, \"imageFile\": %d,\n", s->mapFile,
             s->sheetEntry, s->imageEntry, s->imageFile);
    scPrintf(&b, "  \"soundBank\": %d, \"music\": %d,\n", s->soundBank, s->music);
    scPrintf(&b, "  \"start\": {\"x\": %d, \"y\": %d, \"dir\": %d},\n", s->startX, s->startY, s->startDir);
    scPrintf(&b, "  \"spriteColor\": [%d, %d, %d, %d],\n", s->spriteColor[0], s->spriteColor[1], s->spriteColor[2],
             s->spriteColor[3]);
    scPrintf(&b, "  \"objects\": %d,\n", s->nobjects);
    putImages(&b, s);
    putActors(env, &b, s);
    putSlots(env, &b, s);
    putEvents(&b, s);
    putBattles(&b, &s->battles);
    scPrintf(&b, "  \"functions\": [");
    // The last member of the document: its line has no comma after it, so anything added later
    // must go before it or change the ending.
    putStrings(&b, s->functions, s->nfunctions, ", ");
    scPrintf(&b, "]\n}\n");
    // The one place where failures of the putters are seen. A bad buffer is freed whole, so a
    // cut-off document is never returned.
    if (b.bad) {
        scFree(&b);
        return nullptr;
    }
    return b.b;
}

int sdStageFromJson(const StageCodeEnv* env, const char* text, size_t length, SdStage* out, char* err,
                    size_t errCap) {
    if (err && errCap) err[0] = 0;
    if (!out) return scFail(err, errCap, "damaged stage data");
    // Wipes out without freeing it, so it must not own memory when passed in. The zeroes are
    // needed both as default values and by the add functions, which grow from a null array and a
    // count of 0.
    memset(out, 0, sizeof *out);
    ExtJson root = {};
    char fault[EXT_WHY_MAX];
    const int parsed = text ? extJsonParseWhy(text, length, &root, fault, sizeof fault) : -1;
    // The parser's own text is used only when it reports a named fault; for other results, and for
    // null text, the fixed message stands.
    if (parsed) return scFail(err, errCap, "%s", parsed == EXT_JSON_NAMED_FAULT ? fault : "not a JSON object");
    const Doc d = {env, err, errCap};
    const ExtJson* format = getKind(&root, "format", EXT_STRING);
    int rc = 0;
    // Tested before any field is read, so a document of another format fails with this message and
    // not with a confusing one about some value.
    if (!format || strcmp(format->str, FORMAT) != 0) rc = scFail(d.err, d.errCap, "\"format\" must be \"%s\"", FORMAT);
    if (rc == 0)
        rc = readHeader(d, &root, out) || readImages(d, &root, out) || readActors(d, &root, out) ||
                     readSlots(d, &root, out) || readEvents(d, &root, out) || readBattles(d, &root, &out->battles) ||
                     readStrings(d, &root, "functions", out, sdStageAddFunction) ||
                     readStrings(d, &root, "notes", out, sdStageAddNote)
                 ? -1
                 : 0;
    // Can be freed on success too, because the stage holds copies of the strings it took and no
    // pointers into the tree.
    extJsonFree(&root);
    if (rc) {
        // Drops everything read so far and leaves out zeroed, so after a failure the caller has
        // nothing to free.
        sdStageFree(out);
        // Failures from lack of memory leave the message empty, so a general one is put in; a
        // message already written by a reader is kept.
        if (err && errCap && !err[0]) snprintf(err, errCap, "damaged stage data");
        return -1;
    }
    return 0;
}
