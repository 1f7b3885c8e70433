// The mod tools of the command line: taking the tool options, the mod list,
// a new mod made from its templates, and the capture of the log while a
// tool runs.
#include "pc/mod_tools.h"

#include "pc/crash_report.h"
#include "pc/mods.h"
#include "pc/port_paths.h"
#include "pc/settings.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <string>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Set together with gSavedErr once the redirect has succeeded, and cleared by modToolsCaptureTake:
// the temporary file that takes what is written to stderr meanwhile.
FILE* gCapture = nullptr;
// A copy of the real stderr's descriptor. Zero or above means a capture is running, which is what
// both Begin and Take test; -1 means none is.
int gSavedErr = -1;

// The index here is also the index into the marks of markFolders and modToolsNew, and the order is
// that in which a new mod's folders are made and listed.
const char* const kFolders[] = {"config", "content", "tables", "text", "images", "audio", "video", "files"};
enum { kFolderCount = sizeof kFolders / sizeof kFolders[0] };

// Indexed by the status of a ModsReport in modToolsList, so the order has to follow the MODS_
// values, from MODS_ENABLED to MODS_MISSING.
const char* const kStates[] = {"enabled", "disabled", "rejected", "off", "missing"};

// The markers are replaced by fill, which escapes nothing for JSON. That holds because usableName
// lets no quote or backslash into a name, and the kind is one of two fixed words.
const char kModJson[] = R"({
  "format": "mod-v1",
  "name": "@NAME@",
  "version": "1.0.0",
  "author": "your name",
  "description": "What it does, in one line.",
  "kind": "@KIND@",
  "port": ">=0.4"
}
)";

// Goes through fill as well: the name and kind are put in wherever their markers stand, the sample
// command line included.
const char kReadme[] = R"(Mod del port de Orvandel
========================

Esta carpeta es un mod: "@NAME@", de tipo @KIND@. Para instalarlo, cópiala en
la carpeta mods de la carpeta de preferencias; para quitarlo, bórrala. El
juego nunca escribe en ella. Si el juego rechaza un archivo del mod, el
registro nombra ese archivo y el motivo: la salida de errores, o un archivo
de la carpeta logs cuando el juego se inicia sin argumentos.

Qué lleva cada parte de un mod
------------------------------

mod.json                 obligatorio, con "format" (mod-v1); opcionales:
                         "kind" (assets o content; sin ella, assets),
                         "version" (cifras y puntos, como 1.2.0), "port"
                         (la versión del programa, como >=0.4) y "requires"
                         (otros mods por el nombre de su carpeta)
tables/<tabla>.json      parches de las tablas del juego
content/<tipo>.json      items, techs, teams, encounters (solo mods content)
vaskrel/<clave>/         una criatura nueva con su archivo JSON y un modelo
                         opcional, o la carpeta d<nnn> de una criatura que ya
                         existe para cambiarla (solo mods content)
cards/<carta>/face.png   el dibujo de la carta c<nnn>: un PNG indexado de
                         32x32 con hasta 256 colores; o una carta nueva con
                         card.json (solo content)
partners/<clave>/        un compañero nuevo con partner.json junto a sus
                         dibujos, o el nombre de uno que ya existe para
                         cambiar solo sus dibujos
config/                  tiempos y rótulo: solo las claves que cambias
text/<idioma>/           un archivo JSON por archivo de texto
sprites/<nombre>/        personajes del campo: el nombre en el disco de un
                         sprite que ya existe cambia sus cuadros con NNN.png;
                         otro nombre crea un sprite nuevo con sprite.json.
                         Cada cuadro: un PNG indexado de hasta 16 colores;
                         un píxel es transparente si su color de la paleta
                         tiene alfa 0 (el negro también se dibuja)
images/                  PNG indexados del mismo tamaño que la imagen que
                         sustituyen
audio/<BANCO>/           efectos vag_NNN.wav y música seq_P_RR.wav (WAV de
                         16 bits)
video/<NOMBRE>.avi       películas AVI en MJPEG
files/                   archivos que sustituyen byte a byte a los del
                         disco, por su ruta en el disco sin AAA/

Los escenarios (stages/) y los menús (menus/) están en la guía completa.

Probar el mod sin abrir el juego
--------------------------------

    qzk <disco>.bin --validate-mod @NAME@

revisa el mod con la imagen de tu disco: escribe un problema por línea y
termina con un código distinto de cero si encuentra errores.

    qzk --list-mods

muestra todos los mods con su estado y su puesto en el orden de carga.

Orden de carga
--------------

