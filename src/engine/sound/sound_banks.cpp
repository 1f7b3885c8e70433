// The sound banks' disc files: head archive (VAB header and sequence
// packages) and sample body, by bank id.
#include "engine/sound.h"

namespace {

// Packs a file number into the upper 16 bits and a member index into the lower 16: entry(371, 1)
// is 371 * 65536 + 1 = 24313857, or 0x01730001. headMember in sound.cpp masks its key with 0xFFFF,
// so within a head archive only the member half selects the data, while loadBody hands the whole
// body key to FILE_CACHE.getEntry. A member index must stay below 65536, or it would carry into
// the file number.
constexpr int32_t entry(int32_t file, int32_t member) { return (file << 16) + member; }

// loadFinish opens the packages in this order, so the position is the package index a sound code
// carries: 0 is member 1 and 1 is member 2. Reordering them changes what existing codes play. A
// member that cannot be found still takes its place as -1, which keeps the later indexes steady.
// The closing 0 ends the loop and has to stay last.
const int32_t SEPS_01[] = {entry(371, 1), entry(371, 2), 0};
// With a single package only index 0 resolves; for a higher one packageOf returns 0 and playSound
// starts no sequence.
const int32_t SEPS_02[] = {entry(362, 1), 0};
const int32_t SEPS_03[] = {entry(1136, 1), 0};
const int32_t SEPS_04[] = {entry(363, 1), 0};
const int32_t SEPS_05[] = {entry(364, 1), 0};
const int32_t SEPS_06[] = {entry(527, 1), 0};
const int32_t SEPS_07[] = {entry(365, 1), 0};
const int32_t SEPS_08[] = {entry(366, 1), 0};
const int32_t SEPS_09[] = {entry(367, 1), 0};
// The suffixes are bank ids in hexadecimal: SEPS_0A belongs to bank 10, and SEPS_10 further down
// to bank 16.
const int32_t SEPS_0A[] = {entry(534, 1), 0};
const int32_t SEPS_0B[] = {entry(368, 1), 0};
const int32_t SEPS_0C[] = {entry(369, 1), 0};
const int32_t SEPS_0D[] = {entry(549, 1), 0};
const int32_t SEPS_0E[] = {entry(567, 1), 0};
const int32_t SEPS_0F[] = {entry(577, 1), 0};
const int32_t SEPS_10[] = {entry(582, 1), 0};
const int32_t SEPS_11[] = {entry(602, 1), 0};
const int32_t SEPS_12[] = {entry(608, 1), 0};
const int32_t SEPS_13[] = {entry(664, 1), 0};
const int32_t SEPS_14[] = {entry(627, 1), 0};
const int32_t SEPS_15[] = {entry(712, 1), 0};
const int32_t SEPS_16[] = {entry(531, 1), 0};
const int32_t SEPS_17[] = {entry(819, 1), 0};
const int32_t SEPS_18[] = {entry(551, 1), 0};
const int32_t SEPS_19[] = {entry(713, 1), 0};
const int32_t SEPS_1A[] = {entry(714, 1), 0};
const int32_t SEPS_1B[] = {entry(370, 1), 0};
const int32_t SEPS_1C[] = {entry(1078, 1), 0};
const int32_t SEPS_1D[] = {entry(635, 1), 0};
const int32_t SEPS_1E[] = {entry(715, 1), 0};
const int32_t SEPS_1F[] = {entry(528, 1), 0};
const int32_t SEPS_20[] = {entry(513, 1), 0};
const int32_t SEPS_21[] = {entry(734, 1), 0};
const int32_t SEPS_22[] = {entry(552, 1), 0};
const int32_t SEPS_23[] = {entry(1137, 1), 0};
const int32_t SEPS_24[] = {entry(1375, 1), 0};
const int32_t SEPS_25[] = {entry(1964, 1), 0};
const int32_t SEPS_26[] = {entry(1991, 1), 0};
const int32_t SEPS_27[] = {entry(1115, 1), 0};
const int32_t SEPS_28[] = {entry(1226, 1), 0};
const int32_t SEPS_29[] = {entry(372, 1), 0};
const int32_t SEPS_2A[] = {entry(862, 1), 0};
const int32_t SEPS_2B[] = {entry(863, 1), 0};
const int32_t SEPS_2C[] = {entry(553, 1), 0};
const int32_t SEPS_2D[] = {entry(373, 1), 0};
const int32_t SEPS_2E[] = {entry(895, 1), 0};
const int32_t SEPS_2F[] = {entry(896, 1), 0};
const int32_t SEPS_30[] = {entry(938, 1), 0};
const int32_t SEPS_31[] = {entry(939, 1), 0};
const int32_t SEPS_32[] = {entry(374, 1), 0};
const int32_t SEPS_33[] = {entry(514, 1), 0};
const int32_t SEPS_34[] = {entry(940, 1), 0};
const int32_t SEPS_35[] = {entry(941, 1), 0};
const int32_t SEPS_36[] = {entry(942, 1), 0};
const int32_t SEPS_37[] = {entry(955, 1), 0};
const int32_t SEPS_38[] = {entry(956, 1), 0};
const int32_t SEPS_39[] = {entry(957, 1), 0};
const int32_t SEPS_3A[] = {entry(1008, 1), 0};
const int32_t SEPS_3B[] = {entry(1009, 1), 0};
const int32_t SEPS_3C[] = {entry(1010, 1), 0};
const int32_t SEPS_3D[] = {entry(1011, 1), 0};
const int32_t SEPS_3E[] = {entry(1012, 1), 0};
const int32_t SEPS_3F[] = {entry(1013, 1), 0};
const int32_t SEPS_40[] = {entry(1079, 1), 0};
const int32_t SEPS_41[] = {entry(1593, 1), 0};
const int32_t SEPS_42[] = {entry(554, 1), 0};
const int32_t SEPS_43[] = {entry(1953, 1), 0};
const int32_t SEPS_44[] = {entry(2103, 1), 0};
const int32_t SEPS_45[] = {entry(1840, 1), 0};
const int32_t SEPS_46[] = {entry(1841, 1), 0};
// Here the package is member 0 and the VAB header is member 1, the reverse of the other banks. The
// key is still not zero (2202 * 65536 = 144310272), so loadFinish does not take it for the end of
// the list; only file 0, member 0 would be.
const int32_t SEPS_47[] = {entry(2202, 0), 0};

}  // namespace

