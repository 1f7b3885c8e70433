// A user folder the program cannot use, in the running program over the
// whole-game disc: its path too long for the saves (and for the settings),
// the player reads over the picture at the start that this run keeps no
// saves or no settings, why and what to do, in Spanish where the system
// speaks it; no save folder is made in the working folder, where nobody
// would look. One character shorter than each limit, what it bounds is kept,
// and with both kept nothing is said.
#include "fixtures/disc_builder.h"
#include "fixtures/game_disc.h"
#include "fixtures/notice_reader.h"
#include "fixtures/program_run.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "pc/frame_notice.h"
#include "pc/no_saves_notice.h"

namespace fs = std::filesystem;

namespace {

class NoSavesNoticeRun : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { gameDiscOnce(&disc, "no_saves_notice_run"); }
    static void TearDownTestSuite() { discRemoveTree(disc.dir); }
    // The program over the disc for 100 frames with `user` as its user
    // folder, started in a working folder of its own (tmp/cwd) and in
    // language lang; the picture of frame 60 is tmp/shot_f60.png.
    static ProgramRun runWithUserFolder(const std::string& tmp, const std::string& user, const std::string& lang) {
        fs::create_directories(tmp + "/cwd");
        gameDiscWriteData(disc.files, tmp + "/data");
        return runProgram(tmp, "QZK_USER_DIR=" + user + " QZK_DATA_DIR=" + tmp + "/data LC_ALL= LANGUAGE= LANG=" + lang,
                          {disc.img.bin, "100", tmp + "/shot.png", "0", "start", "60"}, "cd '" + tmp + "/cwd' && ");
    }
    static GameDiscOnce disc;
};

GameDiscOnce NoSavesNoticeRun::disc;

// A folder path of exactly `length` characters under root, in pieces a
// folder name can be.
std::string folderOfLength(const std::string& root, size_t length) {
    std::string path = root;
    while (path.size() < length) path += "/" + std::string(std::min<size_t>(100, length - path.size() - 1), 'u');
    return path;
}

