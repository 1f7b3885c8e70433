/*
 * Checks how a disc image is found, judged and remembered at the start of the program, and how
 * refusals are worded. The tests begin with the checks for images, cue sheets, boot lines,
 * directories, paths and log names, using real files in a temporary folder or plain text in
 * memory. Later ones run the whole start in a child process, because it changes the environment
 * and sends the output to a log. The child's exit code, a result file and the log then carry its
 * outcome back to the parent. Dialog programs are stood in for by small shell scripts placed on
 * PATH.
 */
#include "pc/cd_host.h"
#include "pc/disc_picker.h"
#include "pc/port_paths.h"
#include "pc/settings.h"
#include "pc/tinyfd.h"

#include "fixtures/child_deadline.h"
#include "fixtures/disc_builder.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

std::vector<uint8_t> pickerBytesOf(const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); }

// A file that is missing or cannot be read gives an empty string, the same as an empty file.
// PlayerStart::start relies on this: a refused start writes no result file and so reads back as
// "".
std::string readText(const std::string& path) {
    std::vector<uint8_t> b;
    return discReadFile(path, &b) ? std::string(b.begin(), b.end()) : std::string();
}

// A raw image whose SYSTEM.CNF boots bootName; base + ".bin" and ".cue".
DiscImage rawImage(const std::string& base, const std::string& bootName) {
    DiscSpec s;
    s.files.push_back(discFile("SYSTEM.CNF", pickerBytesOf(discSystemCnf(bootName))));
    s.files.push_back(discFile(bootName, discPattern(4000, 1)));
    DiscImage img;
    std::string err;
    // EXPECT and not ASSERT, because a gtest ASSERT returns without a value and cannot be used in
    // a function that returns one. After a failure the caller still gets img, as far as it was
    // filled.
    EXPECT_TRUE(discBuild(s, base, &img, &err)) << err;
    return img;
}

// Makes a plain image of 2048-byte sectors whose SYSTEM.CNF boots the same name as the accepted
// raw images. A refusal of it is therefore about the sector format and not about which disc it is.
// The source tree stays behind in dir + "/tree".
std::string cookedIso(const std::string& dir) {
    EXPECT_TRUE(discWriteFile(dir + "/tree/SYSTEM.CNF", pickerBytesOf(discSystemCnf("SLES_084.17"))));
    EXPECT_TRUE(discXorrisoIso(dir + "/tree", dir + "/cooked.iso"));
    return dir + "/cooked.iso";
}

// Gives each test a temporary folder of its own, made before it and removed with its contents
// afterwards, so files left by one test cannot change the verdicts of another.
class DiscPicker : public ::testing::Test {
  protected:
    std::string dir;
    void SetUp() override { dir = discTempDir("picker"); }
    void TearDown() override { discRemoveTree(dir); }
};

