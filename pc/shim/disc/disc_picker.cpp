/*
 * Finds the disc image the game starts with, and words what the player is told when that fails.
 * dpPlayerStart leads: it takes a path from QZK_PICK_DISC, the settings or a scan of the program's
 * folder, has it checked, and on failure asks for another through a file dialog until one passes
 * or the player gives up. Two paths travel together: the chosen one, which may be a .cue and is
 * what gets remembered, and the image it leads to, which the caller receives. All player text
 * comes from two parallel language tables, with the chosen language passed along as an int.
 */
#include "pc/disc_picker.h"

#include "pc/port_paths.h"
#include "pc/settings.h"
#include "pc/tinyfd.h"

#include <SDL.h>
#include <dirent.h>
#include <sys/stat.h>

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <strings.h>

namespace {

// BOOT_ROOM holds a boot name of up to 63 characters and its terminator. Paths of 1024 bytes or
// more do not fit PATH_ROOM and are skipped or refused rather than used cut short.
enum { PATH_ROOM = 1024, MESSAGE_ROOM = 512, BOOT_ROOM = 64 };

const char* const BOX_TITLE = "Orvandel";

// Both tables below fill this struct by position, so a new field needs its string at the same
// place in each. Several fields are used directly as snprintf formats, so a translation must keep
// the same % items in the same order.
struct Texts {
    const char* cantOpen;
    const char* notPs1;
    const char* cooked;
    const char* otherDiscKnown;
    const char* otherDisc;
    const char* noTool;
    const char* firstPrompt;
    const char* dialogTitle;
    const char* filter;
    const char* quit;
    const char* chooseAgain;
    // Takes two strings: a lead-in of colon and line break, and the folder. Both are empty when
    // the folder is unknown, so the sentence must read well without them.
    const char* noDisc;
    const char* badCue;
    // Indexed by the fault code in DpCueWhy, so the order here must follow that enum. Entry 0 is
    // empty because it stands for a sheet that did name its image.
    const char* cueFaults[DP_CUE_FAULTS];  // the line, or the count of lines, or the bytes read for %d
};

// Neighbouring literals join into one string, so a comma lost between two fields would shift every
// later text by one without a compile error.
const Texts ENGLISH = {
    "The file could not be opened. Check that it exists and that you can read it.",
    "That file is not a PlayStation disc image.",
    "This image is not in the format the game needs (2352-byte sectors, such as a .bin with its .cue). A "
    "2048-byte-per-sector .iso will not work.",
    "That disc is not Orvandel (Europe). Detected disc: %s.",
    "That disc is not Orvandel (Europe).",
    "No file picker is available on this system (install zenity or kdialog), or start the game with the image "
    "path: qzk <disc.bin>",
    "Select your Orvandel (Europe) disc image.",
    "Select your Orvandel (Europe) disc",
    "Disc image (.bin, .cue, .iso)",
    "Quit",
    "Choose again",
    "The disc image was not found. Copy your Orvandel (Europe) disc, a .bin with its .cue, to the phone's "
    "folder%s%s (over USB from a PC) and restart the game.",
    "That cue sheet cannot be used: %s.",
    {
        "",
        "none of its %d lines is a FILE line naming the image",
        "it is larger than %d bytes and has no FILE line before that",
        "line %d holds a zero byte: it is not a text file",
        "it is UTF-16 text: save it as UTF-8",
        "line %d: the quote that opens the file name is never closed",
        "line %d: the FILE line names no file",
        "line %d is too long: its file name has more than 511 characters",
        "line %d: the file name joined to the sheet's folder is too long",
        "line %d: the file name leaves the cue sheet's folder; put the image beside the sheet",
        "line %d: the file name leads through a link outside the cue sheet's folder; put the image itself beside "
        "the sheet",
        "it is UTF-32 text: save it as UTF-8",
    },
};

const Texts SPANISH = {
    "No se pudo abrir el archivo. Comprueba que existe y que puedes leerlo.",
    "Ese archivo no es una imagen de disco de PlayStation.",
    "Esta imagen no tiene el formato que necesita el juego (sectores de 2352 bytes, por ejemplo un .bin con su "
    ".cue). Un .iso de 2048 bytes por sector no sirve.",
    "Ese disco no es Orvandel (Europa). Disco detectado: %s.",
    "Ese disco no es Orvandel (Europa).",
    "No hay un selector de archivos en este sistema (instala zenity o kdialog), o inicia el juego con la ruta de "
    "la imagen: qzk <disco.bin>",
    "Elige la imagen de tu disco de Orvandel (Europa).",
    "Elige tu disco de Orvandel (Europa)",
    "Imagen de disco (.bin, .cue, .iso)",
    "Salir",
    "Elegir otro",
    "No se encontró la imagen del disco. Copia tu disco de Orvandel (Europa), un .bin con su .cue, a la "
    "carpeta%s%s del teléfono (por USB desde una PC) y reinicia el juego.",
    "Esa hoja .cue no se puede usar: %s.",
    {
        "",
        "ninguna de sus %d líneas es una línea FILE que nombre la imagen",
        "ocupa más de %d bytes y no tiene ninguna línea FILE antes",
        "la línea %d tiene un byte cero: no es un archivo de texto",
        "es texto UTF-16: guárdala como UTF-8",
        "línea %d: la comilla que abre el nombre del archivo nunca se cierra",
        "línea %d: la línea FILE no nombra ningún archivo",
        "la línea %d es demasiado larga: su nombre de archivo tiene más de 511 caracteres",
        "línea %d: el nombre del archivo unido a la carpeta de la hoja es demasiado largo",
        "línea %d: el nombre del archivo sale de la carpeta de la hoja; pon la imagen junto a la hoja",
        "línea %d: el nombre del archivo pasa por un enlace que sale de la carpeta de la hoja; pon la propia "
        "imagen junto a la hoja",
        "es texto UTF-32: guárdala como UTF-8",
    },
};

// Each extension is listed in both cases for dialogs that match patterns case-sensitively. The
// count is passed by hand in dpPlayerStart and must change with this list.
const char* const PATTERNS[] = {"*.bin", "*.cue", "*.iso", "*.BIN", "*.CUE", "*.ISO"};

const Texts& texts(int spanish) { return spanish ? SPANISH : ENGLISH; }

bool isSep(char c) { return c == '/' || c == '\\'; }

bool isDir(const char* path) {
    struct stat st;
    return stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

bool isFile(const char* path) {
    struct stat st;
    return stat(path, &st) == 0 && S_ISREG(st.st_mode);
}

// Lists one folder: candidate files join the list; with subfolders non-null,
// folders are noted for a second pass.
void listFolder(const char* folder, int index, DpCandidate* list, int* count, char (*subfolders)[PATH_ROOM],
                int* subCount) {
    // A folder that cannot be opened adds nothing and is not an error, so the scan goes on with
    // the others.
    DIR* d = opendir(folder);
    if (!d) return;
    while (struct dirent* e = readdir(d)) {
        // Skips "." and "..", which would otherwise be scanned as subfolders, and hidden entries
        // with them.
        if (e->d_name[0] == '.') continue;
        char full[DP_CANDIDATE_PATH];
        if (snprintf(full, sizeof full, "%s/%s", folder, e->d_name) >= static_cast<int>(sizeof full)) continue;
        int rank = dpCandidateRank(e->d_name);
        if (rank >= 0 && isFile(full)) {
            // Once the list is full further files are passed over, but the loop goes on so that
            // subfolders are still noted.
            if (*count >= DP_MAX_CANDIDATES || strlen(e->d_name) >= sizeof list->name) continue;
            DpCandidate& c = list[(*count)++];
            c.rank = rank;
            c.folder = index;
            snprintf(c.name, sizeof c.name, "%s", e->d_name);
            snprintf(c.path, sizeof c.path, "%s", full);
        } else if (subfolders && *subCount < DP_MAX_SUBFOLDERS && strlen(full) < PATH_ROOM && isDir(full)) {
            memcpy(subfolders[(*subCount)++], full, strlen(full) + 1);  // it fits: measured above
        }
    }
    closedir(d);
}

// A box that cannot be shown (no display) still reaches a player who started
// the program from a terminal.
void showBox(Uint32 flags, const char* message) {
    if (SDL_ShowSimpleMessageBox(flags, BOX_TITLE, message, nullptr) != 0) startLogTellTerminal(BOX_TITLE, message);
}

// 1 when the player asks to choose again.
int askAgain(const char* message, int spanish) {
    // The numbers 0 and 1 are the ids SDL hands back in chosen. Escape maps to Quit and Return to
    // choosing again.
    const SDL_MessageBoxButtonData buttons[] = {
        {SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, 0, texts(spanish).quit},
        {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT, 1, texts(spanish).chooseAgain},
    };
    const SDL_MessageBoxData data = {SDL_MESSAGEBOX_ERROR, nullptr, BOX_TITLE, message, 2, buttons, nullptr};
    int chosen = 0;
    if (SDL_ShowMessageBox(&data, &chosen) != 0) {
        startLogTellTerminal(BOX_TITLE, message);
        return 0;
    }
    // Compared with 1 rather than tested for nonzero, because SDL reports a box closed without a
    // button as -1, and that has to count as quitting.
    return chosen == 1 ? 1 : 0;
}

// Remembers the chosen image; a portable copy keeps a path relative to the
// program's folder so that the folder can move.
void remember(const char* path, const char* exeDir) {
    char relative[PATH_ROOM];
    // The relative form is used only if dpRelativeTo succeeds. An image outside the program's
    // folder has no such form and is remembered by the path given.
    if (portPathsIsPortable() && exeDir && exeDir[0] && dpRelativeTo(exeDir, path, relative, sizeof relative))
        inputCfgRememberDisc(relative);
    else
        inputCfgRememberDisc(path);
}

}  // namespace

// Returns 1 for Spanish and 0 for anything else. SDL's first preferred locale decides if there is
// one. Otherwise LC_ALL is read, and LANG when LC_ALL is unset or empty, the usual order of
// precedence.
int dpPlayerSpanish() {
    // -1 means SDL gave no answer. A 0 from SDL is a real answer, so the environment is not
    // consulted after it.
    int spanish = -1;
    if (SDL_Locale* locales = SDL_GetPreferredLocales()) {
        if (locales[0].language) spanish = dpIsSpanish(locales[0].language);
        SDL_free(locales);
    }
    if (spanish >= 0) return spanish;
    const char* all = getenv("LC_ALL");
    return dpIsSpanish(all && all[0] ? all : getenv("LANG"));
}

// The meaning of detected depends on the verdict: the boot name for DP_OTHER_DISC, the already
// worded fault for DP_BAD_CUE. A verdict without a text here, such as DP_OK, gives an empty
// string.
const char* dpMessage(DpResult verdict, int spanish, const char* detected, char* out, size_t room) {
    if (!out || room == 0) return out;
    const Texts& t = texts(spanish);
    switch (verdict) {
    case DP_CANT_OPEN: snprintf(out, room, "%s", t.cantOpen); break;
    case DP_NOT_PS1: snprintf(out, room, "%s", t.notPs1); break;
    case DP_COOKED_ISO: snprintf(out, room, "%s", t.cooked); break;
    case DP_BAD_CUE: snprintf(out, room, t.badCue, detected ? detected : ""); break;
    case DP_OTHER_DISC:
        if (detected && detected[0])
            snprintf(out, room, t.otherDiscKnown, detected);
        else
            snprintf(out, room, "%s", t.otherDisc);
        break;
    default: out[0] = 0; break;
    }
    return out;
}

// Words a cue fault as the clause that dpMessage then sets into its badCue sentence.
const char* dpCueMessage(const DpCueWhy& why, int spanish, char* out, size_t room) {
    if (!out || room == 0) return out;
    // A code outside the table falls back to the empty entry, which keeps the index in range.
    const int fault = why.fault > DP_CUE_NAMED && why.fault < DP_CUE_FAULTS ? why.fault : DP_CUE_NAMED;
    // The one number means different things by fault: the byte limit for a sheet too large, the
    // count of lines when no FILE line was found, a line number otherwise. Texts without %d ignore
    // it.
    snprintf(out, room, texts(spanish).cueFaults[fault], why.fault == DP_CUE_TOO_LARGE ? DP_CUE_READ : why.line);
    return out;
}

const char* dpNoDiscMessage(int spanish, const char* folder, char* out, size_t room) {
    if (!out || room == 0) return out;
    bool known = folder && folder[0];
    snprintf(out, room, texts(spanish).noDisc, known ? ":\n" : "", known ? folder : "");
    return out;
}

// Accepts "es" alone or followed by a separator, so "es_MX.UTF-8" and "ES-ar" give 1 while "est"
// gives 0. The tests run left to right and stop at the terminator, so a shorter string is not read
// past its end.
int dpIsSpanish(const char* locale) {
    if (!locale || tolower(static_cast<unsigned char>(locale[0])) != 'e' ||
        tolower(static_cast<unsigned char>(locale[1])) != 's')
        return 0;
    char next = locale[2];
    return next == 0 || next == '_' || next == '-' || next == '.' || next == '@' ? 1 : 0;
}

// Gives the part of path below folder, ignoring letter case and treating both slashes as equal.
// Folder "/games/app/" and path "/games/app/discs/a.bin" give "discs/a.bin". Returns 0 when path
// lies elsewhere, is the folder itself or does not fit.
int dpRelativeTo(const char* folder, const char* path, char* out, size_t room) {
    if (!folder || !path || !out) return 0;
    size_t n = strlen(folder);
    while (n > 0 && isSep(folder[n - 1])) n--;
    if (strlen(path) < n) return 0;
    for (size_t i = 0; i < n; i++) {
        char a = folder[i], b = path[i];
        if (isSep(a) && isSep(b)) continue;
        if (tolower(static_cast<unsigned char>(a)) != tolower(static_cast<unsigned char>(b))) return 0;
    }
    const char* rest = path + n;
    // The match must end at a separator. Without this, folder "/games/app" would also claim
    // "/games/apple/a.bin".
    if (!isSep(*rest)) return 0;
    while (isSep(*rest)) rest++;
    size_t len = strlen(rest);
    if (len == 0 || len >= room) return 0;
    // Runs to i == len so that the terminator is copied too. Backslashes become forward slashes in
    // the stored form.
    for (size_t i = 0; i <= len; i++) out[i] = rest[i] == '\\' ? '/' : rest[i];
    return 1;
}

// The reverse of dpRelativeTo: a relative path is joined to folder, while one starting with a
// separator or a drive letter and colon is copied as it is. Returns 0 if the result was cut short,
// and out must not be used then.
int dpResolveStored(const char* folder, const char* stored, char* out, size_t room) {
    if (!folder || !stored || !out) return 0;
    bool absolute = isSep(stored[0]) || (isalpha(static_cast<unsigned char>(stored[0])) && stored[1] == ':');
    size_t f = strlen(folder);
    const char* sep = absolute || (f > 0 && isSep(folder[f - 1])) ? "" : "/";
    int n = absolute ? snprintf(out, room, "%s", stored) : snprintf(out, room, "%s%s%s", folder, sep, stored);
    return n >= 0 && static_cast<size_t>(n) < room ? 1 : 0;
}

// Lower ranks are tried first, so a .cue goes before the .bin it may name. Only the last extension
// counts: "game.bin.txt" gives -1, which means not a candidate.
int dpCandidateRank(const char* name) {
    const char* dot = name ? strrchr(name, '.') : nullptr;
    if (!dot) return -1;
    if (strcasecmp(dot, ".cue") == 0) return 0;
    if (strcasecmp(dot, ".bin") == 0) return 1;
    if (strcasecmp(dot, ".iso") == 0) return 2;
    return -1;
}

// Orders for qsort by rank, then folder, then name. Folder 0 is the program's own, so among files
// of equal rank those directly beside the program come before those in subfolders.
int dpCandidateCmp(const void* a, const void* b) {
    const DpCandidate* x = static_cast<const DpCandidate*>(a);
    const DpCandidate* y = static_cast<const DpCandidate*>(b);
    if (x->rank != y->rank) return x->rank < y->rank ? -1 : 1;
    if (x->folder != y->folder) return x->folder < y->folder ? -1 : 1;
    return strcmp(x->name, y->name);
}

// Looks in folder and one level below it, and takes the first candidate in sorted order that
// passes the full check. Returns 1 with both paths filled. On 0 bin may still hold the name of an
// image that failed.
int dpAutoDetect(const char* folder, char* chosen, size_t chosenRoom, char* bin, size_t binRoom) {
    if (!folder) return 0;
    char root[PATH_ROOM];
    size_t n = strlen(folder);
    while (n > 1 && isSep(folder[n - 1])) n--;
    if (n >= sizeof root) return 0;
    memcpy(root, folder, n);
    root[n] = 0;
    DpCandidate* list = static_cast<DpCandidate*>(calloc(DP_MAX_CANDIDATES, sizeof(DpCandidate)));
    char (*subfolders)[PATH_ROOM] = static_cast<char (*)[PATH_ROOM]>(calloc(DP_MAX_SUBFOLDERS, PATH_ROOM));
    int found = 0;
    // Either allocation may have failed. The scan then finds nothing, and free accepts the null
    // pointer below.
    if (list && subfolders) {
        int count = 0, subCount = 0;
        listFolder(root, 0, list, &count, subfolders, &subCount);
        // The null subfolders argument is what stops the scan at this depth. Subfolder i is
        // numbered i + 1 because 0 marks the root.
        for (int i = 0; i < subCount; i++) listFolder(subfolders[i], i + 1, list, &count, nullptr, nullptr);
        qsort(list, static_cast<size_t>(count), sizeof(DpCandidate), dpCandidateCmp);
        char boot[BOOT_ROOM];
        for (int i = 0; i < count && !found; i++) {
            if (strlen(list[i].path) >= chosenRoom) continue;
            if (dpCheckImage(list[i].path, bin, binRoom, boot, sizeof boot) != DP_OK) continue;
            snprintf(chosen, chosenRoom, "%s", list[i].path);
            found = 1;
        }
    }
    free(list);
    free(subfolders);
    return found;
}

// Resolves an image without any dialog: the given path, or the remembered one when imagePath is
// null. With no remembered disc it returns 0 and leaves why empty.
int dpToolDisc(const char* imagePath, char* out, size_t room, char* why, size_t whyRoom) {
    if (why && whyRoom) why[0] = 0;
    char stored[PATH_ROOM];
    if (!imagePath) {
        if (!inputCfgReadDisc(stored, sizeof stored)) return 0;
        imagePath = stored;
    }
    char boot[BOOT_ROOM];
    if (dpCheckImage(imagePath, out, room, boot, sizeof boot) == DP_OK) return 1;
    // Checks a second time to get the printable line, since dpCheckImage above returns the verdict
    // without its reasons.
    if (why && whyRoom) dpCheckImageSaid(imagePath, why, whyRoom);
    return 0;
}

// Returns 1 with the image path in out, or 0 when no usable image was chosen. With QZK_PICK_DISC
// set nothing is asked: that path is checked once, and a failure goes to stderr.
int dpPlayerStart(char* out, size_t room) {
    const char* pick = getenv("QZK_PICK_DISC");
    bool unattended = pick && pick[0];
    char logs[PATH_ROOM];
    if (portPath(PP_LOGS, logs, sizeof logs)) startLog(logs);
    int spanish = dpPlayerSpanish();
    const Texts& t = texts(spanish);

    const char* exeDir = portPathsExeDir();
    bool haveExe = exeDir && exeDir[0];
    char candidate[PATH_ROOM] = "", stored[PATH_ROOM];
    if (inputCfgReadDisc(stored, sizeof stored)) {
        // If the program's folder is unknown or the joined path is too long, the stored text is
        // tried as it stands.
        if (!haveExe || !dpResolveStored(exeDir, stored, candidate, sizeof candidate))
            snprintf(candidate, sizeof candidate, "%s", stored);
    }
    char bin[PATH_ROOM], boot[BOOT_ROOM], message[MESSAGE_ROOM], line[2 * PATH_ROOM + MESSAGE_ROOM];
    // The scan runs only when there is no remembered image or it no longer passes. If the scan
    // finds nothing, the old candidate stays, so the loop below can tell the player what is wrong
    // with it.
    if (!unattended && haveExe &&
        (!candidate[0] || dpCheckImage(candidate, bin, sizeof bin, boot, sizeof boot) != DP_OK)) {
        char found[PATH_ROOM];
        if (dpAutoDetect(exeDir, found, sizeof found, bin, sizeof bin)) {
            fprintf(stderr, "disc: found %s\n", found);
            snprintf(candidate, sizeof candidate, "%s", found);
        }
    }
    if (unattended) snprintf(candidate, sizeof candidate, "%s", pick);

    bool failedBefore = false, prompted = false;
    for (;;) {
        if (candidate[0]) {
            DpWhy why;
            DpResult verdict = dpCheckImageWhy(candidate, bin, sizeof bin, boot, sizeof boot, &why);
            if (verdict == DP_OK && strlen(bin) < room) {
                // Stores the path that was chosen, not bin. For a .cue this means the sheet is
                // read again at the next start.
                remember(candidate, haveExe ? exeDir : nullptr);
                fprintf(stderr, "disc: %s\n", bin);
                snprintf(out, room, "%s", bin);
                return 1;
            }
            // The image passed but its path does not fit the caller's buffer, so it is reported as
            // one that could not be opened.
            if (verdict == DP_OK) verdict = DP_CANT_OPEN;
            dpVerdictMessage(verdict, spanish, boot, &why, message, sizeof message);
            fprintf(stderr, "disc: %s\n", dpVerdictLine(verdict, candidate, bin, message, &why, line, sizeof line));
            if (unattended || !askAgain(message, spanish)) return 0;
            failedBefore = true;
        }
        if (unattended) return 0;
        char tool[PATH_ROOM];
        if (!tinyfdDialogTool(tool, sizeof tool)) {
            showBox(SDL_MESSAGEBOX_ERROR, t.noTool);
            fprintf(stderr, "disc: no file dialog tool found\n");
            return 0;
        }
        // The introduction is shown once at most, and not after an error box, which has already
        // told the player that a disc is needed.
        if (!prompted && !failedBefore) showBox(SDL_MESSAGEBOX_INFORMATION, t.firstPrompt);
        prompted = true;
        const char* picked = tinyfd_openFileDialog(t.dialogTitle, "", 6, PATTERNS, t.filter, 0);
        // A null result means the dialog was cancelled. A path too long for candidate ends the
        // loop in the same way, since a shortened path would name some other file.
        if (!picked || snprintf(candidate, sizeof candidate, "%s", picked) >= static_cast<int>(sizeof candidate))
            break;
    }
    fprintf(stderr, "disc: no image chosen\n");
    return 0;
}