En settings.ini, la línea "[mods] order = a, b" fija el orden: el último
gana, y un mod que no está en la línea no se carga. Sin esa clave, todos
los mods se cargan en orden alfabético.

La guía completa está en docs/modding/README.md (README.en.md en inglés).

Por favor, no pongas datos del propio juego (textos, imágenes, sonido) en un
mod que compartas.
)";

// Cuts silently at cap - 1 bytes and still ends the string with a zero.
void copyCut(char* dst, size_t cap, const char* src) { snprintf(dst, cap, "%s", src); }

bool usableName(const char* name) {
    size_t n = strlen(name);
    // Refusing a leading dot also rules out "." and "..", and the letters allowed below hold no
    // separator, so a name is one folder directly under root.
    if (n < 1 || n > 63 || name[0] == '.') return false;
    for (const char* p = name; *p; p++) {
        bool ok = (*p >= 'a' && *p <= 'z') || (*p >= 'A' && *p <= 'Z') || (*p >= '0' && *p <= '9') || *p == '.' ||
                  *p == '_' || *p == '-';
        if (!ok) return false;
    }
    return true;
}

// One pass from left to right: what is put in is not scanned again for markers. With the name
// "foo", "--validate-mod @NAME@" becomes "--validate-mod foo".
std::string fill(const char* text, const char* name, const char* kind) {
    std::string s;
    for (const char* p = text; *p;) {
        if (strncmp(p, "@NAME@", 6) == 0) {
            s += name;
            p += 6;
        } else if (strncmp(p, "@KIND@", 6) == 0) {
            s += kind;
            p += 6;
        } else {
            s += *p++;
        }
    }
    return s;
}

// False with "<path>: <reason>" in why.
bool writeText(const char* path, const std::string& text, char* why, size_t cap) {
    FILE* fp = portCreateFileStream(path, why, cap);
    if (!fp) return false;
    bool ok = fwrite(text.data(), 1, text.size(), fp) == text.size();
    // fclose comes first in the expression so that the stream is closed even after a short write.
    // Its result counts too, since buffered bytes may reach the disk, and fail there, only at the
    // close.
    ok = fclose(fp) == 0 && ok;
    if (!ok) snprintf(why, cap, "%s: %s", path, strerror(errno));
    return ok;
}

// Compares with case; -1 is how markFolders tells an unknown word from a folder.
int folderIndex(const char* name) {
    for (int i = 0; i < kFolderCount; i++)
        if (strcmp(kFolders[i], name) == 0) return i;
    return -1;
}

// The folders the kinds text marks; false with the one message on err.
bool markFolders(const char* kinds, bool* marks, bool* content, FILE* err) {
    // strtok_r writes into its text, so it works on a copy. A null or empty kinds means "assets"
    // here, not an error.
    char text[100];
    copyCut(text, sizeof text, kinds && kinds[0] ? kinds : "assets");
    int tokens = 0;
    char* save = nullptr;
    for (char* t = strtok_r(text, ", \t", &save); t; t = strtok_r(nullptr, ", \t", &save)) {
        tokens++;
        if (strcmp(t, "assets") == 0) {
            // Marks every folder but content, and keeps a mark set by an earlier word:
            // "content,assets" ends with all eight.
            for (int i = 0; i < kFolderCount; i++) marks[i] = marks[i] || strcmp(kFolders[i], "content") != 0;
        } else if (strcmp(t, "content") == 0) {
            // Tested before the folder names, so the word "content" means the kind: it brings
            // tables along and sets the flag that makes mod.json say "content".
            marks[folderIndex("content")] = marks[folderIndex("tables")] = true;
            *content = true;
        } else if (folderIndex(t) >= 0) {
            // A lone folder name leaves the content flag as it was: "audio" gives a mod of kind
            // assets with just the audio folder.
            marks[folderIndex(t)] = true;
        } else {
            fprintf(err,
                    "new-mod: unknown kind \"%s\" (assets, content, or: config content tables text images audio video "
                    "files)\n",
                    t);
            return false;
        }
    }
    // Reached by a text of separators alone, such as ", ,": it is not empty, so the default did
    // not apply, yet it holds no word.
    if (!tokens) {
        fprintf(err, "new-mod: --kind is empty\n");
        return false;
    }
    return true;
}

// The last entry of root that equals name without regard to ASCII case but
// is not name itself; empty when none.
void caseClash(const char* root, const char* name, char* out, size_t cap) {
    // Emptied before anything can fail, so a root that cannot be opened, perhaps because it does
    // not exist yet, counts as no clash.
    out[0] = 0;
    DIR* d = opendir(root);
    if (!d) return;
    while (struct dirent* e = readdir(d))
        if (strcasecmp(e->d_name, name) == 0 && strcmp(e->d_name, name) != 0) copyCut(out, cap, e->d_name);
    closedir(d);
}

}  // namespace