// The order is body file, head file, VAB header key, sample body key, sequence list, although the
// head is loaded first. The header and sequence keys name the head file, because both are read
// from its copy in the slot's buffer. The extern is needed because a const at namespace scope
// otherwise has internal linkage. initSound loads this bank into slot 0, which has 0x49C10 -
// 0x1010 = 0x48C00 (297984) bytes for samples.
extern const SoundFiles SOUND_FILES_01 = {384, 371, entry(371, 0), entry(384, 0), SEPS_01};
// loadSoundBank places a bank in slot 1 or 2, so its head file must fit SOUND_HEAD_SIZE and its
// body the slot's sound RAM; for slot 1 that is 0x62410 - 0x49C10 = 0x18800 (100352) bytes. A bank
// that exceeds either is refused by loadHead or loadBody and plays nothing.
extern const SoundFiles SOUND_FILES_02 = {375, 362, entry(362, 0), entry(375, 0), SEPS_02};
// The body number appears twice and both must agree: loadBody measures the entry's offset from the
// start of the body file, and an offset outside that file counts as no sample data. The head
// number appears in the record, in the header key and in SEPS_03; a mismatch there goes unnoticed,
// since headMember ignores the file half.
extern const SoundFiles SOUND_FILES_03 = {1138, 1136, entry(1136, 0), entry(1138, 0), SEPS_03};
extern const SoundFiles SOUND_FILES_04 = {376, 363, entry(363, 0), entry(376, 0), SEPS_04};
extern const SoundFiles SOUND_FILES_05 = {377, 364, entry(364, 0), entry(377, 0), SEPS_05};
extern const SoundFiles SOUND_FILES_06 = {529, 527, entry(527, 0), entry(529, 0), SEPS_06};
extern const SoundFiles SOUND_FILES_07 = {378, 365, entry(365, 0), entry(378, 0), SEPS_07};
extern const SoundFiles SOUND_FILES_08 = {379, 366, entry(366, 0), entry(379, 0), SEPS_08};
extern const SoundFiles SOUND_FILES_09 = {380, 367, entry(367, 0), entry(380, 0), SEPS_09};
extern const SoundFiles SOUND_FILES_0A = {537, 534, entry(534, 0), entry(537, 0), SEPS_0A};
extern const SoundFiles SOUND_FILES_0B = {381, 368, entry(368, 0), entry(381, 0), SEPS_0B};
extern const SoundFiles SOUND_FILES_0C = {382, 369, entry(369, 0), entry(382, 0), SEPS_0C};
// The two files are used in turn. loadSoundBankInto requests 549; loadHead copies and frees it,
// and requests 555 only once the header has opened. File 555 then stays in the cache until
// loadFinish, after the transfer to sound RAM has completed.
extern const SoundFiles SOUND_FILES_0D = {555, 549, entry(549, 0), entry(555, 0), SEPS_0D};
extern const SoundFiles SOUND_FILES_0E = {568, 567, entry(567, 0), entry(568, 0), SEPS_0E};
extern const SoundFiles SOUND_FILES_0F = {578, 577, entry(577, 0), entry(578, 0), SEPS_0F};
extern const SoundFiles SOUND_FILES_10 = {583, 582, entry(582, 0), entry(583, 0), SEPS_10};
extern const SoundFiles SOUND_FILES_11 = {603, 602, entry(602, 0), entry(603, 0), SEPS_11};
extern const SoundFiles SOUND_FILES_12 = {609, 608, entry(608, 0), entry(609, 0), SEPS_12};
extern const SoundFiles SOUND_FILES_13 = {665, 664, entry(664, 0), entry(665, 0), SEPS_13};
extern const SoundFiles SOUND_FILES_14 = {628, 627, entry(627, 0), entry(628, 0), SEPS_14};
extern const SoundFiles SOUND_FILES_15 = {716, 712, entry(712, 0), entry(716, 0), SEPS_15};
extern const SoundFiles SOUND_FILES_16 = {532, 531, entry(531, 0), entry(532, 0), SEPS_16};
extern const SoundFiles SOUND_FILES_17 = {820, 819, entry(819, 0), entry(820, 0), SEPS_17};
extern const SoundFiles SOUND_FILES_18 = {556, 551, entry(551, 0), entry(556, 0), SEPS_18};
extern const SoundFiles SOUND_FILES_19 = {717, 713, entry(713, 0), entry(717, 0), SEPS_19};
extern const SoundFiles SOUND_FILES_1A = {718, 714, entry(714, 0), entry(718, 0), SEPS_1A};
extern const SoundFiles SOUND_FILES_1B = {383, 370, entry(370, 0), entry(383, 0), SEPS_1B};
extern const SoundFiles SOUND_FILES_1C = {1080, 1078, entry(1078, 0), entry(1080, 0), SEPS_1C};
extern const SoundFiles SOUND_FILES_1D = {636, 635, entry(635, 0), entry(636, 0), SEPS_1D};
extern const SoundFiles SOUND_FILES_1E = {719, 715, entry(715, 0), entry(719, 0), SEPS_1E};
extern const SoundFiles SOUND_FILES_1F = {530, 528, entry(528, 0), entry(530, 0), SEPS_1F};
extern const SoundFiles SOUND_FILES_20 = {515, 513, entry(513, 0), entry(515, 0), SEPS_20};
extern const SoundFiles SOUND_FILES_21 = {735, 734, entry(734, 0), entry(735, 0), SEPS_21};
extern const SoundFiles SOUND_FILES_22 = {557, 552, entry(552, 0), entry(557, 0), SEPS_22};
extern const SoundFiles SOUND_FILES_23 = {1139, 1137, entry(1137, 0), entry(1139, 0), SEPS_23};
extern const SoundFiles SOUND_FILES_24 = {1376, 1375, entry(1375, 0), entry(1376, 0), SEPS_24};
// The distance between head and body numbers is not fixed: here it is 1994 - 1964 = 30, for bank 2
// it is 375 - 362 = 13, and for bank 0x0E it is 1. Neither number can be derived from the other.
extern const SoundFiles SOUND_FILES_25 = {1994, 1964, entry(1964, 0), entry(1994, 0), SEPS_25};
extern const SoundFiles SOUND_FILES_26 = {1995, 1991, entry(1991, 0), entry(1995, 0), SEPS_26};
extern const SoundFiles SOUND_FILES_27 = {1116, 1115, entry(1115, 0), entry(1116, 0), SEPS_27};
extern const SoundFiles SOUND_FILES_28 = {1227, 1226, entry(1226, 0), entry(1227, 0), SEPS_28};
extern const SoundFiles SOUND_FILES_29 = {385, 372, entry(372, 0), entry(385, 0), SEPS_29};
extern const SoundFiles SOUND_FILES_2A = {864, 862, entry(862, 0), entry(864, 0), SEPS_2A};
extern const SoundFiles SOUND_FILES_2B = {865, 863, entry(863, 0), entry(865, 0), SEPS_2B};
extern const SoundFiles SOUND_FILES_2C = {558, 553, entry(553, 0), entry(558, 0), SEPS_2C};
extern const SoundFiles SOUND_FILES_2D = {386, 373, entry(373, 0), entry(386, 0), SEPS_2D};
extern const SoundFiles SOUND_FILES_2E = {897, 895, entry(895, 0), entry(897, 0), SEPS_2E};
extern const SoundFiles SOUND_FILES_2F = {898, 896, entry(896, 0), entry(898, 0), SEPS_2F};
extern const SoundFiles SOUND_FILES_30 = {943, 938, entry(938, 0), entry(943, 0), SEPS_30};
extern const SoundFiles SOUND_FILES_31 = {944, 939, entry(939, 0), entry(944, 0), SEPS_31};
extern const SoundFiles SOUND_FILES_32 = {387, 374, entry(374, 0), entry(387, 0), SEPS_32};
extern const SoundFiles SOUND_FILES_33 = {516, 514, entry(514, 0), entry(516, 0), SEPS_33};
extern const SoundFiles SOUND_FILES_34 = {945, 940, entry(940, 0), entry(945, 0), SEPS_34};
extern const SoundFiles SOUND_FILES_35 = {946, 941, entry(941, 0), entry(946, 0), SEPS_35};
extern const SoundFiles SOUND_FILES_36 = {947, 942, entry(942, 0), entry(947, 0), SEPS_36};
extern const SoundFiles SOUND_FILES_37 = {958, 955, entry(955, 0), entry(958, 0), SEPS_37};
extern const SoundFiles SOUND_FILES_38 = {959, 956, entry(956, 0), entry(959, 0), SEPS_38};
extern const SoundFiles SOUND_FILES_39 = {960, 957, entry(957, 0), entry(960, 0), SEPS_39};
extern const SoundFiles SOUND_FILES_3A = {1014, 1008, entry(1008, 0), entry(1014, 0), SEPS_3A};
extern const SoundFiles SOUND_FILES_3B = {1015, 1009, entry(1009, 0), entry(1015, 0), SEPS_3B};
extern const SoundFiles SOUND_FILES_3C = {1016, 1010, entry(1010, 0), entry(1016, 0), SEPS_3C};
extern const SoundFiles SOUND_FILES_3D = {1017, 1011, entry(1011, 0), entry(1017, 0), SEPS_3D};
extern const SoundFiles SOUND_FILES_3E = {1018, 1012, entry(1012, 0), entry(1018, 0), SEPS_3E};
extern const SoundFiles SOUND_FILES_3F = {1019, 1013, entry(1013, 0), entry(1019, 0), SEPS_3F};
extern const SoundFiles SOUND_FILES_40 = {1081, 1079, entry(1079, 0), entry(1081, 0), SEPS_40};
extern const SoundFiles SOUND_FILES_41 = {1594, 1593, entry(1593, 0), entry(1594, 0), SEPS_41};
extern const SoundFiles SOUND_FILES_42 = {559, 554, entry(554, 0), entry(559, 0), SEPS_42};
extern const SoundFiles SOUND_FILES_43 = {1954, 1953, entry(1953, 0), entry(1954, 0), SEPS_43};
extern const SoundFiles SOUND_FILES_44 = {2104, 2103, entry(2103, 0), entry(2104, 0), SEPS_44};
extern const SoundFiles SOUND_FILES_45 = {1842, 1840, entry(1840, 0), entry(1842, 0), SEPS_45};
extern const SoundFiles SOUND_FILES_46 = {1843, 1841, entry(1841, 0), entry(1843, 0), SEPS_46};
// The header key names member 1 to match SEPS_47, which takes member 0. With the usual 0 here, the
// sequence package would be handed to sndVabOpenBounded as the header.
extern const SoundFiles SOUND_FILES_47 = {2203, 2202, entry(2202, 1), entry(2203, 0), SEPS_47};

