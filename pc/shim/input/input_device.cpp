// The last device used and its controller family, noted from SDL events on
// the thread that delivers them (so kept in SDL atomics), and the prompt
// icon cells. The atlas pixels are drawn here once, at start.
#include "pc/input_device.h"

#include "pc/cs_rows.h"

#include <SDL.h>

#include <atomic>
#include <cstdlib>

uint16_t PROMPT_ATLAS[PROMPT_ATLAS_W * PROMPT_ATLAS_H];

namespace {

// About half of a stick's 32767 range, so drift does not switch the prompts to the pad.
enum { STICK_USED = 16000 };

// Device 0 is the keyboard and 1 a pad; the family indexes the names in inputFamilyName.
std::atomic<int> gDevice{0}, gFamily{0};
int gIconSetting, gWatching;

int SDLCALL deviceWatch(void*, SDL_Event* event) {
    inputDeviceNote(event);
    return 1;
}

void applyIcons(int value) { inputIconSettingSet(value); }

// The index is the icon setting. From 1 up it equals the family number, which lets
// inputIconFamilyFor return the setting as the family.
const char* const ICON_NAMES[] = {"Auto", "Xbox", "PlayStation", "Switch"};

// The atlas art: a rounded or round plate per cell with up to three
// characters of a 3x5 font, drawn doubled when there is only one.
struct Mark {
    char c;
    // One number per pixel row, where bit 4 is the left pixel, 2 the middle and 1 the right. 'L'
    // is 4, 4, 4, 4, 7: a left stroke above a full bottom line.
    uint8_t rows[5];
};
const Mark MARKS[] = {
    {'A', {2, 5, 7, 5, 5}}, {'B', {6, 5, 6, 5, 6}}, {'X', {5, 5, 2, 5, 5}}, {'Y', {5, 5, 2, 2, 2}},
    {'L', {4, 4, 4, 4, 7}}, {'R', {6, 5, 6, 5, 5}}, {'1', {2, 6, 2, 2, 7}}, {'E', {7, 4, 6, 4, 7}},
    {'S', {3, 4, 2, 1, 6}}, {'C', {3, 4, 4, 4, 3}}, {'F', {7, 4, 6, 4, 4}}, {'Q', {2, 5, 5, 6, 3}},
    {'O', {2, 5, 5, 5, 2}}, {'#', {7, 5, 5, 5, 7}}, {'^', {0, 2, 5, 7, 0}}, {'v', {0, 7, 5, 2, 0}},
    {'<', {1, 3, 7, 3, 1}}, {'>', {4, 6, 7, 6, 4}}, {'-', {0, 0, 7, 0, 0}}, {'=', {0, 7, 0, 7, 0}},
    {'+', {0, 2, 7, 2, 0}}, {'T', {2, 2, 5, 5, 7}},
};

struct CellArt {
    const char* text;
    uint16_t plate;
    int round;
};

// Packs 5 bits per channel with red lowest. rgb(40, 160, 60) becomes 5, 20 and 7, which is 0x1E85;
// white is 0x7FFF.
uint16_t rgb(int r, int g, int b) { return static_cast<uint16_t>((r >> 3) | (g >> 3) << 5 | (b >> 3) << 10); }

// The position in this list is the cell number that promptIconPad and promptIconKey return as
// plain numbers, so insert nothing in the middle. Being local to the function, the list is filled
// on first use, which happens while static objects are still being built.
const CellArt* cellArt() {
    static const CellArt art[PROMPT_ATLAS_CELLS] = {
        {"A", rgb(40, 160, 60), 1},    {"B", rgb(190, 40, 40), 1},  {"X", rgb(40, 90, 200), 1},
        {"Y", rgb(200, 170, 30), 1},   {"A", rgb(90, 90, 100), 1},  {"B", rgb(90, 90, 100), 1},
        {"X", rgb(90, 90, 100), 1},    {"Y", rgb(90, 90, 100), 1},  {"X", rgb(40, 40, 60), 1},
        {"O", rgb(40, 40, 60), 1},     {"#", rgb(40, 40, 60), 1},   {"T", rgb(40, 40, 60), 1},
        {"^", rgb(70, 70, 80), 0},     {"v", rgb(70, 70, 80), 0},   {"<", rgb(70, 70, 80), 0},
        {">", rgb(70, 70, 80), 0},     {"LB", rgb(60, 60, 70), 0},  {"RB", rgb(60, 60, 70), 0},
        {"L1", rgb(40, 40, 60), 0},    {"R1", rgb(40, 40, 60), 0},  {"L", rgb(90, 90, 100), 0},
        {"R", rgb(90, 90, 100), 0},    {"=", rgb(60, 60, 70), 0},   {"S", rgb(40, 40, 60), 0},
        {"+", rgb(90, 90, 100), 0},    {"-", rgb(90, 90, 100), 0},  {"ESC", rgb(110, 110, 120), 0},
        {"F1", rgb(110, 110, 120), 0}, {"Q", rgb(110, 110, 120), 0}, {"E", rgb(110, 110, 120), 0},
        {"^", rgb(110, 110, 120), 0},  {"v", rgb(110, 110, 120), 0}, {"<", rgb(110, 110, 120), 0},
        {">", rgb(110, 110, 120), 0},  {"<<", rgb(60, 60, 70), 0},  {"S", rgb(40, 40, 60), 0},
    };
    return art;
}

// Returns null for a character without a drawing; drawCell then leaves its place blank.
const Mark* mark(char c) {
    for (const Mark& m : MARKS)
        if (m.c == c) return &m;
    return nullptr;
}

// Cells are numbered along each atlas row, then down. The plate is painted over the whole cell
// first, so drawing a cell again leaves nothing of the old one.
void drawCell(int cell) {
    const CellArt& a = cellArt()[cell];
    int ox = PROMPT_CELL * (cell % PROMPT_ATLAS_COLS), oy = PROMPT_CELL * (cell / PROMPT_ATLAS_COLS);
    auto px = [&](int x, int y) -> uint16_t& { return PROMPT_ATLAS[(oy + y) * PROMPT_ATLAS_W + ox + x]; };
    for (int y = 0; y < PROMPT_CELL; y++) {
        for (int x = 0; x < PROMPT_CELL; x++) {
            // Doubled coordinates put the centre between pixels 6 and 7 without fractions. The 13
            // is the last pixel of a 14-pixel cell, so a change of PROMPT_CELL has to change it
            // here too.
            int dx = 2 * x - 13, dy = 2 * y - 13;
            // The extra 4 rounds the circle's edge: pixel (0, 6) gives 169 + 1 and is inside the
            // limit of 173, while (0, 5) gives 169 + 9 and is outside. A plate that is not round
            // loses its four corner pixels.
            bool in = a.round ? dx * dx + dy * dy <= 13 * 13 + 4 : !((x == 0 || x == 13) && (y == 0 || y == 13));
            px(x, y) = in ? a.plate : 0;
        }
    }
    int n = 0;
    while (a.text[n]) n++;
    int scale = n == 1 ? 2 : 1;
    // A character takes 3 columns and a gap of 1, and the last gap is dropped. In a 14-pixel cell
    // one doubled character is 6 wide and starts at x 4, y 2; three single ones are 11 wide and
    // start at x 1, y 4.
    int width = n * 4 * scale - scale, x0 = (PROMPT_CELL - width) / 2, y0 = (PROMPT_CELL - 5 * scale) / 2;
    for (int i = 0; i < n; i++) {
        const Mark* m = mark(a.text[i]);
        for (int r = 0; m && r < 5 * scale; r++)
            for (int c = 0; c < 3 * scale; c++)
                if (m->rows[r / scale] & (4 >> (c / scale))) px(x0 + i * 4 * scale + c, y0 + r) = rgb(255, 255, 255);
    }
}

// Its constructor draws the atlas during static initialisation, so the pixels are ready before
// main runs.
struct AtlasArt {
    AtlasArt() { promptAtlasBuild(); }
} gAtlasArt;

}  // namespace

