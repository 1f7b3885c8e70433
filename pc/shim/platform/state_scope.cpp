/*
 * Puts blocks of memory back to their recorded bytes when the mode or stage overlay bound to them
 * is entered. Setup code builds a tree of scopes, gives them ranges, hooks and carries, and binds
 * them to mode numbers or overlay files. At run time stateScopeModeEntered and stateScopeSubLoaded
 * compare with the last number or file, leave the scope bound to the old one and enter the scope
 * bound to the new one. Entering first leaves the scope and its descendants, then restores their
 * ranges, then runs the enter hooks. The lists are on the heap until stateScopeClear frees them
 * together.
 */
#include "pc/state_scope.h"

#include "pc/log_channels.h"
#include "pc/plog.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

namespace {

struct Binding {
    int key;
    StateScope* scope;
};

struct BindingList {
    Binding* rows;
    int count;
    int cap;
};

StateScope** gScopes;
int gScopeCount;
int gScopeCap;
BindingList gModeBindings;
BindingList gSubBindings;
// Both start at -1, which no mode number equals, since stateScopeModeEntered masks those to 0 to
// 255.
int gLastMode = -1;
int gLastSub = -1;

// Grows a malloc'd array so that one more element fits; false when memory
// runs out (the array is then unchanged).
template <typename T>
bool growFor(T*& rows, int count, int& cap) {
    if (count < cap) return true;
    // Capacity goes 4, 8, 16 and so on. The elements move by realloc, so T must be a type that can
    // be copied as plain bytes.
    int want = cap ? cap * 2 : 4;
    T* bigger = static_cast<T*>(realloc(rows, sizeof(T) * (size_t)want));
    if (!bigger) return false;
    rows = bigger;
    cap = want;
    return true;
}

int addHook(ScopeHook*& hooks, int& count, int& cap, ScopeHookFn fn, void* user) {
    if (!fn || !growFor(hooks, count, cap)) return -1;
    hooks[count++] = ScopeHook{fn, user};
    return 0;
}

void runHooks(StateScope* scope, const ScopeHook* hooks, int count) {
    for (int i = 0; i < count; i++) hooks[i].fn(scope, hooks[i].user);
}

int depthOf(const StateScope* s) {
    int d = 0;
    for (const StateScope* p = s->parent; p; p = p->parent) d++;
    return d;
}

bool isSelfOrDescendant(const StateScope* s, const StateScope* of) {
    for (; s; s = s->parent)
        if (s == of) return true;
    return false;
}

void restoreRanges(StateScope* s) {
    for (int i = 0; i < s->rangeCount; i++) memcpy(s->ranges[i].begin, s->ranges[i].snapshot, s->ranges[i].size);
}

// Binding a key a second time replaces its scope, so a key has one row at most.
int bind(BindingList& list, int key, StateScope* scope) {
    if (!scope) return -1;
    for (int i = 0; i < list.count; i++)
        if (list.rows[i].key == key) {
            list.rows[i].scope = scope;
            return 0;
        }
    if (!growFor(list.rows, list.count, list.cap)) return -1;
    list.rows[list.count++] = Binding{key, scope};
    return 0;
}

StateScope* bound(const BindingList& list, int key) {
    for (int i = 0; i < list.count; i++)
        if (list.rows[i].key == key) return list.rows[i].scope;
    return nullptr;
}

// The carried bytes are saved first because stateScopeEnter may overwrite them with the snapshot.
// They go back after the enter hooks have run, so those hooks still see the restored values, and
// the carried values win over whatever a hook wrote there. When malloc fails, that one carry is
// dropped and the entry goes on.
void enterFrom(StateScope* scope, int fromId) {
    unsigned char* kept[STATE_SCOPE_MAX_CARRIES] = {};
    for (int i = 0; i < scope->carryCount; i++) {
        const ScopeCarry& c = scope->carries[i];
        if (c.fromId != fromId || c.size == 0) continue;
        kept[i] = static_cast<unsigned char*>(malloc(c.size));
        if (kept[i]) memcpy(kept[i], c.begin, c.size);
    }
    stateScopeEnter(scope);
    for (int i = 0; i < scope->carryCount; i++) {
        if (!kept[i]) continue;
        memcpy(scope->carries[i].begin, kept[i], scope->carries[i].size);
        free(kept[i]);
    }
}

void loadModeOverlay(int32_t) {}

void loadSubOverlay(int32_t file) {
    stateScopeSubLoaded(file);
    if (plogOn(kLogOverlay, PLOG_TRACE))
        plogLine(kLogOverlay, "overlay: the game loads stage overlay 0x%X; this build has it linked, nothing is copied\n",
                 (unsigned)file);
}

}  // namespace

