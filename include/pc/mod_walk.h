// The one walk of a folder tree of a mod or of the data folder. Each folder
// is read once, whatever links lead to it: a link to a folder the walk has
// read already is not followed (a link back to a folder that holds it would
// loop), so no link can make a walk go on and on. Such links are kept in the
// walk, for the start's log to say once and the validator to name.
#pragma once

#include <string>
#include <utility>
#include <vector>

// What a visit answers: go into a folder, pass over it, or end the walk.
enum ModWalkStep { MW_PASS = 0, MW_ENTER = 1, MW_STOP = 2 };

// One entry the walk meets; depth is 1 for the entries of the walk's folder.
struct ModWalkEntry {
    const std::string& path;  // its full path
    const std::string& rel;   // its path from the walk's folder
    const char* name;
    bool dir;  // a folder, or a link to one
    int depth;
};

// A link the walk did not follow: it leads to folder, read already (loop:
// folder holds the link).
struct ModWalkRepeat {
    std::string link, folder;
    bool loop;
};

struct ModWalk {
    const char* root;  // the mod's folder, or the data folder: a link out of it is passed over
    const char* ext;   // names the system hides pass over unless they end in ext (modsNameHidden)
    int depthMax;      // the deepest entries met (1: the walk's folder's own)
    int sayRefused;    // a link out of root is said on the channel "files", as a reader says it
    int (*visit)(void* ctx, const ModWalkEntry& e);  // a ModWalkStep
    void* ctx;
    std::vector<ModWalkRepeat> repeats;  // filled by the walk
    // Each link out of root, passed over, when the walk's caller names them.
    void (*leaves)(void* ctx, const ModWalkEntry& e) = nullptr;
};

// Walks dir, a folder in w->root: each folder's entries in name order, the
// folders it holds itself at once and those only a link leads to after the
// whole of them, so that a folder is met under its own name where it has one.
void modWalkRun(ModWalk* w, const std::string& dir);
// The entries of folder dir in name order (each a name and whether it is a
// folder), as a walk of that one level meets them: a link to dir, or to a
// folder listed already, is left out and kept in w->repeats; w gives root,
// ext and sayRefused (a null root leaves a link out of it to the caller).
std::vector<std::pair<std::string, bool>> modWalkList(ModWalk* w, const std::string& dir);
// The first of the walk's links not followed and how many more there were,
// its paths from folder `from` (the part they start with; "": whole), or ""
// when it followed every link: "<link> is not followed: it leads to <folder>,
// a folder that holds it (a loop)".
std::string modWalkRepeats(const ModWalk& w, const std::string& from);
// Says modWalkRepeats(w, "") on channel, once a start whichever walks meet it.
void modWalkSay(const char* channel, const ModWalk& w);
// A new start: what was said may be said again.
void modWalkForget();
