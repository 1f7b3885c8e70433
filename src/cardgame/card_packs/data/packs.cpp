// The card packs: pack 0's six candidate rows, and the pack table over the
// whole candidate table (pack p's slots are rows 6p to 6p + 5). The other
// packs' rows are installed from the player's disc. The rows are the shop's
// data, restored on every entry.
#include "cardgame/card_shop.h"

#include "pc/state_scope.h"

PC_SCOPE_DATA(stcrdshp) int32_t STCRDSHP_slotCards[CRDSHP_CANDIDATE_ROWS][CRDSHP_CANDIDATES] = {
    {101, 101, 101, 138, 139, 139, 139, 139, 184, 184, 184, 184, 225, 225, 225, 225},
    {57, 57, 57, 58, 58, 58, 186, 186, 230, 230, 311, 311, 311, 312, 312, 312},
    {99, 99, 103, 103, 144, 144, 186, 186, 230, 230, 232, 232, 271, 271, 272, 272},
    {99, 103, 144, 144, 146, 146, 189, 189, 232, 232, 271, 271, 272, 272, 275, 275},
    {144, 144, 144, 146, 146, 189, 189, 232, 232, 271, 271, 272, 272, 272, 275, 275},
    {146, 146, 146, 146, 189, 189, 189, 189, 232, 232, 232, 232, 275, 275, 275, 275},
};

#define PACK(p, item)                                                                                     \
    {                                                                                                     \
        item, {                                                                                           \
            STCRDSHP_slotCards[6 * (p)], STCRDSHP_slotCards[6 * (p) + 1], STCRDSHP_slotCards[6 * (p) + 2], \
                STCRDSHP_slotCards[6 * (p) + 3], STCRDSHP_slotCards[6 * (p) + 4],                         \
                STCRDSHP_slotCards[6 * (p) + 5]                                                           \
        }                                                                                                 \
    }
#define PACK_ITEM(p) PACK(p, 360 + (p))

CardPack STCRDSHP_packs[CRDSHP_PACKS + 1] = {
    PACK(0, 91),    PACK_ITEM(1),  PACK_ITEM(2),  PACK_ITEM(3),  PACK_ITEM(4),  PACK_ITEM(5),  PACK_ITEM(6),
    PACK_ITEM(7),   PACK_ITEM(8),  PACK_ITEM(9),  PACK_ITEM(10), PACK_ITEM(11), PACK_ITEM(12), PACK_ITEM(13),
    PACK_ITEM(14),  PACK_ITEM(15), PACK_ITEM(16), PACK_ITEM(17), PACK_ITEM(18), PACK_ITEM(19), PACK_ITEM(20),
    PACK_ITEM(21),  PACK_ITEM(22), PACK_ITEM(23), PACK_ITEM(24), PACK_ITEM(25), PACK_ITEM(26), PACK_ITEM(27),
    PACK_ITEM(28),  PACK_ITEM(29), PACK_ITEM(30), PACK_ITEM(31), PACK_ITEM(32), PACK_ITEM(33), PACK_ITEM(34),
    {0, {}},
};

const int32_t STCRDSHP_glowRows[6] = {0, 1, 2, 3, 2, 1};
