// The stage data export at start-up on a fixture disc: every row of the
// build's setup table gets a document that python3's json reads, the export
// is recorded as whole (no failure, no read-back mismatch), and a second
// start with the same data folder writes nothing. With the tile export on as
// well, the three exporters of the stages folder share its manifest: one
// start leaves a record of every file each wrote.
#include "pc/boot.h"

#include "field/stage.h"
#include "fixtures/disc_tables.h"
#include "fixtures/mods_fixture.h"
#include "fixtures/stage/stage_objects.h"
#include "fixtures/stage/tile_packs.h"
#include "pc/cd_host.h"
#include "pc/mod_stages.h"
#include "pc/mods.h"
#include "pc/pfs.h"
#include "pc/port_paths.h"
#include "qzk_test_paths.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

class StageDataBoot : public ::testing::Test {
  protected:
    std::string dir;
    DiscImage img;

    void SetUp() override {
        dir = discTempDir("stage_data_boot");
        std::string err;
        // Stage 260's tiles and objects beside the start disc's files: its
        // setup names entry 0 of engine file 429 as the objects' sheet.
        const SynthTables tables = synthTables(7);
        DiscSpec spec = synthStartDisc(tables);
        for (DiscEntry& e : spec.files)
            if (e.path == "AAA/D0/F0429.BIN") {
                e.data = stage_objects::tmpkFile(stage_objects::sheetBlock());
                e.data.resize(std::max(e.data.size(), (size_t)tables.counts[429] * 2048));
                e.zeroSize = 0;
                e.sparse = false;
            }
        spec.files.push_back(discFile(
            "AAA/DAT/Z_STAGE/S260PACK.BIN",
            tile_packs::packOf(2, 1, 2048, {tile_packs::simpleTile(16, 8, 0), tile_packs::simpleTile(16, 8, 3, true)})));
        spec.files.push_back(discFile("AAA/DAT/FIELD/STAGE/S260MASK.BIN", stage_objects::maskFile()));
        ASSERT_TRUE(discBuild(spec, dir + "/disc", &img, &err)) << err;
        setenv("QZK_USER_DIR", (dir + "/user").c_str(), 1);
        portPathsReset();
    }
    void TearDown() override {
        // The next start opens its own disc: one left open would be read instead.
        pfsDiscClose();
        pcCdReaderClose();
        modsFixtureReset();
        // The start sealed the mods' stage registry: a later test registers anew.
        msReset();
        assetSetData(nullptr);
        unsetenv("QZK_USER_DIR");
        portPathsReset();
        discRemoveTree(dir);
    }
    // One start that stops after the start-up steps; what it logged.
    std::string boot() {
        std::vector<std::string> args = {"qzk", "--validate-mod", dir + "/elsewhere/none", img.bin};
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        ::testing::internal::CaptureStderr();
        bootMain(static_cast<int>(args.size()), argv.data());
        return ::testing::internal::GetCapturedStderr();
    }
    // A python3 script over the arguments; its output, and its exit status in *rc.
    std::string python(const std::string& text, const std::string& args, int* rc) {
        const std::string script = dir + "/check.py";
        FILE* f = fopen(script.c_str(), "w");
        if (!f) return "check.py cannot be written";
        fputs(text.c_str(), f);
        fclose(f);
        FILE* p = popen(("/usr/bin/python3 " + script + " " + args + " 2>&1").c_str(), "r");
        if (!p) return "python3 cannot be run";
        char line[4096] = "";
        std::string out;
        while (fgets(line, sizeof line, p)) out += line;
        *rc = pclose(p);
        return out;
    }
    std::map<std::string, fs::file_time_type> stamps(const std::string& root) {
        std::map<std::string, fs::file_time_type> m;
        for (const auto& e : fs::recursive_directory_iterator(root))
            if (e.is_regular_file()) m[e.path().string()] = e.last_write_time();
        return m;
    }
};