int modToolsTakeArgs(int* argc, char** argv, ModToolsCmd* cmd) {
    memset(cmd, 0, sizeof *cmd);
    bool present = false, kindFlag = false;
    // Starts past the program's name. It never gets ahead of i, so moving an argument down
    // overwrites none still to be read.
    int kept = 1;
    for (int i = 1; i < *argc; i++) {
        const char* a = argv[i];
        bool list = strcmp(a, "--list-mods") == 0, all = strcmp(a, "--validate-mods") == 0;
        bool fresh = strcmp(a, "--new-mod") == 0, one = strcmp(a, "--validate-mod") == 0;
        bool kinds = strcmp(a, "--kind") == 0;
        if (!list && !all && !fresh && !one && !kinds) {
            argv[kept++] = argv[i];
            continue;
        }
        present = true;
        if (list || all) {
            // Gives way to a tool already chosen, while --new-mod and --validate-mod below replace
            // it: "--list-mods --new-mod a" and "--new-mod a --list-mods" both end as MT_NEW.
            if (cmd->kind == MT_NONE) cmd->kind = list ? MT_LIST : MT_VALIDATE_ALL;
            continue;
        }
        // A word starting with "--" is the next option, not a value, and stays to be read in its
        // turn. A value that is taken moves i on, so it is not kept in argv.
        const char* value = i + 1 < *argc && strncmp(argv[i + 1], "--", 2) != 0 ? argv[++i] : nullptr;
        // The first complaint stays; later ones do not overwrite it.
        if (!value && !cmd->err[0]) snprintf(cmd->err, sizeof cmd->err, "%s needs a value", a);
        if (kinds) {
            kindFlag = true;
            if (value) copyCut(cmd->kinds, sizeof cmd->kinds, value);
            continue;
        }
        cmd->kind = fresh ? MT_NEW : MT_VALIDATE;
        if (value) copyCut(cmd->name, sizeof cmd->name, value);
    }
    if (!present) return 0;
    // At least one option was taken out, so this slot lies within the old arguments. It keeps argv
    // ended by a null, as callers of main's arguments expect.
    argv[kept] = nullptr;
    *argc = kept;
    // Checked after the loop so that --kind may stand before or after --new-mod.
    if (kindFlag && cmd->kind != MT_NEW && !cmd->err[0])
        snprintf(cmd->err, sizeof cmd->err, "--kind only goes with --new-mod");
    return 1;
}

// Returns 0 for a bare name, with root empty, and 1 for a path split into its folder and last
// part. "a/b/foo/" has n 8, end 7, start 4 and rootLen 3: root "a/b", name "foo".
int modToolsSplitTarget(const char* target, char* root, size_t rootCap, char* name, size_t nameCap) {
    auto isSep = [](char c) { return c == '/' || c == '\\'; };
    root[0] = 0;
    const size_t n = strlen(target);
    // Separators at the end (a shell's completion adds one) name no mod.
    size_t end = n;
    while (end > 0 && isSep(target[end - 1])) end--;
    size_t start = end;
    while (start > 0 && !isSep(target[start - 1])) start--;
    // Both tests are needed: "foo/" also has start 0, but its trailing separator makes it a path,
    // with root ".".
    if (start == 0 && end == n) {
        copyCut(name, nameCap, target);
        return 0;
    }
    snprintf(name, nameCap, "%.*s", static_cast<int>(end - start), target + start);
    // Drops the separators between folder and name, however many: "mods//foo" gives "mods".
    size_t rootLen = start;
    while (rootLen > 0 && isSep(target[rootLen - 1])) rootLen--;
    if (rootLen)
        snprintf(root, rootCap, "%.*s", static_cast<int>(rootLen), target);
    else  // "mod/" is the folder here; "/mod" the root's
        copyCut(root, rootCap, isSep(target[0]) ? "/" : ".");
    return 1;
}

namespace {

// The columns a name takes on a terminal: one per UTF-8 character (a byte
// that continues a character takes none).
int shownWidth(const char* name) {
    int w = 0;
    // Bytes of the form 10xxxxxx continue a character. The last letter of "muelle-ñ" takes two
    // bytes, so its 9 bytes count as 8 columns.
    for (const unsigned char* p = (const unsigned char*)name; *p; p++) w += (*p & 0xc0) != 0x80;
    return w;
}

}  // namespace

