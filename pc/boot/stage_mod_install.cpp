// The start-up step of stage mods: the host record that connects the stage
// mod loader to the rest of the program, the mods' new stages built,
// registered and sealed, the port action runner and the text hook installed,
// every mod's texts, sprites and stage documents loaded once, and the new
// stages the documents did not refuse served as virtual files.
#include "battle/battle_mode/stage.h"
#include "pc/mod_characters.h"
#include "pc/mod_stages.h"
#include "pc/stage_catches.h"
#include "pc/stage_codes.h"
#include "pc/stage_mod_boot.h"
#include "pc/stage_mod_ops.h"
#include "pc/stage_mods.h"
#include "pc/stage_new.h"
#include "pc/stage_patch_hook.h"
#include "pc/stage_text.h"

namespace {

int stageByName(const char* name) { return msNumberOfKey(name); }
const char* stageName(int number) { return msKeyOfNumber(number); }

}  // namespace

void pcInstallStageMods() {
    static StageCodeEnv env = {};
    env.resolve = pcStageEnvResolve;
    SmHost host = {};
    host.env = &env;
    host.stageExists = pcStageExists;
    host.stageMode = pcStageModeOf;
    host.stageByName = stageByName;
    host.stageName = stageName;
    host.encounterOk = pcEncounterOk;
    host.encounterByName = pcEncounterByName;
    host.encounterName = pcEncounterName;
    host.textFirst = tdStageTextFirst;
    host.textChanged = tdStageTextInvalidate;
    host.characterOk = pcCharacterOk;
    host.spriteAdd = pcSpriteAdd;
    host.spritesDone = pcSpritesDone;
    host.newCheck = nsCheck;
    host.stageRefused = nsRefuse;
    host.stageIsRefused = nsIsRefused;
    host.stageNearest = msNearest;
    host.stageTextFile = pcStageTextFile;
    host.landing = nsLanding;
    host.stageVariants = pcStageVariants;
    host.fightStages = FIGHTSTG_stageCount;
    msReset();
    nsScan(&host);
    msSeal();
    smSetActRunner(pcActRun);
    pcSetStagePatchRun(pcStagePatchRun);
    tdSetStageTextHook(smTextCount, smTextOf);
    smLoad(&host);
    nsInstall();
}