// Loading a stage overlay drives the scopes through loadSubOverlay. The mode entry does nothing,
// as mode scopes change in stateScopeModeEntered.
OverlayLoader OVERLAY_LOADER = {0, 0, loadModeOverlay, loadSubOverlay};

StateScope* stateScopeCreate(const char* name, StateScope* parent) {
    if (!growFor(gScopes, gScopeCount, gScopeCap)) return nullptr;
    // Each scope has its own allocation, so the pointer handed out stays valid when gScopes grows
    // and moves. The name is kept as a pointer and must outlive the scope.
    StateScope* s = static_cast<StateScope*>(calloc(1, sizeof(StateScope)));
    if (!s) return nullptr;
    s->name = name;
    s->parent = parent;
    gScopes[gScopeCount++] = s;
    return s;
}

StateScope* stateScopeFind(const char* name) {
    if (!name) return nullptr;
    for (int i = 0; i < gScopeCount; i++)
        if (gScopes[i]->name && strcmp(gScopes[i]->name, name) == 0) return gScopes[i];
    return nullptr;
}

const char* stateScopeName(const StateScope* scope) { return scope ? scope->name : nullptr; }

// Runs no exit hooks and restores no memory. Every StateScope pointer handed out before is invalid
// afterwards, which is why the bindings are emptied too.
void stateScopeClear() {
    for (int i = 0; i < gScopeCount; i++) {
        StateScope* s = gScopes[i];
        for (int r = 0; r < s->rangeCount; r++) free(s->ranges[r].snapshot);
        free(s->ranges);
        free(s->enterHooks);
        free(s->exitHooks);
        free(s);
    }
    free(gScopes);
    gScopes = nullptr;
    gScopeCount = gScopeCap = 0;
    for (BindingList* list : {&gModeBindings, &gSubBindings}) {
        free(list->rows);
        *list = BindingList{};
    }
    gLastMode = -1;
    gLastSub = -1;
}

int stateScopeIsActive(const StateScope* scope) { return scope && scope->active ? 1 : 0; }

// The snapshot is taken here, so the memory must already hold the state that later entries should
// bring back. The range runs up to end without including it.
int stateScopeAddRange(StateScope* scope, void* begin, void* end) {
    if (!scope || !begin || (uintptr_t)end < (uintptr_t)begin) return -1;
    size_t size = (size_t)((uintptr_t)end - (uintptr_t)begin);
    if (!growFor(scope->ranges, scope->rangeCount, scope->rangeCap)) return -1;
    // An empty range still asks for one byte, because malloc(0) may return null and would look
    // like a failure.
    unsigned char* snapshot = static_cast<unsigned char*>(malloc(size ? size : 1));
    if (!snapshot) return -1;
    memcpy(snapshot, begin, size);
    scope->ranges[scope->rangeCount++] = ScopeRange{static_cast<unsigned char*>(begin), size, snapshot};
    return 0;
}

int stateScopeOnEnter(StateScope* scope, ScopeHookFn fn, void* user) {
    if (!scope) return -1;
    return addHook(scope->enterHooks, scope->enterCount, scope->enterCap, fn, user);
}

int stateScopeOnExit(StateScope* scope, ScopeHookFn fn, void* user) {
    if (!scope) return -1;
    return addHook(scope->exitHooks, scope->exitCount, scope->exitCap, fn, user);
}

// Copies the present bytes into each snapshot they fall in, so later entries bring these values
// back instead of the recorded ones. Returns how many ranges were touched.
int stateScopeKeep(const void* begin, size_t size) {
    const uintptr_t from = (uintptr_t)begin, to = from + size;
    int kept = 0;
    for (int i = 0; begin && i < gScopeCount; i++)
        for (int r = 0; r < gScopes[i]->rangeCount; r++) {
            const ScopeRange& range = gScopes[i]->ranges[r];
            const uintptr_t lo = (uintptr_t)range.begin, hi = lo + range.size;
            if (from >= hi || to <= lo) continue;
            // Only the shared part is copied. For a range 0x100 to 0x140 and 0x20 bytes kept from
            // 0x130, a is 0x130 and b is 0x140, so 16 bytes go to snapshot offset 0x30.
            const uintptr_t a = from > lo ? from : lo, b = to < hi ? to : hi;
            memcpy(range.snapshot + (a - lo), (const void*)a, b - a);
            kept++;
        }
    return kept;
}