TEST_F(DiscPicker, ImageVerdicts) {
    DiscImage good = rawImage(dir + "/good game", "SLES_084.17");
    DiscImage us = rawImage(dir + "/us", "SLUS_012.34");
    DiscSpec noCnf;
    noCnf.files.push_back(discFile("README.TXT", pickerBytesOf("hello")));
    DiscImage plain;
    ASSERT_TRUE(discBuild(noCnf, dir + "/plain", &plain, nullptr));
    std::string iso = cookedIso(dir);
    ASSERT_TRUE(discWriteFile(dir + "/noise.bin", discPattern(100000, 9)));
    ASSERT_TRUE(discWriteFile(dir + "/nofile.cue", pickerBytesOf("TRACK 01 MODE2/2352\n")));
    ASSERT_TRUE(discWriteFile(dir + "/lost.cue", pickerBytesOf("FILE \"gone.bin\" BINARY\n")));
    // As common tools write them: a byte-order mark, CRLF line ends, keywords in lower case.
    ASSERT_TRUE(discWriteFile(dir + "/marked.cue",
                              pickerBytesOf("\xEF\xBB\xBF" "file \"good game.bin\" binary\r\n  track 01 mode2/2352\r\n")));
    // The descriptor has to stay open until the cases have run, since the /proc/self/fd path built
    // from it names the image only while it is open.
    int fd = open(good.bin.c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    std::string procPath = "/proc/self/fd/" + std::to_string(fd);

    const struct {
        std::string path;
        DpResult verdict;
        std::string bin, boot;
    } cases[] = {
        {good.cue, DP_OK, good.bin, ""},
        {good.bin, DP_OK, good.bin, ""},
        {procPath, DP_OK, procPath, ""},
        {us.cue, DP_OTHER_DISC, us.bin, "SLUS_012.34"},
        {plain.bin, DP_NOT_PS1, plain.bin, ""},
        {iso, DP_COOKED_ISO, iso, ""},
        {dir + "/noise.bin", DP_NOT_PS1, dir + "/noise.bin", ""},
        {dir + "/nofile.cue", DP_BAD_CUE, "", ""},
        {dir + "/marked.cue", DP_OK, good.bin, ""},
        {dir + "/lost.cue", DP_CANT_OPEN, dir + "/gone.bin", ""},
        {dir + "/missing.bin", DP_CANT_OPEN, dir + "/missing.bin", ""},
        {dir + "/missing.cue", DP_CANT_OPEN, "", ""},
    };
    for (const auto& c : cases) {
        // boot starts as "x" so that an empty expectation proves the call cleared it. Only the
        // DP_OTHER_DISC case expects a name there; an accepted disc reports none, although its
        // SYSTEM.CNF has one.
        char bin[1024] = "", boot[64] = "x";
        EXPECT_EQ(dpCheckImage(c.path.c_str(), bin, sizeof bin, boot, sizeof boot), c.verdict) << c.path;
        // The image path is compared only where a case states one. The rows for nofile.cue and
        // missing.cue give none, as no image name could be read from them.
        if (!c.bin.empty()) {
            EXPECT_EQ(bin, c.bin) << c.path;
        }
        EXPECT_EQ(boot, c.boot) << c.path;
    }
    char small[8], boot[64];
    // Eight bytes cannot hold the image's path, so even a good image is answered with DP_CANT_OPEN
    // and not with a shortened path that would name another file.
    EXPECT_EQ(dpCheckImage(good.bin.c_str(), small, sizeof small, boot, sizeof boot), DP_CANT_OPEN);
    close(fd);
}

TEST_F(DiscPicker, VerdictMessagesInEnglishAndSpanish) {
    // The detected name is an optional part of the text: with a null or an empty one, the sentence
    // "Detected disc" is dropped whole. For DP_BAD_CUE the same argument carries the reason and is
    // placed after the colon.
    const struct {
        DpResult verdict;
        int spanish;
        const char* detected;
        const char* text;
    } cases[] = {
        {DP_OK, 0, nullptr, ""},
        {DP_CANT_OPEN, 0, nullptr, "The file could not be opened. Check that it exists and that you can read it."},
        {DP_NOT_PS1, 1, nullptr, "Ese archivo no es una imagen de disco de PlayStation."},
        {DP_COOKED_ISO, 0, nullptr,
         "This image is not in the format the game needs (2352-byte sectors, such as a .bin with its .cue). A "
         "2048-byte-per-sector .iso will not work."},
        {DP_OTHER_DISC, 0, "SLUS_012.34", "That disc is not Orvandel (Europe). Detected disc: SLUS_012.34."},
        {DP_OTHER_DISC, 1, "SLUS_012.34", "Ese disco no es Orvandel (Europa). Disco detectado: SLUS_012.34."},
        {DP_OTHER_DISC, 1, "", "Ese disco no es Orvandel (Europa)."},
        {DP_OTHER_DISC, 0, nullptr, "That disc is not Orvandel (Europe)."},
        {DP_BAD_CUE, 0, "line 2: x", "That cue sheet cannot be used: line 2: x."},
        {DP_BAD_CUE, 1, "línea 2: x", "Esa hoja .cue no se puede usar: línea 2: x."},
    };
    for (const auto& c : cases) {
        char out[512];
        EXPECT_STREQ(dpMessage(c.verdict, c.spanish, c.detected, out, sizeof out), c.text);
    }
    char out[512];
    EXPECT_STREQ(dpNoDiscMessage(0, "/sdcard/qzk", out, sizeof out),
                 "The disc image was not found. Copy your Orvandel (Europe) disc, a .bin with its .cue, to the "
                 "phone's folder:\n/sdcard/qzk (over USB from a PC) and restart the game.");
    // Without a folder to show, the message loses its path line and keeps the rest of the
    // instruction.
    EXPECT_STREQ(dpNoDiscMessage(1, nullptr, out, sizeof out),
                 "No se encontró la imagen del disco. Copia tu disco de Orvandel (Europa), un .bin con su .cue, a la "
                 "carpeta del teléfono (por USB desde una PC) y reinicia el juego.");
}

TEST_F(DiscPicker, CueSheetNamesItsImage) {
    // A name of 512 characters is one over the 511 that the message for this fault allows. The REM
    // line before it makes the expected line number 2, not 1.
    const std::string longName = "REM\nFILE " + std::string(512, 'n') + " BINARY\n";
    // Each row is a sheet's text and the sheet's own path, which supplies the folder placed before
    // the image name. For DP_CUE_NO_FILE the line is the number of lines read: an empty text gives
    // 0, and a last line without an end still counts, so the four-line row gives 4. With two FILE
    // lines, the first one decides.
    const struct {
        std::string text;
        const char* cuePath;
        int ok;
        const char* image;
        DpCueFault fault;
        int line;
    } cases[] = {
        {"FILE \"my game (EU).bin\" BINARY\n", "/discs/a b/game.cue", 1, "/discs/a b/my game (EU).bin", DP_CUE_NAMED, 1},
        {"REM x\n\t file game.bin BINARY\r\n", "/d/game.cue", 1, "/d/game.bin", DP_CUE_NAMED, 2},
        {"FILE\tgame.bin BINARY\n", "game.cue", 1, "game.bin", DP_CUE_NAMED, 1},
        // A name that leaves the sheet's folder, absolute or through "..", is refused.
        {"FILE /abs/game.bin BINARY\n", "/d/game.cue", 0, "", DP_CUE_LEAVES, 1},
        {"REM\nFILE \"C:\\discs\\game.bin\" BINARY\n", "/d/game.cue", 0, "", DP_CUE_LEAVES, 2},
        {"FILE \"\\\\server\\game.bin\" BINARY\n", "/d/game.cue", 0, "", DP_CUE_LEAVES, 1},
        {"FILE ../game.bin BINARY\n", "/d/game.cue", 0, "", DP_CUE_LEAVES, 1},
        {"FILE \"sub/../../etc/passwd\" BINARY\n", "game.cue", 0, "", DP_CUE_LEAVES, 1},
        {"FILE \"sub\\..\\game.bin\" BINARY\n", "/d/game.cue", 0, "", DP_CUE_LEAVES, 1},
        {"FILE sub/.. BINARY\n", "/d/game.cue", 0, "", DP_CUE_LEAVES, 1},
        // Dots that are part of a name, and a subfolder, stay inside.
        {"FILE \"..game (1).bin\" BINARY\n", "/d/game.cue", 1, "/d/..game (1).bin", DP_CUE_NAMED, 1},
        {"FILE \"sub dir/a..b/game.bin\" BINARY\n", "/d/game.cue", 1, "/d/sub dir/a..b/game.bin", DP_CUE_NAMED, 1},
        {"FILE ./game.bin BINARY\n", "/d/game.cue", 1, "/d/./game.bin", DP_CUE_NAMED, 1},
        {"FILE game.bin BINARY\n", "C:\\d\\game.cue", 1, "C:\\d\\game.bin", DP_CUE_NAMED, 1},
        {"FILE a.bin BINARY\nFILE b.bin BINARY\n", "/d/game.cue", 1, "/d/a.bin", DP_CUE_NAMED, 1},
        // The UTF-8 byte-order mark, with CRLF line ends and keywords in lower case.
        {"\xEF\xBB\xBF" "file \"game.bin\" binary\r\n", "/d/game.cue", 1, "/d/game.bin", DP_CUE_NAMED, 1},
        {"\xEF\xBB\xBFREM a\r\nREM b\r\nFILE game.bin BINARY\r\n", "/d/game.cue", 1, "/d/game.bin", DP_CUE_NAMED, 3},
        {"FILE \"open.bin BINARY\nTRACK 01\n", "/d/game.cue", 0, "", DP_CUE_OPEN_QUOTE, 1},
        {"REM\r\nFILE \"open.bin BINARY\r\n", "/d/game.cue", 0, "", DP_CUE_OPEN_QUOTE, 2},
        {"FILE \"" + std::string(30, 'q'), "/d/game.cue", 0, "", DP_CUE_OPEN_QUOTE, 1},
        {"FILE \"\" BINARY\n", "/d/game.cue", 0, "", DP_CUE_NO_NAME, 1},
        {"REM\nREM\nFILE\r\n", "/d/game.cue", 0, "", DP_CUE_NO_NAME, 3},
        {"FILES game.bin\n", "/d/game.cue", 0, "", DP_CUE_NO_FILE, 1},
        {"TRACK 01 MODE2/2352\n", "/d/game.cue", 0, "", DP_CUE_NO_FILE, 1},
        {"REM a\r\nREM b\r\n\r\nTRACK 01 MODE2/2352", "/d/game.cue", 0, "", DP_CUE_NO_FILE, 4},
        {"", "/d/game.cue", 0, "", DP_CUE_NO_FILE, 0},
        {"\xFF\xFE" "F", "/d/game.cue", 0, "", DP_CUE_UTF16, 1},
        {"\xFE\xFF", "/d/game.cue", 0, "", DP_CUE_UTF16, 1},
        {longName, "/d/x.cue", 0, "", DP_CUE_LONG_NAME, 2},
    };
    for (const auto& c : cases) {
        char out[1024] = "";
        // Starts with a fault and a line that no row expects, so a path through dpCueBin that
        // forgot to fill in either one would fail here.
        DpCueWhy why{DP_CUE_FAULTS, -1};
        EXPECT_EQ(dpCueBin(c.text.c_str(), c.cuePath, out, sizeof out, &why), c.ok) << c.text;
        EXPECT_EQ(why.fault, c.fault) << c.text;
        EXPECT_EQ(why.line, c.line) << c.text;
        if (c.ok) {
            EXPECT_STREQ(out, c.image) << c.text;
        }
    }
    char out[2048];
    DpCueWhy why{};
    EXPECT_EQ(dpCueBin("FILE game.bin\n", "/d/x.cue", out, 10, &why), 0);  // "/d/game.bin" needs 12
    EXPECT_EQ(why.fault, DP_CUE_LONG_PATH);
    // "/d/game.bin" has 11 characters and its terminator makes 12, so this room fits exactly; the
    // call above had 10 and was refused without a shortened path. The reason argument can be left
    // out.
    EXPECT_EQ(dpCueBin("FILE game.bin\n", "/d/x.cue", out, 12), 1);
}

// A cue sheet that names no image it can use is refused for what it is, the
// line at fault and why, never as "not a disc image": in the log's English
// and in the player's language.
TEST_F(DiscPicker, RefusedCueSheetsSayTheirLineAndWhy) {
    // REM lines of 66 bytes are added until the text is longer than DP_CUE_READ. The valid FILE
    // line that follows then lies beyond what is read, and the sheet must be refused for its size,
    // not for lacking such a line.
    std::string large;
    while (large.size() <= DP_CUE_READ) large += "REM " + std::string(60, 'r') + "\r\n";
    large += "FILE game.bin BINARY\r\n";
    // Texts that hold zero bytes are built with an explicit length or by adding a character,
    // because a string made from a bare literal would stop at its first zero and lose what the row
    // is about.
    const struct {
        std::string text;
        const char* fault;
    } cases[] = {
        {"REM a\r\nREM b\r\n  TRACK 01 MODE2/2352\r\n", "none of its 3 lines is a FILE line naming the image"},
        {"REM\nFILE \"game.bin BINARY\n", "line 2: the quote that opens the file name is never closed"},
        {"\xEF\xBB\xBF" "FILE \"\" BINARY\n", "line 1: the FILE line names no file"},
        {"\xEF\xBB\xBFREM\nREM\nfile " + std::string(512, 'n') + " BINARY\n",
         "line 3 is too long: its file name has more than 511 characters"},
        {std::string("REM x\nREM ") + '\0' + " FILE game.bin\n", "line 2 holds a zero byte: it is not a text file"},
        {std::string("\xFF\xFE" "F\0I\0L\0E\0 \0x\0", 14), "it is UTF-16 text: save it as UTF-8"},
        // A UTF-32 mark in either byte order, and the little-endian one a
        // byte short, which is a UTF-16 mark and a zero byte.
        {std::string("\xFF\xFE\0\0" "F\0\0\0I\0\0\0", 12), "it is UTF-32 text: save it as UTF-8"},
        {std::string("\0\0\xFE\xFF" "\0\0\0F\0\0\0I", 12), "it is UTF-32 text: save it as UTF-8"},
        {std::string("\xFF\xFE\0", 3), "it is UTF-16 text: save it as UTF-8"},
        {large, "it is larger than 65535 bytes and has no FILE line before that"},
        {"REM\r\nFILE \"../game.bin\" BINARY\r\n", "line 2: the file name leaves the cue sheet's folder; put the image "
                                                   "beside the sheet"},
    };
    const std::string cue = dir + "/sheet.cue";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fault);
        ASSERT_TRUE(discWriteFile(cue, pickerBytesOf(c.text)));
        char line[2048];
        EXPECT_EQ(dpCheckImageSaid(cue.c_str(), line, sizeof line), DP_BAD_CUE);
        // The line is put together from the path as given, the message for the verdict and the
        // reason inside it. The buffer is not initialised, so the call has to write it in full on
        // each refusal.
        EXPECT_EQ(std::string(line), cue + ": That cue sheet cannot be used: " + c.fault + ".");
    }
    // These reasons are built by hand, so wordings can be checked without making a sheet for each.
    // The number is used differently by fault: as a count of lines for DP_CUE_NO_FILE, as a line
    // number for most others, and not at all for size, UTF-16 and UTF-32, where 900 or 1 must not
    // appear in the text.
    const struct {
        DpCueWhy why;
        const char* english;
        const char* spanish;
    } words[] = {
        {{DP_CUE_NO_FILE, 3}, "That cue sheet cannot be used: none of its 3 lines is a FILE line naming the image.",
         "Esa hoja .cue no se puede usar: ninguna de sus 3 líneas es una línea FILE que nombre la imagen."},
        {{DP_CUE_TOO_LARGE, 900}, "That cue sheet cannot be used: it is larger than 65535 bytes and has no FILE line before that.",
         "Esa hoja .cue no se puede usar: ocupa más de 65535 bytes y no tiene ninguna línea FILE antes."},
        {{DP_CUE_NOT_TEXT, 2}, "That cue sheet cannot be used: line 2 holds a zero byte: it is not a text file.",
         "Esa hoja .cue no se puede usar: la línea 2 tiene un byte cero: no es un archivo de texto."},
        {{DP_CUE_UTF16, 1}, "That cue sheet cannot be used: it is UTF-16 text: save it as UTF-8.",
         "Esa hoja .cue no se puede usar: es texto UTF-16: guárdala como UTF-8."},
        {{DP_CUE_OPEN_QUOTE, 4}, "That cue sheet cannot be used: line 4: the quote that opens the file name is never closed.",
         "Esa hoja .cue no se puede usar: línea 4: la comilla que abre el nombre del archivo nunca se cierra."},
        {{DP_CUE_NO_NAME, 5}, "That cue sheet cannot be used: line 5: the FILE line names no file.",
         "Esa hoja .cue no se puede usar: línea 5: la línea FILE no nombra ningún archivo."},
        {{DP_CUE_LONG_NAME, 6}, "That cue sheet cannot be used: line 6 is too long: its file name has more than 511 characters.",
         "Esa hoja .cue no se puede usar: la línea 6 es demasiado larga: su nombre de archivo tiene más de 511 caracteres."},
        {{DP_CUE_LONG_PATH, 7}, "That cue sheet cannot be used: line 7: the file name joined to the sheet's folder is too long.",
         "Esa hoja .cue no se puede usar: línea 7: el nombre del archivo unido a la carpeta de la hoja es demasiado largo."},
        {{DP_CUE_LEAVES, 8}, "That cue sheet cannot be used: line 8: the file name leaves the cue sheet's folder; put the "
                             "image beside the sheet.",
         "Esa hoja .cue no se puede usar: línea 8: el nombre del archivo sale de la carpeta de la hoja; pon la imagen "
         "junto a la hoja."},
        {{DP_CUE_LINK_LEAVES, 9}, "That cue sheet cannot be used: line 9: the file name leads through a link outside the "
                                  "cue sheet's folder; put the image itself beside the sheet.",
         "Esa hoja .cue no se puede usar: línea 9: el nombre del archivo pasa por un enlace que sale de la carpeta de la "
         "hoja; pon la propia imagen junto a la hoja."},
        {{DP_CUE_UTF32, 1}, "That cue sheet cannot be used: it is UTF-32 text: save it as UTF-8.",
         "Esa hoja .cue no se puede usar: es texto UTF-32: guárdala como UTF-8."},
    };
    for (const auto& w : words) {
        DpWhy why{};
        why.cue = w.why;
        char out[512];
        // Both languages are asked with the same reason and the same buffer. Each result is
        // compared before the next call overwrites it.
        EXPECT_STREQ(dpVerdictMessage(DP_BAD_CUE, 0, nullptr, &why, out, sizeof out), w.english);
        EXPECT_STREQ(dpVerdictMessage(DP_BAD_CUE, 1, nullptr, &why, out, sizeof out), w.spanish);
    }
}

