// Start-up of the options and settings system and the key script, after the
// window has opened: the row store and settings file first, then every
// options row (each loads its saved entries as it registers), the sequence
// player's music query, and last the script.
#include "pc/cs_rows.h"
#include "pc/input_device.h"
#include "pc/pad_pipeline.h"
#include "pc/pad_script.h"
#include "pc/settings.h"
#include "pc/snd_sep.h"
#include "pc/text_layer.h"
#include "pc/touch_glue.h"
#include "pc/warp_stages.h"
#include "pc/opt_language.h"
#include "pc/opt_video.h"

#include <cstdio>

void pcBootPadInit(const char* script) {
    csSettingsInstall();
    inputCfgInit();
    optionsVideoInit();
    inputDeviceRowsInit();
    touchRowsInit();
    optionsLanguageInit(optLangSystem(), tdEs419Available());
    optionsAudioInit();
    sndSepSetMusicQuery(padSoundIsMusic);
    if (!script) {
        printf("pad: interactive; click the window to give it the keyboard\n");
        return;
    }
    padParseScript(script);
}
