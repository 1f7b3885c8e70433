// The mod validator's look at the lines of new stages: a new stage shows a
// named text only as an entry appended to its text file, so one that names a
// text without a text file the port can extend would show its talk without
// the line, and one whose "textFile" is no stage text file of the game would
// show the lines of another file.
#include "pc/stage_mods.h"

#include "pc/log_channels.h"
#include "pc/mod_stages.h"
#include "pc/plog.h"
#include "pc/text_numbering.h"

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

enum { EXAMPLE_TEXT_FILE = 204 };

void take(std::vector<int>& named, int index) {
    if (std::find(named.begin(), named.end(), index) == named.end()) named.push_back(index);
}

// The named texts (registry indexes) a new stage's document gives its
// characters and events, in the order it gives them.
std::vector<int> namedTexts(const SmFile* f) {
    std::vector<int> named;
    for (int32_t i = 0; i < f->nadds; i++)
        for (int32_t t = 0; t < f->adds[i].actor.ntalks; t++)
            if (f->adds[i].actor.talks[t].entry >= SM_TEXT_BASE)
                take(named, f->adds[i].actor.talks[t].entry - SM_TEXT_BASE);
    for (int32_t i = 0; i < f->needits; i++)
        for (int32_t t = 0; t < f->eedits[i].nnames; t++) take(named, f->eedits[i].nameId[t]);
    return named;
}

}  // namespace

int smCheckNewStageTexts() {
    const SmHost* host = smHostNow();
    int faults = 0;
    for (int r = 0; r < smPatchCount(); r++) {
        const SmFile* f = smPatchAt(r);
        const char* key = f->isNew ? msKeyOfNumber(f->stage) : nullptr;
        const MsStage* s = key ? msByKey(key) : nullptr;
        if (!s) continue;
        const int k = s->textFile > 0 ? tdStageTextK(s->textFile) : -1;
        if (s->textFile > 0 && k < 0) {
            plogLine(kLogStages,
                     "%s: \"textFile\" %d is not one of the game's text files (the first language's number, 7k + 1 "
                     "below 350, such as %d): the stage's lines cannot be shown\n",
                     f->path, s->textFile, EXAMPLE_TEXT_FILE);
            faults++;
            continue;
        }
        const std::vector<int> named = namedTexts(f);
        if (named.empty()) continue;
        char why[SM_WHY_CAP];
        if (s->textFile <= 0)
            snprintf(why, sizeof why,
                     "a new stage's named texts are added to its text file, and the stage gives no \"textFile\" (the "
                     "number data/stages/s<nnn>/stage.json gives a stage of the game, such as %d)",
                     EXAMPLE_TEXT_FILE);
        else if (!host->textFirst || host->textFirst(k) < 0)
            snprintf(why, sizeof why, "the text file %d (%s) of \"textFile\" cannot be extended on this disc",
                     s->textFile, tdFileBase(k));
        else
            continue;
        const int n = (int)named.size();
        char more[40] = "";
        if (n > 1) snprintf(more, sizeof more, " and %d more", n - 1);
        plogLine(kLogStages, "%s: the named text%s \"%s\"%s cannot be shown: %s\n", f->path, n > 1 ? "s" : "",
                 smTextName(named[0]), more, why);
        faults++;
    }
    return faults;
}