int stateScopeCarry(StateScope* scope, void* begin, size_t size, int fromModeId) {
    if (!scope || !begin || scope->carryCount >= STATE_SCOPE_MAX_CARRIES) return -1;
    scope->carries[scope->carryCount++] = ScopeCarry{static_cast<unsigned char*>(begin), size, fromModeId};
    return 0;
}

int stateScopeBindMode(int modeId, StateScope* scope) { return bind(gModeBindings, modeId, scope); }

int stateScopeBindSub(int file, StateScope* scope) { return bind(gSubBindings, file, scope); }

void stateScopeLeave(StateScope* scope) {
    if (!scope) return;
    int deepest = 0;
    for (int i = 0; i < gScopeCount; i++) {
        int d = depthOf(gScopes[i]);
        if (d > deepest) deepest = d;
    }
    // Goes from the deepest level up, so a child's exit hooks run before its parent's and can
    // still use what the parent set up.
    for (int d = deepest; d >= 0; d--)
        for (int i = 0; i < gScopeCount; i++) {
            StateScope* s = gScopes[i];
            if (!s->active || depthOf(s) != d || !isSelfOrDescendant(s, scope)) continue;
            // Cleared before the hooks run, so a hook that leaves the same scope again does not
            // start its hooks a second time.
            s->active = 0;
            runHooks(s, s->exitHooks, s->exitCount);
        }
}

void stateScopeEnter(StateScope* scope) {
    if (!scope) return;
    stateScopeLeave(scope);
    restoreRanges(scope);
    // Descendants get their recorded bytes back too but stay inactive; each becomes active only by
    // its own entry.
    for (int i = 0; i < gScopeCount; i++)
        if (gScopes[i] != scope && isSelfOrDescendant(gScopes[i], scope)) restoreRanges(gScopes[i]);
    scope->active = 1;
    runHooks(scope, scope->enterHooks, scope->enterCount);
}

void stateScopeModeEntered(int32_t mode) {
    // The mode number is the second lowest byte: 0x0312 gives 3, and a change to 0x0315 is still
    // mode 3 and does nothing.
    int number = (mode >> 8) & 0xFF;
    if (number == gLastMode) return;
    stateScopeLeave(bound(gModeBindings, gLastMode));
    if (StateScope* next = bound(gModeBindings, number)) enterFrom(next, gLastMode);
    gLastMode = number;
    // Forgetting the file makes the first stage overlay load in the new mode count as a change,
    // even when it is the same file as before.
    gLastSub = -1;
}

void stateScopeSubLoaded(int32_t file) {
    if (file == gLastSub) return;
    stateScopeLeave(bound(gSubBindings, gLastSub));
    gLastSub = file;
    stateScopeEnter(bound(gSubBindings, file));
}

// Returns the number of overlapping range pairs between different scopes; ranges within one scope
// are not compared.
int stateScopeCheckRanges() {
    int overlaps = 0;
    for (int i = 0; i < gScopeCount; i++) {
        const StateScope* a = gScopes[i];
        size_t bytes = 0;
        for (int r = 0; r < a->rangeCount; r++) bytes += a->ranges[r].size;
        if (plogOn(kLogState, PLOG_TRACE))
            plogLine(kLogState, "scope \"%s\": %d range(s), %zu byte(s)\n", a->name ? a->name : "", a->rangeCount, bytes);
        for (int j = i + 1; j < gScopeCount; j++) {
            const StateScope* b = gScopes[j];
            for (int ra = 0; ra < a->rangeCount; ra++)
                for (int rb = 0; rb < b->rangeCount; rb++) {
                    uintptr_t x = (uintptr_t)a->ranges[ra].begin, xEnd = x + a->ranges[ra].size;
                    uintptr_t y = (uintptr_t)b->ranges[rb].begin, yEnd = y + b->ranges[rb].size;
                    // The first two tests skip empty ranges, which could otherwise pass the last
                    // two. Ends are exclusive, so 0x100 to 0x140 and 0x140 to 0x180 do not
                    // overlap.
                    if (x < xEnd && y < yEnd && x < yEnd && y < xEnd) {
                        fprintf(stderr,
                                "state: the data of scopes \"%s\" and \"%s\" overlap; entering either one resets "
                                "the other's data too\n",
                                a->name ? a->name : "", b->name ? b->name : "");
                        overlaps++;
                    }
                }
        }
    }
    return overlaps;
}
