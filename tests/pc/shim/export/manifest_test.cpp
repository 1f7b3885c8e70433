// Asset manifests and the export writer: the decision table of expPut, path
// refusal, the strict reader, the writer's exact form and the disc change.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "fixtures/text_layer_fixture.h"
#include "pc/file_limits.h"
#include "pc/manifest.h"

namespace {

// The hash as manifests record it: 16 hex digits, with the 17th byte for the terminator.
std::string hexOf(const std::string& s) {
    char h[17];
    tdHashHex(tdHash(s.data(), s.size()), h);
    return h;
}

// Gives each test its own temporary folder and a fixed disc id, so the manifests it writes do not
// depend on a real disc.
class ExportWriter : public ::testing::Test {
protected:
    void SetUp() override {
        dir = discTempDir("manifest");
        // This id turns up as the "disc" field in the expected texts below. TearDown passes null
        // so that neither it nor one set by a test reaches the next test.
        expDiscOverride("00112233aabbccdd");
    }
    void TearDown() override {
        expDiscOverride(nullptr);
        discRemoveTree(dir);
    }
    std::string dir;
};

// Known FNV-1a values pin the hash because saved manifests depend on it: under another hash an
// untouched file would no longer match its record and would be taken for an edited one.
TEST_F(ExportWriter, HashIsFnv1a64) {
    EXPECT_EQ(hexOf(""), "cbf29ce484222325");
    EXPECT_EQ(hexOf("a"), "af63dc4c8601ec8c");
    EXPECT_EQ(hexOf("foobar"), "85944171f73967e8");
}

// The outcome follows from three texts: the file on disk, the new bytes and the recorded one. An
// absent file is written, and one equal to the new bytes is kept and recorded. One that matches
// its record is replaced, unless the run is the same. Anything else counts as edited: it stays,
// and the export goes beside it as ".new".
TEST_F(ExportWriter, DecisionTable) {
    struct Case {
        const char* name;
        const char* onDisk;    // null: absent
        const char* recorded;  // text whose hash the old manifest holds; null: none
        // 1 leaves a file that matches its record alone even though the new bytes differ, as in
        // the second row.
        int sameRun;
        const char* wantFile;
        const char* wantNew;  // null: no ".new"
        // An edited file keeps its old record, not the hash of the edit or of the ".new" file.
        // "mine" against a record of "old" is thus still seen as edited on the next run.
        const char* wantRecorded;
        // Each row raises exactly one of these, since one expPut call has one outcome.
        int kept, written, newFiles;
    };
    const Case cases[] = {
        {"absent", nullptr, "old", 1, "new", nullptr, "new", 0, 1, 0},
        {"pristine, same run", "old", "old", 1, "old", nullptr, "old", 1, 0, 0},
        {"already the new bytes", "new", "old", 0, "new", nullptr, "new", 1, 0, 0},
        {"pristine, another run", "old", "old", 0, "new", nullptr, "new", 0, 1, 0},
        {"edited", "mine", "old", 0, "mine", "new", "old", 0, 0, 1},
        {"edited in the same run", "mine", "old", 1, "mine", "new", "old", 0, 0, 1},
        {"nothing recorded", "mine", nullptr, 0, "mine", "new", nullptr, 0, 0, 1},
        {"user edit equals the new export", "new", nullptr, 0, "new", nullptr, "new", 1, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The position in the table names the folder, so no case finds files left by another.
        std::string tree = dir + "/" + std::to_string(&c - cases);
        std::string file = tree + "/sub/a.json";
        ASSERT_EQ(tdMakeDirs((tree + "/sub").c_str()), 0);
        if (c.onDisk) tlSpit(file, c.onDisk);
        TdManifest old{}, next{};
        // Without a record the old manifest stays empty, and a file that differs from the new
        // bytes then counts as the player's.
        if (c.recorded) tdManifestSet(&old, "sub/a.json", hexOf(c.recorded).c_str());
        ExpStats st{};
        int dirty = 0;
        // The sink only points at its parts: expPut looks the path up in `old`, enters the outcome
        // in `next`, and reports through `dirty` and `st`. All of them must outlive the call.
        ExpSink sink{"test", tree.c_str(), &old, &next, &dirty, c.sameRun, &st};
        testing::internal::CaptureStderr();
        EXPECT_EQ(expPut(&sink, "sub/a.json", "new", 3), 0);
        std::string log = testing::internal::GetCapturedStderr();
        EXPECT_EQ(tlSlurp(file), c.wantFile);
        EXPECT_EQ(expFileExists((file + ".new").c_str()), c.wantNew ? 1 : 0);
        if (c.wantNew) {
            EXPECT_EQ(tlSlurp(file + ".new"), c.wantNew);
            EXPECT_NE(log.find("sub/a.json was edited, kept; the new version is sub/a.json.new"), std::string::npos);
        }
        const char* rec = tdManifestFind(&next, "sub/a.json");
        if (c.wantRecorded) {
            ASSERT_NE(rec, nullptr);
            EXPECT_EQ(rec, hexOf(c.wantRecorded));
        } else {
            EXPECT_EQ(rec, nullptr);
        }
        // `next` starts empty, so any entry made in it is a change to save. The row that keeps an
        // unrecorded file adds no entry and leaves the flag at 0.
        EXPECT_EQ(dirty, rec ? 1 : 0);
        EXPECT_EQ(st.kept, c.kept);
        EXPECT_EQ(st.written, c.written);
        EXPECT_EQ(st.newFiles, c.newFiles);
        tdManifestFree(&old);
        tdManifestFree(&next);
    }
}

// The hash of size zero bytes.
std::string zerosHex(uint64_t size) {
    // One shared block of 1 MiB is hashed again and again, so a size far above it needs no buffer
    // of its own.
    static const std::vector<uint8_t> zeros(1 << 20, 0);
    // The hash of no bytes is the starting state for tdHashUpdate, and also the right answer when
    // size is 0. The last step of the loop takes only what remains: 2.5 MiB goes in as two whole
    // blocks and a half.
    uint64_t h = tdHash(nullptr, 0);
    for (uint64_t at = 0; at < size; at += zeros.size())
        h = tdHashUpdate(h, zeros.data(), (size_t)std::min<uint64_t>(zeros.size(), size - at));
    char hex[17];
    tdHashHex(h, hex);
    return hex;
}

// A JSON document or a picture where the export writes one, larger than any
// the export writes (one byte past its kind's limit), is the player's, kept
// without being read, even where the manifest records its bytes; one of
// exactly the limit is read and compared as any other. A raw copy, which is
// of no kind, is compared whatever its size. Every file is sparse zeros.
TEST_F(ExportWriter, AFilePastItsKindsLimitIsThePlayersUnread) {
    const struct {
        const char* name;
        const char* rel;
        uint64_t size;
        bool raw;   // a raw copy of the same bytes, given as a part file
        bool kept;  // the player's, with the export beside it as ".new"
    } cases[] = {
        {"a document of the limit", "a.json", FILE_JSON_MAX, false, false},
        {"a document one byte past it", "a.json", FILE_JSON_MAX + 1ull, false, true},
        {"a picture of the limit", "a.png", FILE_PICTURE_MAX, false, false},
        {"a picture one byte past it", "a.png", FILE_PICTURE_MAX + 1ull, false, true},
        {"a raw copy past them", "raw/a.json", FILE_PICTURE_MAX + 1ull, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string tree = dir + "/" + std::to_string(&c - cases), file = tree + "/" + c.rel;
        // Makes the folder up to the last slash, which for "raw/a.json" is one level below the
        // tree.
        ASSERT_EQ(tdMakeDirs(file.substr(0, file.rfind('/')).c_str()), 0);
        tlSpit(file, "");
        // Growing an empty file this way fills it with zero bytes, which is what zerosHex hashes.
        std::filesystem::resize_file(file, c.size);
        TdManifest old{}, next{};
        // The record matches the file and the run is another one, so by content alone the file
        // would be replaced. Only the size limit can make it the player's.
        tdManifestSet(&old, c.rel, zerosHex(c.size).c_str());
        ExpStats st{};
        int dirty = 0;
        ExpSink sink{"test", tree.c_str(), &old, &next, &dirty, 0, &st};
        testing::internal::CaptureStderr();
        if (c.raw) {
            const std::string part = tree + "/a.part";
            tlSpit(part, "");
            std::filesystem::resize_file(part, c.size);
            // expPutPart takes the hash as a number, so the hex text is read back in base 16. The
            // part holds the same zeros as the file already in place, so nothing counts as edited.
            EXPECT_EQ(expPutPart(&sink, c.rel, part.c_str(), std::stoull(zerosHex(c.size), nullptr, 16), c.size), 0);
        } else {
            EXPECT_EQ(expPut(&sink, c.rel, "new", 3), 0);
        }
        const std::string log = testing::internal::GetCapturedStderr();
        // A replaced file holds the 3 bytes of "new". A kept one has its old size, and so has the
        // raw copy, whose new bytes equal the old ones.
        EXPECT_EQ(std::filesystem::file_size(file), c.kept || c.raw ? c.size : 3u) << log;
        EXPECT_EQ(expFileExists((file + ".new").c_str()), c.kept ? 1 : 0) << log;
        EXPECT_EQ(log.find(" was edited, kept") != std::string::npos, c.kept) << log;
        EXPECT_EQ(st.newFiles, c.kept ? 1 : 0);
        tdManifestFree(&old);
        tdManifestFree(&next);
        // Removed within the loop so that the very large files of one case are gone before the
        // next makes its own.
        std::filesystem::remove_all(tree);
    }
}

TEST_F(ExportWriter, PathsThatLeaveTheTreeAreRefused) {
    TdManifest m{};
    // The tree is one level down, so a path that climbed out of it would land in `dir`, where the
    // check for escape.json looks.
    const std::string inner = dir + "/tree";
    // Null for the dirty flag and the counts is allowed, and one manifest may serve as both the
    // old and the new.
    ExpSink sink{"test", inner.c_str(), &m, &m, nullptr, 0, nullptr};
    // The two lengths sit on either side of the limit: "d/" and TD_MAN_PATH_MAX - 2 letters make
    // exactly the longest path accepted, and the other is one longer.
    const std::string tooLong(TD_MAN_PATH_MAX + 1, 'x'), longest = "d/" + std::string(TD_MAN_PATH_MAX - 2, 'y');
    // Not all of these climb out of the tree: "a/.." ends at the tree itself, and the backslash,
    // the quote and the newline are refused as characters.
    const char* bad[] = {"../escape.json", "a/../../escape.json", "..", "/etc/escape.json", "a\\b.json", "a\nb",
                         "a\"b.json", "", "a/..", tooLong.c_str()};
    for (const char* rel : bad) {
        SCOPED_TRACE(rel);
        testing::internal::CaptureStderr();
        EXPECT_EQ(expPut(&sink, rel, "x", 1), -1);
        const std::string log = testing::internal::GetCapturedStderr();
        // Compares pointers, not text: only the entry taken from `tooLong` has that address, and
        // it alone is refused for its length.
        const char* why = rel == tooLong.c_str() ? ": path too long" : ": not a plain relative path";
        EXPECT_NE(log.find(std::string("refused to write ") + rel + why), std::string::npos) << log;
    }
    EXPECT_FALSE(expFileExists((dir + "/escape.json").c_str()));
    // A refused path leaves no record either, or the manifest would list a file that was never
    // written.
    EXPECT_EQ(m.fileCount, 0);
    // Dots are refused only where ".." is a whole component. Within a name, as three dots, or as a
    // leading "./" they pass.
    const char* good[] = {"a..b.json", "..a/b.json", "x/.../y.json", "./c.json", longest.c_str()};
    for (const char* rel : good) EXPECT_EQ(expPut(&sink, rel, "x", 1), 0) << rel;
    tdManifestFree(&m);
}

// Where an export cannot write (a full disk, a file where its folder should
// be), the first few failures are said, the system's reason with the first
// and wherever it changes, and the rest as their number when the export ends.
TEST_F(ExportWriter, FailedWritesAreSaidAFewTimesThenCounted) {
    // 'f': under a file where a folder should be; 'd': onto a folder.
    tlSpit(dir + "/file", "in the folder's place");
    struct Run {
        // One letter for each write, in order, and every one of them must fail.
        const char* writes;
        std::vector<std::string> said;  // each "<n> <reason or nothing>"
        int more;                       // the count at the end, 0: no count line
    };
    const std::string forty(40, 'f');
    // Three failures are said and the rest counted, so forty leave 37. In "fdfdd" the reason
    // changes at the second and the third write and is given each time; the last two are only
    // counted. In "ddff" the second line repeats the reason before it and so leaves it out.
    const Run runs[] = {
        {"f", {"0 Not a directory"}, 0},
        {"fff", {"0 Not a directory", "1", "2"}, 0},
        {"ffff", {"0 Not a directory", "1", "2"}, 1},
        {forty.c_str(), {"0 Not a directory", "1", "2"}, 37},
        {"fdfdd", {"0 Not a directory", "1 Is a directory", "2 Not a directory"}, 2},
        {"ddff", {"0 Is a directory", "1", "2 Not a directory"}, 1},
    };
    for (const Run& run : runs) {
        SCOPED_TRACE(run.writes);
        TdManifest m{};
        const std::string under = dir + "/file", onto = dir + "/tree";
        // The root of this sink is a plain file, so no folder can be made under it. The other
        // sink's root is a real folder whose targets are themselves folders.
        ExpSink blocked{"test", under.c_str(), &m, &m, nullptr, 0, nullptr};
        ExpSink folders{"test", onto.c_str(), &m, &m, nullptr, 0, nullptr};
        std::string want;
        for (size_t i = 0; i < run.said.size(); i++) {
            const std::string& s = run.said[i];
            // An entry without a space has no reason. find then gives npos, and adding 1 wraps to
            // 0, so `reason` holds the whole entry; the line that appends it tests for the space
            // first.
            const std::string rel = "f" + std::to_string(i) + ".bin", reason = s.substr(s.find(' ') + 1);
            want += run.writes[i] == 'f' ? "[test] cannot create the folder of " + under + "/" + rel
                                         : "[test] cannot write " + onto + "/" + rel;
            want += (s.find(' ') != std::string::npos ? ": " + reason : "") + "\n";
        }
        if (run.more) want += "[test] ... and " + std::to_string(run.more) + " more files could not be written\n";
        testing::internal::CaptureStderr();
        for (size_t i = 0; run.writes[i]; i++) {
            const std::string rel = "f" + std::to_string(i) + ".bin";
            // Writing a file inside makes "f<i>.bin" itself a folder, so the `folders` sink cannot
            // put a file there.
            ASSERT_TRUE(discWriteFile(onto + "/" + rel + "/inside", {'x'}));
            EXPECT_EQ(expPut(run.writes[i] == 'f' ? &blocked : &folders, rel.c_str(), "x", 1), -1) << i;
        }
        // Ending another export must print nothing and leave the count of "test" alone; the exact
        // comparison below would show either.
        expWriteFaultsEnd("other");
        // The end also starts the count over: the next run uses the same tag and expects its first
        // failure to be said in full.
        expWriteFaultsEnd("test");
        EXPECT_EQ(testing::internal::GetCapturedStderr(), want);
        tdManifestFree(&m);
        // Clears the folders made for this run, so the next starts from an empty tree.
        discRemoveTree(onto);
    }
}

// Files a disc image cut short cannot give are said as the failed writes
// are: the first few whole, the rest as their number when the export ends,
// on their own channel and apart from the writes' count.
TEST_F(ExportWriter, FailedReadsAreSaidAFewTimesThenCounted) {
    // The rows with plain numbers pin the limit at 3: 183 reads leave 180 unsaid, and 5 reads with
    // 4 writes leave 2 and 1. When both kinds overflow, the line for the writes comes first.
    const struct {
        int reads, writes;
        const char* tail;  // after the lines said whole
    } runs[] = {
        {1, 0, ""},
        {EXP_FAULTS_SHOWN, 0, ""},
        {EXP_FAULTS_SHOWN + 1, 0, "[test] ... and 1 more files could not be read from the disc\n"},
        {183, 0, "[test] ... and 180 more files could not be read from the disc\n"},
        {5, 4,
         "[test] ... and 1 more files could not be written\n[test] ... and 2 more files could not be read from the "
         "disc\n"},
    };
    for (const auto& run : runs) {
        SCOPED_TRACE(run.reads);
        std::string want;
        testing::internal::CaptureStderr();
        // The two channels fail in turn, so a count shared between them would run out early and
        // drop lines that are expected here.
        for (int i = 0; i < run.reads; i++) {
            expReadFault("test", "cannot read F%d.BIN from the disc", i);
            expReadFault("other", "cannot read O%d.BIN from the disc", i);
            if (i < EXP_FAULTS_SHOWN)
                want += "[test] cannot read F" + std::to_string(i) + ".BIN from the disc\n[other] cannot read O" +
                        std::to_string(i) + ".BIN from the disc\n";
        }
        for (int i = 0; i < run.writes; i++) {
            // An error number of 0 means there is no system reason, and the line ends after the
            // name.
            expWriteFault("test", 0, "cannot write W%d", i);
            if (i < EXP_FAULTS_SHOWN) want += "[test] cannot write W" + std::to_string(i) + "\n";
        }
        // One call closes both counts of its channel, writes and reads. Nothing about "other" may
        // appear yet, although its reads overflowed as well.
        expWriteFaultsEnd("test");
        const std::string got = testing::internal::GetCapturedStderr();
        EXPECT_EQ(got, want + run.tail);
        testing::internal::CaptureStderr();
        expWriteFaultsEnd("other");
        const std::string other = testing::internal::GetCapturedStderr();
        // This channel had reads but no failed writes, so at most the one line about reads comes
        // out.
        EXPECT_EQ(other, run.reads > EXP_FAULTS_SHOWN ? "[other] ... and " + std::to_string(run.reads - EXP_FAULTS_SHOWN) +
                                                            " more files could not be read from the disc\n"
                                                      : std::string());
    }
}

// Entries come out in the order they were set, not sorted: "b/x.wav" stays ahead of "a.wav". The
// exporter versions go in as text and are written as bare numbers, while an empty group is written
// as {} on its own line.
TEST_F(ExportWriter, WriterFormAndReaderRoundTrip) {
    TdManifest m{};
    // Sets the topic and takes the disc id from the override, which is why both appear in the text
    // without being set here.
    expManInit(&m, "audio");
    tdKvSet(&m.exporter, "audio", "3");
    tdKvSet(&m.exporter, "bank", "12");
    tdManifestSet(&m, "b/x.wav", "0123456789abcdef");
    tdManifestSet(&m, "a.wav", "fedcba9876543210");
    // What the reader would refuse is never stored, so the text below reads back.
    EXPECT_EQ(tdManifestSet(&m, "q\"uote.wav", "0123456789abcdef"), -1);
    EXPECT_EQ(tdManifestSet(&m, "c.wav", "back\\slash"), -1);
    EXPECT_EQ(tdKvSet(&m.names, "name", "say \"hi\""), -1);
    EXPECT_EQ(tdKvSet(&m.exporter, "tab\there", "1"), -1);
    char* text = tdManifestFormat(&m);
    ASSERT_NE(text, nullptr);
    EXPECT_STREQ(text,
                 "{\n"
                 "  \"format\": \"asset-manifest-v1\",\n"
                 "  \"topic\": \"audio\",\n"
                 "  \"exporter\": {\n"
                 "    \"audio\": 3,\n"
                 "    \"bank\": 12\n"
                 "  },\n"
                 "  \"disc\": \"00112233aabbccdd\",\n"
                 "  \"names\": {},\n"
                 "  \"files\": {\n"
                 "    \"b/x.wav\": \"0123456789abcdef\",\n"
                 "    \"a.wav\": \"fedcba9876543210\"\n"
                 "  }\n"
                 "}\n");
    TdManifest back{};
    char err[160];
    ASSERT_EQ(tdManifestParse(text, strlen(text), &back, err, sizeof err), 0) << err;
    // The manifest read back has to count as the same run as the one written, or an unchanged
    // export would look like a new one after each save.
    EXPECT_EQ(tdManifestSameRun(&m, &back), 1);
    EXPECT_STREQ(tdManifestFind(&back, "a.wav"), "fedcba9876543210");
    EXPECT_EQ(back.fileCount, 2);
    // The caller owns the formatted text and frees it apart from the manifest.
    free(text);
    tdManifestFree(&m);
    tdManifestFree(&back);
}

TEST_F(ExportWriter, ReaderRefusals) {
    // A correct start, so that a case built on it can only be refused for what follows.
    const char* head = "{\"format\": \"asset-manifest-v1\", ";
    struct Case {
        std::string text;
        const char* msg;
    };
    // Each text breaks one rule and must get that rule's own message. A version with a leading
    // zero or a sign is refused, as is a topic of 32 characters. "inputs" is a field the reader
    // knows, so a wrong value there is "bad inputs" and not an unknown field.
    const Case cases[] = {
        {"[]", "manifest: not a JSON object"},
        {std::string(head) + "\"files\": {}, \"extra\": 1}", "manifest: unknown field (an old manifest?)"},
        {std::string(head) + "\"files\": {\"a\\\\b\": \"00\"}}", "manifest: bad file entry"},
        {"{\"format\": \"asset-manifest-v2\", \"files\": {}}", "manifest: format is not asset-manifest-v1"},
        {std::string(head) + "\"exporter\": {\"a\": 01}, \"files\": {}}", "manifest: bad exporter"},
        {std::string(head) + "\"exporter\": {\"a\": -1}, \"files\": {}}", "manifest: bad exporter"},
        {std::string(head) + "\"topic\": \"" + std::string(32, 't') + "\", \"files\": {}}", "manifest: bad topic"},
        {std::string(head) + "\"inputs\": {\"a\": 1}, \"files\": {}}", "manifest: bad inputs"},
        {"{\"format\": \"asset-manifest-v1\"}", "manifest: missing format or files"},
        {std::string(head) + "\"files\": {}} x", "manifest: text after the object"},
        {std::string(head) + "\"files\": {} \"disc\": \"\"}", "manifest: bad field"},
    };
    for (const Case& c : cases) {
        TdManifest m{};
        char err[160] = "";
        EXPECT_EQ(tdManifestParse(c.text.data(), c.text.size(), &m, err, sizeof err), -1) << c.text;
        EXPECT_STREQ(err, c.msg) << c.text;
        // A refused text leaves no file entries behind, so a caller that goes on has an empty
        // manifest and not half of one.
        EXPECT_EQ(m.fileCount, 0);
    }
}

TEST_F(ExportWriter, AnotherDiscDropsTheExporterVersionsButKeepsTheFiles) {
    std::string path = dir + "/audio/manifest.json";
    ExpManifest em;
    // No manifest exists at this path yet; opening starts an empty one, which is not dirty because
    // nothing in it needs saving.
    expManOpen(&em, "test", path.c_str(), "audio");
    EXPECT_EQ(em.dirty, 0);
    expManMark(&em, "audio", 2);
    expManSet(&em, "a.wav", "0123456789abcdef");
    ASSERT_EQ(expManSave(&em, 1), 0);
    expManFree(&em);

    // Opened again with the same disc, the saved mark still counts for version 2 and there is
    // nothing to write.
    expManOpen(&em, "test", path.c_str(), "audio");
    EXPECT_EQ(em.dirty, 0);
    EXPECT_EQ(expManIsCurrent(&em, "audio", 2), 1);
    expManFree(&em);

    // Only the disc id changes from here; the file on disk is the one saved above.
    expDiscOverride("ffffffffffffffff");
    expManOpen(&em, "test", path.c_str(), "audio");
    // Opening alone makes the manifest dirty, because its disc id and its marks no longer agree
    // with what is saved.
    EXPECT_EQ(em.dirty, 1);
    // The mark is gone although the version is the same, so the exporter runs again for the new
    // disc.
    EXPECT_EQ(expManIsCurrent(&em, "audio", 2), 0);
    // The file hashes must survive the change: without them the files from the first disc would
    // have no record and would be taken for the player's.
    EXPECT_STREQ(tdManifestFind(&em.man, "a.wav"), "0123456789abcdef");
    EXPECT_STREQ(em.man.disc, "ffffffffffffffff");
    expManFree(&em);

    // A manifest with a field the reader does not know is not an error to stop at. It is reported
    // with the reader's own message, and the open goes on with no files.
    tlSpit(path, "{\"format\": \"asset-manifest-v1\", \"old\": 1, \"files\": {}}");
    testing::internal::CaptureStderr();
    expManOpen(&em, "test", path.c_str(), "audio");
    std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("manifest is not asset-manifest-v1 (manifest: unknown field (an old manifest?)); regenerating"),
              std::string::npos)
        << log;
    EXPECT_EQ(em.man.fileCount, 0);
    expManFree(&em);
}

// A mark taken back is gone from the saved manifest and the others stay, in
// their order, whether it was first, in the middle or last; taking back a
// mark that is not there changes nothing and writes nothing.
TEST_F(ExportWriter, AMarkTakenBackIsGoneFromTheSavedManifest) {
    const std::string path = dir + "/raw/manifest.json";
    // The null and the empty key are cases like "d": they match no mark.
    const struct {
        const char* key;
        const char* left;  // the marks read back, in order
        int dirty;
    } cases[] = {
        {"a", "b c", 1},
        {"b", "a c", 1},
        {"c", "a b", 1},
        {"d", "a b c", 0},
        {"", "a b c", 0},
        {nullptr, "a b c", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key ? c.key : "(null)");
        ExpManifest em;
        expManOpen(&em, "test", path.c_str(), "raw");
        for (const char* k : {"a", "b", "c"}) expManMark(&em, k, 1);
        // Saving first clears the dirty flag, so what is read after the unmark comes from the
        // unmark alone.
        ASSERT_EQ(expManSave(&em, 1), 0);
        expManUnmark(&em, c.key);
        EXPECT_EQ(em.dirty, c.dirty);
        ASSERT_EQ(expManSave(&em, 1), 0);
        expManFree(&em);
        // Opened again, so the marks listed below are those in the file and not the ones still in
        // memory.
        expManOpen(&em, "test", path.c_str(), "raw");
        std::string left;
        for (int i = 0; i < em.man.exporter.count; i++) left += (i ? " " : "") + std::string(em.man.exporter.items[i].key);
        EXPECT_EQ(left, c.left);
        expManFree(&em);
        // The next case opens the same path and would otherwise start with the marks left by this
        // one. The result also shows that the file was there.
        ASSERT_EQ(remove(path.c_str()), 0);
    }
    EXPECT_EQ(tdKvRemove(nullptr, "a"), 0);
}

// A path longer than the manifest keeps is said and not cut: the cut path
// would name another file.
TEST_F(ExportWriter, AManifestPathTooLongToKeepIsSaidAndNotCut) {
    ExpManifest em;
    // The folder, the slash and the filler add up to exactly sizeof em.path, one byte more than
    // fits beside the terminator.
    const std::string path = dir + "/" + std::string(sizeof em.path - dir.size() - 1, 'm');
    ASSERT_EQ(path.size(), sizeof em.path);
    testing::internal::CaptureStderr();
    expManOpen(&em, "test", path.c_str(), "audio");
    expManSet(&em, "a.wav", "0123456789abcdef");
    // The save fails without trying to write: the log has the message about the length and no
    // "cannot write".
    EXPECT_EQ(expManSave(&em, 1), -1);
    const std::string log = testing::internal::GetCapturedStderr();
    expManFree(&em);
    EXPECT_NE(log.find("path too long (1300 bytes): " + dir), std::string::npos) << log;
    EXPECT_EQ(log.find("cannot write"), std::string::npos) << log;
}

TEST_F(ExportWriter, IndexFindsEveryEntryAfterGrowthAndDrops) {
    TdManifest m{};
    for (int i = 0; i < 300; i++) ASSERT_EQ(tdManifestSet(&m, ("f" + std::to_string(i)).c_str(), "00"), 0);
    // Setting a path again replaces its hash and adds no entry, so the count stays at 300.
    ASSERT_EQ(tdManifestSet(&m, "f7", "11"), 0);
    EXPECT_EQ(m.fileCount, 300);
    // Drops the names whose digits begin with 1: f1, f10 to f19 and f100 to f199, which is 1 + 10
    // + 100 = 111.
    int dropped = tdManifestDrop(&m, [](const char* p, void*) { return p[1] == '1' ? 1 : 0; }, nullptr);
    EXPECT_EQ(dropped, 111);
    // Dropping moves entries to new places, so each name is looked up again: the kept ones must be
    // found and the dropped ones must not.
    for (int i = 0; i < 300; i++) {
        std::string p = "f" + std::to_string(i);
        EXPECT_EQ(tdManifestFind(&m, p.c_str()) != nullptr, p[1] != '1') << p;
    }
    EXPECT_STREQ(tdManifestFind(&m, "f7"), "11");
    // The entries left close up in their old order, so f2 follows f0 once f1 is gone.
    EXPECT_STREQ(m.files[0].path, "f0");
    EXPECT_STREQ(m.files[1].path, "f2");
    EXPECT_EQ(tdManifestSet(&m, std::string(TD_MAN_PATH_MAX + 1, 'p').c_str(), "00"), -1);
    tdManifestFree(&m);
}

// A tree's worth of entries (paths up to the longest accepted, hashes of
// every length) goes out in the writer's exact form, reads back in the same
// order, and carries into a new run's manifest behind its own entries.
TEST_F(ExportWriter, LargeManifestReadsBackAndWritesIdentically) {
    const int kCount = 10000;
    TdManifest m{};
    expManInit(&m, "images");
    tdKvSet(&m.exporter, "images", "13");
    // A negative number and one past the limit are refused, and the manifest can still be used
    // afterwards.
    ASSERT_EQ(tdManifestReserve(&m, -1), -1);
    ASSERT_EQ(tdManifestReserve(&m, TD_MAN_FILES_MAX + 1), -1);
    ASSERT_EQ(tdManifestReserve(&m, 100), 0);
    std::vector<std::pair<std::string, std::string>> want;
    std::string files;
    for (int i = 0; i < kCount; i++) {
        std::string path = "d" + std::to_string(i % 97) + "/f" + std::to_string(i) + ".png";
        // Ten of the paths (7, 1007 and so on) are padded to exactly the longest length accepted.
        if (i % 1000 == 7) path += std::string(TD_MAN_PATH_MAX - path.size(), 'x');
        char h[17];
        tdHashHex(tdHash(&i, sizeof i), h);
        // Cuts the hash to i % (TD_MAN_HASH_MAX + 1) characters, so every length from none to the
        // longest occurs. Entry 0 has an empty hash and must still be kept.
        const std::string hash(h, (size_t)(i % (TD_MAN_HASH_MAX + 1)));
        ASSERT_EQ(tdManifestSet(&m, path.c_str(), hash.c_str()), 0) << path;
        want.emplace_back(path, hash);
        // Builds the expected text alongside the manifest; the last entry has no comma after it.
        files += "    \"" + path + "\": \"" + hash + "\"" + (i + 1 < kCount ? ",\n" : "\n");
    }
    ASSERT_EQ(tdManifestReserve(&m, 2 * kCount), 0);  // growing after the entries keeps them found
    EXPECT_STREQ(tdManifestFind(&m, want[4321].first.c_str()), want[4321].second.c_str());
    char* text = tdManifestFormat(&m);
    ASSERT_NE(text, nullptr);
    const std::string expected = "{\n  \"format\": \"asset-manifest-v1\",\n  \"topic\": \"images\",\n"
                                 "  \"exporter\": {\n    \"images\": 13\n  },\n"
                                 "  \"disc\": \"00112233aabbccdd\",\n  \"names\": {},\n  \"files\": {\n" +
                                 files + "  }\n}\n";
    // Compared as a plain truth value so that a mismatch does not print both texts of 10000
    // entries.
    EXPECT_TRUE(expected == text) << "the written form differs";

    const std::string path = dir + "/images/manifest.json";
    ASSERT_EQ(expManWrite("test", path.c_str(), &m), 0);
    TdManifest back{};
    ASSERT_EQ(expManRead("test", path.c_str(), &back), 1);
    ASSERT_EQ(back.fileCount, kCount);
    // ASSERT stops at the first difference, where EXPECT could report thousands. The order and the
    // lookup are checked apart, since either can go wrong alone.
    for (int i = 0; i < kCount; i++) {
        ASSERT_STREQ(back.files[i].path, want[(size_t)i].first.c_str()) << i;
        ASSERT_STREQ(tdManifestFind(&back, want[(size_t)i].first.c_str()), want[(size_t)i].second.c_str()) << i;
    }
    char* again = tdManifestFormat(&back);
    ASSERT_NE(again, nullptr);
    // Writing what was read gives the same bytes, so saving an unchanged manifest does not alter
    // the file.
    EXPECT_STREQ(again, text);

    // The same entries on one line: no line ends to size by, read all the same.
    std::string flat = expected;
    flat.erase(std::remove(flat.begin(), flat.end(), '\n'), flat.end());
    TdManifest oneLine{};
    char err[160] = "";
    ASSERT_EQ(tdManifestParse(flat.data(), flat.size(), &oneLine, err, sizeof err), 0) << err;
    EXPECT_EQ(oneLine.fileCount, kCount);
    EXPECT_STREQ(oneLine.files[kCount - 1].path, want.back().first.c_str());

    TdManifest next{};
    expManInit(&next, "images");
    ASSERT_EQ(tdManifestSet(&next, "new.png", "1111111111111111"), 0);
    // This path is also in the manifest to be carried, so the two compete for it.
    ASSERT_EQ(tdManifestSet(&next, want[5].first.c_str(), "2222222222222222"), 0);
    expManCarry(&next, &back);
    // Two entries of its own and 10000 carried, less the one path both have, make 10001.
    ASSERT_EQ(next.fileCount, kCount + 1);
    EXPECT_STREQ(next.files[0].path, "new.png");
    // The entry of the new run wins over the carried one.
    EXPECT_STREQ(tdManifestFind(&next, want[5].first.c_str()), "2222222222222222");
    // Carried entries start at index 2, behind the two already there, and keep their old order.
    // Entry 5 is skipped because it stands at index 1.
    for (int i = 0, at = 2; i < kCount; i++) {
        if (i == 5) continue;
        ASSERT_STREQ(next.files[at++].path, want[(size_t)i].first.c_str()) << i;
    }
    free(text);
    free(again);
    tdManifestFree(&m);
    tdManifestFree(&back);
    tdManifestFree(&oneLine);
    tdManifestFree(&next);
}

}  // namespace
