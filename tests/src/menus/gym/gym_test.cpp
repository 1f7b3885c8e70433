// The gym played in the main loop by pad over served files: the partner
// choice, the training menu, the intensity and its price, the tries with
// their gains checked against a python3 model, and the way back out.
#include "menus/gym.h"

#include <unistd.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "engine/game_state.h"
#include "engine/pad.h"
#include "engine/random.h"
#include "engine/system.h"
#include "engine/text_window.h"
#include "fixtures/disc_builder.h"
#include "fixtures/gfx/served_files.h"
#include "fixtures/menus/lab_scene.h"
#include "pc/ext_tables.h"
#include "pc/mods.h"
#include "pc/partner_train.h"
#include "pc/png_write.h"
#include "pc/partner_registry.h"
#include "qzk_test_paths.h"

using qzktest::LabScene;

namespace {

int32_t (*gNext)();

class GymRun : public testing::Test {
  protected:
    void SetUp() override {
        std::copy(RANDOM_TABLE, RANDOM_TABLE + RANDOM_TABLE_SIZE, savedTable);
        savedIndex = RANDOM.index;
        // A table whose residues mod 100 vary: some tries fail, most succeed.
        for (int32_t i = 0; i < RANDOM_TABLE_SIZE; i++) RANDOM_TABLE[i] = (uint16_t)((i * 2654435761u >> 9) & 0xFFF);
    }
    void TearDown() override {
        if (gNext) RANDOM.next = gNext;
        gNext = nullptr;
        scene.end();
        std::copy(savedTable, savedTable + RANDOM_TABLE_SIZE, RANDOM_TABLE);
        RANDOM.index = savedIndex;
    }

    void begin(int32_t gym) {
        scene.begin(0x0A00, gym);
        scene.served->files[GYM_SHEET_FILE] = qzktest::entryFile(
            {qzktest::sheetOf(qzktest::SHEET_ICON), {0, 0, 0, 0}, {0, 0, 0, 0}, qzktest::sheetOf(qzktest::SHEET_LAB)});
        scene.served->files[TRAIN_ARCHIVE_FILE] = qzktest::entryFile({std::vector<uint8_t>(4, 0)});
        scene.served->files[GYM_TEXT_BASE + LANGUAGE] = qzktest::namedTable('t', 120);
        // Training files without sets: the actor draws nothing and its
        // tries are decided as soon as they start.
        for (const TrainFile& f : STGTRAIN_files)
            if (f.file) scene.served->files[f.file] = std::vector<uint8_t>(36, 0);
        for (int32_t p = 0; p < 2; p++) {
            qzktest::setPartner(p, true);
            PartnerStats* s = GAME.funcs.getPartnerStats(p);
            s->stats[1] = 30;
            for (int32_t i = 6; i < 19; i++) s->stats[i] = (int16_t)(50 + 10 * i);
            std::fill(s->status, s->status + 3, 0);
            std::fill(s->equip, s->equip + 6, 0);
            s->lastBonus = 0;
        }
        GAME.party[0] = 0;
        GAME.party[1] = 1;
        GAME.party[2] = -1;
    }

    GymScreen parts() {
        GymScreen g = {};
        townGymScreen(ROOT_TASK, &g);
        return g;
    }
    TrainScreen* screen() { return (TrainScreen*)parts().screen; }
    static bool at(Task* t, int32_t substate) { return t && t->state == TASK_RUNNING && t->substate == substate; }
    bool choosing() { return at(parts().screen, 5) && !parts().menu && !parts().session; }
    size_t soundCount(int32_t code) { return (size_t)std::count(scene.sounds.begin(), scene.sounds.end(), code); }

    // From the partner choice to a paid training of `intensity` rights.
    void pickTraining(int32_t rights, int32_t intensity) {
        scene.press(GYM_CONFIRM);
        ASSERT_TRUE(scene.until([&] { return parts().menu && at(parts().menu, 10); }));
        for (int32_t i = 0; i < rights; i++) scene.press(GYM_RIGHT);
        scene.press(GYM_CONFIRM);
        ASSERT_TRUE(scene.until([&] { return at(parts().session, 6); }));
        for (int32_t i = 0; i < intensity; i++) scene.press(GYM_RIGHT);
        scene.press(GYM_CONFIRM);
        ASSERT_TRUE(scene.until([&] { return at(parts().session, 18); }));
        scene.press(GYM_CONFIRM);
    }

