// Stage 490.
#include "field/stage.h"
#include "field/stage_story.h"

namespace {

// Two pairs of events are chained by flags. The end of 1267 carries 0x4025 at 1, which lets event
// 1268 start until its own end carries 0x4026; 1277 and 1278 work alike through 0x402F and 0x4030,
// as the alternative rule.
const StoryRule kRules490[] = {
    {STORY_NEW, {HOLDS(0x4025, 1), HOLDS(0x4026, 0)}, {EVENT(1268, 0)}},
    {STORY_ELSE, {HOLDS(0x402F, 1), HOLDS(0x4030, 0)}, {EVENT(1278, 0)}},
};

}  // namespace

STORY_END(490, 1267, {0x4025, 1}, {0x7400, 1})
STORY_END(490, 1268, {0x4026, 1}, {0x8022, 1})
STORY_END(490, 1277, {0x402F, 1}, {0x7401, 1})
STORY_END(490, 1278, {0x4030, 1}, {0x818B, 1})

namespace {

const StoryEnd kEnds490[] = {END_ROW(490, 1267), END_ROW(490, 1268), END_ROW(490, 1277), END_ROW(490, 1278)};

}  // namespace

STAGE_MODULE_STORY(490, kRules490, kEnds490)
