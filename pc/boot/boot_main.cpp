/*
 * Carries a run from the raw command line to the game's own main. One static BootRun gathers the
 * choices: flags are taken out of the arguments first, then the disc is settled, and only then are
 * the remaining arguments read by position. The disc, tables, data folder, mods and exports follow
 * in that order, since later steps use the folders and mod list set up earlier. Mod tools and
 * --export-all end the run before a window is opened.
 */
#include "pc/boot.h"

#include "pc/audio_mod_install.h"

#include "engine/system.h"
#include "engine/text.h"
#include "pc/cd_host.h"
#include "pc/crash_report.h"
#include "pc/data_report.h"
#include "pc/event_tables.h"
#include "pc/field_data_files.h"
#include "pc/start_tables.h"
#include "pc/disc_exports.h"
#include "pc/disc_names.h"
#include "pc/disc_picker.h"
#include "pc/gfx_dump.h"
#include "pc/images.h"
#include "pc/port_paths.h"
#include "pc/stage_mod_boot.h"
#include "pc/tuning.h"
#include "psyx.h"
#include "pc/partner_pack.h"
#include "pc/partner_train.h"
#include "pc/memcard_import.h"
#include "pc/menu_pack.h"
#include "pc/pad_script.h"
#include "pc/mod_tools.h"
#include "pc/mod_validate.h"
#include "pc/mods.h"
#include "pc/card_ext.h"
#include "pc/item_ext.h"
#include "pc/manifest.h"
#include "pc/tech_ext.h"
#include "pc/vaskrel_ext.h"
#include "pc/video_mod.h"
#include "pc/opt_system.h"
#include "pc/settings.h"
#include "pc/stage_timing.h"
#include "pc/table_mods.h"
#include "pc/mod_stage_field.h"
#include "pc/stage_data_export.h"
#include "pc/text_fit.h"

#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

// Command-line state of one run.
struct BootRun {
    int argc;
    // Points into bootMain's private copy, which has two spare slots at the end.
    char** argv;
    int32_t frames = BOOT_DEFAULT_FRAMES;
    // Null means no screenshot, which also rules out a capture list.
    const char* shot = nullptr;
    // Zero or less turns the art dump off, and the art regions are then not looked at.
    int32_t artFrame = 0;
    const char* keys = nullptr;
    const char* artText = nullptr;
    // Only the first captureCount entries count.
    int32_t captureIndices[BOOT_CAPTURE_MAX];
    int captureCount = 0;
    PcArtRegion artRegions[BOOT_ART_REGION_MAX];
    int artRegionCount = 0;
    // argv[1] may point here, so the buffer has to last as long as the run.
    char playerDisc[PORT_PATH_MAX];
    const char* crashKind = nullptr;
    bool exportAll = false;
    bool haveTool = false;
    bool playerStart = false;
    ModToolsCmd tool;
    char toolRoot[PORT_PATH_MAX];
    char toolName[300];
    // Set for --validate-mod alone; toolRoot and toolName are read only when it is true.
    bool toolNameSplit = false;
};

const OptSysCardImport kCardImport = {hostMemcardImportNow, hostMemcardDropShown, hostMemcardImportRow,
                                      hostMemcardImportDetail};