// A cue sheet's lines may end in LF, CR or CRLF, as the tools that write
// sheets end them: read from the file, each names its image on its own line
// after a REM line, and each fault is said with the line it is on.
TEST_F(DiscPicker, ACueSheetTakesLFCRAndCRLFLineEnds) {
    const std::string cue = dir + "/sheet.cue";
    for (const std::string end : {"\n", "\r", "\r\n"}) {
        SCOPED_TRACE(end == "\n" ? "LF" : end == "\r" ? "CR" : "CRLF");
        ASSERT_TRUE(discWriteFile(cue, pickerBytesOf("REM made by a tool" + end + "FILE \"game.bin\" BINARY" + end +
                                                     "  TRACK 01 MODE2/2352" + end + "    INDEX 01 00:00:00" + end)));
        char image[1024] = "";
        DpWhy why{};
        // game.bin is never created here, and the answer is still DP_OK: dpCueRead reads the sheet
        // and works out the image's path, without needing the image to be there.
        EXPECT_EQ(dpCueRead(cue.c_str(), image, sizeof image, &why), DP_OK);
        EXPECT_EQ(std::string(image), dir + "/game.bin");
        EXPECT_EQ(why.cue.fault, DP_CUE_NAMED);
        EXPECT_EQ(why.cue.line, 2);
        const struct {
            std::string text;
            const char* fault;
        } refused[] = {
            {"REM a" + end + "REM b" + end + "TRACK 01 MODE2/2352" + end,
             "none of its 3 lines is a FILE line naming the image"},
            {"REM a" + end + "REM b" + end + "FILE \"game.bin BINARY" + end,
             "line 3: the quote that opens the file name is never closed"},
            {"REM a" + end + "REM b" + end + "REM " + std::string(1, '\0') + end + "FILE game.bin" + end,
             "line 3 holds a zero byte: it is not a text file"},
        };
        for (const auto& r : refused) {
            SCOPED_TRACE(r.fault);
            ASSERT_TRUE(discWriteFile(cue, pickerBytesOf(r.text)));
            char line[2048];
            EXPECT_EQ(dpCheckImageSaid(cue.c_str(), line, sizeof line), DP_BAD_CUE);
            EXPECT_EQ(std::string(line), cue + ": That cue sheet cannot be used: " + std::string(r.fault) + ".");
        }
    }
}

