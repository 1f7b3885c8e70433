// The text layer over a fixture disc: extraction, the same-run skip, serving
// the player's edits and mods' documents, the es-419 merge, and appended
// stage texts whose speaker references point at each other.
#include <gtest/gtest.h>

#include <filesystem>

#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>

#include "fixtures/reload_clock.h"
#include "fixtures/text_layer_fixture.h"
#include "pc/file_limits.h"
#include "pc/manifest.h"
#include "pc/port_paths.h"
#include "pc/stage_text.h"
#include "pc/text_codec.h"
#include "pc/text_file.h"
#include "pc/text_layer.h"
#include "pc/text_numbering.h"
#include "pc/text_settings.h"

namespace {

// tcDecode hands back a malloc'd string, which is freed here, and a null result becomes an empty
// string. Tests build their expected texts through this function, so they depend on the codec's
// own spelling of the glyph codes and not on one typed in by hand.
std::string decoded(std::vector<uint8_t> bytes) {
    char* t = tcDecode(bytes.data(), bytes.size());
    std::string s = t ? t : "";
    free(t);
    return s;
}

// The text of entry i of a served (or disc) file.
std::string entryText(const uint8_t* bytes, int32_t len, int i) {
    TcDoc doc{};
    if (!bytes || tcDocParse(bytes, (size_t)len, &doc, nullptr, 0) != 0) return "<unparsed>";
    char* t = tcEntryText(&doc.lang, i);
    std::string s = t ? t : "<none>";
    free(t);
    tcDocFree(&doc);
    return s;
}

// Returns -1 for a null or unparsable file, so a failed parse cannot pass for a file with zero
// entries.
int entryCount(const uint8_t* bytes, int32_t len) {
    TcDoc doc{};
    if (!bytes || tcDocParse(bytes, (size_t)len, &doc, nullptr, 0) != 0) return -1;
    int n = doc.lang.count;
    tcDocFree(&doc);
    return n;
}

// Builds a text-v1 document whose indexes are the positions in texts. Leaving out skip does not
// renumber the rest: three texts with skip 2 give indexes 0 and 1. The texts are pasted in
// unescaped, so they must hold no quote or backslash.
std::string jsonDoc(const char* file, const std::vector<std::string>& texts, int skip = -1) {
    std::string s = std::string("{\n \"file\": \"") + file + "\",\n \"format\": \"text-v1\",\n \"strings\": [";
    bool first = true;
    for (size_t i = 0; i < texts.size(); i++) {
        if ((int)i == skip) continue;
        s += first ? "\n" : ",\n";
        first = false;
        s += "  {\"index\": " + std::to_string(i) + ", \"text\": \"" + texts[i] + "\"}";
    }
    return s + "\n ]\n}\n";
}

// Root folder of the one fake mod, and the state that the callbacks below share. While it is empty
// modCount reports no mods; a test turns the mod on by assigning a path, and SetUp clears it
// again.
std::string gModRoot;
int modCount() { return gModRoot.empty() ? 0 : 1; }
const char* modName(int) { return "m"; }
int noReload() { return 0; }
// Answers 1 and writes the path only if root/topic/rel exists, and otherwise returns 0 with out
// untouched. The check runs on every call, so a test can add a document halfway through.
int modFile(int, const char* topic, const char* rel, char* out, size_t cap) {
    std::string p = gModRoot + "/" + topic + "/" + rel;
    if (access(p.c_str(), F_OK) != 0) return 0;
    snprintf(out, cap, "%s", p.c_str());
    return 1;
}
// Filled in by position, so the order here has to follow the order of the members in PfsModAccess.
const PfsModAccess kMods = {modCount, modName, noReload, modFile};

// TALK00 and TALK01 open with a speaker header; every other file is plain.
std::vector<uint8_t> discFileOf(int lang, int k) {
    // The third byte is 0x40 plus the file number, giving 0x5c for TALK00 (28) and 0x5d for TALK01
    // (29). A test can therefore tell from the bytes whose speaker header was copied. Entries 1
    // and 2 have no header at all.
    if (k == 28 || k == 29) return tlLangFile({{0x02, 0x07, (uint8_t)(0x40 + k), 0x02, 0x07, 0x30}, {0x31}, {0x32}});
    return tlDefaultFile(lang, k);
}

// The disc image is built once for the suite and shared, while each test opens it anew and writes
// to a data folder of its own. The text layer keeps its state in the process, not in an object, so
// SetUp and TearDown have to put back what a test changes.
class TextLayer : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir = discTempDir("textlayer");
        ASSERT_TRUE(tlBuildDisc(dir, &disc, discFileOf));
    }
    static void TearDownTestSuite() {
        tlCloseDisc(&disc);
        discRemoveTree(dir);
    }
    void SetUp() override {
        // The disc must be open before tdStart: with it closed the text files cannot be sized and
        // the start fails, as WithoutAllTextFilesTheDataFolderIsDropped shows.
        ASSERT_EQ(pfsDiscOpen(&disc.disc), 0);
        // Named after the running test, so that one test's extracted or edited documents do not
        // count as kept files in another.
        data = dir + "/data-" + ::testing::UnitTest::GetInstance()->current_test_info()->name();
        gModRoot.clear();
        tdSetModAccess(&kMods);
        tdSetVariant(0);
        // Set explicitly so that a value in the calling shell cannot change the results; TearDown
        // removes it again.
        setenv("QZK_TALK_BOX_WIDTH", "original", 1);
    }
    void TearDown() override {
        // Shuts the layer down while the disc and the mod callbacks are still in place, and only
        // then takes those away. A test that sets item or technique hooks or reflow metrics clears
        // them itself.
        tdShutdown();
        tdSetModAccess(nullptr);
        tdSetStageTextHook(nullptr, nullptr);
        pfsDiscClose();
        unsetenv("QZK_TALK_BOX_WIDTH");
    }
    // Returns what tdStart returns: the number of documents written, 0 when the tree is already
    // current, or -1 on failure. The captured stderr replaces log, so messages have to be checked
    // before the next start or serve.
    int start(const char* l10n = nullptr) {
        testing::internal::CaptureStderr();
        int rc = tdStart(&disc.disc, data.c_str(), l10n);
        log = testing::internal::GetCapturedStderr();
        return rc;
    }
    // Asks without the refresh flag, so a slot that has been built keeps its answer until a new
    // start or tdForgetBuilt. Null means the game should read the disc's own file. Like start, it
    // overwrites log.
    const uint8_t* serve(int lang, int k, int32_t* len) {
        testing::internal::CaptureStderr();
        const uint8_t* b = tdOverride(tdIndexOf(lang, k), len, 0);
        log = testing::internal::GetCapturedStderr();
        return b;
    }
    static std::string dir;
    // Static because the suite functions build and close it without a test object, and because a
    // lambda without captures can still reach it.
    static TlDisc disc;
    std::string data, log;
};
std::string TextLayer::dir;
TlDisc TextLayer::disc;

