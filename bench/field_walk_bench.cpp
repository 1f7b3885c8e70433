// The walkers' share of a field frame on stage 780: 64 characters, the
// player and 3 followers animating, 13 map objects, and the map layer's 50
// sorted draw callbacks turned into packets. The target is 1/50 of a 16.7 ms
// frame (about 330 us) per frame; the kit's rasteriser is not part of it.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>
#include <vector>

#include "engine/file.h"
#include "engine/game_state.h"
#include "engine/gfx.h"
#include "engine/heap.h"
#include "engine/pad.h"
#include "engine/system.h"
#include "field/field_actors.h"
#include "field/field_data.h"
#include "field/field_mode.h"
#include "field/stage.h"
#include "fixtures/gfx/sprite_sheet.h"
#include "fixtures/served_files.h"
#include "shared/le_bytes.h"

namespace {

// ANIMATION packs two numbers into one word: 391, the file buildFiles() serves, in the high half
// and 112 in the low half.
enum { CHARACTERS = FIELD_NPCS, OBJECTS = 13, FIRST_CHARACTER = 100, ANIMATION = (391 << 16) | 112 };

// A file that cannot be opened gives an empty vector, not an error; buildFiles() catches that for
// the stage archive by its size check.
std::vector<uint8_t> slurp(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

// The player's animation archive and the stage archive, as the walking tests
// build them; false when python3 cannot make them.
bool buildFiles(qzktest::ServedFiles* files) {
    // The process id in the name keeps two runs at the same time out of each other's folder.
    const std::string dir = "/tmp/qzk_walk_bench_" + std::to_string(getpid()) + "/";
    const std::string cmd =
        "mkdir -p " + dir + " && python3 " + QZK_SOURCE_DIR + "/tests/src/field/actor_files.py " + dir;
    if (system(cmd.c_str()) != 0) return false;
    files->set(391, slurp(dir + "f391.bin"));
    std::vector<uint8_t> stage = slurp(dir + "f453.bin");
    system(("rm -rf " + dir).c_str());
    if (stage.size() < 8) return false;
    // The map objects' sheet gets the frame they show: one 16 x 16 part.
    std::vector<std::vector<uint8_t>> entries;
    // The offset table ends where the first entry begins, so the first offset divided by 4 is the
    // entry count: 12 means three entries.
    const uint32_t count = leU32(stage.data()) / 4;
    for (uint32_t i = 0; i < count && 4 * i + 4 <= stage.size(); i++) {
        const uint32_t at = leU32(&stage[4 * i]);
        // An entry has no stored length. It runs to the next offset, and the last one to the end
        // of the file.
        const uint32_t end = i + 1 < count ? leU32(&stage[4 * i + 4]) : (uint32_t)stage.size();
        // Offsets that run backwards or past the file are refused before they are used as iterator
        // bounds.
        if (at > end || end > stage.size()) return false;
        entries.emplace_back(stage.begin() + at, stage.begin() + end);
    }
    if (entries.empty()) return false;
    entries[0] = buildSpriteSheet({{0, 0, 16, 16, 0, 480, 0}}, {{0, 0, 0, {{0, 0, 0}}}});
    // The new first entry may differ in size, which moves the others, so the whole archive is laid
    // out again. Entries are padded to 4 bytes: three of 10 bytes start at 12, 24 and 36.
    std::vector<uint8_t> archive(4 * entries.size());
    for (size_t i = 0; i < entries.size(); i++) {
        const uint32_t at = (uint32_t)archive.size();
        // Offsets are written low byte first, the order leU32() reads above.
        for (int b = 0; b < 4; b++) archive[4 * i + b] = (uint8_t)(at >> (8 * b));
        archive.insert(archive.end(), entries[i].begin(), entries[i].end());
        archive.resize((archive.size() + 3) & ~size_t(3), 0);
    }
    files->set(453, archive);
    return true;
}

Task* fieldTask() { return TASK_REGISTRY.funcs.find(TASK_ID_FIELD, -1, -1); }

void BM_FieldWalkersFrame(benchmark::State& state) {
    qzktest::ServedFiles files;
    for (int32_t f : {352, 452, 800, 646, 246 + 1, 176 + 1}) files.set(f, std::vector<uint8_t>(4 * 2048, 0x5A));
    if (!buildFiles(&files)) {
        state.SkipWithError("python3 could not build the stage's files");
        return;
    }
    // The tables are static, so they start zeroed and stay valid between calls. Google Benchmark
    // may call this function more than once to settle the iteration count; each call writes the
    // same values again.
    static int32_t entries[FIELD_ACTOR_KINDS];
    static uint8_t widths[FIELD_ACTOR_WIDTHS];
    static StageTile objects[OBJECTS + 1];
    static FieldImages images;
    static FieldActorEntry* actors[1];
    static uint8_t events[8];
    static FieldActorEntry characters[CHARACTERS];
    entries[2] = ANIMATION;
    // The comma joins both assignments into the loop body. Entries 3 to 5 are the ones the
    // followers are created with below.
    for (int i = 0; i < 3; i++) entries[3 + i] = ANIMATION, widths[3 + i] = 32;
    for (int i = 0; i < CHARACTERS; i++) {
        entries[FIRST_CHARACTER + i] = ANIMATION;
        widths[FIRST_CHARACTER + i] = 32;
        characters[i] = FieldActorEntry{nullptr, nullptr, (int16_t)(FIRST_CHARACTER + i), 4, 0, 0, 0};
    }
    // The objects stand on a diagonal, 12 pixels right and 8 down from one to the next: from (380,
    // 240) to (524, 336).
    for (int i = 0; i < OBJECTS; i++)
        objects[i] = StageTile{1, 0, 8, 4, 0, 0, 0, 0, 0, 0, (int16_t)(380 + 12 * i), (int16_t)(240 + 8 * i),
                               (int16_t)(240 + 8 * i), 0};
    images.actors[0] = ActorImage{640, 0, 640, 0, 0, 0, 0, 480};
    images.actors[4] = ActorImage{704, 0, 704, 0, 0, 0, 0, 481};
    // The row is a copy, so replacing its lists leaves the known stage table as it was.
    FieldStageRow row = *stageKnownRow(780);
    row.lists[FL_OBJECTS] = FieldBlob{objects, sizeof objects};
    row.lists[FL_IMAGES] = FieldBlob{&images, sizeof images};
    row.lists[FL_ACTORS] = FieldBlob{actors, sizeof actors};
    row.lists[FL_EVENTS] = FieldBlob{events, sizeof events};
    FieldData data = {};
    data.stages = &row;
    data.stageCount = 1;
    data.fileEntries = entries;
    data.actorWidths = widths;
    char why[200];
    if (fieldDataInstall(&data, why, sizeof why) != 0) {
        state.SkipWithError(why);
        return;
    }
    GAME.funcs.newGame();
    PAD.init(0, 0);
    pcGameMainFrame();
    // The position is set after newGame(), which could otherwise overwrite it, and before the mode
    // is requested, so the field starts with it. Positions carry 8 fraction bits.
    GAME.fieldPos[0] = 455 << 8;
    GAME.fieldPos[1] = 300 << 8;
    GAME.funcs.requestMode(0x02D7, 0);
    // The start takes several frames, so the loop steps the game until the field task runs
    // unfrozen. The limit of 400 frames keeps a failed start from hanging the benchmark.
    for (int i = 0; i < 400 && !(fieldTask() && fieldTask()->state == TASK_RUNNING && !FIELDSTG_state.frozen); i++)
        pcGameMainFrame();
    Task* field = fieldTask();
    if (!field || !FIELDSTG_findPlayer()) {
        state.SkipWithError("the stage did not start");
        return;
    }
    const int32_t kinds[3] = {ACTOR_FOLLOWER1, ACTOR_FOLLOWER2, ACTOR_FOLLOWER3};
    // The timed loop runs the field task alone, so the followers are entered among its children.
    // The first actor slot is left as the stage filled it.
    for (int i = 0; i < 3; i++)
        field->children[FIELD_CHILD_ACTORS + 1 + i] = &FIELDSTG_createActor(3 + i, kinds[i], i + 1, nullptr)->task;
    for (int i = 0; i < CHARACTERS; i++) {
        Actor* a = FIELDSTG_createActor(FIRST_CHARACTER + i, ACTOR_CHARACTER, 4, &characters[i]);
        // The characters form a grid 16 wide, 20 pixels apart across and 40 down: number 17 stands
        // at (320, 240).
        a->pos = Vec2{(300 + 20 * (i % 16)) << 8, (200 + 40 * (i / 16)) << 8};
        field->children[FIELD_CHILD_NPCS + i] = &a->task;
    }
    for (int i = 0; i < 10; i++) pcGameMainFrame();  // the animation lists come in
    Layer* map = GFX.funcs.getLayer(FIELD_LAYER_MAP);
    int64_t callbacks = 0, frames = 0;
    for (auto _ : state) {
        // From here the loop does by hand what a game frame would: it empties the ordering tables
        // and rewinds the primitive buffer, so that each pass starts with the same room.
        for (Layer* layer : GFX.layers)
            if (layer) layer->clearOt(layer);
        GFX.funcs.setPrim(GFX.primBufs[GFX.buffer]);
        GFX.time++;
        hostRunTaskOnce(field);
        // The count is taken after the field task has queued its callbacks and before the layers
        // run them.
        callbacks += map ? map->callbackCount : 0;
        frames++;
        for (Layer* layer : GFX.layers)
            if (layer) layer->runCallbacks(layer);
    }
    // This is the mean number of callbacks a frame, a check that the scene carries the load it is
    // meant to.
    state.counters["sorted_callbacks"] = frames ? double(callbacks) / double(frames) : 0;
    // The tasks go first, while the graphics, heap and field data they refer to are still there.
    TASK_REGISTRY.funcs.clear();
    GFX.funcs.reset();
    GFX.funcs.freePrimBuffers();
    HEAP.freeByTag(HEAP_TAG_MODE);
    // A later call starts the game anew, so the root pointer must not keep naming a task from this
    // one.
    ROOT_TASK = nullptr;
    fieldDataClear();
    PAD.shutdown();
}
BENCHMARK(BM_FieldWalkersFrame)->Unit(benchmark::kMicrosecond);

}  // namespace