    LabScene scene;
    uint16_t savedTable[RANDOM_TABLE_SIZE];
    int32_t savedIndex = 0;
};

TEST_F(GymRun, PartnerChoiceMenuAndIntensityByPad) {
    begin(13);
    ASSERT_TRUE(scene.until([&] { return choosing(); }));
    EXPECT_EQ(MENU_LAYER, parts().screen->children ? screen()->layerId : 0);
    EXPECT_EQ(45, screen()->bgSprite);  // a previous mode outside the table
    EXPECT_EQ(2, screen()->partyCount);
    EXPECT_EQ("P0", LabScene::shown(parts().screen->children[GYM_WIN_NAME]));
    EXPECT_EQ("30", LabScene::shown(parts().screen->children[GYM_WIN_TP + 1]));

    // Left on the first and right on the last place move nothing, silently.
    scene.sounds.clear();
    scene.press(GYM_LEFT);
    EXPECT_EQ(0u, soundCount(MENU_SOUND_MOVE));
    scene.press(GYM_RIGHT);
    scene.press(GYM_RIGHT);
    EXPECT_EQ(1, screen()->partner);
    EXPECT_EQ(1u, soundCount(MENU_SOUND_MOVE));
    EXPECT_EQ("P1", LabScene::shown(parts().screen->children[GYM_WIN_NAME]));
    scene.press(GYM_LEFT);

    // Gym 13: all twelve kinds, advanced ones where they exist; two pages.
    scene.press(GYM_CONFIRM);
    ASSERT_TRUE(scene.until([&] { return parts().menu && at(parts().menu, 10); }));
    TrainMenu* menu = (TrainMenu*)parts().menu;
    EXPECT_EQ(13, menu->trainings[0][0]);
    EXPECT_EQ(0, menu->trainings[0][3]);  // no place
    EXPECT_EQ(1, menu->arrowShown);
    EXPECT_EQ("t24", LabScene::shown(menu->task.children[2]));  // the name of training 13
    // Down from (0, 2) is no place: refused without a sound.
    scene.press(GYM_RIGHT);
    scene.press(GYM_RIGHT);
    scene.sounds.clear();
    scene.press(GYM_DOWN);
    EXPECT_EQ(0, menu->row);
    EXPECT_EQ(2, menu->col);
    EXPECT_EQ(0u, soundCount(MENU_SOUND_MOVE));
    // Both shoulder buttons held: no page turns.
    scene.frame(GYM_R1 | GYM_L1);
    scene.frame();
    EXPECT_EQ(0, menu->page);
    scene.press(GYM_R1);
    EXPECT_EQ(1, menu->page);
    EXPECT_EQ(18, menu->trainings[1][0]);
    scene.press(GYM_CONFIRM);
    ASSERT_TRUE(scene.until([&] { return at(parts().session, 6); }));
    EXPECT_EQ(18, screen()->training);

    // Backing out of the intensity reopens the menu on the same training.
    scene.press(GYM_CANCEL);
    ASSERT_TRUE(scene.until([&] { return parts().menu && at(parts().menu, 10); }));
    menu = (TrainMenu*)parts().menu;
    EXPECT_EQ(1, menu->page);
    EXPECT_EQ(0, menu->col);
    scene.press(GYM_CONFIRM);
    ASSERT_TRUE(scene.until([&] { return at(parts().session, 6); }));

    // 30 TP is too little for nobody; make it 5: intensity 2 (10 TP) brings
    // the notice, intensity 1 is paid.
    GAME.funcs.getPartnerStats(0)->stats[1] = 5;
    scene.press(GYM_RIGHT);
    scene.press(GYM_RIGHT);
    scene.press(GYM_CONFIRM);
    ASSERT_TRUE(scene.until([&] { return at(parts().session, 12); }));
    EXPECT_EQ("t18", LabScene::shown(parts().session->children[SESSION_WIN_NOTICE]));
    scene.press(GYM_CONFIRM);
    ASSERT_TRUE(scene.until([&] { return at(parts().session, 6); }));
    scene.press(GYM_LEFT);
    scene.press(GYM_CONFIRM);
    ASSERT_TRUE(scene.until([&] { return at(parts().session, 18); }));
    scene.press(GYM_DOWN);
    scene.press(GYM_CONFIRM);  // no: back to the intensity on the same one
    ASSERT_TRUE(scene.until([&] { return at(parts().session, 6); }));
    EXPECT_EQ(1, ((TrainSession*)parts().session)->intensity);
    EXPECT_EQ(5, GAME.funcs.getPartnerStats(0)->stats[1]);
    scene.press(GYM_CONFIRM);
    ASSERT_TRUE(scene.until([&] { return at(parts().session, 18); }));
    scene.press(GYM_CONFIRM);
    ASSERT_TRUE(scene.until([&] { return parts().result != nullptr; }));
    EXPECT_EQ(0, GAME.funcs.getPartnerStats(0)->stats[1]);
    EXPECT_EQ(1, screen()->intensity);

    // Leave: 30 frames of darkening, then the field.
    ASSERT_TRUE(scene.until([&] {
        for (int32_t waiting : {5, 6, 14})
            if (at(parts().result, waiting)) scene.frame(GYM_CONFIRM);
        return choosing();
    }, 2000)) << "result substate " << (parts().result ? parts().result->substate : -1);
    EXPECT_EQ(18, screen()->training);  // kept for the next menu
    scene.press(GYM_CANCEL);
    ASSERT_TRUE(scene.until([&] { return GAME.mode == 0x0205; }, 200));
}

// A training set built from an edited export is what the gym draws: its
// frames' parts (here one 13 x 7 part, a size no disc set of these runs has)
// come from the set the loader built.
TEST_F(GymRun, ABuiltTrainingSetIsWhatTheGymShows) {
    const std::string data = discTempDir("gym_built_set");
    const char* names[12] = {"t1", "t2", "t3", "t4", "t5", "t6", "t7", "t8", "t9", "t10", "t11", "t12"};
    std::vector<uint8_t> png;
    {
        std::vector<uint8_t> px(13 * 7, 1), rgb(6, 0), alpha = {0, 255};
        rgb[3] = 200;
        uint8_t* out = nullptr;
        size_t len = 0;
        ASSERT_EQ(pngWriteIndexed(px.data(), 13, 7, 8, rgb.data(), 2, alpha.data(), 2, &out, &len), 0);
        png.assign(out, out + len);
        free(out);
    }
    std::string json = "{\"format\": \"partners-training-v1\", \"frames\": [{\"id\": 0, \"image\": \"000.png\"}], "
                       "\"animations\": [";
    for (int a = 0; a < 6; a++)
        json += std::string(a ? ", " : "") + "{\"id\": " + std::to_string(a) +
                ", \"steps\": [{\"frame\": 0, \"time\": 20, \"x\": 0, \"y\": 0}]}";
    json += "]}";
    for (const char* n : names) {
        const std::string folder = data + "/partners/hero/training/" + n;
        ASSERT_TRUE(discWriteFile(folder + "/000.png", png));
        ASSERT_TRUE(discWriteFile(folder + "/training.json", std::vector<uint8_t>(json.begin(), json.end())));
    }
    assetSetData(data.c_str());
    ptSetNames(names);
    ASSERT_EQ(ptLoadPartner(0, "hero", 1), 12);  // no manifest: every file counts as edited

    begin(13);
    ASSERT_TRUE(scene.until([&] { return choosing(); }));
    pickTraining(0, 0);
    bool seen = false;
    scene.until([&] {
        for (const qzktest::Drawn& d : scene.drawn) seen |= d.code != 0 && d.w == 13 && d.h == 7;
        return seen;
    }, 600);
    EXPECT_TRUE(seen);
    PcTrainView view;
    int32_t disc = -1;
    ASSERT_EQ(pcTrainSetFor(STGTRAIN_state.fileIndex, 0, &view, &disc), 1);
    EXPECT_EQ(STGTRAIN_state.sets[0].bank, view.bank);
    ptReset(0);
    ptSetNames(nullptr);
    assetSetData(nullptr);
    discRemoveTree(data);
}

TEST_F(GymRun, EmptyPartyRefusesConfirmAndLeaves) {
    begin(0);
    GAME.party[0] = GAME.party[1] = -1;
    ASSERT_TRUE(scene.until([&] { return choosing(); }));
    EXPECT_EQ(0, screen()->partyCount);
    scene.sounds.clear();
    scene.press(GYM_CONFIRM);
    EXPECT_TRUE(choosing());
    EXPECT_EQ(1u, soundCount(MENU_SOUND_CANCEL));
    // Leaving darkens the screen over 30 frames before the field comes back.
    scene.press(GYM_CANCEL);
    const int32_t left = scene.frames;
    ASSERT_TRUE(scene.until([&] { return GAME.mode == 0x0205; }, 200));
    EXPECT_GE(scene.frames - left, 30);
}

TEST_F(GymRun, ACostOfZeroIsPayable) {
    begin(0);
    GAME.funcs.getPartnerStats(0)->stats[1] = 0;
    ASSERT_TRUE(scene.until([&] { return choosing(); }));
    STGTRAIN_intensityCosts[0] = 0;  // as a patched table may have it
    scene.press(GYM_CONFIRM);
    ASSERT_TRUE(scene.until([&] { return parts().menu && at(parts().menu, 10); }));
    scene.press(GYM_CONFIRM);
    ASSERT_TRUE(scene.until([&] { return at(parts().session, 6); }));
    scene.press(GYM_CONFIRM);
    ASSERT_TRUE(scene.until([&] { return at(parts().session, 18); })) << "no notice for a cost of 0";
    scene.press(GYM_CONFIRM);
    ASSERT_TRUE(scene.until([&] { return parts().result != nullptr; }));
    EXPECT_EQ(0, GAME.funcs.getPartnerStats(0)->stats[1]);
}

TEST_F(GymRun, MenuGridsFollowTheGymRow) {
    // Gym 2 offers kind 12 but not 11: that cell shows frame 95 and the
    // cursor skips it.
    begin(2);
    ASSERT_TRUE(scene.until([&] { return choosing(); }));
    scene.press(GYM_CONFIRM);
    ASSERT_TRUE(scene.until([&] { return parts().menu && at(parts().menu, 10); }));
    TrainMenu* menu = (TrainMenu*)parts().menu;
    EXPECT_EQ(11, STGTRAIN_state.tableCount);
    EXPECT_EQ(-1, menu->trainings[1][6]);
    EXPECT_EQ(12, menu->trainings[1][7]);
    scene.press(GYM_R1);
    ASSERT_EQ(1, menu->page);
    bool blank = false;
    for (const qzktest::Drawn& d : scene.drawn)
        blank = blank || (d.sheet == qzktest::SHEET_LAB && d.frame == 95 && d.x == 228 && d.y == 140);
    EXPECT_TRUE(blank);
    for (int i = 0; i < 3; i++) scene.press(GYM_RIGHT);
    scene.press(GYM_DOWN);
    EXPECT_EQ(1, menu->row);
    EXPECT_EQ(3, menu->col);
    scene.press(GYM_LEFT);
    EXPECT_EQ(1, menu->col);  // over the cell without a training
    scene.press(GYM_CANCEL);
    ASSERT_TRUE(scene.until([&] { return choosing(); }));
    EXPECT_EQ(0, screen()->training);
    scene.end();

    // Gym 20 has no row of its own: row 0, five trainings, one page.
    begin(20);
    ASSERT_TRUE(scene.until([&] { return choosing(); }));
    scene.press(GYM_CONFIRM);
    ASSERT_TRUE(scene.until([&] { return parts().menu && at(parts().menu, 10); }));
    menu = (TrainMenu*)parts().menu;
    EXPECT_EQ(5, STGTRAIN_state.tableCount);
    EXPECT_EQ(0, menu->arrowShown);
    scene.press(GYM_R1);
    EXPECT_EQ(0, menu->page);
    EXPECT_EQ(1, menu->trainings[0][0]);
    EXPECT_EQ(-1, menu->trainings[1][0]);
}

// The number a text window holds in buffer `index` (0 when empty).
int32_t bufferNumber(Task* window, int32_t index) {
    const TextWindow* w = (const TextWindow*)window;
    if (!w || !w->text[index].data) return 0;
    int32_t n = 0;
    for (int32_t i = 0; i < w->text[index].len; i++) {
        const uint8_t c = w->text[index].data[i];
        if (c >= 4 && c <= 13) n = 10 * n + (c - 4);
    }
    return n;
}

struct Model {
    std::vector<int32_t> trained, gains, losses, stats, summary;
    int32_t lastBonus = -1, unused = -1;
};

Model runModel(const std::vector<uint16_t>& draws, int32_t training, int32_t intensity, int32_t bonus,
               const TrainEntry& e, int32_t growth, int32_t lastBonus, int32_t answer, const int16_t* stats) {
    const std::string file = testing::TempDir() + "gym_draws_" + std::to_string(getpid()) + ".bin";
    {
        std::ofstream out(file, std::ios::binary);
        out.write((const char*)draws.data(), (std::streamsize)(2 * draws.size()));
    }
    std::ostringstream cmd;
    // The interpreter itself: a version manager's shim on PATH costs a second a start.
    cmd << "/usr/bin/python3 " << QZK_SOURCE_DIR << "/tests/fixtures/gym/gains_model.py " << file << " " << training << " "
        << intensity << " " << bonus << " " << e.stat << " " << e.other << " " << growth << " " << lastBonus << " "
        << answer;
    for (int i = 0; i < PARTNER_STAT_COUNT; i++) cmd << " " << stats[i];
    Model m;
    FILE* p = popen(cmd.str().c_str(), "r");
    if (!p) return m;
    char line[1024];
    while (fgets(line, sizeof line, p)) {
        std::istringstream in(line);
        std::string key;
        in >> key;
        std::vector<int32_t>* into = key == "trained" ? &m.trained : key == "gains" ? &m.gains
                                   : key == "losses" ? &m.losses : key == "stats" ? &m.stats
                                   : key == "summary" ? &m.summary : nullptr;
        int32_t v;
        while (in >> v) {
            if (into) into->push_back(v);
            else if (key == "lastbonus") m.lastBonus = v;
            else m.unused = v;
        }
    }
    pclose(p);
    std::remove(file.c_str());
    return m;
}

// The main loop draws one random number a frame; the training's own draws
// are the others. They are noted in order for the model.
std::vector<uint16_t> gGymDraws;
bool gLoopTail;
void (*gPadUpdate)();
void padThenLoopDraw() {
    gPadUpdate();
    gLoopTail = true;  // the main loop's own draw comes next
}

int32_t notedDraw() {
    const int32_t v = gNext();
    if (gLoopTail)
        gLoopTail = false;
    else
        gGymDraws.push_back((uint16_t)v);
    return v;
}

// Trainings of several kinds at several intensities, some with the
// accessories, all checked try by try against the python3 model.
TEST_F(GymRun, GainsOfScriptedTrainingsEqualThePythonModel) {
    struct Case {
        int32_t gym, rights, page, intensity, accessory, answer, growth, high, lastBonus;
        int16_t resist = 0;  // the resistances' value at the start, when not 0
    } cases[] = {
        {13, 0, 0, 2, 337, 1, 3, 0, 0},  // advanced strength, bonus question answered yes
        {13, 0, 0, 0, 0, 0, 3, 0, 0},    // the same, answered no: five tries
        {3, 1, 0, 1, 338, 0, 3, 0, 0},   // basic defense
        {13, 0, 1, 2, 0, 1, 5, 0, 0},    // page 1: advanced resistance that raises maximum MP
        {13, 1, 1, 1, 0, 1, 1, 0, 0},    // advanced resistance that may lower defense
        {12, 3, 1, 2, 0, 1, 4, 0, 0},    // advanced resistance that may lower strength
        {13, 0, 0, 2, 0, 1, 3, 1, 13},   // stats at the caps; the bonus already won: chance 0
        {13, 0, 1, 2, 0, 1, 5, 1, 0},    // maximum MP at its cap
        // A resistance's band changes at 100 and at 300: growth 1 rolls the low
        // table below 100 and the middle one from it; growth 4 the high table
        // below 300 and the middle one from it.
        {13, 1, 1, 2, 0, 0, 1, 0, 0, 99},
        {13, 1, 1, 2, 0, 0, 1, 0, 0, 100},
        {13, 1, 1, 2, 0, 0, 4, 0, 0, 299},
        {13, 1, 1, 2, 0, 0, 4, 0, 0, 300},
    };
    int round = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(round++);
        begin(c.gym);
        PartnerStats* s = GAME.funcs.getPartnerStats(0);
        s->equip[4] = (int16_t)c.accessory;
        s->stats[1] = 100;
        s->lastBonus = (uint8_t)c.lastBonus;
        if (c.high) {
            for (int32_t i = 6; i < 19; i++) s->stats[i] = 995;
            s->stats[3] = s->stats[5] = 9995;
        }
        if (c.resist) std::fill(s->stats + 12, s->stats + 19, c.resist);
        if (VaskrelData* row = pcVaskrelRef(pcPartnerRows[0]))
            std::fill(row->resistGrowth, row->resistGrowth + 7, (uint8_t)c.growth);
        RANDOM.index = 17 * round;
        gPadUpdate = PAD.update;
        PAD.update = padThenLoopDraw;
        gNext = RANDOM.next;
        RANDOM.next = notedDraw;
        gGymDraws.clear();
        gLoopTail = false;
        ASSERT_TRUE(scene.until([&] { return choosing(); }));
        scene.press(GYM_CONFIRM);
        ASSERT_TRUE(scene.until([&] { return parts().menu && at(parts().menu, 10); }));
        if (c.page) scene.press(GYM_R1);
        for (int32_t i = 0; i < c.rights; i++) scene.press(GYM_RIGHT);
        scene.press(GYM_CONFIRM);
        ASSERT_TRUE(scene.until([&] { return at(parts().session, 6); }));
        for (int32_t i = 0; i < c.intensity; i++) scene.press(GYM_RIGHT);
        scene.press(GYM_CONFIRM);
        ASSERT_TRUE(scene.until([&] { return at(parts().session, 18); }));
        scene.press(GYM_CONFIRM);
        ASSERT_TRUE(scene.until([&] { return parts().result != nullptr; }));
        TrainResult* r = (TrainResult*)parts().result;
        const int32_t training = r->training;
        const TrainEntry* e = STGTRAIN_findGymTraining(c.gym, training);
        ASSERT_NE(nullptr, e);
        int16_t startStats[PARTNER_STAT_COUNT];
        std::copy(s->stats, s->stats + PARTNER_STAT_COUNT, startStats);
        const int32_t lastBonus = s->lastBonus;
        std::vector<int32_t> trained, gains, losses, summary;
        ASSERT_TRUE(scene.until([&] {
            if (at(parts().result, 6) && summary.empty()) {
                Task* m = parts().result->children[RESULT_WIN_MESSAGE];
                const std::string line = LabScene::shown(m);
                summary = {line.size() > 1 ? std::stoi(line.substr(1)) : -1, bufferNumber(m, 1), bufferNumber(m, 2)};
            }
            if (at(parts().result, 14) && ((TrainResult*)parts().result)->before.spare == 0 && !c.answer)
                scene.frame(GYM_DOWN);
            if (at(parts().result, 14)) scene.frame(GYM_CONFIRM);
            if (TrainResult* now = (TrainResult*)parts().result) {
                trained.assign(now->trained, now->trained + 5);
                gains.assign(now->gains, now->gains + 5);
                losses.assign(now->losses, now->losses + 5);
            }
            if (at(parts().result, 5)) scene.frame(GYM_CONFIRM);
            if (at(parts().result, 6)) scene.frame(GYM_CONFIRM);
            return choosing();
        }, 3000));
        PAD.update = gPadUpdate;
        RANDOM.next = gNext;
        const Model m = runModel(gGymDraws, training, c.intensity, c.accessory == 337 ? 3 : c.accessory == 338 ? 6 : 0,
                                 *e, c.growth, lastBonus, c.answer, startStats);
        ASSERT_EQ(5u, m.trained.size());
        EXPECT_EQ(0, m.unused);
        EXPECT_EQ(m.trained, trained);
        EXPECT_EQ(m.gains, gains);
        EXPECT_EQ(m.losses, losses);
        EXPECT_EQ(m.stats, std::vector<int32_t>(s->stats, s->stats + PARTNER_STAT_COUNT));
        EXPECT_EQ(m.lastBonus, s->lastBonus);
        // Buffer 2 counts only for the lines that show a second amount.
        if (summary.size() == 3 && (summary[0] < 106 || summary[0] > 112)) summary[2] = 0;
        EXPECT_EQ(m.summary, summary);
        scene.end();
    }
}

}  // namespace
