// The log's channel names, one home for each: a file writing to a channel
// names it from here, so a channel is spelled the same everywhere and the
// settings' channel list means what its reader thinks.
#pragma once

constexpr char kLogAudio[] = "audio";
constexpr char kLogBattle[] = "battle";
constexpr char kLogCardgame[] = "cardgame";
constexpr char kLogCards[] = "cards";
constexpr char kLogConfig[] = "config";
constexpr char kLogData[] = "data";
constexpr char kLogField[] = "field";
constexpr char kLogFiles[] = "files";
constexpr char kLogGfx[] = "gfx";
constexpr char kLogGym[] = "gym";
constexpr char kLogImages[] = "images";
constexpr char kLogItems[] = "items";
constexpr char kLogLab[] = "lab";
constexpr char kLogMemcard[] = "memcard";
constexpr char kLogMenus[] = "menus";
constexpr char kLogModels[] = "models";
constexpr char kLogMods[] = "mods";
constexpr char kLogNaming[] = "naming";
constexpr char kLogOverlay[] = "overlay";
constexpr char kLogPad[] = "pad";
constexpr char kLogPartners[] = "partners";
constexpr char kLogRaw[] = "raw";
constexpr char kLogReport[] = "report";
constexpr char kLogSaves[] = "saves";
constexpr char kLogSettings[] = "settings";
constexpr char kLogShop[] = "shop";
constexpr char kLogSprites[] = "sprites";
constexpr char kLogStage[] = "stage";
constexpr char kLogStageObjects[] = "stage objects";
constexpr char kLogStages[] = "stages";
constexpr char kLogState[] = "state";
constexpr char kLogTables[] = "tables";
constexpr char kLogTasks[] = "tasks";
constexpr char kLogTeams[] = "teams";
constexpr char kLogTechs[] = "techs";
constexpr char kLogText[] = "text";
constexpr char kLogVaskrel[] = "vaskrel";
constexpr char kLogVideo[] = "video";
