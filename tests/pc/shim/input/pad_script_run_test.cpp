// The key script in the program itself, run headless over a fixture disc:
// tokens too long, numbers past their range and steps past the list's end
// are each said once, and the rest of the script runs.
#include "fixtures/disc_builder.h"
#include "fixtures/disc_tables.h"
#include "fixtures/program_run.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(PadScriptRun, RefusedTokensAreSaidAndTheRestOfTheScriptRuns) {
    const std::string tmp = discTempDir("pad_script_run");
    SynthTables tables = synthTables(5);
    DiscImage img;
    std::string err;
    ASSERT_TRUE(discBuild(synthStartDisc(tables), tmp + "/disc", &img, &err)) << err;

    const std::string longToken = std::string(31, 'x') + "mode:C00";
    std::string script = longToken + ",mode:FFFFFFFFFFFFFFFF,mode:C00,2147483648,hold:99999999999,still:-5,"
                                     "wait:99999999999999999999,mode:A00";
    for (int i = 0; i < 129; i++) script += ",wait";
    script += ",stay";
    ProgramRun r = runProgram(tmp, "", {img.cue, "120", "", "0", script});
    ASSERT_EQ(r.code, 0) << r.out << r.err;

    const char* said[] = {
        "pad: the token 'xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxmode:C00' is longer than 31 characters (39); the token is a "
        "no-op\n",
        "pad: the number 'FFFFFFFFFFFFFFFF' of the mode token 'mode:FFFFFFFFFFFFFFFF' is outside <mode, hexadecimal "
        "0-7FFFFFFF>; the token is a no-op\n",
        "pad: the number '2147483648' after the mode token 'mode:C00' is outside <argument from -2147483647 to "
        "2147483647>; the token is a no-op\n",
        "pad: the number '99999999999' of the hold token 'hold:99999999999' is outside <item number 1-2147483647>; the "
        "token is a no-op\n",
        "pad: the still token 'still:-5' is not still:<frames 0-2147483647>; the token is a no-op\n",
        "pad: the number '99999999999999999999' of the wait token 'wait:99999999999999999999' is outside <frames "
        "0-2147483647>; the token is a no-op\n",
        "pad: the script holds 128 steps, the most it can; the 2 token(s) from 'wait' on are dropped\n",
    };
    EXPECT_EQ(firstLineOutOfOrder(r.err, std::vector<const char*>(std::begin(said), std::end(said))), "") << r.err;
    for (const char* line : said) {
        const std::string text(line);
        EXPECT_EQ(r.err.find(text), r.err.rfind(text)) << "said once: " << line;
    }
    // The one usable mode fires with the list's 128 steps; nothing of the
    // refused tokens does.
    EXPECT_NE(r.out.find("pad: mode fired: mode 0xA00, modeArg 0, from mode 0x"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("pad: the gym is up; scripting 128 step(s)"), std::string::npos) << r.out;
    for (const char* line : {"mode 0xC00", "mode 0x7FFFFFFF", "holds item"})
        EXPECT_EQ(r.out.find(line), std::string::npos) << line << "\n" << r.out;
    EXPECT_NE(r.out.find("presented 120 frames"), std::string::npos) << r.out;
    discRemoveTree(tmp);
}

}  // namespace