TEST_F(StageDataBoot, EveryRowIsWrittenAndASecondStartWritesNothing) {
    boot();  // the validator keeps the start's log lines to itself
    const std::string stages = dir + "/user/data/stages";
    int rows = 0;
    std::string list;
    for (const SdSetup* r = SD_SETUPS; r->name; r++, rows++) {
        char rel[32];
        snprintf(rel, sizeof rel, "/s%03d/stage.json", r->number);
        ASSERT_TRUE(fs::is_regular_file(stages + rel)) << r->name;
        list += " " + stages + rel;
    }
    EXPECT_EQ(rows, STAGE_MODULES + 1);
    // Every document is JSON to an independent reader, with its own number.
    int rc = -1;
    const std::string out = python("import json, sys\n"
                                   "for p in sys.argv[1:]:\n"
                                   "    d = json.load(open(p))\n"
                                   "    assert d['format'] == 'stage-v1', p\n"
                                   "    assert 's%03d' % d['stage'] in p, p\n"
                                   "m = json.load(open(sys.argv[1].rsplit('/', 2)[0] + '/manifest.json'))\n"
                                   "assert str(m['exporter']['stage-data']) == '5', m['exporter']\n"
                                   "print('ok', len(sys.argv) - 1)\n",
                                   list, &rc);
    EXPECT_EQ(rc, 0) << out;
    EXPECT_EQ(out, "ok " + std::to_string(rows) + "\n");

    const auto before = stamps(stages);
    boot();
    EXPECT_EQ(stamps(stages), before);
}

// A data folder of an earlier export, whose documents held a stage's
// functions as one space-joined name: the next start brings the documents
// it wrote up to date, keeps a document the player edited with a new version
// beside it only where the export changed, and sets nothing beside an
// edited document whose export is the same.
TEST_F(StageDataBoot, AnEarlierExportsDocumentsAreBroughtUpToDate) {
    boot();
    const std::string stages = dir + "/user/data/stages";
    const char* const older = R"PY(
import json, os, re, sys
root = sys.argv[1]
def fnv(b):
    h = 0xcbf29ce484222325
    for c in b:
        h = ((h ^ c) * 0x100000001b3) & 0xffffffffffffffff
    return '%016x' % h
manifest = open(root + '/manifest.json').read()
m = json.loads(manifest)
several = sorted(r for r in m['files'] if r.endswith('/stage.json') and
                 len(json.load(open(os.path.join(root, r)))['functions']) > 1)
single = sorted(r for r in m['files'] if r.endswith('/stage.json') and r not in several)
joined, edited, same = several[0], several[1], single[0]
def joinFunctions(rel):
    path = os.path.join(root, rel)
    text = open(path).read()
    d = json.loads(text)
    old = json.dumps(d['functions'])[1:-1]
    assert old in text, rel
    text = text.replace(old, json.dumps(' '.join(d['functions'])), 1)
    open(path, 'w').write(text)
    return text
# What the earlier export wrote, as it recorded it.
def record(rel, hash):
    global manifest
    line = '"%s": "%s"' % (rel, m['files'][rel])
    assert line in manifest, line
    manifest = manifest.replace(line, '"%s": "%s"' % (rel, hash))
for rel in (joined, edited):
    record(rel, fnv(joinFunctions(rel).encode()))
# The player's edits: one over the earlier export, one over a document whose
# export has not changed.
for rel in (edited, same):
    path = os.path.join(root, rel)
    open(path, 'a').write(' ')
mark = '"stage-data": 5,'
assert mark in manifest, manifest[:400]
open(root + '/manifest.json', 'w').write(manifest.replace(mark, '"stage-data": 4,'))
print(joined, edited, same)
)PY";
    int rc = -1;
    std::string out = python(older, stages, &rc);
    ASSERT_EQ(rc, 0) << out;
    char joined[32], edited[32], same[32];
    ASSERT_EQ(sscanf(out.c_str(), "%31s %31s %31s", joined, edited, same), 3) << out;

    boot();
    const char* const after = R"PY(