TEST_F(TextLayer, ExtractsOnceServesTheEditAndNeverOverwritesIt) {
    // Time is moved by hand through this clock, which lets the once-a-second limit further down be
    // tested without sleeping.
    qzktest::ReloadClock clock;
    // 250 is 50 files in each of the five disc languages.
    ASSERT_EQ(start(), 250) << log;
    EXPECT_NE(log.find("text: extracted 250 files (0 kept, 0 new beside edited, 0 failed)"), std::string::npos) << log;
    std::string doc = data + "/text/eng/esamtmap.json";
    std::string extracted = tlSlurp(doc);
    ASSERT_FALSE(extracted.empty());
    int32_t len = 0;
    EXPECT_EQ(serve(0, 0, &len), nullptr) << "a pristine document leaves the disc's file";

    // The same run again: nothing written.
    struct stat before, after;
    stat(doc.c_str(), &before);
    ASSERT_EQ(start(), 0);
    EXPECT_NE(log.find("is current (same run), 250 files"), std::string::npos) << log;

    // The player edits entry 1: it is served.
    std::string from = decoded({0x10, 0x20, 0x31}), to = decoded({0x10, 0x20, 0x3f});
    std::string edited = extracted;
    // The quotes are part of the search so that only a whole JSON string matches; at + 1 then
    // steps over the opening quote before the replacement.
    size_t at = edited.find("\"" + from + "\"");
    ASSERT_NE(at, std::string::npos);
    edited.replace(at + 1, from.size(), to);
    tlSpit(doc, edited);
    // The start returns 0 because an edit alone does not cause a new extraction. It is still
    // needed: the slot already holds the pristine answer, and serve does not look at the document
    // again by itself.
    ASSERT_EQ(start(), 0);
    const uint8_t* b = serve(0, 0, &len);
    ASSERT_NE(b, nullptr) << log;
    EXPECT_EQ(entryText(b, len, 1), to);
    EXPECT_EQ(entryText(b, len, 0), decoded({0x10, 0x20, 0x30}));

    // A new extraction (an overlay folder changes the inputs): the edit stays,
    // the new version goes beside it, and the edit is still served.
    std::string l10n = data + "-l10n";
    mkdir(l10n.c_str(), 0755);
    // The overlay changes a Spanish file and names only its entry 0. The English document is
    // untouched by it, yet the changed inputs make the whole tree go through extraction again.
    tlSpit(l10n + "/SSAMTMAP.json", jsonDoc("SSAMTMAP.BIN", {decoded({0x14, 0x20, 0x40})}));
    ASSERT_GE(start(l10n.c_str()), 1) << log;
    EXPECT_NE(log.find("eng/esamtmap.json was edited, kept; the new version is eng/esamtmap.json.new"),
              std::string::npos)
        << log;
    EXPECT_EQ(tlSlurp(doc), edited);
    // The English text on the disc has not changed, so the new version beside the edit equals the
    // first extraction byte for byte.
    EXPECT_EQ(tlSlurp(doc + ".new"), extracted);
    stat(doc.c_str(), &after);
    b = serve(0, 0, &len);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(entryText(b, len, 1), to);

    // While the game runs, a refresh looks at the inputs at most once a second.
    tlSpit(doc, extracted);
    EXPECT_NE(tdOverride(tdIndexOf(0, 0), &len, 1), nullptr) << "looked at less than a second ago";
    // Two steps of half a second: at 0.5 s the old slot still answers, and at exactly 1.0 s the
    // inputs are looked at again, so the limit itself already counts as elapsed.
    clock.advance(0.5);
    EXPECT_NE(tdOverride(tdIndexOf(0, 0), &len, 1), nullptr) << "looked at half a second ago";
    clock.advance(0.5);
    EXPECT_EQ(tdOverride(tdIndexOf(0, 0), &len, 1), nullptr) << "pristine again";
    tlSpit(doc, edited);
    EXPECT_EQ(tdOverride(tdIndexOf(0, 0), &len, 0), nullptr) << "without the refresh flag the slot stays";

    // Editing it back makes it pristine: the disc serves again.
    tlSpit(doc, extracted);
    // The same overlay folder is passed again so that the inputs match the last run and nothing is
    // written; only the slot is built afresh, from the restored document.
    ASSERT_EQ(start(l10n.c_str()), 0) << log;
    EXPECT_EQ(serve(0, 0, &len), nullptr);
    (void)before;
    (void)after;
}

