// Each stage's lists from "stage-v1" documents of the data folder: a stage's
// own document gives its characters with their talks, its trigger slots,
// events with their scripts, image placements and battle set; the documents
// numbered after it give the other slot lists or battle sets the stage's
// setup picks among by the story; the hub's document gives its images,
// characters and its events' scripts. Every document is read whole and
// checked against what the field can run, or refused whole.
#include "pc/stage_lists_files.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <unordered_set>

#include "engine/conditions.h"
#include "field/encounters.h"
#include "field/field_actors.h"
#include "field/field_data.h"
#include "field/field_events.h"
#include "field/field_mode.h"
#include "field/hub.h"
#include "field/stage.h"
#include "pc/data_lines.h"
#include "pc/data_report.h"
#include "pc/event_tables.h"
#include "pc/ext_json.h"
#include "pc/mods.h"
#include "pc/port_paths.h"
#include "pc/stage_codes.h"
#include "pc/stage_data.h"
#include "pc/stage_install.h"
#include "pc/stage_mods.h"

namespace {

const char kListsDir[] = "field/stages";
const char kHubLists[] = "FIELDSTG_images, FIELDSTG_actorList, the hub's scripts";
const char kHubWithout[] = "the hub stage shows no images or characters of its own and its events end at once";
enum {
    MAX_ACTORS = 256,
    MAX_TALKS = 64,
    MAX_PAIRS = 64,
    MAX_SLOTS = 32,  // the trigger layer names a slot in five bits
    SLOT_PAIRS = 2,  // a slot's table holds two condition pairs
    MAX_SLOT_TYPE = 14,
    MAX_EVENTS = 1024,
    FIELD_BATTLE_AREAS = 4,
    MAX_CHARACTER = 32767,
};

const char* const kKeys[] = {"format",    "about",      "notes",     "stage",     "name",       "modes",
                             "textFile",  "mapFile",    "sheetEntry", "imageEntry", "imageFile", "soundBank",
                             "music",     "start",      "spriteColor", "objects",  "images",    "actors",
                             "slots",     "events",     "battles",   "functions", nullptr};
const char* const kVariantKeys[] = {"format", "about", "notes", "stage", "name", "slots", "battles", nullptr};

bool keyListed(const char* key, const char* const* keys) {
    for (; *keys; keys++)
        if (!strcmp(key, *keys)) return true;
    return false;
}

const SdSetup* listSetupOf(int32_t stage) {
    for (const SdSetup* s = SD_SETUPS; s->name; s++)
        if (s->number == stage) return s;
    return nullptr;
}

// The keys of each object of a document, at every depth: the reader passes
// a key it does not know over, with its value lost, so here it is a fault.
// The keys the export writes only ("index", an actor's "name", a battle
// area's "area") are known, so that an exported document reads back.
struct Shape;
struct Member {
    const char* key;
    int kind;            // EXT_OBJECT or EXT_ARRAY of objects; -1 for a value the reader checks
    const Shape* inner;  // the object's shape, or each element's
    const char* item;    // a list's element in the reports ("actor 3"), numbered from first
    int first;
};
struct Shape {
    const char* what;
    const Member* members;
};

#define SD_VALUE(k) {k, -1, nullptr, nullptr, 0}
#define SD_OBJECT(k, shape) {k, EXT_OBJECT, &shape, nullptr, 0}
#define SD_LIST(k, shape, item, first) {k, EXT_ARRAY, &shape, item, first}
#define SD_END {nullptr, -1, nullptr, nullptr, 0}

const Member kStartMembers[] = {SD_VALUE("x"), SD_VALUE("y"), SD_VALUE("dir"), SD_END};
const Shape kStart = {"\"start\"", kStartMembers};
const Member kImageMembers[] = {SD_VALUE("x"), SD_VALUE("y"), SD_VALUE("imageX"), SD_VALUE("imageY"), SD_VALUE("u"),
                                SD_VALUE("v"), SD_VALUE("clutX"), SD_VALUE("clutY"), SD_END};
const Shape kImage = {"an image", kImageMembers};
const Member kTalkMembers[] = {SD_VALUE("entry"), SD_VALUE("conditions"), SD_VALUE("actions"), SD_VALUE("preview"),
                               SD_END};
const Shape kTalk = {"a talk", kTalkMembers};
const Member kActorMembers[] = {SD_VALUE("index"), SD_VALUE("character"), SD_VALUE("name"),
                                SD_VALUE("image"), SD_VALUE("x"),         SD_VALUE("y"),
                                SD_VALUE("dir"),   SD_VALUE("conditions"), SD_LIST("talks", kTalk, "talk", 0),
                                SD_END};
const Shape kActor = {"a character", kActorMembers};
const Member kAreaMembers[] = {SD_VALUE("x"), SD_VALUE("y"), SD_VALUE("w"), SD_VALUE("h"), SD_VALUE("facing"), SD_END};
const Shape kSlotArea = {"a slot's area", kAreaMembers};
const Member kSlotMembers[] = {SD_VALUE("type"),     SD_VALUE("arg"),       SD_VALUE("x"),
                               SD_VALUE("y"),        SD_VALUE("dir"),       SD_VALUE("hideAnim"),
                               SD_VALUE("place"),    SD_VALUE("placeArg"),  SD_OBJECT("area", kSlotArea),
                               SD_VALUE("conditions"), SD_END};
const Shape kSlot = {"a slot", kSlotMembers};
const Member kTextMembers[] = {SD_VALUE("file"), SD_VALUE("entry"), SD_END};
const Shape kText = {"an event's text", kTextMembers};
const Member kNoMembers[] = {SD_END};
const Shape kPreviews = {"an event's previews", kNoMembers};  // keyed by entry number
const Member kEventMembers[] = {SD_VALUE("id"),  SD_OBJECT("text", kText), SD_VALUE("start"),
                                SD_VALUE("end"), SD_VALUE("script"),       SD_OBJECT("previews", kPreviews),
                                SD_END};
const Shape kEvent = {"an event", kEventMembers};
const Member kBattleMembers[] = {SD_VALUE("encounter"), SD_VALUE("stage"), SD_VALUE("music"), SD_END};
const Shape kBattle = {"a battle", kBattleMembers};
const Member kBattleAreaMembers[] = {SD_VALUE("area"), SD_VALUE("rate"), SD_LIST("slots", kBattle, "slot", 0), SD_END};
const Shape kBattleArea = {"a battle area", kBattleAreaMembers};
const Member kBattlesMembers[] = {SD_VALUE("place"), SD_VALUE("serial"),
                                  SD_LIST("areas", kBattleArea, "battles area", 1), SD_END};
const Shape kBattles = {"\"battles\"", kBattlesMembers};
// The top level's lists and objects; its other keys are kKeys.
const Member kTopMembers[] = {SD_OBJECT("start", kStart),     SD_LIST("images", kImage, "image", 0),
                              SD_LIST("actors", kActor, "actor", 0), SD_LIST("slots", kSlot, "slot", 0),
                              SD_LIST("events", kEvent, "event", 0), SD_OBJECT("battles", kBattles),
                              SD_END};

#undef SD_VALUE
#undef SD_OBJECT
#undef SD_LIST
#undef SD_END

const Member* memberOf(const Member* m, const char* key) {
    for (; m->key; m++)
        if (!strcmp(m->key, key)) return m;
    return nullptr;
}

bool shapeOk(const ExtJson& o, const Shape& shape, const std::string& where, std::string* why);

// The value of member m of the object at where ("" for the top level): of
// the member's type, and every object in it of its shape.
bool valueOk(const ExtJson& v, const Member& m, const std::string& where, std::string* why) {
    if (m.kind < 0) return true;
    const std::string at = where + (where.empty() ? "\"" : " \"") + m.key + "\"";
    if ((int)v.t != m.kind) {
        *why = at + (m.kind == EXT_ARRAY ? " must be a list" : " must be an object");
        return false;
    }
    if (m.kind == EXT_OBJECT) return shapeOk(v, *m.inner, at, why);
    // A list's elements are named as the reader names them: "actor 0 talk 2",
    // "battles area 1 slot 3".
    const std::string parent = where.find('"') == std::string::npos ? where : "";
    for (int i = 0; i < v.n; i++) {
        const std::string item = (parent.empty() ? "" : parent + " ") + m.item + " " + std::to_string(i + m.first);
        if (v.v[i].t != EXT_OBJECT) {
            *why = item + ": must be an object";
            return false;
        }
        if (!shapeOk(v.v[i], *m.inner, item, why)) return false;
    }
    return true;
}

bool shapeOk(const ExtJson& o, const Shape& shape, const std::string& where, std::string* why) {
    for (int i = 0; i < o.n; i++) {
        const char* key = o.keys[i];
        const std::string at = where + ": \"" + key + "\"";
        if (&shape == &kPreviews) {
            char* end = nullptr;
            const long long entry = strtoll(key, &end, 10);
            if (end == key || *end || entry < 0 || entry > 0x7FFFFFFF || o.v[i].t != EXT_STRING) {
                *why = at + ": a preview is a text entry's number with its line";
                return false;
            }
            continue;
        }
        const Member* m = memberOf(shape.members, key);
        if (!m) {
            *why = at + ": not a key of " + shape.what;
            return false;
        }
        if (!valueOk(o.v[i], *m, where, why)) return false;
    }
    return true;
}

// The keys a document may hold, and at every depth the keys and types of
// its lists and objects.
bool keysOk(const ExtJson& doc, bool variant, std::string* why) {
    for (int i = 0; i < doc.n; i++) {
        const char* key = doc.keys[i];
        if (!keyListed(key, variant ? kVariantKeys : kKeys)) {
            *why = std::string("\"") + key + "\": " +
                   (variant && keyListed(key, kKeys) ? "a further list of a stage gives only \"slots\" and \"battles\""
                                                  : "not a key of a stage document");
            return false;
        }
        const Member* m = memberOf(kTopMembers, key);
        if (m && !valueOk(doc.v[i], *m, "", why)) return false;
    }
    return true;
}

std::string itemAt(const char* what, int i) { return std::string(what) + " " + std::to_string(i) + ": "; }

bool listOk(const SdList& l, int maxPairs, const std::string& where, const char* key, std::string* why) {
    if (l.set && l.n > 2 * maxPairs) {
        *why = where + "\"" + key + "\" holds " + std::to_string(l.n / 2) + " codes, more than " +
               std::to_string(maxPairs);
        return false;
    }
    return true;
}

// What the field can run of the record: counts, ranges, the last talk.
bool recordOk(const SdStage& s, int32_t stage, std::string* why) {
    if (s.number != stage) {
        *why = "\"stage\": " + std::to_string(s.number) + " is not the file's stage " + std::to_string(stage);
        return false;
    }
    const SdSetup* setup = listSetupOf(stage);
    if (s.name[0] && setup && strcmp(s.name, setup->name)) {
        *why = std::string("\"name\": \"") + s.name + "\" is not the stage's name \"" + setup->name + "\"";
        return false;
    }
    if (s.nimages > FIELD_ACTOR_IMAGES) {
        *why = "\"images\": " + std::to_string(s.nimages) + " images, more than " + std::to_string((int)FIELD_ACTOR_IMAGES);
        return false;
    }
    if (s.nactors > MAX_ACTORS) {
        *why = "\"actors\": " + std::to_string(s.nactors) + " characters, more than " + std::to_string((int)MAX_ACTORS);
        return false;
    }
    for (int32_t i = 0; i < s.nactors; i++) {
        const SdActor& a = s.actors[i];
        const std::string where = itemAt("actor", i);
        if (a.character < 0 || a.character > MAX_CHARACTER) {
            *why = where + "\"character\" must be a whole number from 0 to " + std::to_string((int)MAX_CHARACTER) +
                   ", not " + std::to_string(a.character);
            return false;
        }
        if (a.image < 0 || a.image >= FIELD_ACTOR_IMAGES) {
            *why = where + "\"image\" must be a whole number from 0 to " + std::to_string(FIELD_ACTOR_IMAGES - 1) +
                   ", not " + std::to_string(a.image);
            return false;
        }
        if (a.dir < 0 || a.dir > 7) {
            *why = where + "\"dir\" must be a whole number from 0 to 7, not " + std::to_string(a.dir);
            return false;
        }
        if (!listOk(a.cond, MAX_PAIRS, where, "conditions", why)) return false;
        if (a.ntalks > MAX_TALKS) {
            *why = where + std::to_string(a.ntalks) + " talks, more than " + std::to_string((int)MAX_TALKS);
            return false;
        }
        for (int32_t t = 0; t < a.ntalks; t++) {
            const SdTalk& k = a.talks[t];
            const std::string talk = "actor " + std::to_string(i) + " talk " + std::to_string(t) + ": ";
            if (!listOk(k.cond, MAX_PAIRS, talk, "conditions", why) ||
                !listOk(k.actions, MAX_PAIRS, talk, "actions", why))
                return false;
            if (k.entry < 0 || k.entry > 0xFFFF) {
                *why = talk + "\"entry\" must be a whole number from 0 to 65535, not " + std::to_string(k.entry);
                return false;
            }
            // The field stops at the talk without conditions: one after it
            // could never be said.
            if (!k.cond.set && t + 1 < a.ntalks) {
                *why = talk + "a talk without \"conditions\" must be the last one";
                return false;
            }
        }
    }
    if (s.nslots > MAX_SLOTS) {
        *why = "\"slots\": " + std::to_string(s.nslots) + " slots, more than " + std::to_string((int)MAX_SLOTS);
        return false;
    }
    for (int32_t i = 0; i < s.nslots; i++) {
        const SdSlot& l = s.slots[i];
        const std::string where = itemAt("slot", i);
        if (l.type > MAX_SLOT_TYPE) {
            *why = where + "\"type\" " + std::to_string(l.type) + " is not a slot type (1 to 14)";
            return false;
        }
        if (!listOk(l.cond, SLOT_PAIRS, where, "conditions", why)) return false;
        if (l.hasArea) {
            *why = where + "\"area\": a slot's own rectangle is a mod's, not the stage's";
            return false;
        }
    }
    if (s.nevents > MAX_EVENTS) {
        *why = "\"events\": " + std::to_string(s.nevents) + " events, more than " + std::to_string((int)MAX_EVENTS);
        return false;
    }
    for (int32_t i = 0; i < s.nevents; i++) {
        const SdEvent& e = s.events[i];
        if (e.id < 0) {
            *why = itemAt("event", i) + "\"id\" must be a whole number from 0, not " + std::to_string(e.id);
            return false;
        }
        for (int32_t j = 0; j < i; j++)
            if (s.events[j].id == e.id) {
                *why = itemAt("event", i) + "\"id\" " + std::to_string(e.id) + " is event " + std::to_string(j) + "'s";
                return false;
            }
    }
    if (s.battles.present) {
        if (s.battles.nareas > FIELD_BATTLE_AREAS) {
            *why = "\"battles\": " + std::to_string(s.battles.nareas) + " areas, more than the stage's " +
                   std::to_string((int)FIELD_BATTLE_AREAS);
            return false;
        }
        for (int32_t a = 0; a < s.battles.nareas; a++) {
            const SdArea& area = s.battles.areas[a];
            const std::string where = "battles area " + std::to_string(a + 1) + ": ";
            if (area.rate >= BATTLE_RATE_CLASSES) {
                *why = where + "\"rate\" must be a whole number from 0 to " + std::to_string(BATTLE_RATE_CLASSES - 1) +
                       ", not " + std::to_string(area.rate);
                return false;
            }
            for (int k = 0; k < AREA_BATTLES; k++)
                if (area.b[k].encounter >= FIELD_ENCOUNTERS) {
                    *why = where + "slot " + std::to_string(k) + ": \"encounter\" must be a whole number from 0 to " +
                           std::to_string(FIELD_ENCOUNTERS - 1) + ", not " + std::to_string(area.b[k].encounter);
                    return false;
                }
        }
    }
    return true;
}

// One stage's tables in the field's own form, which the installed lists
// point into for as long as they are installed.
struct BuiltLists {
    int32_t stage = 0;
    PcActorBuf actors{};
    FieldImages images{};
    StageTile objects[1]{};  // only the end record: the documents hold no map objects
    std::vector<StageSlot> slots[2];
    std::vector<FieldEvent> events;
    std::vector<int16_t> scripts;
    std::vector<FieldBattles> battles[3];
    std::vector<BattleList> lists;
    std::vector<AreaBattle> areas;
    ~BuiltLists() { pcActorBufFree(&actors); }
};

std::vector<std::unique_ptr<BuiltLists>> gBuilt;

template <typename T>
FieldBlob listBlob(const std::vector<T>& v) {
    return FieldBlob{v.empty() ? nullptr : v.data(), v.size() * sizeof(T)};
}

void buildSlots(const SdStage& s, std::vector<StageSlot>* out) {
    out->assign((size_t)s.nslots + 1, StageSlot{});
    for (int32_t i = 0; i < s.nslots; i++) pcSlotPut(s.slots[i], &(*out)[(size_t)i]);
}

// The events and their scripts; a script pointer names its words in the
// scripts list, which the installation moves with it. The native starts
// and the end handlers are the stage's own, bound by id when it starts.
void buildEvents(const SdStage& s, BuiltLists* b) {
    size_t words = 0;
    for (int32_t i = 0; i < s.nevents; i++) words += (size_t)s.events[i].nscript;
    b->scripts.assign(words, 0);
    b->events.assign((size_t)s.nevents + 1, FieldEvent{});
    size_t pos = 0;
    for (int32_t i = 0; i < s.nevents; i++) {
        const SdEvent& e = s.events[i];
        FieldEvent& o = b->events[(size_t)i];
        o.id = e.id;
        if (e.hasScript && e.nscript > 0) {
            memcpy(&b->scripts[pos], e.script, sizeof(int16_t) * (size_t)e.nscript);
            o.script = &b->scripts[pos];
            pos += (size_t)e.nscript;
        }
        o.text = e.hasText ? (int32_t)((uint32_t)e.textFile * 65536u + ((uint32_t)e.textEntry & 0xFFFFu)) : 0;
    }
    b->events[(size_t)s.nevents].id = -1;
}

// Appends a battle set to one of the stage's set lists; the areas and
// their battles were reserved whole, so the pointers stay.
void buildBattles(const SdBattles& in, BuiltLists* b, std::vector<FieldBattles>* out) {
    FieldBattles set{};
    set.serial = in.serial;
    set.id = in.place;
    for (int32_t a = 0; a < in.nareas; a++) {
        b->lists.push_back(BattleList{});
        BattleList& l = b->lists.back();
        l.count = in.areas[a].rate;
        for (int k = 0; k < AREA_BATTLES; k++) {
            const SdAreaBattle& v = in.areas[a].b[k];
            b->areas.push_back(AreaBattle{v.encounter, v.stage, v.music});
            l.battles[k] = &b->areas.back();
        }
        set.battles[a] = &l;
    }
    out->push_back(set);
}

std::string docName(int32_t stage, int k) {
    char name[32];
    if (k == 0)
        snprintf(name, sizeof name, "s%03d.json", (int)stage);
    else
        snprintf(name, sizeof name, "s%03d-%d.json", (int)stage, k);
    return name;
}

std::string docPath(const std::string& dir, int32_t stage, int k) {
    return dir + "/" + kListsDir + "/" + docName(stage, k);
}

struct ListDocs {
    SdStage s[STAGE_LIST_VARIANTS];
    int count = 0;
    ~ListDocs() {
        for (int i = 0; i < count; i++) sdStageFree(&s[i]);
    }
};

// The names in the documents' folder, listed once a start: probing each
// stage's possible documents would cost a system call per name, for every
// stage, on every start.
typedef std::unordered_set<std::string> DocNames;

DocNames listDocs(const std::string& dir) {
    DocNames names;
    int n = 0;
    char** listed = smListDir((dir + "/" + kListsDir).c_str(), &n);
    for (int i = 0; i < n; i++) names.insert(listed[i]);
    smListFree(listed, n);
    return names;
}

// Reads the stage's document and the further ones numbered after it: the
// count read (0 without the stage's own document), or -1 with the fault.
int readDocs(const std::string& dir, const DocNames& names, int32_t stage, ListDocs* d, std::string* why) {
    for (int k = 0; k < STAGE_LIST_VARIANTS; k++) {
        const std::string path = docPath(dir, stage, k);
        const int got =
            names.count(docName(stage, k)) ? pcStageListsRead(path.c_str(), stage, k > 0, &d->s[k], why) : 0;
        if (got < 0) return -1;
        if (got == 0) {
            for (int later = k + 1; later < STAGE_LIST_VARIANTS; later++)
                if (names.count(docName(stage, later))) {
                    *why = docPath(dir, stage, later) + ": " + (k ? "follows no " + docPath(dir, stage, k)
                                                                  : std::string("the stage has no document of its own"));
                    return -1;
                }
            return d->count;
        }
        d->count = k + 1;
    }
    return d->count;
}

// Where each document's slots and battle set go: the stages whose setup
// picks among lists take them in order; the others take one slot list and
// their battle sets one after the other, as the setup picks a set by the
// story or the place.
bool buildStage(const ListDocs& d, const StageCatalogRow* c, const std::string& dir, BuiltLists* b, FieldStageRow* row,
                std::string* why) {
    const SdStage& own = d.s[0];
    size_t areas = 0;
    for (int k = 0; k < d.count; k++) areas += (size_t)(d.s[k].battles.present ? d.s[k].battles.nareas : 0);
    b->lists.reserve(areas);
    b->areas.reserve(areas * AREA_BATTLES);
    for (int k = 0; k < d.count; k++) {
        const SdStage& s = d.s[k];
        const std::string path = docPath(dir, c->number, k);
        if (k > 0 && s.nslots > 0 && (!c->altSlots || k > 1)) {
            *why = path + ": \"slots\": stage " + std::to_string(c->number) + " has " +
                   (c->altSlots ? "two slot lists" : "one slot list");
            return false;
        }
        if (k > 0 && s.nslots == 0 && !s.battles.present) {
            *why = path + ": gives neither \"slots\" nor \"battles\"";
            return false;
        }
        if (s.nslots > 0) buildSlots(s, &b->slots[k]);
        const int sets = c->altBattles >= 2 ? c->altBattles : 0;
        if (sets && s.battles.present) {
            if (k >= sets) {
                *why = path + ": \"battles\": stage " + std::to_string(c->number) + " has " + std::to_string(sets) +
                       " battle lists";
                return false;
            }
            buildBattles(s.battles, b, &b->battles[k]);
        } else if (!sets && s.battles.present) {
            // The sets are picked by their place in the list: each document
            // before this one gives one.
            if (b->battles[0].size() != (size_t)k) {
                *why = path + ": \"battles\": a document before it gives no battle set";
                return false;
            }
            buildBattles(s.battles, b, &b->battles[0]);
        }
    }
    FieldBlob* l = row->lists;
    l[FL_OBJECTS] = FieldBlob{b->objects, sizeof b->objects};
    for (int32_t i = 0; i < own.nimages; i++) {
        const SdImage& m = own.images[i];
        b->images.actors[i] = ActorImage{(int16_t)m.x,    (int16_t)m.y,    (int16_t)m.imageX, (int16_t)m.imageY,
                                         (int16_t)m.u,    (int16_t)m.v,    (int16_t)m.clutX,  (int16_t)m.clutY};
    }
    l[FL_IMAGES] = FieldBlob{&b->images, sizeof b->images};
    if (own.nactors > 0) {
        if (!pcActorsBuild(&own, &b->actors)) {
            *why = "no memory for the characters";
            return false;
        }
        l[FL_ACTORS] = FieldBlob{b->actors.list, sizeof(FieldActorEntry*) * ((size_t)own.nactors + 1)};
    }
    if (c->altSlots) {
        l[FL_SLOTS0] = listBlob(b->slots[0]);
        l[FL_SLOTS1] = listBlob(b->slots[1]);
    } else {
        l[FL_SLOTS] = listBlob(b->slots[0]);
    }
    if (own.nevents > 0) {
        buildEvents(own, b);
        l[FL_EVENTS] = listBlob(b->events);
        l[FL_SCRIPTS] = listBlob(b->scripts);
    }
    if (c->altBattles >= 2) {
        l[FL_BATTLES0] = listBlob(b->battles[0]);
        l[FL_BATTLES1] = listBlob(b->battles[1]);
        l[FL_BATTLES2] = listBlob(b->battles[2]);
    } else {
        l[FL_BATTLES] = listBlob(b->battles[0]);
    }
    char fault[256];
    if (fieldDataCheckRow(row, fault, sizeof fault)) {
        *why = docPath(dir, c->number, 0) + ": " + fault;
        return false;
    }
    return true;
}

// A hub event the document gives: one of the hub's own that runs a script
// (not a question, whose start is native), with a script, its text and its
// native end as the hub's own or not given.
bool hubEventOk(const SdEvent& e, int i, std::string* why) {
    const FieldEvent* own = FIELDSTG_events;
    while (own->id != -1 && own->id != e.id) own++;
    const std::string where = itemAt("event", i) + "\"id\" " + std::to_string(e.id) + ": ";
    const char* fault = own->id == -1 ? "not one of the hub's events"
                        : own->start  ? "a question of the hub, which runs no script"
                        : !e.hasScript ? "gives no \"script\""
                        : e.hasStart   ? "\"start\": the event has no native start"
                        : e.hasEnd && !own->end ? "\"end\": the event has no native end"
                        : e.hasText && (uint32_t)own->text != ((uint32_t)e.textFile << 16 | ((uint32_t)e.textEntry & 0xFFFFu))
                            ? "\"text\" is not the event's own"
                            : nullptr;
    if (fault) *why = where + fault;
    return !fault;
}

// The hub's document gives its image placements, characters and the scripts
// of its events; its slots and battles, and its events' ids, texts and native
// parts, are the field's own.
bool buildHub(const ListDocs& d, const std::string& dir, BuiltLists* b, FieldData* data, std::string* why) {
    const SdStage& s = d.s[0];
    const std::string path = docPath(dir, STAGE_HUB_NUMBER, 0);
    if (d.count > 1 || s.nslots || s.battles.present) {
        *why = (d.count > 1 ? docPath(dir, STAGE_HUB_NUMBER, 1) : path) +
               ": the hub's document gives only \"images\", \"actors\" and its events' scripts; its slots and battles "
               "are the field's own";
        return false;
    }
    for (int32_t i = 0; i < s.nevents; i++)
        if (!hubEventOk(s.events[i], i, why)) {
            *why = path + ": " + *why;
            return false;
        }
    for (int32_t i = 0; i < s.nimages; i++) {
        const SdImage& m = s.images[i];
        b->images.actors[i] = ActorImage{(int16_t)m.x, (int16_t)m.y, (int16_t)m.imageX, (int16_t)m.imageY,
                                         (int16_t)m.u, (int16_t)m.v, (int16_t)m.clutX,  (int16_t)m.clutY};
    }
    if (!pcActorsBuild(&s, &b->actors)) {
        *why = "no memory for the hub's characters";
        return false;
    }
    data->hubImages = FieldBlob{&b->images, sizeof b->images};
    data->hubActors = FieldBlob{b->actors.list, sizeof(FieldActorEntry*) * ((size_t)s.nactors + 1)};
    if (s.nevents > 0) {
        buildEvents(s, b);
        data->hubEvents = listBlob(b->events);
        data->hubScripts = listBlob(b->scripts);
    }
    return true;
}

// The stage's row: the rows file's, or the one of a stage known in full
// (added to the rows only once its lists are taken); null when it has none.
FieldStageRow* rowOf(std::vector<FieldStageRow>* rows, int32_t stage, FieldStageRow* known) {
    for (FieldStageRow& r : *rows)
        if (r.stage == stage) return &r;
    if (const FieldStageRow* own = stageKnownRow(stage)) {
        *known = *own;
        return known;
    }
    return nullptr;
}

std::string listName(int32_t stage) { return "stage " + std::to_string(stage) + "'s lists"; }

}  // namespace

