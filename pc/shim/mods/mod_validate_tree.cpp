// The validator's static look at a mod's folder tree: links out of the mod's
// folder, folders no reader opens, misnamed files and pictures, card,
// creature, partner and sprite folders that lack what makes them count, and
// disc files a mod replaces that the disc does not have. Each finding names
// the path inside the mod.
#include "pc/mod_validate.h"
#include "pc/ext_json.h"

#include "pc/file_limits.h"
#include "pc/mod_walk.h"
#include "pc/mod_overrides.h"
#include "pc/mods.h"
#include "pc/port_paths.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <string>
#include <strings.h>
#include <sys/stat.h>
#include <utility>
#include <vector>

#include "pc/table_mods.h"

namespace {

// Matched with case by topFolders(), so Cards/ counts as unknown. The same list supplies the names
// extNearest() may suggest.
const char* const kKnownFolders[] = {"config", "content", "cards", "vaskrel", "tables", "text",  "images",
                                     "menus",  "partners", "files", "video",   "audio",  "stages", "sprites"};
// Stems without ".json". rootFiles() and content() compare them with what hasStem() returns, and
// content() hands extNearest() the length as a plain 4, so a new entry means changing that number
// too.
const char* const kContentFiles[] = {"items", "techs", "teams", "encounters"};
// The order matters: partners() works with the index, where 0 is partner.json, 3 is field, 4 is
// training, and everything from 3 up must be a folder. Its loop and its call of extNearest() also
// spell out the length 5.
const char* const kPartnerEntries[] = {"partner.json", "portrait.png", "icon.png", "field", "training"};
// LOOKUP_REL_MAX: the longest path inside a mod that the game looks up.
enum { LOOKUP_REL_MAX = 599, IMAGES_DEPTH = 6 };

// One name in a folder. In listIn(), dir comes from isDir(), so a link to a folder inside the mod
// counts as a folder.
struct Entry {
    std::string name;
    bool dir;
};

// stat() follows links, so this answers for a link's target. A missing path or a dangling link
// gives false.
bool isDir(const std::string& p) {
    struct stat st;
    return stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}
// As isDir(), but for regular files: a folder that happens to be called face.png is not a face.
bool isFile(const std::string& p) {
    struct stat st;
    return stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Whether a link takes path out of the folder root of its mod.
bool leaves(const std::string& root, const std::string& path) {
    // Only the yes or no is wanted here, hence the empty label and the null buffer; nameLinkOut()
    // asks the same question with a buffer to get the words.
    return assetPathLeaves(root.c_str(), "", path.c_str(), nullptr, 0) != 0;
}

// The entries of folder dir of the mod in folder root, in name order, as the
// readers see them: without names beginning with "." (unless they end in
// ext, the kind of file the folder holds) and without what a link takes out
// of the mod's folder, which the game never reads (links() names it).
std::vector<Entry> listIn(const std::string& root, const std::string& dir, const char* ext = nullptr) {
    std::vector<Entry> out;
    // A folder that is missing, cannot be opened or lies outside the mod gives an empty list, so
    // callers can loop over the result without testing first but cannot tell these cases from an
    // empty folder.
    DIR* d = leaves(root, dir) ? nullptr : opendir(dir.c_str());
    if (!d) return out;
    while (struct dirent* de = readdir(d)) {
        const std::string path = dir + "/" + de->d_name;
        // Each entry is tested on its own, because a folder inside the mod can still hold a link
        // that leads out of it.
        if (!modsNameHidden(de->d_name, ext) && !leaves(root, path)) out.push_back({de->d_name, isDir(path)});
    }
    closedir(d);
    // readdir() promises no order; sorting by name makes the findings come out in the same order
    // on each run.
    std::sort(out.begin(), out.end(), [](const Entry& a, const Entry& b) { return a.name < b.name; });
    return out;
}

// The stem of "<stem>.json" (6 to 84 characters in all), or "".
std::string hasStem(const std::string& name) {
    const size_t n = name.size();
    // The length test has to come first: n is unsigned, so n - 5 would wrap for a shorter name and
    // compare() would throw. The ending is matched with case: "items.json" gives "items",
    // "items.JSON" gives "".
    if (n < 6 || n > 84 || name.compare(n - 5, 5, ".json") != 0) return "";
    return name.substr(0, n - 5);
}

std::string lower(std::string s) {
    // tolower() is undefined for negative values, which a plain char can hold for bytes above 127,
    // hence the cast.
    for (char& c : s) c = (char)tolower((unsigned char)c);
    return s;
}

// Whether the n characters of s from at on are all digits; false if s is too short. What follows
// them is not looked at, so callers that want an exact name test the size as well: "c012" passes
// with at 1 and n 3, but so would "c0123".
bool digits(const std::string& s, size_t at, size_t n) {
    if (s.size() < at + n) return false;
    for (size_t i = at; i < at + n; i++)
        if (!isdigit((unsigned char)s[i])) return false;
    return true;
}

// The folder of mod dir's partners/ whose name is key without regard to case.
std::string modPartnerDir(const std::string& modDir, const std::string& key) {
    // The listing is sorted, so if two folders differ only in case the first by name is taken. The
    // path returned keeps the folder's own spelling, and "" means there is none.
    for (const Entry& e : listIn(modDir, modDir + "/partners"))
        if (e.dir && strcasecmp(e.name.c_str(), key.c_str()) == 0) return modDir + "/partners/" + e.name;
    return "";
}

// What each check needs about the mod being looked at; row is the report row its findings go to. L
// is borrowed and must not be null, since the checks read through it untested. The callbacks
// inside it may be null, and each is tested before it is called.
struct Ctx {
    int row;
    std::string dir, name, kind;
    const ModToolsLayers* L;
    // Several files count only in a mod of this kind, so the checks ask here before they say that
    // such a file is ignored.
    bool content() const { return kind == "content"; }
};

std::vector<Entry> list(const Ctx& c, const std::string& dir, const char* ext = nullptr) {
    return listIn(c.dir, dir, ext);
}

// A finding of the files/ check, in the words the start's log gives it.
void fileFinding(void* user, const char* sub, const char* words) {
    // user points at the int row that topFolders() keeps on its stack for the length of the
    // modsCheckFiles() call.
    const int row = *static_cast<const int*>(user);
    // The text goes through "%s" because it holds file names, and a percent sign in one must not
    // be taken for a format.
    addProblem(row, MV_ERROR, "%s", mvFinding(row, std::string("files/") + sub + " " + words).c_str());
}

// The first link of the mod a walk did not follow, and how many more.
void notFollowed(const Ctx& c, const ModWalk& w) {
    // An empty answer means that the walk passed over no link, and then nothing is reported. Call
    // this after the walk has run.
    const std::string said = modWalkRepeats(w, c.dir + "/");
    if (!said.empty()) addProblem(c.row, MV_WARNING, "%s", said.c_str());
}

// The entries of a folder the game lists one level deep (stages/,
// sprites/), as it lists them: a link to the folder, or to one listed
// already, is no entry, and is named once.
std::vector<Entry> listOnce(const Ctx& c, const std::string& dir) {
    // The fields are set by position: the mod's root, no file ending, a depth of 1, and no visitor
    // or context, because modWalkList() hands its entries back instead. c must outlive w, which
    // borrows the root's characters.
    ModWalk w = {c.dir.c_str(), nullptr, 1, 0, nullptr, nullptr, {}};
    std::vector<Entry> out;
    for (const auto& [name, folder] : modWalkList(&w, dir)) out.push_back({name, folder});
    notFollowed(c, w);
    return out;
}

// Whether folder is a whole item of the comma-separated list, matched with case and without
// trimming blanks. In "cards,stages" the first item is 5 characters long and p then moves on by 6
// to "stages"; "stage" matches neither. A null list covers nothing.
bool covered(const char* list, const std::string& folder) {
    if (!list) return false;
    for (const char* p = list; *p;) {
        const char* end = strchr(p, ',');
        const size_t n = end ? (size_t)(end - p) : strlen(p);
        if (folder.size() == n && folder.compare(0, n, p, n) == 0) return true;
        // The comma is skipped only if there was one. After the last item p stops on the closing
        // zero, which ends the loop; one step more would run past the string.
        p += n + (end ? 1 : 0);
    }
    return false;
}

// Gives a folder at the mod's root at most one kind of answer: unknown name, the files/ check, or
// a note that this run leaves it unchecked. A known folder that is covered passes without a word
// here.
void topFolders(const Ctx& c) {
    const int known = (int)(sizeof kKnownFolders / sizeof *kKnownFolders);
    for (const Entry& e : list(c, c.dir)) {
        // Plain files at the root are rootFiles()'s business, and tools/ is passed over without a
        // finding although it is not in the list of known folders.
        if (!e.dir || e.name == "tools") continue;
        bool isKnown = false;
        for (const char* k : kKnownFolders) isKnown = isKnown || e.name == k;
        if (!isKnown) {
            if (const char* near = extNearest(e.name.c_str(), kKnownFolders, known))
                addProblem(c.row, MV_WARNING, "folder %s/ is never read (did you mean %s/?)", e.name.c_str(), near);
            else
                addProblem(c.row, MV_WARNING, "folder %s/ is never read", e.name.c_str());
        } else if (e.name == "files") {
            // A copy, because the callback's user pointer is not const while c is.
            int row = c.row;
            if (c.L->discHas) {
                // No walk runs here. w only carries the repeats that modsCheckFiles() returns, so
                // that notFollowed() can word them as it does for the other folders.
                ModWalk w = {};
                w.repeats = modsCheckFiles(c.dir.c_str(), c.name.c_str(), c.L->discHas, c.L->ud, fileFinding, &row);
                notFollowed(c, w);
            } else {
                // Said aloud so that a run without the disc does not look as if files/ had passed.
                addProblem(c.row, MV_NOT_CHECKED, "files/ not checked: needs the disc (run with the disc image)");
            }
        } else if (!covered(c.L->covered, e.name) && (e.name != "text" || mvTextUnchecked(c.dir))) {
            // Reached by a known folder that the covered list does not name; text/ must also have
            // something left over according to mvTextUnchecked(). The last reason is the fallback,
            // which a folder such as menus/ gets.
            const char* why =
                e.name == "text"     ? "each text file's entries are matched with the disc's file, which needs the disc "
                                       "(the folder's names, each file's JSON syntax and text/<language>/stages.json "
                                       "are checked)"
                : e.name == "images" ? "needs the disc (run with the disc image)"
                : e.name == "audio" || e.name == "video"
                    ? "needs the disc and the sound/video code (run with the disc image)"
                    : "only a running game reads it";
            addProblem(c.row, MV_NOT_CHECKED, "%s/ not checked: %s", e.name.c_str(), why);
        }
    }
}

// A finding of the tables/ check, in the words the start's log gives it.
void tableFinding(void* user, const char* name, int ignored, const char* words) {
    // A nonzero ignored makes the finding a warning; otherwise it is an error.
    addProblem(*static_cast<const int*>(user), ignored ? MV_WARNING : MV_ERROR, "tables/%s %s", name, words);
}

void tables(const Ctx& c) {
    int row = c.row;
    // The findings arrive through tableFinding() during this call, so the address of the local row
    // is good for as long as it is used.
    tmCheckModTables(c.dir.c_str(), tableFinding, &row);
    // With no table registered there is nothing to match the files with, so each "<stem>.json" is
    // named as unchecked. Once there is a table, this loop reports nothing.
    for (const Entry& e : list(c, c.dir + "/tables"))
        if (tmTableCount() == 0 && !hasStem(e.name).empty())
            addProblem(c.row, MV_NOT_CHECKED, "tables/%s not checked: no table is registered in this run", e.name.c_str());
}

// What the reader of a new stage takes from its folder (it matches names
// without regard to case); a stage patch's folder is looked at with the
// stage's tiles.
const char* const kNewStageFiles[] = {"stage.json", "background.png", "floor.png", "triggers.png", "areas.png"};

void newStageFiles(const Ctx& c, const std::string& folder) {
    for (const Entry& e : list(c, c.dir + "/stages/" + folder)) {
        bool read = false;
        // A folder never counts as read, even if it is called floor.png.
        for (const char* f : kNewStageFiles) read = read || (!e.dir && strcasecmp(e.name.c_str(), f) == 0);
        if (!read)
            addProblem(c.row, MV_WARNING,
                       "stages/%s/%s%s is never read (a new stage's folder holds stage.json, background.png, "
                       "floor.png, triggers.png and areas.png)",
                       folder.c_str(), e.name.c_str(), e.dir ? "/" : "");
    }
}

void stages(const Ctx& c) {
    for (const Entry& e : listOnce(c, c.dir + "/stages")) {
        // Lowered so that S330 is taken for a stage patch just like s330. The patch form is
        // exactly "s" and three digits: s33 and s3300 fall through to the test for a new stage's
        // key, and a name that extValidKey() turns down gets no finding here.
        const std::string low = lower(e.name);
        if (!e.dir)
            addProblem(c.row, MV_WARNING,
                       "stages/%s is ignored (a stage patch is stages/s<stage number>/stage.json, e.g. "
                       "stages/s330/stage.json)",
                       e.name.c_str());
        else if (!(low.size() == 4 && low[0] == 's' && digits(low, 1, 3)) && extValidKey(e.name.c_str()))
            newStageFiles(c, e.name);
    }
}

bool endsWith(const std::string& name, const char* ext) {
    const size_t n = strlen(ext);
    // Strictly longer than ext, so a file called just ".png" does not count; this also keeps the
    // pointer inside the name. Case does not matter, unlike in hasStem().
    return name.size() > n && strcasecmp(name.c_str() + name.size() - n, ext) == 0;
}

// What a card's folder holds beside what the game reads there (card.json,
// face.png): a picture or document a modder plausibly meant for the card (a
// face one folder too deep, a back.png), which the game passes over in
// silence; other files (backups, a system's thumbnails) are left unsaid.
void cardExtras(const Ctx& c, const Entry& card, bool original) {
    const char* n = card.name.c_str();
    const char* holds =
        original ? "an original card's folder holds only face.png" : "a card's folder holds only card.json and face.png";
    for (const Entry& in : list(c, c.dir + "/cards/" + card.name)) {
        const char* f = in.name.c_str();
        // Matched with case, so Face.PNG goes on to the tests below and is named. A card.json in
        // an original card's folder is skipped too, because cards() has already reported it.
        if (!in.dir && (in.name == "face.png" || in.name == "card.json")) continue;
        // Tested before the general case, so that a folder holding a face gets the advice to move
        // it up instead of only being called unread.
        if (in.dir && isFile(c.dir + "/cards/" + card.name + "/" + in.name + "/face.png"))
            addProblem(c.row, MV_WARNING,
                       "cards/%s/%s/face.png is never read: it is a folder too deep (the face is cards/%s/face.png)", n,
                       f, n);
        else if (in.dir || endsWith(in.name, ".png") || endsWith(in.name, ".json"))
            addProblem(c.row, MV_WARNING, "cards/%s/%s%s is never read (%s)", n, f, in.dir ? "/" : "", holds);
    }
}

// Sorts each entry by its name first: "c" and three digits is an original card, where only
// face.png counts; any other folder is a new card, which needs card.json and a mod of kind
// content. A new card's extras are looked at only once both hold, so a folder that is ignored as a
// whole gets one finding.
void cards(const Ctx& c) {
    for (const Entry& e : list(c, c.dir + "/cards")) {
        const char* n = e.name.c_str();
        const std::string d = c.dir + "/cards/" + e.name;
        if (!e.dir) {
            addProblem(c.row, MV_WARNING,
                       "cards/%s is ignored (a card is a folder: cards/<card>/card.json and face.png, e.g. "
                       "cards/c012/face.png)",
                       n);
            continue;
        }
        const std::string low = lower(e.name);
        if (low.size() == 4 && low[0] == 'c' && digits(low, 1, 3)) {
            // atoi() reads decimal whatever the leading zeros, so "c012" gives 12.
            const int number = atoi(low.c_str() + 1);
            if (!isFile(d + "/face.png")) addProblem(c.row, MV_WARNING, "cards/%s has no face.png (it is ignored)", n);
            // c000 and c317 are named here, c001 and c316 are not. The tests in this branch are
            // independent, so c317 without a face.png gets two warnings.
            if (number < 1 || number > 316)
                addProblem(c.row, MV_WARNING, "cards/%s is not a card of the disc (the original cards are c001 to c%03d)",
                           n, 316);
            if (isFile(d + "/card.json"))
                addProblem(c.row, MV_WARNING,
                           "cards/%s/card.json is never read (an original card's folder only replaces its face.png; a "
                           "new card needs another folder name)",
                           n);
            cardExtras(c, e, true);
        } else if (!isFile(d + "/card.json")) {
            addProblem(c.row, MV_WARNING,
                       "cards/%s is ignored: it has no card.json (a new card is cards/<card>/card.json, face.png "
                       "optional; an original card's folder is c<nnn>, e.g. c012)",
                       n);
        } else if (!c.content()) {
            addProblem(c.row, MV_WARNING,
                       "cards/%s/card.json is ignored: this mod's kind is \"%s\" (set \"kind\": \"content\" in mod.json)",
                       n, c.kind.c_str());
        } else {
            cardExtras(c, e, false);
        }
    }
}

void vaskrel(const Ctx& c) {
    for (const Entry& e : list(c, c.dir + "/vaskrel")) {
        const char* n = e.name.c_str();
        if (!e.dir) {
            addProblem(c.row, MV_WARNING,
                       "vaskrel/%s is ignored (a Vaskrel is a folder: vaskrel/<key>/vaskrel.json and model/, e.g. "
                       "vaskrel/brambit/vaskrel.json)",
                       n);
            continue;
        }
        const std::string d = c.dir + "/vaskrel/" + e.name;
        // "d" or "D" and exactly three digits marks an original. The number itself is not held
        // against any range here.
        const bool game = e.name.size() == 4 && tolower((unsigned char)e.name[0]) == 'd' && digits(e.name, 1, 3);
        const bool json = isFile(d + "/vaskrel.json"), model = isDir(d + "/model");
        // An original's folder with neither of the two gets no finding from this test.
        if (!json && !model && !game)
            addProblem(c.row, MV_WARNING,
                       "vaskrel/%s is ignored: it has no vaskrel.json and no model/ (a new Vaskrel is "
                       "vaskrel/<key>/vaskrel.json; an original's change is vaskrel/d<nnn>/vaskrel.json)",
                       n);
        // This holds for new keys and for d<nnn> folders alike; the model is judged separately
        // below, whatever the mod's kind.
        if (json && !c.content())
            addProblem(c.row, MV_WARNING,
                       "vaskrel/%s/vaskrel.json is ignored: this mod's kind is \"%s\" (set \"kind\": \"content\" in "
                       "mod.json)",
                       n, c.kind.c_str());
        if (model && game)
            addProblem(c.row, MV_WARNING,
                       "vaskrel/%s/model/ is never read (no mod replaces an original's model; a new Vaskrel with its "
                       "own model needs another folder name)",
                       n);
        char what[80];
        // Asked before isFile(), which also says no to anything but a regular file: what
        // portNotFile() refuses is then reported as an error with its reason and not as a missing
        // model.json. The buffer is read only when it answers yes.
        if (model && !game && portNotFile((d + "/model/model.json").c_str(), what, sizeof what))
            addProblem(c.row, MV_ERROR, "vaskrel/%s/model/model.json refused: %s", n, what);
        else if (model && !game && !isFile(d + "/model/model.json"))
            addProblem(c.row, MV_WARNING, "vaskrel/%s/model/ has no model.json (it is ignored)", n);
    }
}

// The tests form one chain, so each entry gets its first fault only. Without a partnerTraining
// callback the name is not judged, but the search for training.json still takes place. key serves
// the messages, dir is the path as spelled on disk.
void training(const Ctx& c, const std::string& key, const std::string& dir) {
    for (const Entry& t : list(c, dir)) {
        const char* k = key.c_str();
        const char* n = t.name.c_str();
        if (!t.dir)
            addProblem(c.row, MV_WARNING,
                       "partners/%s/training/%s is ignored (a training is a folder: training/<name>/training.json)", k, n);
        else if (c.L->partnerTraining && !c.L->partnerTraining(c.L->ud, n))
            addProblem(c.row, MV_WARNING,
                       "partners/%s/training/%s is ignored: no training is called that (the folders of an exported "
                       "data/partners/<name>/training/ are the names)",
                       k, n);
        else if (!isFile(dir + "/" + t.name + "/training.json"))
            addProblem(c.row, MV_WARNING, "partners/%s/training/%s has no training.json (it is ignored)", k, n);
    }
}

// Mods active in load order sharing a partner's art folder, the winner
// last: those the partner's readers took a file of it from over another
// mod's of the same name, or passed over for another's (the run's ledger).
void sharedArt(const Ctx& c, const std::string& key) {
    int self = -1;
    for (int m = 0; m < modsCount(); m++)
        if (c.name == modsNameOf(m)) self = m;
    // A mod that is not in the list of active mods takes no part in the sharing.
    if (self < 0) return;
    // The closing slash keeps a key from matching a longer one that starts the same way:
    // "partners/bee/" does not match "partners/beetle/icon.png".
    const std::string under = "partners/" + key + "/";
    std::vector<bool> named((size_t)modsCount(), false);
    for (int i = 0; i < modsOverrideCount(); i++) {
        // Both sides of a ledger entry are marked, since the mod that lost a file shares the
        // folder as much as the one that won it.
        const ModsOverride* o = modsOverrideAt(i);
        if (strncasecmp(o->what, under.c_str(), under.size()) != 0) continue;
        for (int m = 0; m < modsCount(); m++)
            if (strcmp(o->loser, modsNameOf(m)) == 0 || strcmp(o->winner, modsNameOf(m)) == 0) named[(size_t)m] = true;
    }
    // Filled in load order, so the last element is the winner; the tests below rely on that.
    std::vector<int> users;
    for (int m = 0; m < modsCount(); m++)
        if (named[(size_t)m]) users.push_back(m);
    if (std::find(users.begin(), users.end(), self) == users.end()) return;
    std::string names;
    // Walked backwards to put the winner first: users a and then b give "mods/b, mods/a".
    for (auto it = users.rbegin(); it != users.rend(); ++it) names += (names.empty() ? "mods/" : ", mods/") + std::string(modsNameOf(*it));
    int count = (int)users.size();
    // An edited data/ counts as one more layer. It goes at the end because any mod wins over it.
    if (c.L->partnerDataEdited && c.L->partnerDataEdited(c.L->ud, key.c_str())) {
        names += ", data/ (edited)";
        count++;
    }
    // Each mod that shares the folder comes through here, so unless mvOnlyOne() holds, only the
    // winner's row carries the warning and it appears once. With a count below 2 nobody shares
    // anything.
    if (count < 2 || (!mvOnlyOne() && users.back() != self)) return;
    // Cuts out the winner's name, at most 99 characters of it: in "mods/b, mods/a" the separator
    // is at 6, which leaves "mods/b".
    const std::string first = names.substr(0, std::min(names.find(", "), (size_t)99));
    addProblem(c.row, MV_WARNING,
               "partners/%s/ is shared by %s: %s wins (a file is read from the first layer that has it: the mods from "
               "the last to the first, then data/)",
               key.c_str(), names.c_str(), first.c_str());
}

// Lets partners() accept a folder that only brings art for a partner another active mod defines.
// The key is matched without regard to case, and mods without a kind are skipped before strcmp()
// would read it.
bool otherContentModHasPartner(const Ctx& c, const std::string& key) {
    for (int m = 0; m < modsCount(); m++) {
        if (c.name == modsNameOf(m) || !modsKindOf(m) || strcmp(modsKindOf(m), "content") != 0) continue;
        const std::string d = modPartnerDir(modsDirOf(m), key);
        if (!d.empty() && isFile(d + "/partner.json")) return true;
    }
    return false;
}

void partners(const Ctx& c) {
    for (const Entry& e : list(c, c.dir + "/partners")) {
        const char* k = e.name.c_str();
        // Passed over without a finding, though other loose files here are reported.
        if (e.name == "manifest.json") continue;
        if (!e.dir) {
            addProblem(c.row, MV_WARNING,
                       "partners/%s is ignored (a partner is a folder: partners/<key>/partner.json beside its art, or "
                       "an original's art in partners/tovrik/portrait.png)",
                       k);
            continue;
        }
        // Without the callback this is false for each folder, which is why the test below for an
        // unknown partner asks for the callback again before it says that a folder is not an
        // original's.
        const bool original = c.L->partnerOriginal && c.L->partnerOriginal(c.L->ud, k);
        const std::string d = c.dir + "/partners/" + e.name;
        bool json = false;
        for (const Entry& in : list(c, d)) {
            const char* n = in.name.c_str();
            // The index into kPartnerEntries, or -1 for a name that is not in it.
            int match = -1;
            for (int i = 0; i < 5; i++)
                if (strcasecmp(n, kPartnerEntries[i]) == 0) match = i;
            const bool wantDir = match >= 3;
            if (match < 0) {
                if (const char* near = extNearest(n, kPartnerEntries, 5))
                    addProblem(c.row, MV_WARNING, "partners/%s/%s is ignored (did you mean %s?)", k, n, near);
                else
                    addProblem(c.row, MV_WARNING,
                               "partners/%s/%s is ignored (a partner's folder holds partner.json, portrait.png, "
                               "icon.png, field/ and training/)",
                               k, n);
            } else if (in.dir != wantDir) {
                addProblem(c.row, MV_WARNING, "partners/%s/%s is ignored: it must be a %s", k, n,
                           wantDir ? "folder" : "file");
            } else if (match == 0) {
                // Set only for a real file, since a folder called partner.json was caught by the
                // branch above. The verdicts after the loop need the finished answer.
                json = true;
            } else if (match == 4) {
                training(c, e.name, d + "/" + in.name);
            } else if (match == 3 && !original && !isFile(d + "/" + in.name + "/sprite.json")) {
                addProblem(c.row, MV_WARNING,
                           "partners/%s/field/ is ignored: it has no sprite.json (the follower of a new partner is a "
                           "sprite)",
                           k);
            }
        }
        if (!original && json && !c.content())
            addProblem(c.row, MV_WARNING,
                       "partners/%s/partner.json is ignored: this mod's kind is \"%s\" (set \"kind\": \"content\" in "
                       "mod.json)",
                       k, c.kind.c_str());
        // A folder without partner.json is still good as an original's art or as art for another
        // mod's partner; only when neither holds is it ignored.
        if (!original && !json && c.L->partnerOriginal && !otherContentModHasPartner(c, e.name))
            addProblem(c.row, MV_WARNING,
                       "partners/%s is ignored: it is not an original partner's folder and no active mod has a "
                       "partners/%s/partner.json",
                       k, k);
        if (original && json)
            addProblem(c.row, MV_WARNING,
                       "partners/%s/partner.json is never read (an original partner's folder only replaces its art; a "
                       "new partner needs another folder name)",
                       k);
        // Runs for original and new partners alike, as either kind's art can come from several
        // mods.
        sharedArt(c, e.name);
    }
}

void fieldSprites(const Ctx& c) {
    // pictureVisit() turns back at these same folders without a word, so this is where they get
    // their finding.
    for (const char* sub : {"images/FIELD", "images/field"})
        for (const Entry& e : list(c, c.dir + "/" + sub))
            if (strcasecmp(e.name.c_str(), "sprt") == 0)
                addProblem(c.row, MV_WARNING,
                           "folder %s/%s/ is never read (the frames of an original sprite are sprites/<name>/NNN.png, "
                           "e.g. sprites/p001play/000.png)",
                           sub, e.name.c_str());
}

void sprites(const Ctx& c) {
    for (const Entry& e : listOnce(c, c.dir + "/sprites")) {
        const char* n = e.name.c_str();
        if (!e.dir) {
            addProblem(c.row, MV_WARNING,
                       "sprites/%s is ignored (a sprite is a folder: sprites/<name>/sprite.json, or an original's "
                       "frames in sprites/p001play/000.png)",
                       n);
            continue;
        }
        const std::string low = lower(e.name);
        // spriteKind() is asked with the lowered name. The code treats 1 as an original sprite, 2
        // as an original partner's follower, and anything else, or no callback, as a new sprite.
        const int kind = c.L->spriteKind ? c.L->spriteKind(c.L->ud, low.c_str()) : 0;
        if (kind == 2) {
            addProblem(c.row, MV_WARNING,
                       "sprites/%s is ignored: that is the follower of an original partner (put its frames in "
                       "partners/<name>/field/)",
                       n);
        } else if (kind == 1) {
            // With ".png" as the kind of file, names that begin with "." and end in it are listed
            // too, and so are told that they are no frame.
            for (const Entry& f : list(c, c.dir + "/sprites/" + e.name, ".png")) {
                const std::string& fn = f.name;
                if (fn == "sprite.json")
                    addProblem(c.row, MV_WARNING,
                               "sprites/%s/sprite.json is ignored: %s is an original sprite, so only its frames "
                               "(000.png, 001.png...) are read (a new sprite needs another name)",
                               n, low.c_str());
                else if (!(fn.size() == 7 && digits(fn, 0, 3) && strcasecmp(fn.c_str() + 3, ".png") == 0))
                    addProblem(c.row, MV_WARNING,
                               "sprites/%s/%s is ignored (a frame of an original sprite is NNN.png, the entry's number "
                               "with 3 digits)",
                               n, fn.c_str());
            }
        } else if (c.L->discHas && low.size() == 8 && isalpha((unsigned char)low[0]) && digits(low, 1, 3)) {
            // Reached only with the disc at hand, for a name built like an original's: 8
            // characters, a letter and then three digits, as in p001play. Such a name is probably
            // a slip of the pen, while other new names pass without a finding.
            addProblem(c.row, MV_WARNING,
                       "sprites/%s is read as a new sprite: the disc has no original sprite with that name (an "
                       "original's folder is its disc name, e.g. p001play)",
                       n);
        }
    }
}

// The files of content/ put at the mod's root, where no reader looks.
void rootFiles(const Ctx& c) {
    for (const Entry& e : list(c, c.dir)) {
        const std::string stem = hasStem(e.name);
        // hasStem() returns "" for anything but a "<stem>.json" name, so pictures, notes and the
        // like at the root are left unsaid.
        if (e.dir || stem.empty()) continue;
        for (const char* k : kContentFiles)
            if (stem == k)
                addProblem(c.row, MV_WARNING, "%s at the mod's root is never read (did you mean content/%s?)",
                           e.name.c_str(), e.name.c_str());
    }
}

void content(const Ctx& c) {
    const std::vector<Entry> entries = list(c, c.dir + "/content");
    // The list alone cannot tell a missing content/ from an empty one. A missing one ends the
    // check, while an empty one in a mod of another kind still gets the warning below.
    if (!isDir(c.dir + "/content")) return;
    if (!c.content())
        addProblem(c.row, MV_WARNING, "content/ is ignored: this mod's kind is \"%s\" (set \"kind\": \"content\" in mod.json)",
                   c.kind.c_str());
    for (const Entry& e : entries) {
        if (e.dir) {
            if (e.name == "models")
                addProblem(c.row, MV_WARNING,
                           "content/models/ is never read (a model is vaskrel/<vaskrel>/model/, e.g. "
                           "vaskrel/robot/model/model.json)");
            else if (e.name == "stages")
                addProblem(c.row, MV_WARNING,
                           "content/stages/ is never read (a stage is stages/<name>/ beside content/, e.g. "
                           "stages/pier/stage.json)");
            else
                addProblem(c.row, MV_WARNING,
                           "content/%s/ is never read (content/ holds items.json, techs.json, teams.json and "
                           "encounters.json)",
                           e.name.c_str());
            continue;
        }
        const std::string stem = hasStem(e.name);
        // Files that are not "<stem>.json", such as a notes.txt, get no finding here.
        if (stem.empty()) continue;
        // These three stems come before the search for a near name, because their data has a
        // folder of its own and the advice must point there.
        if (stem == "cards")
            addProblem(c.row, MV_WARNING,
                       "content/cards.json is never read (a card is cards/<card>/card.json and face.png, e.g. "
                       "cards/bee/card.json)");
        else if (stem == "vaskrel")
            addProblem(c.row, MV_WARNING,
                       "content/vaskrel.json is never read (a Vaskrel is vaskrel/<vaskrel>/vaskrel.json and model/, "
                       "e.g. vaskrel/brambit/vaskrel.json; a change of an original is vaskrel/d<nnn>/vaskrel.json; the "
                       "placements are content/encounters.json)");
        else if (stem == "partners")
            addProblem(c.row, MV_WARNING,
                       "content/partners.json is never read (a partner is partners/<partner>/partner.json beside its "
                       "art, e.g. partners/quellit/partner.json)");
        else if (std::find_if(std::begin(kContentFiles), std::end(kContentFiles),
                              [&](const char* k) { return stem == k; }) == std::end(kContentFiles)) {
            if (const char* near = extNearest(stem.c_str(), kContentFiles, 4))
                addProblem(c.row, MV_WARNING, "content/%s is ignored (did you mean content/%s.json?)", e.name.c_str(), near);
            else
                addProblem(c.row, MV_WARNING, "content/%s is ignored (the kinds are items, techs, teams, encounters)",
                           e.name.c_str());
        }
    }
}

void nameLinkOut(const Ctx& c, const std::string& path) {
    char why[1400];
    // A link that stays inside the mod gives no finding. why is filled by the same call that
    // decides, and is read only when the answer is yes.
    if (assetPathLeaves(c.dir.c_str(), ("mod " + c.name + "'s folder").c_str(), path.c_str(), why, sizeof why))
        addProblem(c.row, MV_ERROR, "%s", mvFinding(c.row, path + " refused: " + why).c_str());
}

// Every link in the mod's folder that leads out of it, once, as far down as
// the game looks: the game refuses to read through it, and the checks above
// pass it over. Links are not followed, so the walk ends.
void links(const Ctx& c, const std::string& dir, const std::string& rel) {
    // The names are gathered and the folder is closed before the walk goes deeper, so that only
    // one folder is open at a time however deep the tree is.
    std::vector<std::string> names;
    DIR* d = opendir(dir.c_str());
    while (struct dirent* de = d ? readdir(d) : nullptr)
        if (de->d_name[0] != '.') names.push_back(de->d_name);
    if (d) closedir(d);
    std::sort(names.begin(), names.end());
    for (const std::string& n : names) {
        // path is for the system calls, sub is the path inside the mod: rel "cards" and n "c012"
        // give "cards/c012".
        const std::string path = dir + "/" + n, sub = rel.empty() ? n : rel + "/" + n;
        struct stat st;
        // lstat() looks at the link itself. stat() would report its target, so no link would be
        // seen and a link to a parent folder would send the walk round in circles. Below a path
        // that is too long the paths only grow, so the whole branch can be dropped.
        if (sub.size() > LOOKUP_REL_MAX || lstat(path.c_str(), &st) != 0) continue;
        if (S_ISLNK(st.st_mode))
            nameLinkOut(c, path);
        else if (S_ISDIR(st.st_mode))
            links(c, path, sub);
    }
}

// A picture's name: two figures for its place at each level of its file,
// joined by "_" ("00.png", "03_01.png", "03_01_02.png").
bool pictureName(const std::string& name) {
    const std::string low = lower(name);
    const size_t n = low.size();
    // A name with k levels is 3k + 3 characters long, so 6, 9 and 12 are the lengths that pass,
    // for one to three levels.
    if (n < 6 || n > 12 || (n - 3) % 3 != 0 || low.compare(n - 4, 4, ".png") != 0) return false;
    // Steps over one pair of figures and its "_" at a time. In "03_01.png" n - 4 is 5: at 0 it
    // wants "03" and then "_", at 3 it wants "01" and no "_" because the ending follows.
    for (size_t at = 0; at < n - 4; at += 3)
        if (!digits(low, at, 2) || (at + 2 < n - 4 && low[at + 2] != '_')) return false;
    return true;
}

int pictureVisit(void* ctx, const ModWalkEntry& e) {
    const Ctx& c = *(const Ctx*)ctx;
    const std::string sub = "images/" + e.rel;
    if (e.dir) {
        const size_t slash = e.rel.rfind('/');
        const std::string parent = slash == std::string::npos ? "" : e.rel.substr(0, slash);
        // For "FIELD/sprt" the parent is "FIELD", so the walk does not go in; fieldSprites() has
        // named that folder. Other folders are entered.
        return (parent == "FIELD" || parent == "field") && strcasecmp(e.name, "sprt") == 0 ? MW_PASS : MW_ENTER;
    }
    // A depth of 1 means that the file stands in images/ itself, where even a well-formed name is
    // no use. A file that passes goes to mvCheckPicture() for its contents.
    if (e.depth == 1 || !pictureName(e.name))
        addProblem(c.row, MV_WARNING,
                   "%s is ignored (a picture is images/<folder>/<file>/<nn>.png, e.g. "
                   "images/screen/tlogo01/00.png)",
                   sub.c_str());
    else
        mvCheckPicture(c.row, sub);
    return MW_PASS;
}

// Files below images/ the picture layer never reads: a misnamed file, one
// that stands in images/ itself, or one in a folder the layer does not walk.
void images(const Ctx& c) {
    // Set by position as in listOnce(), here with a visitor. The cast drops const only to fit the
    // void pointer; pictureVisit() puts it back. The walk must run before notFollowed() reads what
    // it left in w.
    ModWalk w = {c.dir.c_str(), ".png", IMAGES_DEPTH, 0, pictureVisit, (void*)&c, {}};
    modWalkRun(&w, c.dir + "/images");
    notFollowed(c, w);
}

}  // namespace

// Offers listIn() outside this file, where Entry is not known, as pairs of a name and whether it
// is a folder.
std::vector<std::pair<std::string, bool>> mvEntries(const std::string& root, const std::string& dir, const char* ext) {
    std::vector<std::pair<std::string, bool>> out;
    for (const Entry& e : listIn(root, dir, ext)) out.push_back({e.name, e.dir});
    return out;
}

void mvCheckTree(int row, const ModToolsLayers* layers) {
    const ModsReport* r = modsReportAt(row);
    // A row without a report, or a report without a folder, has no tree to look at, so nothing is
    // added.
    if (!r || !r->dir[0]) return;
    // Set by position, so the order must match the fields of Ctx. The mod's strings are copied,
    // while layers stays borrowed and has to outlive the call.
    const Ctx c = {row, r->dir, r->name, r->kind, layers};
    // The checks after this one silently leave out what a link takes out of the mod, so without
    // this walk such files would vanish from the findings. None of the checks hands a result to
    // the next.
    links(c, c.dir, "");
    topFolders(c);
    tables(c);
    stages(c);
    cards(c);
    vaskrel(c);
    partners(c);
    fieldSprites(c);
    images(c);
    sprites(c);
    rootFiles(c);
    content(c);
}