// Prints the reports that modsInit has left, so that has to run first. An empty list is also a
// success.
int modToolsList(const char* root, FILE* out) {
    int n = modsReportCount();
    if (n == 0) {
        fprintf(out, "no mods in %s\n", root && root[0] ? root : "(no mods folder)");
        fprintf(out, "make one with: --new-mod <name>\n");
        return 0;
    }
    int enabled = 0;
    for (int i = 0; i < n; i++) enabled += modsReportAt(i)->status == MODS_ENABLED;
    fprintf(out, "%d mod%s in %s, %d enabled\n", n, n == 1 ? "" : "s", root && root[0] ? root : "?", enabled);
    // The name and version columns widen for a longer one, so that the
    // columns after them stay in line; a name that is no mod name (a folder
    // "muelle-ñ") counts by the characters shown, not by its bytes.
    int nameW = 28, versionW = 9;
    for (int i = 0; i < n; i++) {
        const ModsReport* r = modsReportAt(i);
        nameW = std::max(nameW, shownWidth(r->name));
        versionW = std::max(versionW, (int)strlen(r->version));
    }
    fprintf(out, "%-4s %-*s %-*s %-8s %s\n", "pos", nameW, "name", versionW, "version", "kind", "state");
    for (int i = 0; i < n; i++) {
        const ModsReport* r = modsReportAt(i);
        char pos[16] = "-";
        if (r->position > 0) snprintf(pos, sizeof pos, "%d", r->position);
        // A rejected or missing mod shows "-" for version and kind; its reason follows the state.
        bool bare = r->status == MODS_REJECTED || r->status == MODS_MISSING;
        const char* state = r->status >= 0 && r->status <= MODS_MISSING ? kStates[r->status] : "?";
        // printf pads by bytes, so the name is printed whole and an empty string is padded after
        // it. "muelle-ñ" in 28 columns gets 20 spaces, where %-28s would give 19. The width cannot
        // go below zero, as nameW is the largest.
        fprintf(out, "%-4s %s%*s %-*s %-8s %s%s%s\n", pos, r->name, nameW - shownWidth(r->name), "", versionW,
                bare ? "-" : r->version, bare ? "-" : r->kind, state, r->reason[0] ? ": " : "", r->reason);
    }
    return 0;
}

// Counts from 0 and gives nullptr past the last. The text still has its markers, and the loop in
// modToolsNew has to match the number of templates.
const char* modToolsTemplateFile(int i, const char** text) {
    if (i == 0) {
        if (text) *text = kModJson;
        return "mod.json";
    }
    if (i == 1) {
        if (text) *text = kReadme;
        return "README.txt";
    }
    return nullptr;
}

// The name, kinds and clash checks come before the first folder is made, so a refusal by them
// leaves the disk as it was. Returns 0 or 1 as the exit code.
int modToolsNew(const char* root, const char* name, const char* kinds, FILE* out, FILE* err) {
    if (!root || !root[0]) {
        fprintf(err, "new-mod: there is no mods folder to put it in\n");
        return 1;
    }
    if (!name || !usableName(name)) {
        fprintf(err, "new-mod: \"%s\" is not a usable folder name (1-63 letters, digits, . _ -, not starting with a dot)\n",
                name ? name : "");
        return 1;
    }
    bool marks[kFolderCount] = {}, content = false;
    if (!markFolders(kinds, marks, &content, err)) return 1;
    const char* kind = content ? "content" : "assets";
    char dir[PORT_PATH_MAX];
    if (!portJoin(dir, sizeof dir, root, name)) {
        fprintf(err, "new-mod: cannot create %s/%s\n", root, name);
        return 1;
    }
    struct stat st;
    // lstat rather than stat, so that a link pointing to nothing also counts as taken.
    if (lstat(dir, &st) == 0) {
        fprintf(err, "new-mod: %s already exists; nothing was touched\n", dir);
        return 1;
    }
    char clash[256];
    caseClash(root, name, clash, sizeof clash);
    if (clash[0]) {
        fprintf(err, "new-mod: %s/%s already exists and differs only in case from \"%s\"; nothing was touched\n", root,
                clash, name);
        return 1;
    }
    if (!portMkdirs(dir)) {
        fprintf(err, "new-mod: cannot create %s\n", dir);
        return 1;
    }
    for (int i = 0; i < 2; i++) {
        const char* text = nullptr;
        const char* file = modToolsTemplateFile(i, &text);
        char path[PORT_PATH_MAX], why[PORT_PATH_MAX + 64];
        if (!portJoin(path, sizeof path, dir, file)) {
            fprintf(err, "new-mod: cannot write %s/%s\n", dir, file);
            return 1;
        }
        // why already starts with the path, so the message does not add it.
        if (!writeText(path, fill(text, name, kind), why, sizeof why)) {
            fprintf(err, "new-mod: cannot write %s\n", why);
            return 1;
        }
    }
    std::string made;
    for (int i = 0; i < kFolderCount; i++) {
        if (!marks[i]) continue;
        char sub[PORT_PATH_MAX];
        if (!portJoin(sub, sizeof sub, dir, kFolders[i]) || !portMkdirs(sub)) {
            fprintf(err, "new-mod: cannot create %s/%s\n", dir, kFolders[i]);
            return 1;
        }
        made += std::string(" ") + kFolders[i] + "/";
    }
    fprintf(out, "created %s\n", dir);
    fprintf(out, "  mod.json and README.txt, kind \"%s\"; folders:%s", kind, made.c_str());
    fprintf(out, "\n  next: edit mod.json, add a file, then --validate-mod %s\n", name);
    return 0;
}