int pcStageListsRead(const char* path, int32_t stage, bool variant, SdStage* out, std::string* why) {
    memset(out, 0, sizeof *out);
    std::string text, fault;
    const int got = dlReadText(path, &text, &fault);
    if (got <= 0) {
        if (got < 0) *why = std::string(path) + ": " + fault;
        return got;
    }
    ExtJson doc{};
    char syntax[EXT_WHY_MAX];
    if (extJsonParseWhy(text.data(), text.size(), &doc, syntax, sizeof syntax))
        fault = syntax;
    else if (keysOk(doc, variant, &fault)) {
        StageCodeEnv env = {};
        env.specialRow = pcSpecialRow;
        char err[300] = "";
        if (sdStageFromJson(&env, text.data(), text.size(), out, err, sizeof err))
            fault = err;
        else if (!recordOk(*out, stage, &fault))
            sdStageFree(out);
    }
    extJsonFree(&doc);
    if (fault.empty()) return 1;
    *why = std::string(path) + ": " + fault;
    return -1;
}

void pcStageListsAttach(const char* dataDir, std::vector<FieldStageRow>* rows, FieldData* data) {
    // The lists installed from the tables built last stay valid until the
    // new ones are installed: they go only on the next start.
    static std::vector<std::unique_ptr<BuiltLists>> old;
    old = std::move(gBuilt);
    gBuilt.clear();
    const std::string dir = dataDir ? dataDir : "";
    int without = 0;
    std::string stages;
    const DocNames names = dataDir ? listDocs(dir) : DocNames();
    for (int i = 0; i <= STAGE_MODULES; i++) {
        const StageCatalogRow* c = i < STAGE_MODULES ? stageCatalogAt(i) : nullptr;
        if (i < STAGE_MODULES && !c) continue;
        const int32_t stage = c ? c->number : (int32_t)STAGE_HUB_NUMBER;
        ListDocs docs;
        std::string why;
        const int got = dataDir ? readDocs(dir, names, stage, &docs, &why) : 0;
        if (got == 0 && !c) {
            dataReportNote(kHubLists, DATA_MISSING,
                           std::string("no ") + kListsDir + "/s260.json in the data folder; " + kHubWithout);
            continue;
        }
        if (got == 0) {
            if (++without <= 8) stages += (stages.empty() ? "" : ", ") + std::to_string(stage);
            continue;
        }
        std::unique_ptr<BuiltLists> b(new BuiltLists());
        b->stage = stage;
        FieldStageRow known{};
        FieldStageRow* row = got > 0 && c ? rowOf(rows, stage, &known) : nullptr;
        if (got > 0 && c && !row)
            why = docPath(dir, stage, 0) + ": stage " + std::to_string(stage) + " has no setup row (field/stage_rows.txt)";
        FieldStageRow trial = row ? *row : FieldStageRow{};
        const bool ok = got > 0 && (c ? row && buildStage(docs, c, dir, b.get(), &trial, &why)
                                      : buildHub(docs, dir, b.get(), data, &why));
        const std::string name = c ? listName(stage) : std::string(kHubLists);
        if (!ok) {
            dataReportNote(name.c_str(), DATA_MISSING,
                           "refused: " + why + (c ? "; the stage runs without its lists" : "; " + std::string(kHubWithout)));
            continue;
        }
        if (row == &known)
            rows->push_back(trial);
        else if (row)
            *row = trial;
        std::string files = docPath(dir, stage, 0);
        if (got > 1) files += " and " + std::to_string(got - 1) + " further list(s)";
        dataReportNote(name.c_str(), DATA_SUPPLIED, files);
        gBuilt.push_back(std::move(b));
    }
    if (without > 8) stages += " and " + std::to_string(without - 8) + " more";
    if (without)
        dataReportNote("stage lists and scripts", DATA_MISSING,
                       std::to_string(without) + " stages without " + kListsDir +
                           "/s<nnn>.json in the data folder run without their characters, talks, exits, events and "
                           "battles (" +
                           stages + ")");
    else
        dataReportNote("stage lists and scripts", DATA_SUPPLIED, dir + "/" + kListsDir);
}

int pcStageListsSupplied(int32_t stage) {
    for (const auto& b : gBuilt)
        if (b->stage == stage) return 1;
    return 0;
}

std::string pcStageListsDocName(int32_t stage) { return std::string(kListsDir) + "/" + docName(stage, 0); }