// A cue sheet's image is looked for in the sheet's folder only: a name that a
// link (to a file or to a folder on the way) takes outside the folder is
// refused with its line, while a link that stays inside is followed. An image
// the player names directly may be a link to anywhere.
TEST_F(DiscPicker, ACueSheetsImageStaysInItsFolderLinksIncluded) {
    const std::string sheets = dir + "/sheets";
    ASSERT_EQ(mkdir(sheets.c_str(), 0755), 0);
    ASSERT_EQ(mkdir((dir + "/elsewhere").c_str(), 0755), 0);
    DiscImage far = rawImage(dir + "/elsewhere/disc", "SLES_084.17");
    // A hard link, so real.bin is an ordinary file of this folder although its bytes are shared
    // with the image elsewhere. It gives the sheet a valid image to name, without any symbolic
    // link to follow.
    ASSERT_EQ(link(far.bin.c_str(), (sheets + "/real.bin").c_str()), 0);
    // Three ways out of the folder: a relative link, an absolute link, and a folder link on the
    // way to the file. The last two links, alias.bin and here, resolve back inside it and must be
    // accepted.
    ASSERT_EQ(symlink("../elsewhere/disc.bin", (sheets + "/out.bin").c_str()), 0);
    ASSERT_EQ(symlink(far.bin.c_str(), (sheets + "/far.bin").c_str()), 0);
    ASSERT_EQ(symlink("../elsewhere", (sheets + "/sub").c_str()), 0);
    ASSERT_EQ(symlink("real.bin", (sheets + "/alias.bin").c_str()), 0);
    ASSERT_EQ(symlink(".", (sheets + "/here").c_str()), 0);
    const std::string linkOut = "That cue sheet cannot be used: line 2: the file name leads through a link outside the "
                                "cue sheet's folder; put the image itself beside the sheet.";
    // A row with a name goes through sheet.cue; a row with a path is checked directly.
    // sub/disc.cue is accepted although sub leads outside, because there the player named the
    // sheet and its image lies beside it.
    const struct {
        const char* name;  // the FILE line's name, or "" for the image named directly
        std::string path;  // the image named directly
        DpResult verdict;
        std::string said;  // the line of a refusal, after the sheet's path and ": "
    } cases[] = {
        {"out.bin", "", DP_BAD_CUE, linkOut},
        {"far.bin", "", DP_BAD_CUE, linkOut},
        {"sub/disc.bin", "", DP_BAD_CUE, linkOut},
        {"alias.bin", "", DP_OK, ""},
        {"here/real.bin", "", DP_OK, ""},
        {"real.bin", "", DP_OK, ""},
        {"", sheets + "/out.bin", DP_OK, ""},
        {"", sheets + "/sub/disc.cue", DP_OK, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name[0] ? c.name : c.path.c_str());
        const std::string cue = sheets + "/sheet.cue";
        // Written for the direct rows as well, with an empty name, but those rows pass their own
        // path below and never read this sheet.
        ASSERT_TRUE(discWriteFile(cue, pickerBytesOf(std::string("REM\nFILE \"") + c.name + "\" BINARY\n")));
        const std::string path = c.name[0] ? cue : c.path;
        char line[2048] = "";
        EXPECT_EQ(dpCheckImageSaid(path.c_str(), line, sizeof line), c.verdict);
        // A success leaves the line empty; a refusal must say exactly the path, a colon and the
        // message.
        EXPECT_EQ(std::string(line), c.said.empty() ? "" : path + ": " + c.said);
    }
    // A sheet named without its folder is read against the working folder.
    char here[4096];
    ASSERT_NE(getcwd(here, sizeof here), nullptr);
    ASSERT_EQ(chdir(sheets.c_str()), 0);
    // Results are gathered into one string while the working folder is changed and are compared
    // only after it is restored. An assertion that returned early in between would leave later
    // tests running in the wrong folder.
    std::string seen;
    for (const char* name : {"out.bin", "real.bin"}) {
        discWriteFile("sheet.cue", pickerBytesOf(std::string("FILE ") + name + " BINARY\n"));
        char bin[1024] = "", boot[64] = "";
        seen += std::to_string(dpCheckImage("sheet.cue", bin, sizeof bin, boot, sizeof boot)) + " " + bin + ";";
    }
    ASSERT_EQ(chdir(here), 0);
    // The refused sheet leaves bin empty, hence the space directly before the semicolon. The
    // accepted one gives "real.bin" with no folder in front, since the sheet was named without
    // one.
    EXPECT_EQ(seen, std::to_string(DP_BAD_CUE) + " ;" + std::to_string(DP_OK) + " real.bin;");
}

// A named pipe, a device or a folder where the image or the cue sheet should
// be is refused at once, naming it: opening a pipe for reading would wait for
// a writer for good.
TEST_F(DiscPicker, WhatIsNotAFileIsRefusedAtOnceNamingIt) {
    const std::string pipeBin = dir + "/pipe.bin", pipeCue = dir + "/pipe.cue", toPipe = dir + "/topipe.cue";
    ASSERT_EQ(mkfifo(pipeBin.c_str(), 0644), 0);
    ASSERT_EQ(mkfifo(pipeCue.c_str(), 0644), 0);
    ASSERT_TRUE(discWriteFile(toPipe, pickerBytesOf("FILE \"pipe.bin\" BINARY\n")));
    ASSERT_EQ(mkdir((dir + "/folder.bin").c_str(), 0755), 0);
    const std::string cantOpen = "The file could not be opened. Check that it exists and that you can read it.";
    // When a sheet leads to the pipe, the line starts with the image, which is the file at fault,
    // and adds the sheet that named it. /dev/zero is included because reading it would never reach
    // an end.
    const struct {
        std::string path, line;
    } cases[] = {
        {pipeBin, pipeBin + ": " + cantOpen + " (Is a named pipe, not a file)"},
        {pipeCue, pipeCue + ": " + cantOpen + " (Is a named pipe, not a file)"},
        {toPipe, pipeBin + " (named by " + toPipe + "): " + cantOpen + " (Is a named pipe, not a file)"},
        {"/dev/zero", "/dev/zero: " + cantOpen + " (Is a device, not a file)"},
        {dir + "/folder.bin", dir + "/folder.bin: " + cantOpen + " (Is a directory)"},
    };
    // The expected verdicts and lines are joined into one text in the order of the rows, to match
    // the single string that the timed function returns.
    std::string want;
    for (const auto& c : cases) want += std::to_string(DP_CANT_OPEN) + " " + c.line + "\n";
    EXPECT_EQ(withinDeadline([&] {
                  std::string said;
                  for (const auto& c : cases) {
                      char line[2048] = "";
                      DpResult verdict = dpCheckImageSaid(c.path.c_str(), line, sizeof line);
                      said += std::to_string(verdict) + " " + line + "\n";
                  }
                  return said;
              }),
              want);
    // The image handles and a descriptor handed down by a launcher say the same.
    EXPECT_EQ(withinDeadline([&] {
                  char why[160] = "";
                  CdHandle* h = cdHandleOpen(pipeBin.c_str(), why, sizeof why);
                  std::string said = std::string(h ? "opened" : "refused") + ": " + why;
                  // Runs after a refusal too, with h null.
                  cdHandleClose(h);
                  int ends[2];
                  if (pipe(ends) != 0) return said + "; no pipe";
                  // The read end of an unnamed pipe, reached through its descriptor path. Nothing
                  // is ever written to it, so a read from it would wait as long as the write end
                  // stays open.
                  FILE* f = dfdOpen(("/proc/self/fd/" + std::to_string(ends[0])).c_str(), why, sizeof why);
                  said += std::string("; ") + (f ? "opened" : "refused") + ": " + why;
                  if (f) fclose(f);
                  close(ends[0]);
                  close(ends[1]);
                  return said;
              }),
              "refused: Is a named pipe, not a file; refused: Is a named pipe, not a file");
}

