// The mod validator's look at the lines of stage documents: a stage shows a
// named text only as an entry appended to its text file, so a new stage, or a
// stage of the game whose setup gives its text file, that names a text
// without a text file the port can extend would show its talk without the
// line.
#include "pc/stage_mods.h"

#include "pc/log_channels.h"
#include "pc/mod_stages.h"
#include "pc/plog.h"
#include "pc/text_numbering.h"

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

void take(std::vector<int>& named, int index) {
    if (std::find(named.begin(), named.end(), index) == named.end()) named.push_back(index);
}

void takeTalks(std::vector<int>& named, const SdTalk* talks, int32_t n) {
    for (int32_t t = 0; t < n; t++)
        if (talks[t].entry >= SM_TEXT_BASE) take(named, talks[t].entry - SM_TEXT_BASE);
}

// The named texts (registry indexes) a stage document gives its characters
// and events, in the order it gives them.
std::vector<int> namedTexts(const SmFile* f) {
    std::vector<int> named;
    for (int32_t i = 0; i < f->nedits; i++) {
        takeTalks(named, f->edits[i].prepend, f->edits[i].nprepend);
        takeTalks(named, f->edits[i].talks, f->edits[i].ntalks);
    }
    for (int32_t i = 0; i < f->nadds; i++) takeTalks(named, f->adds[i].actor.talks, f->adds[i].actor.ntalks);
    for (int32_t i = 0; i < f->needits; i++)
        for (int32_t t = 0; t < f->eedits[i].nnames; t++) take(named, f->eedits[i].nameId[t]);
    return named;
}

void sayUnshown(const SmFile* f, const std::vector<int>& named, const char* why) {
    const int n = (int)named.size();
    char more[40] = "";
    if (n > 1) snprintf(more, sizeof more, " and %d more", n - 1);
    plogLine(kLogStages, "%s: the named text%s \"%s\"%s cannot be shown: %s\n", f->path, n > 1 ? "s" : "",
             smTextName(named[0]), more, why);
}

// A patch of a stage of the game: its talks say entry 0 when the text file
// its setup gives cannot take the named texts. A stage that nothing gives a
// text file shows the one the stage before it left, known only as it runs.
bool gameStageUnshown(const SmHost* host, const SmFile* f) {
    const int file = host->stageTextFile ? host->stageTextFile(f->stage) : -1;
    const std::vector<int> named = file >= 0 ? namedTexts(f) : std::vector<int>();
    if (named.empty()) return false;
    const int k = tdStageTextK(file);
    char why[SM_WHY_CAP];
    if (file == 0)
        snprintf(why, sizeof why, "the setup of stage %d gives it no text file (the talks say entry 0)", f->stage);
    else if (k < 0)
        snprintf(why, sizeof why,
                 "stage %d shows its talks from text file %d, which is no stage text file the port can extend (the "
                 "talks say entry 0 of it)",
                 f->stage, file);
    else if (!host->textFirst || host->textFirst(k) < 0)
        snprintf(why, sizeof why,
                 "the text file %d (%s) of stage %d cannot be extended on this disc (the talks say entry 0 of it)",
                 file, tdFileBase(k), f->stage);
    else
        return false;
    sayUnshown(f, named, why);
    return true;
}

}  // namespace

int smCheckStageTexts() {
    const SmHost* host = smHostNow();
    int faults = 0;
    for (int r = 0; r < smPatchCount(); r++) {
        const SmFile* f = smPatchAt(r);
        if (!f->isNew) {
            faults += gameStageUnshown(host, f);
            continue;
        }
        const char* key = msKeyOfNumber(f->stage);
        const MsStage* s = key ? msByKey(key) : nullptr;
        if (!s) continue;
        // The stage reader takes no "textFile" outside the game's numbering.
        const int k = s->textFile > 0 ? tdStageTextK(s->textFile) : -1;
        const std::vector<int> named = namedTexts(f);
        if (named.empty()) continue;
        char why[SM_WHY_CAP];
        if (s->textFile <= 0)
            snprintf(why, sizeof why,
                     "a new stage's named texts are added to its text file, and the stage gives no \"textFile\" (the "
                     "number data/stages/s<nnn>/stage.json gives a stage of the game, such as %d)",
                     SM_EXAMPLE_TEXT_FILE);
        else if (!host->textFirst || host->textFirst(k) < 0)
            snprintf(why, sizeof why, "the text file %d (%s) of \"textFile\" cannot be extended on this disc",
                     s->textFile, tdFileBase(k));
        else
            continue;
        sayUnshown(f, named, why);
        faults++;
    }
    return faults;
}
