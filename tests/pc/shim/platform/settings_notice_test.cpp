// What the player reads over the picture when a change of theirs, or the
// disc they picked, is not saved in settings.ini: in English and in
// Spanish, the file (its end only, when long) and why.
#include "pc/frame_notice.h"
#include "pc/settings_notice.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(SettingsNotice, TheTextSaysWhatIsNotKeptAndWhy) {
    const std::string path = "/home/player/.local/share/qzkport/qzk/settings.ini";
    const std::string deep = "/home/player/" + std::string(1000, 'd') + "/settings.ini";
    const std::string shown = "..." + deep.substr(deep.size() - 80);
    const std::string utf16 = "is UTF-16 text (it starts with a UTF-16 byte-order mark); save it as UTF-8";
    const std::string busy = "cannot be written (" + path + ": Device or resource busy)";
    const struct {
        std::string path, why;
        bool disc, spanish;
        std::string text;
    } cases[] = {
        {path, utf16, false, false,
         "This change lasts only until the game closes: the settings file is not saved.\n" + path + " " + utf16 + "."},
        {path, busy, true, false,
         "The disc image you chose is not remembered for the next start: the settings file is not saved.\n" + path +
             " " + busy + "."},
        {path, utf16, false, true,
         "Este cambio dura solo hasta cerrar el juego: el archivo de ajustes no se guarda.\n" + path + " " + utf16 +
             "."},
        {path, busy, true, true,
         "La imagen de disco elegida no se recuerda para la proxima vez: el archivo de ajustes no se guarda.\n" + path +
             " " + busy + "."},
        // A path of 80 characters is shown whole, one of 81 by its end.
        {path.substr(0, 68) + std::string(80 - 68, 'p'), utf16, false, false,
         "This change lasts only until the game closes: the settings file is not saved.\n" + path.substr(0, 68) +
             std::string(12, 'p') + " " + utf16 + "."},
        {"/" + std::string(80, 'q'), utf16, false, false,
         "This change lasts only until the game closes: the settings file is not saved.\n..." + std::string(80, 'q') +
             " " + utf16 + "."},
        {deep, utf16, false, true,
         "Este cambio dura solo hasta cerrar el juego: el archivo de ajustes no se guarda.\n" + shown + " " + utf16 +
             "."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const std::string text = settingsNoticeText(c.path.c_str(), c.why.c_str(), c.disc, c.spanish);
        EXPECT_EQ(text, c.text);
        for (char ch : text) EXPECT_TRUE(ch == '\n' || (ch >= ' ' && ch <= '~')) << (int)ch;
        EXPECT_LT(frameNoticeLines(text.c_str()).size(), (size_t)NOTICE_LINES_MAX);
    }
}

}  // namespace