TEST_F(DiscPicker, BootLineOfSystemCnf) {
    // The rows settle what counts as a boot line: BOOT in either case but not BOOT2 or XBOOT, with
    // a device and a colon on that same line, so the colon of "X = a:b" does not help the line
    // before it. The name comes back in upper case, without slashes, spaces or ";1". A room of 5
    // still answers 1, with the name cut to four characters and a terminator.
    const struct {
        const char* text;
        size_t room;
        int ok;
        const char* boot;
    } cases[] = {
        {"BOOT = cdrom:\\SLES_084.17;1\r\nTCB = 4\r\n", 64, 1, "SLES_084.17"},
        {"boot=cdrom:/slus_012.34;1\n", 64, 1, "SLUS_012.34"},
        {"BOOT2 = cdrom0:\\SLES_999.99;1\nBOOT = cdrom:\\\\ SCES_001.01;1\n", 64, 1, "SCES_001.01"},
        {"TCB = 4\rBOOT = cdrom:MAIN.EXE\n", 64, 1, "MAIN.EXE"},
        {"BOOT = cdrom:\\SLES_084.17;1", 5, 1, "SLES"},
        {"XBOOT = cdrom:\\A.EXE;1\n", 64, 0, ""},
        {"BOOT = SLES_084.17\nX = a:b\n", 64, 0, ""},
        {"BOOT = cdrom:\\;1\n", 64, 0, ""},
        {"", 64, 0, ""},
    };
    for (const auto& c : cases) {
        char out[64] = "";
        EXPECT_EQ(dpBootId(c.text, strlen(c.text), out, c.room), c.ok) << c.text;
        if (c.ok) {
            EXPECT_STREQ(out, c.boot) << c.text;
        }
    }
    const char cut[] = "BOOT = cdrom:\\SLES_084.17;1";
    char out[64];
    // "BOOT = cdrom:\" is 14 characters, so a length of 18 ends right after SLES even though the
    // array goes on.
    ASSERT_EQ(dpBootId(cut, 18, out, sizeof out), 1);  // the length bounds the read
    EXPECT_STREQ(out, "SLES");
}

// Writes one ISO 9660 directory record at byte at, growing dir with zeros when needed. The record
// is 33 bytes plus the name, made even: a 12-character name takes 45, so 46. An empty name takes
// 34, which is why the test below puts its second record at 34. Records are not chained here; the
// caller picks offsets that do not overlap.
void record(std::vector<uint8_t>& dir, size_t at, const char* name, uint32_t sector, uint32_t size) {
    size_t n = strlen(name);
    size_t len = 33 + n + ((33 + n) & 1);
    if (dir.size() < at + len) dir.resize(at + len);
    dir[at] = static_cast<uint8_t>(len);
    for (int i = 0; i < 4; i++) {
        // Sector and size are stored lowest byte first, at offsets 2 and 10. The big-endian copies
        // that the format keeps after them stay zero.
        dir[at + 2 + i] = static_cast<uint8_t>(sector >> (8 * i));
        dir[at + 10 + i] = static_cast<uint8_t>(size >> (8 * i));
    }
    dir[at + 32] = static_cast<uint8_t>(n);
    memcpy(&dir[at + 33], name, n);
}

TEST_F(DiscPicker, DirectorySearchWalksRecordsAcrossSectors) {
    // Two sectors. After README.TXT the rest of the first one is zero, and a record length of zero
    // means that the search must go on at 2048, where the wanted record begins. That record is in
    // lower case and has a version suffix, and it is still found as "SYSTEM.CNF".
    std::vector<uint8_t> dir(4096, 0);
    record(dir, 0, "\0", 20, 2048);
    record(dir, 34, "README.TXT;1", 30, 5);
    record(dir, 2048, "system.cnf;1", 40, 68);
    uint32_t sector = 0, size = 0;
    ASSERT_EQ(dpFindFile(dir.data(), dir.size(), "SYSTEM.CNF", &sector, &size), 1);
    EXPECT_EQ(sector, 40u);
    EXPECT_EQ(size, 68u);
    // A name that is only the beginning of an entry does not match it.
    EXPECT_EQ(dpFindFile(dir.data(), dir.size(), "README.TX", &sector, &size), 0);
    // With the size limited to the first sector, the record at 2048 is out of reach although it is
    // in the buffer.
    EXPECT_EQ(dpFindFile(dir.data(), 2048, "SYSTEM.CNF", &sector, &size), 0);
    // A name that would run past the buffer ends the search.
    std::vector<uint8_t> cut(40, 0);
    // The record length of 40 fits the buffer, but a name of 30 starting at byte 33 would end at
    // 63.
    cut[0] = 40;
    cut[32] = 30;
    EXPECT_EQ(dpFindFile(cut.data(), cut.size(), "SYSTEM.CNF", &sector, &size), 0);
}

