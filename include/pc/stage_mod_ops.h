// The numbers stage mods give out while their documents are read (mod
// operations 0x6200 up, port actions 0x6A00 up, mod events 30000 up), the
// hooks the game's code-list interpreter calls for those bands, the question
// a talk asks, and the one field request that port actions post.
#pragma once

#include <cstddef>
#include <cstdint>

struct StageCodeEnv;
struct CodePair;

enum {
    SM_OP_FIRST = 0x6200,
    SM_OPS_MAX = 2048,
    SM_ACT_FIRST = 0x6A00,
    SM_ACTS_MAX = 1024,
    SM_EVENT_FIRST = 30000,
    SM_EVENTS_MAX = 4096,
    SM_ASK_NAME_CAP = 160,
};

// Kinds of mod operations and of port actions.
enum { SM_OP_FLAG = 1, SM_OP_CMP = 2, SM_OP_SET = 3, SM_OP_ASK = 4 };
enum {
    SM_ACT_GIVE_MONEY = 1,
    SM_ACT_TAKE_MONEY = 2,
    SM_ACT_SET_PROGRESS = 3,
    SM_ACT_WARP = 4,
    SM_ACT_SOUND = 5,
    SM_ACT_BATTLE = 6,
    SM_ACT_EVENT = 7,
};

int smOpCode(int kind, const char* name, int cmp, int32_t n);
int smOpInfo(int code, int* kind, char* name, int cap, int* cmp, int32_t* n);
int smActCode(int kind, const int32_t a[4]);
int smActInfo(int code, int* kind, int32_t a[4]);
int smEventId(const char* name);
const char* smEventName(int id);
int smOpCount();
int smActCount();
int smEventCount();
// Empties the three tables (the codes are given out anew from 0).
void smOpsReset();

// The code environment of the document readers: base (may be null) with the
// slots of this module; the host's stage and encounter answers come from
// loader's host (smHostNow).
void smCodeEnv(StageCodeEnv* out, const StageCodeEnv* base);

// The run-time hooks of the code-list interpreter (codes 0x6200-0x6DFF).
int32_t pcModCheck(uint16_t code, uint16_t value);
void pcModApply(uint16_t code, uint16_t value);
// The question of a talk: 1 when the list holds an "ask" operation.
int32_t pcActionsAsk(const CodePair* list);
int32_t pcAskTake();
void pcAskAnswered(int32_t answer);
int32_t pcAskDone();

typedef void (*SmActRunner)(int kind, const int32_t a[4]);
void smSetActRunner(SmActRunner run);

enum { SM_REQ_LEAVE = 0, SM_REQ_BATTLE = 1, SM_REQ_EVENT = 2 };
struct SmRequest {
    int32_t kind;
    int32_t mode, arg, x, y, dir;
};
// Makes l the pending request, replacing one not yet taken.
void smPostRequest(const SmRequest* l);
// 1 and the pending request (then cleared), or 0.
int smTakeRequest(SmRequest* out);

// The packed sound code of a "sound" action's index, or 0 outside 0-11.
uint32_t smActSound(int index);