// A text file the disc fails to give (English, base 5): said as unread, and
// the run is not recorded as the tree's, so the next start over the whole
// disc extracts it and is then current.
TEST_F(TextLayer, AFileTheDiscFailsToGiveIsExtractedByTheNextStart) {
    // Static because the lambda below captures nothing, and so can only reach names with static
    // storage. It holds the first sector of the file that shall fail.
    static int32_t bad;
    bad = disc.files[tdIndexOf(0, 5)].first;
    // Only this copy gets the failing reader. The shared disc stays intact, which is what lets the
    // later start() calls succeed.
    TdDisc failing = disc.disc;
    failing.readSector = [](void* ctx, int32_t sector, uint8_t* buf) {
        return sector == bad ? 0 : disc.disc.readSector(ctx, sector, buf);
    };
    char name[32];
    tdFileName(0, 5, name, sizeof name);
    std::string doc = name;
    // Documents are named after the disc file in lower case with .json for .BIN, as ESAMTMAP.BIN
    // becomes esamtmap.json. The cast is needed because tolower is undefined for negative char
    // values.
    for (char& c : doc) c = (char)tolower((unsigned char)c);
    doc = data + "/text/eng/" + doc.substr(0, doc.size() - 4) + ".json";
    testing::internal::CaptureStderr();
    // Calls tdStart directly, since start() passes the intact disc. One unreadable file turns the
    // result into -1 although the other 249 documents are written.
    EXPECT_EQ(tdStart(&failing, data.c_str(), nullptr), -1);
    log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("[text] cannot read " + std::string(name) + " from the disc\n"), std::string::npos) << log;
    EXPECT_NE(log.find("text: extracted 249 files (0 kept, 0 new beside edited, 1 failed)"), std::string::npos) << log;
    EXPECT_FALSE(std::filesystem::exists(doc));

    // The 249 documents of the failed run are recognised as kept, so only the missing one is
    // written. Had the failed run been recorded as complete, this start would have returned 0 and
    // left the gap.
    EXPECT_EQ(start(), 1) << log;
    EXPECT_NE(log.find("text: extracted 1 files (249 kept, 0 new beside edited, 0 failed)"), std::string::npos) << log;
    EXPECT_TRUE(std::filesystem::exists(doc));
    EXPECT_EQ(start(), 0) << log;
    EXPECT_NE(log.find("is current (same run), 250 files"), std::string::npos) << log;
}

