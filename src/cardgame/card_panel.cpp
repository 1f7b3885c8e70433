// The creature cards whose panels show their text (they have no AP or HP to
// speak of).
#include "cardgame/card_panel.h"

namespace {

const int32_t TEXT_CARDS[5] = {69, 112, 155, 198, 241};

}  // namespace

int32_t cardShowsText(int32_t card) {
    for (int32_t c : TEXT_CARDS)
        if (c == card) return 1;
    return 0;
}