TEST_F(DiscPicker, AutomaticSearchRanksCueFirstThenFolders) {
    std::string iso = cookedIso(dir + "/w");
    // The image is moved out and its working folder removed, so the search meets game.iso without
    // also finding the source tree.
    ASSERT_EQ(rename(iso.c_str(), (dir + "/game.iso").c_str()), 0);
    discRemoveTree(dir + "/w");
    ASSERT_EQ(mkdir((dir + "/sub").c_str(), 0755), 0);
    ASSERT_EQ(mkdir((dir + "/.hidden").c_str(), 0755), 0);
    rawImage(dir + "/sub/game", "SLES_084.17");
    // This one lies in the top folder, nearer than sub, but boots another name. The search has to
    // judge each candidate and go on, not stop at the first sheet it meets.
    rawImage(dir + "/other", "SLUS_012.34");
    rawImage(dir + "/.hidden/game", "SLES_084.17");
    char chosen[1100], bin[1100];
    // The doubled slash at the end of the folder must not appear in the results. chosen receives
    // the sheet, and bin the image which that sheet names.
    ASSERT_EQ(dpAutoDetect((dir + "//").c_str(), chosen, sizeof chosen, bin, sizeof bin), 1);
    EXPECT_EQ(std::string(chosen), dir + "/sub/game.cue");
    EXPECT_EQ(std::string(bin), dir + "/sub/game.bin");

    std::vector<DpCandidate> list(5);
    // The rank by file type decides first, so y.cue wins from the deepest folder and b.ISO comes
    // last from the nearest. Among equal ranks the lower folder number goes first, then the name:
    // c.Bin in 1, then a.bin and z.bin in 2.
    const struct {
        const char* name;
        int folder;
    } items[] = {{"b.ISO", 0}, {"z.bin", 2}, {"a.bin", 2}, {"y.cue", 3}, {"c.Bin", 1}};
    for (size_t i = 0; i < list.size(); i++) {
        list[i].rank = dpCandidateRank(items[i].name);
        list[i].folder = items[i].folder;
        snprintf(list[i].name, sizeof list[i].name, "%s", items[i].name);
    }
    qsort(list.data(), list.size(), sizeof(DpCandidate), dpCandidateCmp);
    std::vector<std::string> order;
    for (const DpCandidate& c : list) order.push_back(c.name);
    EXPECT_EQ(order, (std::vector<std::string>{"y.cue", "c.Bin", "a.bin", "z.bin", "b.ISO"}));
    // -1 marks a name that is no candidate: an unlisted ending, or "cue" with no dot before it.
    EXPECT_EQ(dpCandidateRank("game.img"), -1);
    EXPECT_EQ(dpCandidateRank("cue"), -1);
    EXPECT_EQ(dpAutoDetect((dir + "/none").c_str(), chosen, sizeof chosen, bin, sizeof bin), 0);
}

TEST_F(DiscPicker, PathsRelativeToTheProgramFolder) {
    // Case and the kind or number of slashes do not matter when the folder is compared, and the
    // result uses forward slashes. The folder has to end at a separator, so "/opt/qzkx" is not
    // inside "/opt/qzk", and the folder itself, with nothing after it, is refused.
    const struct {
        const char* folder;
        const char* path;
        int ok;
        const char* rel;
    } rel[] = {
        {"/opt/qzk/", "/opt/qzk/discs/game.cue", 1, "discs/game.cue"},
        {"/opt/qzk", "/OPT/Qzk//discs\\game.cue", 1, "discs/game.cue"},
        {"C:\\Games\\qzk\\", "c:/games/qzk/game.bin", 1, "game.bin"},
        {"/opt/qzk", "/opt/qzkx/game.bin", 0, ""},
        {"/opt/qzk", "/opt/qzk/", 0, ""},
        {"/opt/qzk", "/elsewhere/game.bin", 0, ""},
    };
    for (const auto& c : rel) {
        char out[256] = "";
        EXPECT_EQ(dpRelativeTo(c.folder, c.path, out, sizeof out), c.ok) << c.path;
        if (c.ok) {
            EXPECT_STREQ(out, c.rel);
        }
    }
    // The way back from a stored path: a relative one is joined to the folder with a single slash,
    // while one that starts with a slash, a double backslash or a drive letter is returned as it
    // is.
    const struct {
        const char* folder;
        const char* stored;
        const char* path;
    } stored[] = {
        {"/opt/qzk/", "discs/game.cue", "/opt/qzk/discs/game.cue"},
        {"/opt/qzk", "game.bin", "/opt/qzk/game.bin"},
        {"/opt/qzk/", "/abs/game.bin", "/abs/game.bin"},
        {"/opt/qzk/", "\\\\srv\\game.bin", "\\\\srv\\game.bin"},
        {"/opt/qzk/", "D:game.bin", "D:game.bin"},
    };
    for (const auto& c : stored) {
        char out[256];
        ASSERT_EQ(dpResolveStored(c.folder, c.stored, out, sizeof out), 1);
        EXPECT_STREQ(out, c.path);
    }
    char small[8];
    // "/opt/qzk/game.bin" needs 18 bytes with its terminator, so 8 are refused.
    EXPECT_EQ(dpResolveStored("/opt/qzk", "game.bin", small, sizeof small), 0);
}

TEST_F(DiscPicker, SpanishLocales) {
    // "es" in either case counts when the text ends there or goes on with an underscore, hyphen,
    // dot or at sign. "est" goes on with a letter and is another language; null, empty and
    // one-letter names count as not Spanish.
    const struct {
        const char* locale;
        int spanish;
    } cases[] = {{"es", 1},    {"ES_es.UTF-8", 1}, {"es-419", 1}, {"es.UTF-8", 1}, {"es@euro", 1},
                 {"est", 0},   {"en_US", 0},       {"", 0},       {nullptr, 0},    {"e", 0}};
    for (const auto& c : cases) EXPECT_EQ(dpIsSpanish(c.locale), c.spanish) << (c.locale ? c.locale : "null");
}