TEST_F(TextLayer, ManifestIsJsonAndItsHashesAreTheFilesFnv) {
    ASSERT_EQ(start(), 250) << log;
    // Checks the manifest with a separate implementation of 64-bit FNV-1a: xor each byte, multiply
    // by the prime, and mask to 64 bits because Python's integers do not wrap. Hashes must be 16
    // lower-case hex digits, padded with zeros. The script also parses every listed document as
    // JSON.
    std::string script =
        "import json,os,sys\n"
        "root=sys.argv[1]\n"
        "m=json.load(open(os.path.join(root,'manifest.json')))\n"
        "assert m['format']=='asset-manifest-v1' and m['topic']=='text', m\n"
        "assert m['exporter']=={'text':2}, m['exporter']\n"
        "assert len(m['files'])==250, len(m['files'])\n"
        "for rel,h in m['files'].items():\n"
        "  x=0xcbf29ce484222325\n"
        "  for c in open(os.path.join(root,rel),'rb').read():\n"
        "    x=((x^c)*0x100000001b3)&0xffffffffffffffff\n"
        "  assert '%016x'%x==h, rel\n"
        "  json.load(open(os.path.join(root,rel)))\n"
        "print('ok')\n";
    std::string out;
    // Needs python3 on the path. A failed assert inside the script makes the run fail, and out is
    // printed with it.
    EXPECT_TRUE(discRun({"python3", "-c", script, data + "/text"}, &out)) << out;
}

TEST_F(TextLayer, ModDocumentOneEntryShortIsRefusedAndTheNextSourceServes) {
    ASSERT_EQ(start(), 250);
    gModRoot = data + "-mod";
    std::string modDoc = gModRoot + "/text/fra/fsaskmap.json";
    ASSERT_EQ(tdMakeDirs((gModRoot + "/text/fra").c_str()), 0);
    std::vector<std::string> texts = {decoded({0x50}), decoded({0x51}), decoded({0x52})};
    // Leaves out index 2, so the document lists two entries against the disc's three. A mod's
    // document has to be complete and is refused as a whole, not merged.
    tlSpit(modDoc, jsonDoc("FSASKMAP.BIN", texts, 2));
    int32_t len = 0;
    // After the refusal the player's copy is next, but it is pristine, so the answer is the disc's
    // file.
    EXPECT_EQ(serve(1, 1, &len), nullptr);
    EXPECT_NE(log.find("text: FSASKMAP.BIN rejected (" + modDoc + "): entry count 2 differs from the disc's 3"),
              std::string::npos)
        << log;

    // A full document is served, ahead of the player's copy.
    tdForgetBuilt(tdIndexOf(1, 1));
    tlSpit(modDoc, jsonDoc("FSASKMAP.BIN", texts));
    const uint8_t* b = serve(1, 1, &len);
    ASSERT_NE(b, nullptr) << log;
    EXPECT_EQ(entryText(b, len, 2), texts[2]);
}

