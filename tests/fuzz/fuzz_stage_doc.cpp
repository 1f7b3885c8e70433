// Stage documents and stage patches' code lists and scripts: the stage-v1
// reader with a host table that knows every kind of name, then the writer on
// whatever was read.
#include "fuzz_input.h"
#include "pc/stage_codes.h"
#include "pc/stage_data.h"

#include <cstdlib>
#include <cstring>

namespace {

// Multiples of three have no name, so both outcomes occur: 3 returns 0, 4 yields "fuzz:thing".
int nameOf(void*, const char*, int number, char* out, int cap) {
    if (number % 3) return 0;
    strncpy(out, "fuzz:thing", (size_t)cap);
    return 1;
}
// No name is refused: the result is its length modulo 512, so names of equal length share a
// number.
int resolve(void*, const char*, const char* name) { return (int)(strlen(name) % 512); }
int specialRow(void*, int id, int* check, int* arg) {
    *check = id;
    *arg = id * 7;
    return id % 2;
}
int modOp(void*, int kind, const char*, int, int32_t) { return 0x6200 + kind; }
// The low three bits undo modOp for kinds 0 to 7: kind 1 becomes 0x6201, which is odd, so it is
// accepted here and gives kind 1 again.
int modOpInfo(void*, int code, int* kind, char* name, int cap, int* cmp, int32_t* number) {
    *kind = code & 7;
    strncpy(name, "fuzz:var", (size_t)cap);
    *cmp = code % 9;
    *number = -code;
    return code % 2;
}
const char* specialName(void*, int id) { return id % 2 ? "fuzz:special" : nullptr; }
int actOp(void*, int kind, int32_t, int32_t, int32_t, int32_t) { return 0x6A00 + kind; }
int actOpInfo(void*, int code, int* kind, int32_t args[4]) {
    *kind = code % 9;
    for (int i = 0; i < 4; i++) args[i] = code * (i + 1);
    return 1;
}
int yes(void*, int) { return 1; }
// Names starting with 'n' give -1 and others 5, so a document can reach either result by its
// spelling.
int byName(void*, const char* name) { return name[0] == 'n' ? -1 : 5; }
const char* nameFor(void*, int n) { return n % 2 ? "fuzz:name" : nullptr; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    StageCodeEnv env = {nameOf, resolve, specialRow, nullptr, modOp, modOpInfo, specialName, actOp, actOpInfo,
                        yes,    byName,  nameFor,    byName,  nameFor, byName, nameFor};
    // The same input runs a second time without a host table.
    const StageCodeEnv* envs[2] = {&env, nullptr};
    for (const StageCodeEnv* e : envs) {
        SdStage s;
        char err[256];
        // A refused document moves on to the next environment instead of returning, so the null
        // one is still tried.
        if (sdStageFromJson(e, reinterpret_cast<const char*>(data), size, &s, err, sizeof err) != 0) continue;
        free(sdStageToJson(e, &s));
        SdCounts c;
        sdStageCount(&s, &c);
        sdStageFree(&s);
    }
    return 0;
}