TEST_F(DiscPicker, LauncherDescriptorKeepsItsOwnOffset) {
    std::vector<uint8_t> data = discPattern(10000, 3);
    ASSERT_TRUE(discWriteFile(dir + "/img.bin", data));
    int fd = open((dir + "/img.bin").c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    FILE* f = dfdOpen(("/proc/self/fd/" + std::to_string(fd)).c_str());
    ASSERT_NE(f, nullptr);
    uint8_t buf[16];
    ASSERT_EQ(fseek(f, 5000, SEEK_SET), 0);
    ASSERT_EQ(fread(buf, 1, 16, f), 16u);
    EXPECT_EQ(memcmp(buf, &data[5000], 16), 0);
    // Ten bytes before the end of 10000 is 9990, and the read of 16 that follows comes back short
    // with the 10 that remain. From there, 20000 back would be before the start and must fail.
    ASSERT_EQ(fseek(f, -10, SEEK_END), 0);
    EXPECT_EQ(ftell(f), 9990);
    EXPECT_EQ(fread(buf, 1, 16, f), 10u);
    EXPECT_NE(fseek(f, -20000, SEEK_CUR), 0);
    // Reading and seeking through f moved no offset of the descriptor itself, which still stands
    // at 0. The two would otherwise disturb each other, as a duplicated descriptor shares its
    // offset with the original.
    EXPECT_EQ(lseek(fd, 0, SEEK_CUR), 0);
    fclose(f);
    EXPECT_EQ(fcntl(fd, F_GETFD), 0);  // the launcher's descriptor stays open
    close(fd);
    // The number must be present, digits to the end and usable: none at all, a trailing letter, a
    // very large number and a negative one each give null.
    for (const char* bad : {"/proc/self/fd/", "/proc/self/fd/3x", "/proc/self/fd/100001", "/proc/self/fd/-1"})
        EXPECT_EQ(dfdOpen(bad), nullptr) << bad;
}

TEST_F(DiscPicker, LogNamesAndPruning) {
    struct tm when = {};
    // struct tm counts years from 1900 and months from 0, so 126 and 11 mean December 2026.
    when.tm_year = 126;
    when.tm_mon = 11;
    when.tm_mday = 4;
    when.tm_hour = 9;
    when.tm_min = 5;
    when.tm_sec = 7;
    char name[32];
    ASSERT_EQ(dpLogName(&when, name, sizeof name), 1);
    EXPECT_STREQ(name, "qzk-20261204-090507.log");
    // The name has 23 characters and needs 24 bytes, so a room of 23 is refused.
    EXPECT_EQ(dpLogName(&when, name, 23), 0);
    // A name must have the exact form, because names that pass may be deleted as old logs. The
    // second row has the right length but its hyphen one place early; the others fail by ending,
    // by a letter among the digits, by an extra character and by upper case.
    const struct {
        const char* name;
        int ok;
    } names[] = {{"qzk-20261204-090507.log", 1}, {"qzk-2026120-0090507.log", 0}, {"qzk-20261204-090507.txt", 0},
                 {"qzk-20261204-09050a.log", 0}, {"qzk-20261204-090507.log~", 0}, {"QZK-20261204-090507.log", 0}};
    for (const auto& c : names) EXPECT_EQ(dpLogIsName(c.name), c.ok) << c.name;

    std::vector<std::string> logs;
    // The day runs 1 to 9 and then 1 to 4 again, so the list is not in date order: index 9 belongs
    // to day 1 and comes second when sorted. The three to remove are at indexes 0, 9 and 1, which
    // a plan that just took the first three would get wrong.
    for (int i = 0; i < 13; i++) logs.push_back("qzk-2026010" + std::to_string(i % 9 + 1) + "-0000" + std::to_string(10 + i) + ".log");
    std::vector<const char*> ptrs;
    for (const std::string& s : logs) ptrs.push_back(s.c_str());
    std::vector<int> remove(logs.size());
    // 13 logs with 10 to keep leave 3 to remove. The answer is their number, and remove gets a 1
    // at the position each has in the unsorted list.
    EXPECT_EQ(dpLogPlan(ptrs.data(), static_cast<int>(ptrs.size()), 10, remove.data()), 3);
    std::vector<std::string> sorted = logs;
    std::sort(sorted.begin(), sorted.end());
    for (size_t i = 0; i < logs.size(); i++) {
        size_t position = static_cast<size_t>(std::find(sorted.begin(), sorted.end(), logs[i]) - sorted.begin());
        EXPECT_EQ(remove[i], position < 3 ? 1 : 0) << logs[i];
    }
}

// Runs body in a child process (it may move the output to a log) and
// returns its exit code; -1 when it ended otherwise, as by the alarm that
// ends a child still running after a generous deadline.
int inChild(const std::function<int()>& body) {
    // Output still buffered at the fork would be copied into the child and written twice, once by
    // each process.
    fflush(stdout);
    fflush(stderr);
    pid_t pid = fork();
    if (pid == 0) {
        alarm(120);
        int code = body();
        // _exit is used so that the child does not run the exit handlers and static destructors it
        // inherited from the test program. It does not flush stdio either, so that is done first,
        // or the log could miss its last lines.
        fflush(nullptr);
        _exit(code);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    // An exit code carries only eight bits, enough for the 0 or 1 that the bodies here return. A
    // child ended by a signal, the alarm's included, has no exit code and gives -1.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Lists the names that do not begin with a dot, sorted. Log names hold the date and time from the
// largest unit down, so the last log in the list is the newest. A folder that cannot be opened
// gives an empty list.
std::vector<std::string> listLogs(const std::string& folder) {
    std::vector<std::string> out;
    if (DIR* d = opendir(folder.c_str())) {
        while (dirent* e = readdir(d))
            if (e->d_name[0] != '.') out.push_back(e->d_name);
        closedir(d);
    }
    std::sort(out.begin(), out.end());
    return out;
}

TEST_F(DiscPicker, StartLogTakesTheOutputAndKeepsTheTenNewest) {
    std::string logs = dir + "/logs/deep";
    // Twelve old logs, ending in 000010 to 000021. The start adds a thirteenth, so keeping ten
    // removes 000010, 000011 and 000012, and 000013 is the oldest left.
    for (int i = 0; i < 12; i++)
        ASSERT_TRUE(discWriteFile(logs + "/qzk-20000101-0000" + std::to_string(10 + i) + ".log", {}));
    ASSERT_TRUE(discWriteFile(logs + "/notes.txt", pickerBytesOf("keep")));
    ASSERT_EQ(inChild([&] {
                  startLog(logs.c_str());
                  printf("to stdout\n");
                  fprintf(stderr, "to stderr\n");
                  return 0;
              }),
              0);
    std::vector<std::string> left = listLogs(logs);
    // Ten logs and notes.txt, which has no log name and is therefore neither counted nor deleted.
    ASSERT_EQ(left.size(), 11u);
    EXPECT_EQ(left[0], "notes.txt");
    EXPECT_EQ(left[1], "qzk-20000101-000013.log");
    EXPECT_TRUE(dpLogIsName(left[10].c_str()));
    // Both streams land in one file in the order they were written, so stdout cannot be holding
    // its text back until the child ends; the stderr line would then have come first.
    EXPECT_EQ(readText(logs + "/" + left[10]), "to stdout\nto stderr\n");
}

// Runs the player's whole start in a child process against a user folder and a tools folder of the
// test's own. A test prepares images and perhaps a fake dialog tool, calls start, and then
// compares its answer, the result text and the log.
class PlayerStart : public DiscPicker {
  protected:
    std::string logs, userDir, tools;
    void SetUp() override {
        // Must come first: it makes the temporary folder that the paths below are built from.
        DiscPicker::SetUp();
        logs = dir + "/user/logs";
        userDir = dir + "/user";
        tools = dir + "/tools";
        ASSERT_EQ(mkdir(userDir.c_str(), 0755), 0);
        ASSERT_EQ(mkdir(tools.c_str(), 0755), 0);
    }
    // The child's start log, where the picker's lines go.
    std::string logText() {
        // The last name is the newest log, if there is one. Without a log the text is empty, so
        // searches for an expected line fail instead of reading some other file.
        std::vector<std::string> names = listLogs(logs);
        return names.empty() ? std::string() : readText(logs + "/" + names.back());
    }
    // Answers what dpPlayerStart returned, or -1 when the child did not exit by itself. An exit
    // code cannot carry text, so the child writes the image path and the remembered disc, joined
    // by "|", to a file that is read back into bin. An empty pick leaves QZK_PICK_DISC unset,
    // which leads to the dialog.
    int start(const std::string& pick, std::string* bin) {
        std::string out = dir + "/result.txt";
        int code = inChild([&] {
            setenv("QZK_USER_DIR", userDir.c_str(), 1);
            // PATH holds only the test's folder, so a dialog tool installed on the machine is not
            // found. With the display and QZK variables removed as well, the outcome does not
            // depend on where the test runs. This happens in the child, and the parent keeps its
            // own environment.
            setenv("PATH", tools.c_str(), 1);
            unsetenv("DISPLAY");
            unsetenv("WAYLAND_DISPLAY");
            unsetenv("QZK_LOGS_DIR");
            unsetenv("QZK_SETTINGS");
            if (pick.empty())
                unsetenv("QZK_PICK_DISC");
            else
                setenv("QZK_PICK_DISC", pick.c_str(), 1);
            portPathsReset();  // the folders follow the variables just set
            char path[1024];
            int ok = dpPlayerStart(path, sizeof path);
            // Written only on success. A file left by an earlier start in the same test would be
            // read again after a refusal, so tests that start more than once delete it in between.
            if (ok) discWriteFile(out, pickerBytesOf(std::string(path) + "|" + inputCfgDisc()));
            return ok;
        });
        *bin = readText(out);
        return code;
    }
    // Puts an executable shell script under a dialog tool's name in the folder that PATH names.
    // The shell is given by its full path, since the child's PATH would not lead to it. A failed
    // ASSERT leaves only this helper, and the test that called it goes on.
    void fakeTool(const std::string& name, const std::string& script) {
        std::string path = tools + "/" + name;
        ASSERT_TRUE(discWriteFile(path, pickerBytesOf("#!/bin/sh\n" + script)));
        ASSERT_EQ(chmod(path.c_str(), 0755), 0);
    }
};

TEST_F(PlayerStart, UnattendedBadImageLogsOnceAndEnds) {
    ASSERT_TRUE(discWriteFile(dir + "/bad.bin", discPattern(50000, 2)));
    // The script leaves a file behind if it is ever run. The last check finds none, so the
    // unattended start showed neither a file dialog nor a message box through this tool.
    fakeTool("zenity", "echo called >> " + dir + "/called\n");
    std::string bin;
    EXPECT_EQ(start(dir + "/bad.bin", &bin), 0);
    std::string text = logText();
    EXPECT_NE(text.find("disc: " + dir + "/bad.bin: That file is not a PlayStation disc image.\n"), std::string::npos)
        << text;
    // The line for a cancelled dialog must not follow, as the reason has already been logged.
    EXPECT_EQ(text.find("disc: no image chosen"), std::string::npos);
    EXPECT_FALSE(discReadFile(dir + "/called", nullptr));
}

TEST_F(PlayerStart, UnattendedGoodCueGivesItsBinAndIsRemembered) {
    DiscImage img = rawImage(dir + "/my disc", "SLES_084.17");
    std::string bin;
    ASSERT_EQ(start(img.cue, &bin), 1);
    // The path to play is the image, but what is remembered is the sheet as it was picked.
    EXPECT_EQ(bin, img.bin + "|" + img.cue);
    EXPECT_NE(logText().find("disc: " + img.bin + "\n"), std::string::npos);
}

// The start a player makes through QZK_PICK_DISC: a cue sheet as common
// tools write it plays; a pipe, or a cue sheet at fault, is refused at once
// by a line that names the file and says why.
TEST_F(PlayerStart, UnattendedCueSheetsAndPipesAreTakenOrRefusedNamingTheFault) {
    DiscImage img = rawImage(dir + "/disc", "SLES_084.17");
    const std::string marked = dir + "/marked.cue", unclosed = dir + "/open.cue", fifo = dir + "/pipe.bin",
                      toPipe = dir + "/topipe.cue", leaving = dir + "/sheets/leaving.cue";
    // The sheet lies one folder down and names an image that exists and would be accepted. Its
    // refusal can therefore only come from the name leaving the folder.
    ASSERT_TRUE(discWriteFile(leaving, pickerBytesOf("FILE \"../disc.bin\" BINARY\n")));
    ASSERT_TRUE(discWriteFile(marked, pickerBytesOf("\xEF\xBB\xBF" "file \"disc.bin\" binary\r\n  track 01 mode2/2352\r\n")));
    ASSERT_TRUE(discWriteFile(unclosed, pickerBytesOf("REM\r\nFILE \"disc.bin BINARY\r\n")));
    ASSERT_TRUE(discWriteFile(toPipe, pickerBytesOf("FILE pipe.bin BINARY\n")));
    ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
    const std::string cantOpen = "The file could not be opened. Check that it exists and that you can read it.";
    const struct {
        std::string pick;
        int ok;
        std::string line;
    } cases[] = {
        {marked, 1, "disc: " + img.bin + "\n"},
        {unclosed, 0, "disc: " + unclosed + ": That cue sheet cannot be used: line 2: the quote that opens the file name is "
                  "never closed.\n"},
        {fifo, 0, "disc: " + fifo + ": " + cantOpen + " (Is a named pipe, not a file)\n"},
        {toPipe, 0, "disc: " + fifo + " (named by " + toPipe + "): " + cantOpen + " (Is a named pipe, not a file)\n"},
        {leaving, 0, "disc: " + leaving + ": That cue sheet cannot be used: line 1: the file name leaves the cue sheet's "
                     "folder; put the image beside the sheet.\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pick);
        // Each case starts without logs and without a result. Otherwise logText could return the
        // log of an earlier case, and the first case's success would be read back for the refused
        // ones.
        discRemoveTree(logs);
        unlink((dir + "/result.txt").c_str());
        std::string bin;
        EXPECT_EQ(start(c.pick, &bin), c.ok);
        EXPECT_EQ(bin, c.ok ? img.bin + "|" + c.pick : "");
        EXPECT_NE(logText().find(c.line), std::string::npos) << logText();
        // A sheet at fault must not also be reported with the general message for files that are
        // no disc image, whichever line came first.
        EXPECT_EQ(logText().find("not a PlayStation disc image"), std::string::npos) << logText();
    }
}

TEST_F(PlayerStart, WithoutADialogToolItSaysSo) {
    std::string bin;
    // The tools folder is empty, so no dialog program is found on PATH. This is logged differently
    // from a dialog that was opened and then cancelled.
    EXPECT_EQ(start("", &bin), 0);
    EXPECT_NE(logText().find("disc: no file dialog tool found\n"), std::string::npos) << logText();
}

TEST_F(PlayerStart, TheDialogToolGetsEachArgumentWhole) {
    DiscImage img = rawImage(dir + "/picked", "SLES_084.17");
    std::string args = dir + "/args.txt";
    // Message boxes may come through the same tool; only the file dialog answers.
    fakeTool("zenity", "[ \"$1\" = --file-selection ] || exit 0\nfor a in \"$@\"; do printf '%s\\n' \"$a\" >> '" +
                           args + "'; done\nprintf '%s\\n' '" + img.cue + "'\n");
    std::string bin;
    ASSERT_EQ(start("", &bin), 1) << logText();
    EXPECT_EQ(bin, img.bin + "|" + img.cue);
    // The script writes each argument on its own line, so the title and the filter, both with
    // spaces in them, would break into more lines if they had been split on the way.
    EXPECT_EQ(readText(args),
              "--file-selection\n--title=Select your Orvandel (Europe) disc\n"
              "--file-filter=Disc image (.bin, .cue, .iso) | *.bin *.cue *.iso *.BIN *.CUE *.ISO\n");
}

TEST_F(PlayerStart, CancelledDialogEnds) {
    // A tool that ends with 1 and prints nothing is how a cancelled dialog appears to the caller.
    fakeTool("kdialog", "exit 1\n");
    std::string bin;
    EXPECT_EQ(start("", &bin), 0);
    EXPECT_NE(logText().find("disc: no image chosen\n"), std::string::npos) << logText();
}

TEST_F(DiscPicker, DialogArgumentsNeverPassThroughAShell) {
    std::string tools = dir + "/bin", args = dir + "/args.txt";
    ASSERT_TRUE(discWriteFile(tools + "/kdialog",
                              pickerBytesOf("#!/bin/sh\nfor a in \"$@\"; do printf '[%s]' \"$a\" >> '" + args +
                                      "'; done\necho /picked/file.bin\n")));
    ASSERT_EQ(chmod((tools + "/kdialog").c_str(), 0755), 0);
    std::string oldPath = getenv("PATH") ? getenv("PATH") : "";
    // This changes the test program's own PATH, since the call below runs here and not in a child.
    // The first entry does not exist, so the search for the tool has to go on to the second.
    setenv("PATH", ("/nonexistent:" + tools).c_str(), 1);
    const char* patterns[] = {"*.bin", "*.cue"};
    // The title holds quotes, a command substitution, backquotes and a semicolon, and the
    // description an apostrophe and a bar. A shell would act on these; passed directly as
    // arguments, they arrive as they are.
    const char* picked = tinyfd_openFileDialog("a \"b\" $(touch x) `y`;", "", 2, patterns, "Disc's | image", 0);
    // PATH is put back before the first ASSERT, which could otherwise leave the test with the
    // changed value in place for later ones.
    setenv("PATH", oldPath.c_str(), 1);
    ASSERT_NE(picked, nullptr);
    EXPECT_STREQ(picked, "/picked/file.bin");
    // The brackets mark where each argument begins and ends. The empty start folder arrives as
    // ".", and the two patterns are joined by a space in front of the description.
    EXPECT_EQ(readText(args), "[--title][a \"b\" $(touch x) `y`;][--getopenfilename][.][*.bin *.cue|Disc's | image]");
    // Had a shell seen the title, "touch x" would have made this file in the working folder.
    EXPECT_FALSE(discReadFile("x", nullptr));
}

}  // namespace