// A mod's document of exactly a JSON document's limit (blanks after its
// object) is served; one byte more, or a sparse gigabyte, is refused by its
// size, unread, and the next source serves.
TEST_F(TextLayer, ModDocumentPastTheLimitIsRefusedBySizeAndTheNextSourceServes) {
    ASSERT_EQ(start(), 250);
    gModRoot = data + "-mod";
    const std::string modDoc = gModRoot + "/text/fra/fsaskmap.json";
    ASSERT_EQ(tdMakeDirs((gModRoot + "/text/fra").c_str()), 0);
    const std::vector<std::string> texts = {decoded({0x50}), decoded({0x51}), "Mine"};
    const std::string doc = jsonDoc("FSASKMAP.BIN", texts);
    // Exactly the limit, one byte over it, and a gigabyte. The first two pin the comparison as
    // "more than", and the last shows that the size alone decides, however large the file is.
    for (const uint64_t size : {(uint64_t)FILE_JSON_MAX, (uint64_t)FILE_JSON_MAX + 1, (uint64_t)1 << 30}) {
        SCOPED_TRACE(size);
        // Each size needs a new build; otherwise the second round would return the document served
        // in the first.
        tdForgetBuilt(tdIndexOf(1, 1));
        tlSpit(modDoc, doc);
        // Grows the file without writing its contents, so the gigabyte takes hardly any disk space
        // where the file system supports sparse files.
        std::filesystem::resize_file(modDoc, size);
        // Sparse bytes are zeros: the limit's document ends in blanks instead.
        if (size == FILE_JSON_MAX) tlSpit(modDoc, doc + std::string(size - doc.size(), ' '));
        int32_t len = 0;
        const uint8_t* b = serve(1, 1, &len);
        const std::string refused = "text: FSASKMAP.BIN: cannot read " + modDoc + ": " + std::to_string(size) +
                                    " bytes, more than the 32 MB (33554432 bytes) a JSON document may hold; serving "
                                    "the next source\n";
        if (size == FILE_JSON_MAX) {
            ASSERT_NE(b, nullptr) << log;
            // Entry 2 is the plain word "Mine", which the disc does not contain, so finding it
            // proves that the mod's document was used.
            EXPECT_EQ(entryText(b, len, 2), "Mine");
            EXPECT_EQ(log.find("cannot read"), std::string::npos) << log;
        } else {
            EXPECT_EQ(b, nullptr) << "the disc's file, unchanged";
            // Compares the whole log, not a part of it: the size message must be the only line,
            // with no parse error after it.
            EXPECT_EQ(log, refused);
        }
    }
}

TEST_F(TextLayer, ModDocumentWithANulEscapeIsRefusedNamingDocumentEntryAndColumn) {
    ASSERT_EQ(start(), 250);
    gModRoot = data + "-mod";
    std::string modDoc = gModRoot + "/text/fra/fsaskmap.json";
    ASSERT_EQ(tdMakeDirs((gModRoot + "/text/fra").c_str()), 0);
    // A zero byte ends a game string, so {00} would cut off "CD". Positions count from 0: A is 0,
    // B is 1, and the escape begins at 2. The part is -1 because this file has no parts.
    tlSpit(modDoc, jsonDoc("FSASKMAP.BIN", {decoded({0x50}), "AB{00}CD", decoded({0x52})}));
    int32_t len = 0;
    EXPECT_EQ(serve(1, 1, &len), nullptr);
    EXPECT_NE(log.find("text: FSASKMAP.BIN rejected (" + modDoc +
                       "): part=-1 index=1: {00} would put a NUL into a game string (position 2)"),
              std::string::npos)
        << log;
}