// A mod tool was asked for: returns the exit code of a tool that ends here,
// or -1 when start-up goes on to validate.
int runModToolEarly(BootRun& r) {
    if (r.tool.err[0]) {
        fprintf(stderr,
                "boot: %s (flags: --list-mods, --new-mod <name> [--kind <kind>], --validate-mod <name|path>, "
                "--validate-mods)\n",
                r.tool.err);
        return 2;
    }
    // These two end here, before a disc is looked for.
    if (r.tool.kind == MT_LIST || r.tool.kind == MT_NEW) return pcRunModTool(&r.tool);
    char why[9000];
    if (!dpToolDisc(r.argc > 1 ? r.argv[1] : nullptr, r.playerDisc, sizeof r.playerDisc, why, sizeof why)) {
        // The flag the modder typed, and the program's name as they start it.
        const char* flag = r.tool.kind == MT_VALIDATE ? "--validate-mod" : "--validate-mods";
        const char* target = r.tool.kind == MT_VALIDATE ? " <name|path>" : "";
        if (why[0])
            fprintf(stderr, "boot: %s cannot use the disc image: %s\n", flag, why);
        else
            fprintf(stderr, "boot: %s needs the disc image: qzk <disc>.bin|.cue %s%s, or a disc the game remembers\n",
                    flag, flag, target);
        return 2;
    }
    // The path found replaces whatever stood first, so the rest of the start reads the disc from
    // argv[1] as in a normal run.
    r.argv[1] = r.playerDisc;
    // With only the program name left, the list grows by one entry and gets a new null at its end.
    if (r.argc == 1) {
        r.argc = 2;
        r.argv[2] = nullptr;
    }
    if (r.tool.kind == MT_VALIDATE) {
        modToolsSplitTarget(r.tool.name, r.toolRoot, sizeof r.toolRoot, r.toolName, sizeof r.toolName);
        r.toolNameSplit = true;
    }
    modToolsCaptureBegin();
    return -1;
}

void takePositionals(BootRun& r) {
    // bootMain has already held argc to 2..8, so n runs from 1 to 7.
    int n = r.argc - 1;
    if (n >= 2) {
        int32_t f = parseFrames(r.argv[2]);
        // Zero, and text that is no number, keep the default frame count.
        if (f > 0) r.frames = f;
    }
    // An empty screenshot path asks for no screenshot, as the capture list's rule has it.
    if (n >= 3 && r.argv[3][0]) r.shot = r.argv[3];
    if (n >= 4) r.artFrame = parseFrames(r.argv[4]);
    if (n >= 5) r.keys = r.argv[5];
    if (n >= 6) {
        // An empty screenshot path counts as none here too, so "" followed by a capture list ends
        // with code 2.
        if (!r.shot) {
            fprintf(stderr, "boot: capture list given without a screenshot path\n");
            exit(2);
        }
        r.captureCount = parseCaptureList(r.argv[6], r.captureIndices, BOOT_CAPTURE_MAX);
        // Runs after the frame count above is settled, because that count is the upper bound for
        // the indices.
        validateCaptureList(r.captureIndices, r.captureCount, r.frames);
    }
    if (n >= 7) r.artText = r.argv[7];
}

void setUpPresentation(BootRun& r) {
    pcBootPresentInit(r.frames, r.shot);
    if (r.captureCount > 0) pcBootMultiCaptureInit(r.captureIndices, r.captureCount);
    if (r.artFrame <= 0) return;
    // Without a region text the defaults are used silently. A text that yields not one whole
    // region is reported first, and one that starts well is used up to its first flaw.
    r.artRegionCount = r.artText ? parseArtRegions(r.artText, r.artRegions, BOOT_ART_REGION_MAX) : 0;
    if (r.artRegionCount > 0) {
        pcBootArtInit(r.artFrame, r.artRegions, r.artRegionCount);
        return;
    }
    if (r.artText) fprintf(stderr, "boot: malformed art regions %s, using the defaults\n", r.artText);
    pcBootArtInit(r.artFrame, DEFAULT_ART_REGIONS, BOOT_ART_REGION_MAX);
}

}  // namespace

void pcInstallFaultReport() { faultReportInstall(); }