void promptAtlasBuild() {
    for (int c = 0; c < PROMPT_ATLAS_CELLS; c++) drawCell(c);
}

// Repeated calls do nothing, so the watch is not added twice and a single removal in
// inputDeviceShutdown is enough.
void inputDeviceInit() {
    if (gWatching) return;
    gWatching = 1;
    SDL_AddEventWatch(deviceWatch, nullptr);
}

void inputDeviceShutdown() {
    if (gWatching) SDL_DelEventWatch(deviceWatch, nullptr);
    gWatching = 0;
    gDevice.store(0);
    gFamily.store(0);
}

// Returns 0 for a key press, 1 for pad use and -1 for an event that changes nothing. Triggers are
// left out, because their axis numbers come after SDL_CONTROLLER_AXIS_RIGHTY. A key press keeps
// the last pad family.
int inputDeviceNote(const SDL_Event* e) {
    if (e->type == SDL_KEYDOWN) {
        gDevice.store(0);
        return 0;
    }
    SDL_JoystickID which;
    if (e->type == SDL_CONTROLLERBUTTONDOWN) {
        which = e->cbutton.which;
    } else if (e->type == SDL_CONTROLLERAXISMOTION && e->caxis.axis <= SDL_CONTROLLER_AXIS_RIGHTY &&
               abs(e->caxis.value) > STICK_USED) {
        which = e->caxis.which;
    } else {
        return -1;
    }
    SDL_GameController* pad = SDL_GameControllerFromInstanceID(which);
    // SDL finds just opened controllers by this id, and one it does not find counts as generic.
    // The family is stored before the device, so a reader that sees the switch to the pad also
    // sees this pad's family.
    gFamily.store(pad ? inputFamilyFromType(SDL_GameControllerGetType(pad)) : 0);
    gDevice.store(1);
    return 1;
}