TEST_F(TextLayer, Es419MergesTheOverlayAndFallsBackToTheSpanishDisc) {
    std::string l10n = data + "-l10n";
    mkdir(l10n.c_str(), 0755);
    // Names entry 1 only. Unlike a mod's document an overlay may be partial, and the entries it
    // leaves out come from the Spanish disc file.
    tlSpit(l10n + "/SSCARDGM.json",
         "{\"file\": \"SSCARDGM.BIN\", \"format\": \"text-v1\", \"strings\": [{\"index\": 1, \"text\": \"" +
             decoded({0x44, 0x45}) + "\"}]}");
    data.clear();
    testing::internal::CaptureStderr();
    // With no data folder there is nothing to extract, so the start succeeds with 0 and the
    // overlay is the only source.
    ASSERT_EQ(tdStart(&disc.disc, nullptr, l10n.c_str()), 0);
    testing::internal::GetCapturedStderr();
    int32_t len = 0;
    EXPECT_EQ(serve(4, 2, &len), nullptr) << "the variant is spa: no source";
    // Switches the Spanish slot, language 4, to es-419. The slot's number stays the same; only the
    // sources behind it change.
    tdSetVariant(1);
    EXPECT_EQ(tdEs419Available(), 1);
    const uint8_t* b = serve(4, 2, &len);
    ASSERT_NE(b, nullptr) << log;
    EXPECT_EQ(entryText(b, len, 1), decoded({0x44, 0x45}));
    // Comes from the Spanish disc: 0x14 is language 4, 0x22 is file 2 and 0x30 is entry 0.
    EXPECT_EQ(entryText(b, len, 0), decoded({0x14, 0x22, 0x30}));
    EXPECT_EQ(serve(4, 3, &len), nullptr);
    EXPECT_NE(log.find("text: SSCARDNM.BIN: overlay file missing; serving the Spanish disc file"), std::string::npos)
        << log;
    EXPECT_EQ(serve(0, 2, &len), nullptr) << "other languages need a data folder or a mod";

    // An es-419 request takes mod documents from the mod's es-419 folder, never its spa folder.
    gModRoot = l10n + "-mod";
    std::vector<std::string> texts = {decoded({0x50}), decoded({0x51}), decoded({0x52})};
    ASSERT_EQ(tdMakeDirs((gModRoot + "/text/spa").c_str()), 0);
    // Complete and valid, so its folder is the only reason it is passed over while the variant is
    // es-419.
    tlSpit(gModRoot + "/text/spa/sscardgm.json", jsonDoc("SSCARDGM.BIN", texts));
    tdForgetBuilt(tdIndexOf(4, 2));
    b = serve(4, 2, &len);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(entryText(b, len, 1), decoded({0x44, 0x45}));
    ASSERT_EQ(tdMakeDirs((gModRoot + "/text/es-419").c_str()), 0);
    tlSpit(gModRoot + "/text/es-419/sscardgm.json", jsonDoc("SSCARDGM.BIN", texts));
    tdForgetBuilt(tdIndexOf(4, 2));
    b = serve(4, 2, &len);
    ASSERT_NE(b, nullptr);
    // The same document in the es-419 folder wins over the overlay, whose entry 1 was 44 45.
    EXPECT_EQ(entryText(b, len, 1), texts[1]);
    tdSetVariant(0);
    tdForgetBuilt(tdIndexOf(4, 2));
    b = serve(4, 2, &len);
    ASSERT_NE(b, nullptr) << "the spa folder serves the disc's Spanish slot";
    EXPECT_EQ(entryText(b, len, 2), texts[2]);
}

TEST_F(TextLayer, WithoutAllTextFilesTheDataFolderIsDropped) {
    testing::internal::CaptureStderr();
    // Closing the disc layer first makes the size lookup fail although the disc passed to tdStart
    // is still readable. The start must then leave no text folder behind, and tdOverride must
    // answer null.
    pfsDiscClose();
    EXPECT_EQ(tdStart(&disc.disc, data.c_str(), nullptr), -1);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("could not size the text files"), std::string::npos) << err;
    EXPECT_FALSE(portIsDir((data + "/text").c_str()));
    int32_t len = 0;
    EXPECT_EQ(tdOverride(tdIndexOf(0, 0), &len, 0), nullptr);
    EXPECT_EQ(tdStart(nullptr, data.c_str(), nullptr), -1);
}

// Stage texts of TALK00 and TALK01 that name each other's speakers: each
// build asks for the other file while it is built; the guard answers with
// the disc's file instead of recursing.
const char* stageText(int k, int i, const char*) {
    // Static so that the returned pointer outlives the call; the next call overwrites it. Both
    // TALK00 texts name entry 0 of TALK01, while text i of TALK01 names entry i of TALK00, so the
    // two files need each other from whichever side a build starts.
    static std::string s;
    if (k == tdFileFromBase("TALK00")) s = "{speaker-of:TALK01:0}" + decoded({0x60});
    else s = "{speaker-of:TALK00:" + std::to_string(i) + "}" + decoded({0x61});
    return s.c_str();
}
// Two appended texts for each of the two files and none for the others, which keeps the rest of
// the disc out of this test.
int stageCount(int k) { return k == tdFileFromBase("TALK00") || k == tdFileFromBase("TALK01") ? 2 : 0; }

