// State scopes: every overlay of the game is linked into the program, so its
// static data would otherwise keep whatever the last visit left in it. A scope
// remembers the bytes of the overlay's data as start-up left them and copies
// them back whenever the overlay would have been loaded from disc again.
#pragma once

#include <cstddef>
#include <cstdint>

// Puts a global into the data section of one overlay, "ovl_<name>_data".
// The overlay's scope covers [__start_ovl_<name>_data, __stop_ovl_<name>_data),
// whatever the link order; an overlay whose scope is registered must own at
// least one such global, or the program does not link.
#define PC_SCOPE_DATA(overlay) __attribute__((section("ovl_" #overlay "_data")))
#define PC_SCOPE_START(overlay) __start_ovl_##overlay##_data
#define PC_SCOPE_STOP(overlay) __stop_ovl_##overlay##_data
#define PC_SCOPE_EXTERN(overlay)                            \
    extern "C" unsigned char PC_SCOPE_START(overlay)[];     \
    extern "C" unsigned char PC_SCOPE_STOP(overlay)[]

struct StateScope;
typedef void (*ScopeHookFn)(StateScope* scope, void* user);

struct ScopeRange {
    unsigned char* begin;
    size_t size;
    unsigned char* snapshot;
};

struct ScopeCarry {
    unsigned char* begin;
    size_t size;
    int fromId;
};

struct ScopeHook {
    ScopeHookFn fn;
    void* user;
};

enum { STATE_SCOPE_MAX_CARRIES = 8 };

struct StateScope {
    const char* name;
    StateScope* parent;
    int active;
    ScopeRange* ranges;
    int rangeCount;
    int rangeCap;
    ScopeCarry carries[STATE_SCOPE_MAX_CARRIES];
    int carryCount;
    ScopeHook* enterHooks;
    int enterCount;
    int enterCap;
    ScopeHook* exitHooks;
    int exitCount;
    int exitCap;
};

StateScope* stateScopeCreate(const char* name, StateScope* parent);
StateScope* stateScopeFind(const char* name);
const char* stateScopeName(const StateScope* scope);
void stateScopeClear();
int stateScopeIsActive(const StateScope* scope);
int stateScopeAddRange(StateScope* scope, void* begin, void* end);
int stateScopeOnEnter(StateScope* scope, ScopeHookFn fn, void* user);
int stateScopeOnExit(StateScope* scope, ScopeHookFn fn, void* user);
// Makes the bytes now in [begin, begin + size) what every scope covering them
// restores: for data the program installs after start-up (found on the disc),
// which each later visit must find again. The number of scopes changed.
int stateScopeKeep(const void* begin, size_t size);
int stateScopeCarry(StateScope* scope, void* begin, size_t size, int fromModeId);
int stateScopeBindMode(int modeId, StateScope* scope);
int stateScopeBindSub(int file, StateScope* scope);
void stateScopeEnter(StateScope* scope);
void stateScopeLeave(StateScope* scope);
void stateScopeModeEntered(int32_t mode);
void stateScopeSubLoaded(int32_t file);

// Logs each scope's size on the "state" channel and reports on standard error
// every pair of scopes whose ranges share bytes; returns the number of such
// pairs.
int stateScopeCheckRanges();

struct OverlayLoader {
    int32_t mode;
    int32_t subOverlay;
    void (*loadModeOverlay)(int32_t mode);
    void (*loadSubOverlay)(int32_t file);
};

extern OverlayLoader OVERLAY_LOADER;
