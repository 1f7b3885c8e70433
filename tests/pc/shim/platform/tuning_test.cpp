// Tuning files: reference copies in a fresh data folder, the player's copy,
// mods on top of it, and refused members and files.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <string>

#include "fixtures/text_layer_fixture.h"
#include "pc/file_limits.h"
#include "pc/manifest.h"
#include "pc/tuning.h"

namespace {

// Root of the fake mods' folders. While it is empty modCount reports no mods, so a test switches
// both mods on by setting it and off by clearing it.
std::string gModRoot;
int modCount() { return gModRoot.empty() ? 0 : 2; }
const char* modName(int m) { return m == 0 ? "first" : "second"; }
int noReload() { return 0; }
// Looks for <root>/<mod>/<topic>/<rel>. A missing file returns 0 and leaves out untouched, which
// is how a mod without a given tuning file is passed over; otherwise the path is written, cut to
// cap bytes, and 1 is returned.
int modFile(int m, const char* topic, const char* rel, char* out, size_t cap) {
    std::string p = gModRoot + "/" + modName(m) + "/" + topic + "/" + rel;
    if (access(p.c_str(), F_OK) != 0) return 0;
    snprintf(out, cap, "%s", p.c_str());
    return 1;
}
// Mod 0 is "first" and mod 1 is "second", and the later index wins where both set a key.
const PfsModAccess kMods = {modCount, modName, noReload, modFile};

class Tuning : public ::testing::Test {
protected:
    void SetUp() override {
        dir = discTempDir("tuning");
        data = dir + "/data";
        gModRoot.clear();
        tuningSetModAccess(&kMods);
    }
    // The tuning values and the mod access are shared by the whole process. The mods are detached
    // before the reload without a folder, so that the reload brings back plain defaults for the
    // next test.
    void TearDown() override {
        tuningSetModAccess(nullptr);
        pcConfigLoad(nullptr);
        discRemoveTree(dir);
    }
    // Loads the configuration and returns what it wrote to stderr, since the log lines are where
    // the tests see which sources were used. A null folder means that there is no player's copy.
    std::string load(const char* dataDir) {
        testing::internal::CaptureStderr();
        pcConfigLoad(dataDir);
        return testing::internal::GetCapturedStderr();
    }
    std::string dir, data;
};

TEST_F(Tuning, ReferenceCopyIsExact) {
    char buf[4096];
    // The result is the length of the text, compared here byte for byte because players read this
    // file, notes included.
    int n = tuningRender(TUNING_STAGE_BANNER, buf, sizeof buf);
    ASSERT_GT(n, 0);
    EXPECT_EQ(std::string(buf, (size_t)n),
              "{\n"
              "  \"format\": \"stage_banner-v1\",\n"
              "  \"type_delay_frames\": 1,\n"
              "  \"hold_frames\": 45,\n"
              "  \"raise_px\": 14,\n"
              "  \"hidden_boxes\": [2, 3, 4, 7],\n"
              "  \"notes\": {\n"
              "    \"type_delay_frames\": \"Frames per typed character of the place name. The original game uses 5. "
              "Valid: 1 to 10.\",\n"
              "    \"hold_frames\": \"Frames the finished name stays on screen before it closes (60 frames = 1 "
              "second). The original holds 60. Valid: 0 to 600.\",\n"
              "    \"raise_px\": \"Pixels the banner bars and the two names move up so they do not cover the player. "
              "Valid: 0 to 60.\",\n"
              "    \"hidden_boxes\": \"Indices (0 to 9) of the banner's bar boxes that are not drawn. The default hides "
              "the vertical bars. Valid: 0 to 9.\"\n"
              "  }\n"
              "}\n");
    // A buffer too small for the whole text gives -1 rather than a shortened document.
    EXPECT_EQ(tuningRender(TUNING_STAGE_BANNER, buf, 100), -1);
}

TEST_F(Tuning, DataCopyThenModsOnTop) {
    // The data folder does not exist yet. This load creates the files, and still names only
    // "default" as the source.
    std::string log = load(data.c_str());
    EXPECT_NE(log.find("[config] stage_banner from default\n"), std::string::npos) << log;
    EXPECT_NE(log.find("[config] transitions from default\n"), std::string::npos) << log;
    std::string banner = data + "/config/stage_banner.json";
    std::string fresh = tlSlurp(banner);
    ASSERT_FALSE(fresh.empty());
    ASSERT_FALSE(tlSlurp(data + "/config/manifest.json").empty());
    EXPECT_EQ(pcStageBanner()->holdFrames, 45);

    // The player's edit is read and never rewritten.
    std::string edited = fresh;
    // The 17 characters replaced are the quoted key (13), the colon and space (2) and the number
    // 45 (2).
    edited.replace(edited.find("\"hold_frames\": 45"), 17, "\"hold_frames\": 120");
    tlSpit(banner, edited);
    log = load(data.c_str());
    EXPECT_NE(log.find("stage_banner from default+data\n"), std::string::npos) << log;
    EXPECT_EQ(pcStageBanner()->holdFrames, 120);
    // Loading again must not put the reference text back over an edited file.
    EXPECT_EQ(tlSlurp(banner), edited);

    // Mods override the player's copy, key by key, later mods last.
    gModRoot = dir + "/mods";
    ASSERT_EQ(tdMakeDirs((gModRoot + "/first/config").c_str()), 0);
    ASSERT_EQ(tdMakeDirs((gModRoot + "/second/config").c_str()), 0);
    tlSpit(gModRoot + "/first/config/transitions.json", "{\"format\": \"transitions-v1\", \"door_factor\": 7}");
    // The second mod's door_factor is refused because 2.5 is not whole, so the first mod's 7
    // stands. Its results_factor is still taken: a bad key costs only itself, not the rest of the
    // file.
    tlSpit(gModRoot + "/second/config/transitions.json",
           "{\"format\": \"transitions-v1\", \"door_factor\": 2.5, \"results_factor\": 5}");
    tlSpit(gModRoot + "/second/config/stage_banner.json", "{\"format\": \"stage_banner-v1\", \"hold_frames\": 30}");
    log = load(data.c_str());
    // Only the second mod has a stage_banner file, so "first" is missing from this list. The
    // transitions line names no "data", as the test never edited that copy.
    EXPECT_NE(log.find("stage_banner from default+data+mods/second\n"), std::string::npos) << log;
    EXPECT_NE(log.find("transitions from default+mods/first+mods/second\n"), std::string::npos) << log;
    EXPECT_NE(log.find("transitions.json key \"door_factor\" rejected: 2.5 is not a whole number"), std::string::npos) << log;
    EXPECT_EQ(pcStageBanner()->holdFrames, 30);
    EXPECT_EQ(pcTransitions()->doorFactor, 7);
    EXPECT_EQ(pcTransitions()->resultsFactor, 5);
    // No file sets this key, so it shows that members not mentioned keep their defaults.
    EXPECT_EQ(pcTransitions()->battleTilesPerFrame, 3);

    // Without a data folder only the defaults and the mods count.
    gModRoot.clear();
    // The value is 45 again, not the player's 120 or the mod's 30: each load starts from the
    // defaults instead of building on the last one.
    log = load(nullptr);
    EXPECT_EQ(pcStageBanner()->holdFrames, 45);
}

// The player's copy in the data folder of exactly a JSON document's limit
// (blanks after its object) is read; one byte more, or a sparse gigabyte, is
// refused by its name and size, unread, and kept as it is: the defaults serve.
TEST_F(Tuning, ADataCopyPastTheLimitIsRefusedBySizeAndKept) {
    const std::string file = data + "/config/transitions.json";
    const std::string doc = "{\"format\": \"transitions-v1\", \"door_factor\": 6}";
    // The sizes are 33554432, 33554433 and 1073741824 bytes. Only the first is within the limit,
    // which is inclusive.
    for (const uint64_t size : {(uint64_t)FILE_JSON_MAX, (uint64_t)FILE_JSON_MAX + 1, (uint64_t)1 << 30}) {
        SCOPED_TRACE(size);
        ASSERT_EQ(tdMakeDirs((data + "/config").c_str()), 0);
        if (size == FILE_JSON_MAX) {
            // Only this size is read, so only here must the content be a valid document. The
            // blanks after the object bring it to exactly the limit.
            tlSpit(file, doc + std::string(size - doc.size(), ' '));
        } else {
            tlSpit(file, "");
            // Growing an empty file sets its size without writing the bytes, so the gigabyte case
            // costs little time or disk space.
            std::filesystem::resize_file(file, size);
        }
        const std::string log = load(data.c_str());
        const std::string refused = "[config] " + file + " rejected: " + std::to_string(size) +
                                    " bytes, more than the 32 MB (33554432 bytes) a JSON document may hold\n";
        EXPECT_EQ(log.find(refused) != std::string::npos, size > FILE_JSON_MAX) << log;
        EXPECT_NE(log.find(size > FILE_JSON_MAX ? "[config] transitions from default\n"
                                                : "[config] transitions from default+data\n"),
                  std::string::npos)
            << log;
        // 6 comes from the player's document and 3 is the default, so the value itself shows
        // whether the file was read.
        EXPECT_EQ(pcTransitions()->doorFactor, size > FILE_JSON_MAX ? 3 : 6);
        EXPECT_EQ(std::filesystem::file_size(file), size) << "the player's file is kept";
    }
}

TEST_F(Tuning, RefusedMembersAndFiles) {
    std::string f = dir + "/t.json";
    struct Case {
        int schema;
        std::string text;
        // 1 means that the document was accepted, even if one of its keys was refused. 0 means
        // that the whole file was turned down, for its syntax or its format name.
        int accepted;
        std::string message;  // empty: none expected
    };
    // The hidden_boxes rows try both ends of the range, 0 and 9, and then 10, just past it. The
    // trailing comma case expects column 47 because the closing brace, found where a key should
    // start, is the 47th character.
    const Case cases[] = {
        {TUNING_STAGE_BANNER, R"({"format": "stage_banner-v1", "hidden_boxes": [0, 9]})", 1, ""},
        {TUNING_STAGE_BANNER, R"({"format": "stage_banner-v1", "hidden_boxes": [10, 1]})", 1,
         "key \"hidden_boxes\" rejected: index 10 is outside 0 to 9"},
        {TUNING_STAGE_BANNER, R"({"format": "stage_banner-v1", "hidden_boxes": 3})", 1,
         "key \"hidden_boxes\" rejected: 3 is not a list"},
        {TUNING_TRANSITIONS, R"({"format": "transitions-v1", "door_factor": 2.5})", 1,
         "key \"door_factor\" rejected: 2.5 is not a whole number"},
        {TUNING_TRANSITIONS, R"({"format": "transitions-v1", "door_factor": "3"})", 1,
         "key \"door_factor\" rejected: \"3\" is not a number"},
        {TUNING_TRANSITIONS, R"({"format": "transitions-v1", "door_factor": 11})", 1,
         "key \"door_factor\" rejected: 11 is outside 1 to 10"},
        {TUNING_TRANSITIONS, R"({"format": "transitions-v1", "door_factor": 1e300})", 1,
         "key \"door_factor\" rejected: 1e+300 is outside 1 to 10"},
        {TUNING_TRANSITIONS, R"({"format": "transitions-v1", "speed": 2})", 1, "key \"speed\" rejected: unknown key"},
        {TUNING_TRANSITIONS, R"({"format": "transitions-v2", "door_factor": 5})", 0,
         "rejected: unknown format \"transitions-v2\" (expected \"transitions-v1\")"},
        {TUNING_TRANSITIONS, R"({"door_factor": 5})", 0, "rejected: no \"format\" (expected \"transitions-v1\")"},
        {TUNING_TRANSITIONS, R"({"format": "transitions-v1", "door_factor": 5,})", 0,
         "rejected: expected a key in quotes at line 1, column 47\n"},
        {TUNING_STAGE_BANNER, R"([{"format": "stage_banner-v1", "hold_frames": 90}])", 0,
         "rejected: the document: expected '{' at line 1, column 1\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // Returns to the defaults before each case, so a value taken from an earlier document
        // cannot hide or fake a result.
        pcConfigLoad(nullptr);
        tlSpit(f, c.text);
        testing::internal::CaptureStderr();
        EXPECT_EQ(tuningLoadFile(c.schema, f.c_str()), c.accepted);
        std::string log = testing::internal::GetCapturedStderr();
        if (c.message.empty()) {
            // An accepted file without refused keys must be silent, not merely lack a certain
            // message.
            EXPECT_EQ(log, "");
        } else {
            EXPECT_NE(log.find(f + " " + c.message), std::string::npos) << log;
        }
        EXPECT_EQ(pcTransitions()->doorFactor, 3) << "refused values leave the field";
    }
    tlSpit(f, R"({"format": "stage_banner-v1", "hidden_boxes": [0, 9]})");
    tuningLoadFile(TUNING_STAGE_BANNER, f.c_str());
    // The list of indices is stored as a bit mask: boxes 0 and 9 give 1 + 512 = 513.
    EXPECT_EQ(pcStageBanner()->hiddenBoxes, 513);
    testing::internal::CaptureStderr();
    EXPECT_EQ(tuningLoadFile(TUNING_STAGE_BANNER, (dir + "/none.json").c_str()), 0);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("none.json rejected: cannot read it"), std::string::npos);
}

}  // namespace