import json, os, sys
root, joined, edited, same = sys.argv[1:5]
def functions(rel):
    return json.load(open(os.path.join(root, rel)))['functions']
print('joined', len(functions(joined)) > 1 and all(' ' not in f for f in functions(joined)))
new = os.path.exists(os.path.join(root, edited + '.new'))
print('edited', new, len(functions(edited)), new and len(functions(edited + '.new')) > 1)
print('same', os.path.exists(os.path.join(root, same + '.new')), open(os.path.join(root, same)).read().endswith(' '))
print('beside', sorted(r for t, _, ns in os.walk(root) for r in ns if r.endswith('.new')))
print('mark', json.load(open(root + '/manifest.json'))['exporter']['stage-data'])
)PY";
    out = python(after, stages + " " + joined + " " + edited + " " + same, &rc);
    EXPECT_EQ(rc, 0) << out;
    EXPECT_EQ(out, "joined True\nedited True 1 True\nsame False True\nbeside ['stage.json.new']\nmark 5\n");
}

// The stage data, the tiles and the objects are written in one start, each
// exporter loading the shared manifest just before its writes: python3 finds
// every file of the folder recorded with its own FNV-1a hash, each
// exporter's mark, and no file beside an "edited" one; a second start keeps
// every file and the manifest as they are.
TEST_F(StageDataBoot, TheThreeStageExportersKeepEachOthersRecords) {
    const std::string ini = "[data]\nexport_stages = all\nexport_raw = off\nexport_partners = off\nexport_menus = "
                            "off\nexport_cards = off\nexport_sprites = off\n";
    ASSERT_TRUE(discWriteFile(dir + "/user/settings.ini", std::vector<uint8_t>(ini.begin(), ini.end())));
    boot();
    const std::string stages = dir + "/user/data/stages";
    const char* const check = R"PY(
import json, os, sys
root = sys.argv[1]
def fnv(b):
    h = 0xcbf29ce484222325
    for c in b:
        h = ((h ^ c) * 0x100000001b3) & 0xffffffffffffffff
    return '%016x' % h
m = json.load(open(root + '/manifest.json'))
files = m['files']
on_disk = {}
for top, _, names in os.walk(root):
    for n in names:
        rel = os.path.relpath(os.path.join(top, n), root)
        if rel not in ('manifest.json', 'objects.stamp'):
            on_disk[rel] = fnv(open(os.path.join(root, rel), 'rb').read())
print('unrecorded', sorted(set(on_disk) - set(files)))
print('missing', sorted(set(files) - set(on_disk)))
print('hash differs', sorted(r for r in on_disk if r in files and files[r] != on_disk[r]))
print('beside edited', sorted(r for r in on_disk if r.endswith('.new')))
print('tiles', sorted(r for r in files if '/tiles/' in r))
print('objects', sorted(r for r in files if '/objects/' in r))
print('stage data', len([r for r in files if r.endswith('/stage.json')]))
e = m['exporter']
print('marks', e.get('stage-data'), e.get('stage-tiles/s260'), e.get('stage-objects'))
)PY";
    int rc = -1;
    const std::string out = python(check, stages, &rc);
    EXPECT_EQ(rc, 0) << out;
    int rows = 0;
    for (const SdSetup* r = SD_SETUPS; r->name; r++) rows++;
    const std::string want = "unrecorded []\nmissing []\nhash differs []\nbeside edited []\n"
                             "tiles ['s260/tiles/00_00.png', 's260/tiles/00_01.png', 's260/tiles/tiles.json']\n"
                             "objects ['s260/objects/f001p00.png', 's260/objects/f001p01.png', "
                             "'s260/objects/objects.json']\n"
                             "stage data " + std::to_string(rows) + "\nmarks 5 514 1\n";
    EXPECT_EQ(out, want);

    const auto before = stamps(stages);
    boot();
    EXPECT_EQ(stamps(stages), before);
}

}  // namespace