TEST_F(NoSavesNoticeRun, AUserFolderTooLongIsSaidInTheWindowAndNoSaveGoesElsewhere) {
    ASSERT_TRUE(disc.ok) << disc.why;
    // The saves folder is the user folder and "/saves/default" (14 more), the
    // settings file "/settings.ini" (13 more) written through its ".tmp" (4
    // more); a path has at most 1023.
    const struct Case {
        const char* name;
        size_t length;
        const char* lang;
        bool saves, settings;  // what the run keeps not
    } cases[] = {
        {"far too long", 1030, "C", true, true},
        {"far too long, in Spanish", 1030, "es_ES.UTF-8", true, true},
        {"too long for the saves", 1010, "C", true, true},
        {"short enough for the saves", 1009, "C", false, true},
        {"too long for the settings", 1007, "C", false, true},
        {"short enough for both", 1006, "C", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string tmp = disc.dir + "/" + std::to_string(c.length) + c.lang, cwd = tmp + "/cwd";
        const std::string user = folderOfLength(tmp + "/u", c.length);
        ASSERT_EQ(user.size(), c.length);
        ProgramRun r = runWithUserFolder(tmp, user, c.lang);
        ASSERT_EQ(r.code, 0) << r.err.substr(0, 3000);
        std::string want;
        if (c.saves || c.settings) {
            const bool spanish = std::string(c.lang) != "C";
            want = noSavesNoticeText(c.saves, c.settings, user.c_str(), c.length, "QZK_USER_DIR", nullptr, spanish);
            std::string logged =
                noSavesNoticeText(c.saves, c.settings, user.c_str(), c.length, "QZK_USER_DIR", nullptr, false);
            for (char& ch : logged)
                if (ch == '\n') ch = ' ';
            EXPECT_NE(r.err.find("[saves] " + logged + "\n"), std::string::npos) << r.err.substr(0, 3000);
        }
        EXPECT_EQ(readNotice(noticePixels(tmp + "/shot_f60.png")), noticeJoined(frameNoticeLines(want.c_str())))
            << "said: " << want;
        EXPECT_TRUE(fs::is_empty(cwd)) << "nothing in the working folder";
        EXPECT_EQ(fs::exists(user + "/settings.ini"), !c.settings);
        EXPECT_EQ(fs::is_directory(user + "/saves/default"), !c.saves);
        fs::remove_all(tmp);
    }
}

// A user folder that cannot be made, in the running program: a file on its
// way, or one name longer than a folder's name may be. The player reads
// over the picture that this run keeps no saves and no settings, with the
// system's reason; the log says it once, and no save is said as damaged.
TEST_F(NoSavesNoticeRun, AUserFolderThatCannotBeMadeIsSaidInTheWindowWithTheSystemsReason) {
    ASSERT_TRUE(disc.ok) << disc.why;
    const struct Case {
        const char* name;
        std::string under;  // the user folder, under the case's own folder
        const char* why;
    } cases[] = {
        {"a file on the way", "/file/user", "Not a directory"},
        {"a name of 256 characters", "/" + std::string(256, 'n'), "File name too long"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string tmp = disc.dir + "/unmade" + std::to_string(c.under.size()), cwd = tmp + "/cwd";
        const std::string user = tmp + c.under;
        fs::create_directories(tmp);
        { std::ofstream(tmp + "/file") << "in the way"; }
        ProgramRun r = runWithUserFolder(tmp, user, "C");
        ASSERT_EQ(r.code, 0) << r.err.substr(0, 3000);
        const std::string want = noSavesNoticeText(true, true, user.c_str(), user.size(), "QZK_USER_DIR", c.why, false);
        std::string logged = want;
        for (char& ch : logged)
            if (ch == '\n') ch = ' ';
        EXPECT_NE(r.err.find("[saves] " + logged + "\n"), std::string::npos) << r.err.substr(0, 3000);
        EXPECT_EQ(r.err.find("no good previous copy"), std::string::npos) << r.err.substr(0, 3000);
        EXPECT_EQ(readNotice(noticePixels(tmp + "/shot_f60.png")), noticeJoined(frameNoticeLines(want.c_str())))
            << "said: " << want;
        EXPECT_TRUE(fs::is_empty(cwd)) << "nothing in the working folder";
        fs::remove_all(tmp);
    }
}

// A user folder whose path just fills the notice's room for it (40
// characters) is read whole over the picture; one character longer, its
// first 40 and "...".
TEST_F(NoSavesNoticeRun, APathThatFillsItsRoomIsShownWholeAndOneLongerIsCut) {
    ASSERT_TRUE(disc.ok) << disc.why;
    for (const size_t length : {40, 41}) {
        SCOPED_TRACE(length);
        // A short folder of its own, so that the path's length is the test's.
        const std::string tmp = discTempDir("nsn");
        std::string user = tmp + "/f/";
        ASSERT_LT(user.size(), length);
        user += std::string(length - user.size(), 'u');
        { std::ofstream(tmp + "/f") << "in the way"; }
        ProgramRun r = runWithUserFolder(tmp, user, "C");
        ASSERT_EQ(r.code, 0) << r.err.substr(0, 3000);
        const std::string read = readNotice(noticePixels(tmp + "/shot_f60.png"));
        const std::string shown = length == 40 ? "(" + user + ")" : "(" + user.substr(0, 40) + "...)";
        EXPECT_NE(read.find(shown + "\ncannot be used: Not a directory."), std::string::npos)
            << read;
        EXPECT_EQ(read, noticeJoined(frameNoticeLines(
                            noSavesNoticeText(true, true, user.c_str(), length, "QZK_USER_DIR", "Not a directory", false)
                                .c_str())));
        discRemoveTree(tmp);
    }
}

// A user folder on a read-only file system (a read-only mount of it, in a
// mount namespace of the run's own: the superuser cannot write there either),
// with no saves/ or cache/ yet: the player reads that the folder cannot be
// used because the file system is read-only, not that a folder in it is
// missing, and the table cache's lines give the same reason.
TEST_F(NoSavesNoticeRun, AUserFolderOnAReadOnlyFileSystemIsSaidWithThatReason) {
    ASSERT_TRUE(disc.ok) << disc.why;
    if (system("unshare -rm true >/dev/null 2>&1") != 0) GTEST_SKIP() << "no mount namespace for a read-only folder";
    const std::string tmp = disc.dir + "/readonly", user = tmp + "/user";
    fs::create_directories(user);
    gameDiscWriteData(disc.files, tmp + "/data");
    ProgramRun r = runProgram(tmp, "QZK_USER_DIR=" + user + " QZK_DATA_DIR=" + tmp + "/data LC_ALL= LANGUAGE= LANG=C",
                              {disc.img.bin, "100", tmp + "/shot.png", "0", "start", "60"},
                              "unshare -rm sh -c 'mount --bind -o ro \"$0\" \"$0\" && exec env \"$@\"' '" + user + "' ");
    ASSERT_EQ(r.code, 0) << r.err.substr(0, 3000);
    const std::string why = "Read-only file system";
    const std::string want = noSavesNoticeText(true, true, user.c_str(), user.size(), "QZK_USER_DIR", why.c_str(), false);
    std::string logged = want;
    for (char& ch : logged)
        if (ch == '\n') ch = ' ';
    EXPECT_NE(r.err.find("[saves] " + logged + "\n"), std::string::npos) << r.err.substr(0, 3000);
    EXPECT_NE(r.err.find("[tables] cannot write " + user + "/cache/find-"), std::string::npos) << r.err.substr(0, 3000);
    EXPECT_NE(r.err.find(", as its folder cannot be made (the disc is searched again next time): " + why + "\n"),
              std::string::npos)
        << r.err.substr(0, 3000);
    EXPECT_EQ(r.err.find(strerror(ENOENT)), std::string::npos) << r.err.substr(0, 3000);
    EXPECT_EQ(readNotice(noticePixels(tmp + "/shot_f60.png")), noticeJoined(frameNoticeLines(want.c_str())))
        << "said: " << want;
    fs::remove_all(tmp);
}

// What the player reads for each cause, in English and in Spanish: what the
// run keeps not, the folder (its start only, when long) and its length, or
// that the system gives none, and the variable to set; every character one
// the notice's font draws.
TEST(NoSavesNotice, TheTextSaysWhatIsNotKeptWhyAndWhatToDo) {
    const std::string folder = "/home/player/" + std::string(1000, 'x');
    const std::string shown = folder.substr(0, 40) + "...";
    // The notice's room for a folder is 40 characters: a path that fills it
    // is shown whole, one character more is cut there.
    const std::string whole = "/home/player/" + std::string(27, 'w'), cut = whole + "c";
    const struct Case {
        bool saves, settings;
        const char* folder;
        size_t length;
        const char* variable;
        const char* why;
        bool spanish;
        std::string text;
    } cases[] = {
        {true, true, folder.c_str(), folder.size(), "QZK_USER_DIR", nullptr, false,
         "This run keeps no saves and no settings: the user folder cannot be used, as its path (" + shown +
             ") is 1013 characters long, too long for the files in it.\nName a folder with a shorter path in "
             "QZK_USER_DIR and restart."},
        {true, false, "/short", 6, nullptr, nullptr, false,
         "This run keeps no saves: the user folder cannot be used, as its path (/short) is 6 characters long, too "
         "long for the files in it.\nName a folder with a shorter path in QZK_USER_DIR and restart."},
        {true, false, folder.c_str(), folder.size(), "QZK_SAVES_DIR", nullptr, false,
         "This run keeps no saves: the folder in QZK_SAVES_DIR cannot be used, as its path (" + shown +
             ") is 1013 characters long, too long for the files in it.\nName a folder with a shorter path in "
             "QZK_SAVES_DIR and restart."},
        {false, true, "", 0, nullptr, nullptr, false,
         "This run keeps no settings: the system gives no user folder.\nName a folder with a shorter path in "
         "QZK_USER_DIR and restart."},
        {true, true, folder.c_str(), folder.size(), "QZK_USER_DIR", nullptr, true,
         "Esta vez no se guardan partidas ni ajustes: no se puede usar la carpeta de usuario, porque su ruta (" +
             shown + ") tiene 1013 caracteres, demasiados para sus archivos.\nPon en QZK_USER_DIR una carpeta de ruta "
                     "corta y reinicia el juego."},
        {false, true, "", 0, nullptr, nullptr, true,
         "Esta vez no se guardan ajustes: el sistema no da carpeta de usuario.\nPon en QZK_USER_DIR una carpeta de "
         "ruta corta y reinicia el juego."},
        {true, true, "/tmp/x/file/user", 16, "QZK_USER_DIR", "Not a directory", false,
         "This run keeps no saves and no settings: the user folder (/tmp/x/file/user) cannot be used: Not a "
         "directory.\nName a folder that can be written in QZK_USER_DIR and restart."},
        {true, true, whole.c_str(), 40, "QZK_USER_DIR", nullptr, false,
         "This run keeps no saves and no settings: the user folder cannot be used, as its path (" + whole +
             ") is 40 characters long, too long for the files in it.\nName a folder with a shorter path in "
             "QZK_USER_DIR and restart."},
        {true, true, cut.c_str(), 41, "QZK_USER_DIR", nullptr, false,
         "This run keeps no saves and no settings: the user folder cannot be used, as its path (" + whole +
             "...) is 41 characters long, too long for the files in it.\nName a folder with a shorter path in "
             "QZK_USER_DIR and restart."},
        {true, true, whole.c_str(), 40, "QZK_USER_DIR", "Not a directory", false,
         "This run keeps no saves and no settings: the user folder (" + whole +
             ") cannot be used: Not a directory.\nName a folder that can be written in QZK_USER_DIR and restart."},
        {true, true, cut.c_str(), 41, "QZK_USER_DIR", "Not a directory", false,
         "This run keeps no saves and no settings: the user folder (" + whole +
             "...) cannot be used: Not a directory.\nName a folder that can be written in QZK_USER_DIR and restart."},
        {true, false, folder.c_str(), folder.size(), "QZK_SAVES_DIR", "File name too long", true,
         "Esta vez no se guardan partidas: no se puede usar la carpeta de QZK_SAVES_DIR (" + shown +
             "): File name too long.\nPon en QZK_SAVES_DIR una carpeta en la que se pueda escribir y reinicia el "
             "juego."},
    };
    for (const Case& c : cases) {
        const std::string text =
            noSavesNoticeText(c.saves, c.settings, c.folder, c.length, c.variable, c.why, c.spanish);
        EXPECT_EQ(text, c.text);
        for (char ch : text) EXPECT_TRUE(ch == '\n' || (ch >= ' ' && ch <= '~')) << (int)ch;
        EXPECT_LT(frameNoticeLines(text.c_str()).size(), (size_t)NOTICE_LINES_MAX);
    }
}

}  // namespace
