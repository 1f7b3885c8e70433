// The validator's look at files that their folder's reader passes over in
// silence: a config file of no tuning, a language folder or text file the
// text layer never opens, and a picture the disc has no place for. The game
// ignores each without a word, so only the validation can say it. A text
// file the game does open has its JSON checked here also without the disc,
// whose file the validation run builds it over.
#include "pc/mod_validate.h"

#include "pc/file_limits.h"
#include "pc/images.h"
#include "pc/mods.h"
#include "pc/text_doc.h"
#include "pc/text_layer_state.h"
#include "pc/text_numbering.h"
#include "pc/tuning.h"

#include <cctype>
#include <cstdlib>
#include <string>
#include <strings.h>

namespace {

// The language of a text/ folder (the layers match it without regard to
// case), or -1.
int languageOf(const std::string& folder) {
    for (int l = 0; l < TD_LANG_COUNT; l++)
        if (strcasecmp(folder.c_str(), tdLangDir(l)) == 0) return l;
    return -1;
}

// Whether file names one of the game's text files in language l, or its
// named stage lines.
bool textFileOf(int l, const std::string& file) {
    if (strcasecmp(file.c_str(), "stages.json") == 0) return true;
    for (int k = 0; k < TD_BASE_COUNT; k++) {
        char lower[32];
        tdLowerName(l, k, lower, sizeof lower);
        if (strcasecmp(file.c_str(), (std::string(lower) + ".json").c_str()) == 0) return true;
    }
    return false;
}

void config(int row, const std::string& dir) {
    for (const auto& [name, folder] : mvEntries(dir, dir + "/config")) {
        bool read = false;
        for (int s = 0; s < TUNING_SCHEMA_COUNT && !folder; s++)
            read = read || strcasecmp(name.c_str(), (std::string(tuningSchemaName(s)) + ".json").c_str()) == 0;
        if (!read)
            addProblem(row, MV_WARNING, "config/%s%s is ignored (the config files are stage_banner.json and transitions.json)",
                       name.c_str(), folder ? "/" : "");
    }
}

// A text document as the text layer reads it before it matches it with the
// disc's file: its JSON, and an index and a text in each entry. Its "file"
// naming another of the game's files (a copy of another file's export) is
// said, as the game goes by the document's name (stem) alone.
void textDocument(int row, const std::string& dir, const std::string& rel, const std::string& stem) {
    uint8_t* bytes = nullptr;
    size_t len = 0;
    char why[160] = "";
    if (fileReadWhole((dir + "/" + rel).c_str(), FILE_JSON, &bytes, &len, why, sizeof why) <= 0) {
        addProblem(row, MV_ERROR, "%s rejected: %s", rel.c_str(), why[0] ? why : "the file could not be read");
        return;
    }
    TcJson json{};
    char err[300];
    std::string disc = stem + ".BIN";
    for (char& ch : disc) ch = (char)toupper((unsigned char)ch);
    if (tcJsonParse(reinterpret_cast<const char*>(bytes), len, &json, err, sizeof err) != 0)
        addProblem(row, MV_ERROR, "%s rejected: %s", rel.c_str(), err);
    else if (json.file && strcasecmp(json.file, disc.c_str()) != 0)
        addProblem(row, MV_WARNING,
                   "%s: its \"file\" is \"%.64s\", but the game takes the document for %s, the file its name "
                   "gives (\"file\" is not read)",
                   rel.c_str(), json.file, disc.c_str());
    tcJsonFree(&json);
    free(bytes);
}

void text(int row, const std::string& dir) {
    for (const auto& [lang, folder] : mvEntries(dir, dir + "/text")) {
        const int l = folder ? languageOf(lang) : -1;
        if (!folder) {
            addProblem(row, MV_WARNING, "text/%s is ignored (a text file is text/<language>/<file>.json)", lang.c_str());
            continue;
        }
        if (l < 0) {
            addProblem(row, MV_WARNING,
                       "text/%s/ is ignored: there is no language \"%s\" (the languages are eng, fra, ita, ger, spa and "
                       "es-419)",
                       lang.c_str(), lang.c_str());
            continue;
        }
        for (const auto& [file, sub] : mvEntries(dir, dir + "/text/" + lang, ".json"))
            if (sub || !textFileOf(l, file))
                addProblem(row, MV_WARNING,
                           "text/%s/%s%s is ignored: the game has no text file of that name (data/text/%s/ holds "
                           "each as the text export names it)",
                           lang.c_str(), file.c_str(), sub ? "/" : "", tdLangDir(l));
            else if (strcasecmp(file.c_str(), "stages.json") != 0)
                textDocument(row, dir, "text/" + lang + "/" + file, file.substr(0, file.size() - 5));
    }
}

}  // namespace

bool mvTextUnchecked(const std::string& dir) {
    for (const auto& [lang, folder] : mvEntries(dir, dir + "/text")) {
        const int l = folder ? languageOf(lang) : -1;
        if (l < 0) continue;
        for (const auto& [file, sub] : mvEntries(dir, dir + "/text/" + lang, ".json"))
            if (!sub && strcasecmp(file.c_str(), "stages.json") != 0 && textFileOf(l, file)) return true;
    }
    return false;
}

void mvCheckUnread(int row) {
    const ModsReport* r = modsReportAt(row);
    if (!r || !r->dir[0]) return;
    config(row, r->dir);
    text(row, r->dir);
}

void mvCheckPicture(int row, const std::string& sub) {
    std::string rel = sub.substr(sub.find('/') + 1);  // below images/
    for (char& ch : rel) ch = (char)tolower((unsigned char)ch);
    int file = 0;
    if (imgPictureNamed(rel.c_str(), &file) != 0) return;
    const std::string stem = rel.substr(0, rel.rfind('/'));
    if (file == 0)
        addProblem(row, MV_WARNING, "%s is ignored: the disc has no picture file %s (data/images holds them by name)",
                   sub.c_str(), stem.c_str());
    else if (file == 2)
        addProblem(row, MV_WARNING,
                   "%s is ignored: the pictures of %s are replaced by piece (menus/<screen>/, or "
                   "stages/s<nnn>/objects/ for a stage's map objects)",
                   sub.c_str(), stem.c_str());
    else if (file == 3)
        addProblem(row, MV_WARNING, "%s is ignored: a card's face is cards/c<nnn>/face.png", sub.c_str());
    else
        addProblem(row, MV_WARNING, "%s is ignored: %s has no picture %s (data/images/%s holds its pictures)",
                   sub.c_str(), stem.c_str(), rel.substr(rel.rfind('/') + 1, rel.size() - rel.rfind('/') - 5).c_str(),
                   stem.c_str());
}