// Each value is checked by itself: a device of -1 with family 2 changes the family and leaves the
// device alone.
void inputDeviceSet(int device, int family) {
    if (device == 0 || device == 1) gDevice.store(device);
    if (family >= 0 && family <= 3) gFamily.store(family);
}

int inputDeviceCurrent() { return gDevice.load(); }
int inputDeviceFamily() { return gFamily.load(); }
int inputIconSetting() { return gIconSetting; }
// An unknown setting, such as one from an edited configuration, falls back to Auto.
void inputIconSettingSet(int setting) { gIconSetting = setting >= 0 && setting <= 3 ? setting : 0; }

// A forced family wins; Auto takes the detected one, or generic when that is out of range.
int inputIconFamilyFor(int setting, int detected) {
    if (setting >= 1 && setting <= 3) return setting;
    return detected >= 0 && detected <= 3 ? detected : 0;
}

int inputIconFamily() { return inputIconFamilyFor(inputIconSetting(), inputDeviceFamily()); }

int inputFamilyFromType(int type) {
    switch (type) {
    case SDL_CONTROLLER_TYPE_XBOX360:
    case SDL_CONTROLLER_TYPE_XBOXONE: return INPUT_FAMILY_XBOX;
    case SDL_CONTROLLER_TYPE_PS3:
    case SDL_CONTROLLER_TYPE_PS4:
    case SDL_CONTROLLER_TYPE_PS5: return INPUT_FAMILY_PLAYSTATION;
    case SDL_CONTROLLER_TYPE_NINTENDO_SWITCH_PRO:
#if SDL_VERSION_ATLEAST(2, 24, 0)
    case SDL_CONTROLLER_TYPE_NINTENDO_SWITCH_JOYCON_LEFT:
    case SDL_CONTROLLER_TYPE_NINTENDO_SWITCH_JOYCON_RIGHT:
    case SDL_CONTROLLER_TYPE_NINTENDO_SWITCH_JOYCON_PAIR:
#endif
        return INPUT_FAMILY_SWITCH;
    default: return INPUT_FAMILY_GENERIC;
    }
}

const char* inputFamilyName(int family) {
    static const char* const names[] = {"generic", "xbox", "playstation", "switch"};
    return family >= 0 && family <= 3 ? names[family] : names[0];
}

// Sets Auto before the row is added. The row's count has to match ICON_NAMES, whose index is the
// value passed to applyIcons.
void inputDeviceRowsInit() {
    inputIconSettingSet(0);
    CsWidget row = {};
    row.kind = CS_CHOICE;
    row.label = "Button icons";
    row.desc = "Auto follows the last pad used.";
    row.key = "button_icons";
    row.comment = "Controller button icons in the menu: follow the last pad used (auto) or force one family.";
    row.names = ICON_NAMES;
    row.count = 4;
    row.apply = applyIcons;
    row.read = inputIconSetting;
    row.section = "display";
    csWidgetAdd(2, &row);
}