TEST_F(TextLayer, MutualSpeakerReferencesAreCutByTheGuard) {
    ASSERT_EQ(start(), 250);
    tdSetStageTextHook(stageCount, stageText);
    int k0 = tdFileFromBase("TALK00"), k1 = tdFileFromBase("TALK01");
    int32_t len = 0;
    const uint8_t* b = serve(0, k0, &len);
    ASSERT_NE(b, nullptr) << log;
    // Three entries from the disc and two from the hook; the appended ones are 3 and 4.
    EXPECT_EQ(entryCount(b, len), 5);
    // The reference is replaced by the other file's header, 02 07 5d 02 07, where 0x5d is 0x40 +
    // 29 and marks TALK01. The text's own glyph 60 follows.
    EXPECT_EQ(entryText(b, len, 3), decoded({0x02, 0x07, 0x40 + 29, 0x02, 0x07, 0x60}));
    // TALK01 was built while TALK00 was: its references to TALK00 read the disc's file.
    const uint8_t* b1 = serve(0, k1, &len);
    ASSERT_NE(b1, nullptr);
    EXPECT_EQ(entryText(b1, len, 3), decoded({0x02, 0x07, 0x40 + 28, 0x02, 0x07, 0x61}));
    // Entry 4 refers to entry 1 of TALK00, which has no speaker header. The reference then yields
    // nothing and only the glyph 61 is left.
    EXPECT_EQ(entryText(b1, len, 4), decoded({0x61}));
    EXPECT_EQ(entryCount(b1, len), 5);
    // Invalidation makes the next request build again.
    tdStageTextInvalidate(k0);
    b = serve(0, k0, &len);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(entryCount(b, len), 5);
}

}  // namespace