void modToolsCaptureBegin() {
    // Captures do not nest: a second Begin changes nothing, and the first Take ends the capture.
    if (gSavedErr >= 0) return;
    // What is still buffered belongs to the real stderr and has to go out before the descriptor is
    // switched.
    fflush(stderr);
    FILE* tmp = tmpfile();
    if (!tmp) return;
    int saved = dup(STDERR_FILENO);
    if (saved < 0) {
        fclose(tmp);
        return;
    }
    // Redirects the descriptor itself, so writes that bypass stdio are captured too. On failure
    // both handles are closed and the globals stay unset, so stderr goes on as before.
    if (dup2(fileno(tmp), STDERR_FILENO) < 0) {
        close(saved);
        fclose(tmp);
        return;
    }
    gCapture = tmp;
    gSavedErr = saved;
    // A crash while the log is captured must still be seen by the user.
    faultReportSetFd(saved);
}

// Ends the capture and returns its text, for the caller to free; nullptr when no capture was
// running.
char* modToolsCaptureTake() {
    if (gSavedErr < 0) return nullptr;
    // Flushed while the descriptor still leads to the temporary file, so that the last lines land
    // in the capture and not on the terminal.
    fflush(stderr);
    // The crash report has to let go of the saved descriptor before it is closed below.
    faultReportSetFd(-1);
    dup2(gSavedErr, STDERR_FILENO);
    close(gSavedErr);
    gSavedErr = -1;
    char* text = nullptr;
    long size = fseek(gCapture, 0, SEEK_END) == 0 ? ftell(gCapture) : -1;
    if (size > 0 && fseek(gCapture, 0, SEEK_SET) == 0) {
        // A longer log keeps its beginning and loses its end; the extra byte allocated is for the
        // closing zero.
        size_t want = (size_t)size > (size_t)MOD_TOOLS_CAPTURE_MAX ? (size_t)MOD_TOOLS_CAPTURE_MAX : (size_t)size;
        text = (char*)malloc(want + 1);
        // The zero goes where fread stopped, so a short read still gives a proper string.
        if (text) text[fread(text, 1, want, gCapture)] = 0;
    }
    fclose(gCapture);
    gCapture = nullptr;
    // An empty log, a failed seek and a failed allocation all come here and give an empty string,
    // apart from the nullptr of no capture.
    if (!text) text = (char*)calloc(1, 1);
    return text;
}

void modToolsCaptureEnd() { free(modToolsCaptureTake()); }

// Carries out MT_NEW and MT_LIST; any other kind returns 2. It does not look at c->err.
int pcRunModTool(const ModToolsCmd* c) {
    char mods[PORT_PATH_MAX];
    if (!portPath(PP_MODS, mods, sizeof mods)) {
        fprintf(stderr, "boot: there is no mods folder (the preferences folder could not be made)\n");
        return 1;
    }
    if (c->kind == MT_NEW) {
        int code = modToolsNew(mods, c->name, c->kinds, stdout, stderr);
        fflush(stdout);
        return code;
    }
    if (c->kind != MT_LIST) return 2;
    // What modsInit logs is dropped, since the list gives each mod's state and reason itself. The
    // capture ends before the list is printed.
    modToolsCaptureBegin();
    char* order = inputCfgReadModsOrderAlloc();
    modsInit(mods, order);
    free(order);
    modToolsCaptureEnd();
    int code = modToolsList(mods, stdout);
    fflush(stdout);
    return code;
}