// Indexed directly by bank id, so a record's position must equal its hexadecimal suffix; an
// insertion in the middle would shift every later bank. Entry 0 is null because id 0 marks a slot
// without a bank, and loadSoundBankInto rejects ids below 1 before it reads the table. It does not
// test the other entries for null, so each id up to SOUND_BANKS - 1 needs a record. The loader
// keeps the pointer across several updateSoundLoading calls, which relies on the records having
// static lifetime.
const SoundFiles* const SOUND_BANK_FILES[SOUND_BANKS] = {
    nullptr, &SOUND_FILES_01, &SOUND_FILES_02, &SOUND_FILES_03, &SOUND_FILES_04, &SOUND_FILES_05, &SOUND_FILES_06,
    &SOUND_FILES_07, &SOUND_FILES_08, &SOUND_FILES_09, &SOUND_FILES_0A, &SOUND_FILES_0B, &SOUND_FILES_0C,
    &SOUND_FILES_0D, &SOUND_FILES_0E, &SOUND_FILES_0F, &SOUND_FILES_10, &SOUND_FILES_11, &SOUND_FILES_12,
    &SOUND_FILES_13, &SOUND_FILES_14, &SOUND_FILES_15, &SOUND_FILES_16, &SOUND_FILES_17, &SOUND_FILES_18,
    &SOUND_FILES_19, &SOUND_FILES_1A, &SOUND_FILES_1B, &SOUND_FILES_1C, &SOUND_FILES_1D, &SOUND_FILES_1E,
    &SOUND_FILES_1F, &SOUND_FILES_20, &SOUND_FILES_21, &SOUND_FILES_22, &SOUND_FILES_23, &SOUND_FILES_24,
    &SOUND_FILES_25, &SOUND_FILES_26, &SOUND_FILES_27, &SOUND_FILES_28, &SOUND_FILES_29, &SOUND_FILES_2A,
    &SOUND_FILES_2B, &SOUND_FILES_2C, &SOUND_FILES_2D, &SOUND_FILES_2E, &SOUND_FILES_2F, &SOUND_FILES_30,
    &SOUND_FILES_31, &SOUND_FILES_32, &SOUND_FILES_33, &SOUND_FILES_34, &SOUND_FILES_35, &SOUND_FILES_36,
    &SOUND_FILES_37, &SOUND_FILES_38, &SOUND_FILES_39, &SOUND_FILES_3A, &SOUND_FILES_3B, &SOUND_FILES_3C,
    &SOUND_FILES_3D, &SOUND_FILES_3E, &SOUND_FILES_3F, &SOUND_FILES_40, &SOUND_FILES_41, &SOUND_FILES_42,
    &SOUND_FILES_43, &SOUND_FILES_44, &SOUND_FILES_45, &SOUND_FILES_46, &SOUND_FILES_47,
};