// Returns 2 for a misused command line and 1 when the start fails; a tool or export run returns
// its own result.
int bootMain(int argc, char** argv) {
    stageTimingBoot();
    // A private copy with room for the disc path a tool or the picker adds.
    std::vector<char*> args(argv, argv + argc);
    // With the program name alone this gives three slots: the name, room for a disc path and the
    // closing null.
    args.resize(static_cast<size_t>(argc) + 2, nullptr);
    static BootRun r;
    // The static keeps its contents between calls, so a fresh value is assigned before anything is
    // read from it.
    r = BootRun();
    r.argc = argc;
    r.argv = args.data();

    // The logs folder exists before the restart trace's first line.
    portPathsEnsureTree();
    char path[PORT_PATH_MAX];
    if (portPathIn(PP_LOGS, "restart-trace.txt", path, sizeof path)) optionsSystemSetTraceFile(path);
    optionsSystemTakeParent(&r.argc, r.argv);
    // Recorded while the flags taken below are still in the list.
    optionsSystemSetArgs(r.argc, r.argv);
    optionsSystemSetCardImport(&kCardImport);

    // Each of these takers gets argc by address so that it can remove its flag; the positions
    // counted later are those of the remaining arguments.
    r.crashKind = faultReportTakeCrashArg(&r.argc, r.argv);
    r.exportAll = inputCfgTakeFlag(&r.argc, r.argv, "--export-all") != 0;
    r.haveTool = modToolsTakeArgs(&r.argc, r.argv, &r.tool) != 0;

    if (r.haveTool) {
        int code = runModToolEarly(r);
        if (code >= 0) return code;
    }

    // Must precede the crash test below, which would otherwise have no report to show.
    pcInstallFaultReport();
    pcItemGuardInstall();

    // A validating tool cannot come in here: runModToolEarly has already put a disc path in
    // argv[1].
    if (r.argc < 2) {
        if (!dpPlayerStart(r.playerDisc, sizeof r.playerDisc)) return 1;
        optionsSystemRestartNote();
        r.argv[1] = r.playerDisc;
        r.argv[2] = nullptr;
        r.argc = 2;
        // Still fits 32 bits, and at 60 frames a second lasts more than a year, so a player's
        // session does not end by frame count.
        r.frames = 2000000000;
        r.playerStart = true;
    }

    if (r.crashKind) {
        // Control comes back only for a kind it does not know, hence the message.
        faultReportCrash(r.crashKind);
        fprintf(stderr, "boot: --crash-test=%s is not one of segv, abort, fpe, bus, ill\n", r.crashKind);
        return 2;
    }

    // Eight is the program name and the seven arguments of the usage text.
    if (r.argc < 2 || r.argc > 8) {
        bootPrintUsage(r.argv[0] ? r.argv[0] : "qzk");
        return 2;
    }
    takePositionals(r);

    if (r.playerStart) {
        if (pcCdReaderOpen(r.argv[1]) != 0) {
            fprintf(stderr, "boot: the disc image could not be opened\n");
            return 1;
        }
    } else {
        pcCdReaderInit(r.argv[1]);
    }
    char cacheBuf[PORT_PATH_MAX];
    const char* cacheDir = portPath(PP_CACHE, cacheBuf, sizeof cacheBuf) ? cacheBuf : nullptr;
    // Starts the span that dataReportSummary closes once the tables and the field data are loaded.
    dataReportReset();
    if (pcStartTablesInit(cacheDir) != 0) return 1;

    char dataBuf[PORT_PATH_MAX];
    // Null when there is no data path; exportTo then starts as null too, and the exports have no
    // folder.
    const char* data = portPath(PP_DATA, dataBuf, sizeof dataBuf) ? dataBuf : nullptr;
    assetSetData(data);
    pcFieldDataInit(data);
    dataReportSummary();
    // The exports write into the data folder: one that cannot be written is
    // said once, and nothing is exported to it; the player's copies there
    // are still read.
    const char* exportTo = data;
    char whyNot[300];
    if (data && !portDirWritable(data, whyNot, sizeof whyNot)) {
        fprintf(stderr, "boot: the data folder %s cannot be written (%s): nothing is exported this run\n", data, whyNot);
        exportTo = nullptr;
        portDataSetWritable(0);
    }

    char modsBuf[PORT_PATH_MAX];
    const char* modsRoot = nullptr;
    // A target given as a path brings its own mods folder, which goes before the player's.
    if (r.toolNameSplit && r.toolRoot[0])
        modsRoot = r.toolRoot;
    else if (portPath(PP_MODS, modsBuf, sizeof modsBuf))
        modsRoot = modsBuf;
    // The validator checks every mod, in the game's load order where the
    // settings give one for the mods folder they are written for.
    char* order = r.haveTool && modsRoot != modsBuf ? nullptr : inputCfgReadModsOrderAlloc();
    if (r.haveTool)
        modsInitAllOn(modsRoot, order);
    else
        modsInit(modsRoot, order);
    free(order);

    pcConfigLoad(data);
    tmInit(exportTo);
    pcInstallItems();

    char l10nBuf[PORT_PATH_MAX];
    pcCdTextInit(data, portPathsL10n(l10nBuf, sizeof l10nBuf) ? l10nBuf : nullptr);
    pcInstallNames();

    pbStart();
    menuPackStart();
    ptStartOriginals();
    pcInstallCards();
    pcInstallModelOriginals();
    pcInstallTechs();
    pcExportContentReference();

    // The kinds have to be set before the setup and the run of the exporters below.
    expTypesSet(kExporters, EXPORTER_KIND_COUNT);
    expTypesSetup(exportTo);

    pcInstallModStageStatus();
    gameTablesRegisterEvents();
    pcInstallStageMods();
    // Returns at once on a null folder. Otherwise it may run the stage setups over the live game
    // state, which it puts back, so it has to come before the game starts.
    pcExportStageData(exportTo);

    expTypesRunSettings(exportTo);
    // The start's writers without a run of their own (the tables' reference
    // copies) tell now how many of their files could not be written.
    expWriteFaultsEnd(nullptr);
    stageObjPackStart();
    pcInstallVideoMod();
    pcInstallAudioMod();
    // Files of the mods that the game would never take are said at start,
    // not only when the game would have asked for them (the validation asks
    // the same checks itself).
    if (!r.haveTool) {
        modsSayFiles(pcValidateDiscHas, nullptr);
        for (int m = 0; m < modsCount(); m++) videoModValidate(modsDirOf(m), modsNameOf(m), 0);
        imgSayStrayFrames();
    }

    // Placed after the installers so that validation sees the mods as set up for a game. A null
    // name stands for a run over all mods.
    if (r.haveTool) {
        const char* path = r.toolNameSplit && r.toolRoot[0] ? r.tool.name : nullptr;
        return pcValidateMods(r.toolNameSplit ? r.toolName : nullptr, path, data);
    }
    if (r.exportAll) {
        // An unwritable folder was already reported above, so only a missing one gets a message
        // here; both return 1.
        if (exportTo) return optionsSystemExportAllRun();
        if (!data) fprintf(stderr, "boot: --export-all has no data folder to write to\n");
        return 1;
    }

    // Registered this late so that tool and export runs end without the exit note.
    atexit(pcBootExitNote);
    optionsSystemRegisterExit();
    int32_t width, height;
    pcWindowSize(&width, &height);
    PsyX_Initialise("qzk_pc_spike", width, height, 0);
    int screenW = 0, screenH = 0;
    PsyX_GetScreenSize(&screenW, &screenH);
    // The call above gives no result to test, so the screen size tells whether a window exists.
    if (screenW <= 0 || screenH <= 0) {
        fprintf(stderr, "boot: PsyX_Initialise did not open a window (no display or no OpenGL context)\n");
        return 1;
    }

    setUpPresentation(r);
    pcBootPadInit(r.keys);

    printf("boot: the game's own main(), %dx%d window, %d frames\n", screenW, screenH, r.frames);
    if (r.shot) {
        printf("boot: capture goes to %s\n", r.shot);
        if (r.captureCount > 0) printf("boot: T30 multi-capture of %d frame(s)\n", r.captureCount);
    }
    // Output to a pipe or file is buffered, and these lines could be lost if the game ended
    // abruptly.
    fflush(stdout);
    pcGameMain();
}