namespace {

// Runs tdBuild without a disc or the text layer. With full set, a document must name each entry
// exactly once; without it, the entries not named keep the disc's text.
TEST(TextBuild, FullDocumentsNameEveryEntryOnce) {
    std::vector<uint8_t> disc = tlLangFile({{0x20}, {0x21}, {0x22}});
    auto doc = [](const std::string& strings) {
        return "{\"file\": \"X.BIN\", \"format\": \"text-v1\", \"strings\": [" + strings + "]}";
    };
    std::string a = "{\"index\": 0, \"text\": \"" + decoded({0x30}) + "\"}";
    std::string b = "{\"index\": 1, \"text\": \"" + decoded({0x31}) + "\"}";
    std::string c = "{\"index\": 2, \"text\": \"" + decoded({0x32}) + "\"}";
    std::string far = "{\"index\": 3, \"text\": \"x\"}";
    std::string parted = "{\"index\": 2, \"part\": 0, \"text\": \"x\"}";
    // A null err means that the build must succeed; otherwise err is a piece of the expected
    // message.
    struct Case {
        std::string doc;
        int full;
        const char* err;
    };
    // The count is checked against the number of listed items, so a, b, b passes it with three and
    // is caught as a duplicate instead. The out-of-range and parted cases also list three items
    // for that reason. A partial document skips the count but not the range check.
    const Case cases[] = {
        {doc(a + "," + b + "," + c), 1, nullptr},
        {doc(b), 0, nullptr},
        {doc(a + "," + b), 1, "entry count 2 differs from the disc's 3"},
        {doc(a + "," + b + "," + b), 1, "part=-1 index=1: listed twice"},
        {doc(a + "," + b + "," + far), 1, "part=-1 index=3: index out of range (0..2)"},
        {doc(a + "," + b + "," + parted), 1, "part=0 index=2: part does not fit this file"},
        {doc(far), 0, "part=-1 index=3: index out of range (0..2)"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.doc);
        uint8_t* out = nullptr;
        size_t outLen = 0;
        char err[300] = "";
        int rc = tdBuild(disc.data(), disc.size(), k.doc.data(), k.doc.size(), k.full, &out, &outLen, err, sizeof err);
        if (!k.err) {
            ASSERT_EQ(rc, 0) << err;
            EXPECT_EQ(entryText(out, (int32_t)outLen, 1), decoded({0x31}));
            // Tells the two modes apart: 32 is the document's entry 2, and 22 is the disc's, kept
            // when the partial document does not name it.
            EXPECT_EQ(entryText(out, (int32_t)outLen, 2), k.full ? decoded({0x32}) : decoded({0x22}));
        } else {
            EXPECT_EQ(rc, -1);
            // On failure no buffer is handed out. On success the buffer belongs to the caller,
            // which frees it below.
            EXPECT_EQ(out, nullptr);
            EXPECT_NE(std::string(err).find(k.err), std::string::npos) << err;
        }
        free(out);
    }
}

// The space, kind 1 with value 1, is 4 px and everything else 10 px, so widths can be worked out
// from the letters.
int letterWidths(void*, int kind, int value) { return kind == 1 && value == 1 ? 4 : 10; }

// Returns a static buffer that the next call overwrites. A nonzero desc asks for the description,
// which is made too wide on purpose.
const char* itemText(int index, const char*, int desc) {
    static std::string s;
    s = desc ? "a very long item description that is wider than any box" : "Item" + std::to_string(index);
    return s.c_str();
}
const char* techText(int index, const char*, int desc) {
    static std::string s;
    s = desc ? "a very long technique description that is wider than any box" : "Tech" + std::to_string(index);
    return s.c_str();
}
int twoAdded() { return 2; }

TEST_F(TextLayer, ContentEntriesAreAppendedAndOnlyAllowedDescriptionsFitted) {
    std::string root = data + "-root";
    std::string l10n = root + "/l10n";
    ASSERT_EQ(tdMakeDirs(l10n.c_str()), 0);
    // The layout is read from the folder above the overlay folder. Both files say noreflow, yet
    // the added technique description is still shortened below, while the item description is
    // served whole.
    tlSpit(root + "/layout.json", R"({"files": {"ITMINF": {"noreflow": true}, "SKLINF": {"noreflow": true}}})");
    TrOptions o;
    trOptionsInit(&o, letterWidths, nullptr);
    tdSetReflowMetrics(&o);
    ASSERT_EQ(start(l10n.c_str()), 250) << log;
    EXPECT_NE(log.find("text: reflow budgets from " + l10n + "/../layout.json (2 file rules)"), std::string::npos)
        << log;
    tdSetItemTextHook(twoAdded, itemText);
    tdSetTechTextHook(twoAdded, techText);
    int32_t len = 0;
    const uint8_t* b = serve(0, tdFileFromBase("ITMNAM"), &len);
    ASSERT_NE(b, nullptr) << log;
    // Added items begin at entry 403, whatever the disc file's length. This fixture file has 3
    // entries, so 3 to 402 are filled with empty strings, and two items bring the count to 405.
    EXPECT_EQ(entryCount(b, len), 405);
    EXPECT_EQ(entryText(b, len, 3), "");
    EXPECT_EQ(entryText(b, len, 402), "");
    EXPECT_EQ(entryText(b, len, 403), "Item0");
    EXPECT_EQ(entryText(b, len, 404), "Item1");
    b = serve(0, tdFileFromBase("ITMINF"), &len);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(entryText(b, len, 403), "a very long item description that is wider than any box");
    b = serve(2, tdFileFromBase("SKLINF"), &len);
    ASSERT_NE(b, nullptr);
    std::string fitted = entryText(b, len, 445);
    // The first four words take 18 letters and 3 spaces, 192 px, and the dots bring that to 222
    // px. Adding " description" would make 336 px, more than the 280 px of the box, so the cut
    // falls before that word.
    EXPECT_EQ(fitted, "a very long technique...");
    EXPECT_NE(log.find("text: SKLINF tech 445 (ita) description is wider than the box (280 px); shown as \"" + fitted +
                       "\""),
              std::string::npos)
        << log;
    tdSetItemTextHook(nullptr, nullptr);
    tdSetTechTextHook(nullptr, nullptr);
    tdSetReflowMetrics(nullptr);

    // A changed layout changes the overlay input: the next start extracts again.
    ASSERT_EQ(start(l10n.c_str()), 0);
    tlSpit(l10n + "/SSAMTMAP.json", jsonDoc("SSAMTMAP.BIN", {decoded({0x14, 0x20, 0x40})}));
    tdSetReflowMetrics(&o);
    // One document is written because the new overlay file affects a single text; the repeated
    // start after it finds the tree current.
    EXPECT_EQ(start(l10n.c_str()), 1) << log;
    EXPECT_EQ(start(l10n.c_str()), 0) << log;
    tlSpit(root + "/layout.json", R"({"files": {"AMTMAP": {"maxWidthPx": 20}}})");
    // A changed rule must cause a new run but need not change any document, so the return value
    // may be 0. The log line is what proves that the run took place.
    EXPECT_GE(start(l10n.c_str()), 0) << log;
    EXPECT_NE(log.find("text: extracted"), std::string::npos) << log;
    tdSetReflowMetrics(nullptr);
}

}  // namespace