// Returns an atlas cell, or -1 when the button has no picture, which promptIconUV rejects in turn.
int promptIconPad(int family, int button) {
    if (family < 0 || family > 3) family = 0;
    if (button >= SDL_CONTROLLER_BUTTON_A && button <= SDL_CONTROLLER_BUTTON_Y) {
        // First face cell for each family; SDL numbers the buttons A, B, X, Y from 0, in the same
        // order as the cells. B on a PlayStation pad is 8 + 1, the "O" in cell 9. Generic and
        // Switch pads share the grey letters.
        static const int face[4] = {4, 0, 8, 4};
        return face[family] + button;
    }
    if (button >= SDL_CONTROLLER_BUTTON_DPAD_UP && button <= SDL_CONTROLLER_BUTTON_DPAD_RIGHT)
        return 12 + button - SDL_CONTROLLER_BUTTON_DPAD_UP;
    // Indexed by family. A generic pad has no agreed sign for back or start, hence -1; each left
    // shoulder cell is followed by its right one.
    static const int back[4] = {-1, 34, 35, 25}, start[4] = {-1, 22, 23, 24}, shoulder[4] = {20, 16, 18, 20};
    switch (button) {
    case SDL_CONTROLLER_BUTTON_BACK: return back[family];
    case SDL_CONTROLLER_BUTTON_START: return start[family];
    case SDL_CONTROLLER_BUTTON_LEFTSHOULDER: return shoulder[family];
    case SDL_CONTROLLER_BUTTON_RIGHTSHOULDER: return shoulder[family] + 1;
    default: return -1;
    }
}

int promptIconKey(int scancode) {
    switch (scancode) {
    case SDL_SCANCODE_E: return 29;
    case SDL_SCANCODE_Q: return 28;
    case SDL_SCANCODE_ESCAPE: return 26;
    case SDL_SCANCODE_F1: return 27;
    case SDL_SCANCODE_RIGHT: return 33;
    case SDL_SCANCODE_LEFT: return 32;
    case SDL_SCANCODE_DOWN: return 31;
    case SDL_SCANCODE_UP: return 30;
    default: return -1;
    }
}

// Gives the cell's top left corner in atlas pixels. On 0 neither output is written, so the caller
// must check the result.
int promptIconUV(int cell, int* u, int* v) {
    if (cell < 0 || cell >= PROMPT_ATLAS_CELLS) return 0;
    *u = PROMPT_CELL * (cell % PROMPT_ATLAS_COLS);
    *v = PROMPT_CELL * (cell / PROMPT_ATLAS_COLS);
    return 1;
}

// Always sets the text, and returns the icon cell or -1, so a caller can show the text when there
// is no picture.
int promptIconAction(int keyboard, int family, int action, const char** text) {
    struct Prompt {
        const char* keyText;
        int key;
        const char* padText;
        int button;
    };
    // Indexed by action; the size 7 and the limit of 6 below have to change together. Enter has no
    // key cell, so its -1 leaves the text alone.
    static const Prompt prompts[7] = {
        {"Q", SDL_SCANCODE_Q, "L1", SDL_CONTROLLER_BUTTON_LEFTSHOULDER},
        {"E", SDL_SCANCODE_E, "R1", SDL_CONTROLLER_BUTTON_RIGHTSHOULDER},
        {"Enter", -1, "A", SDL_CONTROLLER_BUTTON_A},
        {"Esc", SDL_SCANCODE_ESCAPE, "B", SDL_CONTROLLER_BUTTON_B},
        {"F1", SDL_SCANCODE_F1, "Select", SDL_CONTROLLER_BUTTON_BACK},
        {"Left", SDL_SCANCODE_LEFT, "Left", SDL_CONTROLLER_BUTTON_DPAD_LEFT},
        {"Right", SDL_SCANCODE_RIGHT, "Right", SDL_CONTROLLER_BUTTON_DPAD_RIGHT},
    };
    if (action < 0 || action > 6) {
        *text = "";
        return -1;
    }
    const Prompt& p = prompts[action];
    *text = keyboard ? p.keyText : p.padText;
    if (keyboard) return p.key < 0 ? -1 : promptIconKey(p.key);
    return promptIconPad(family, p.button);
}
