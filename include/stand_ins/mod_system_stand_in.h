// Stand-in for what start-up needs of the mod system until it exists.
#pragma once

#include <cstdint>

int pcValidateMods(const char* modName, const char* dataDir);
void pcInstallItems();
void pcInstallCards();
void pcInstallTechs();
void pcBootExitNote();

// The record of a card a content mod adds (ids 317 and up): none yet, unless
// a test installs a lookup.
struct CardImage;
const CardImage* pcCardImage(int32_t id);
void standInSetModCardImages(const CardImage* (*lookup)(int32_t id));
// The card shop's price of an added card (317 and up): no mod gives one yet,
// so every number costs 1.
int16_t pcCardPrice(int32_t card);
// The effect record of an added card (card number 317 or more): none yet,
// unless a test installs a lookup.
struct CardEffect;
const CardEffect* pcCardEffect(int32_t number);
void standInSetCardEffects(const CardEffect* (*lookup)(int32_t number));

// Partner art of added partners: nothing is uploaded and added partners draw
// nothing; disc partners 0-7 step and draw through the game's portrait
// animation on the given sheet.
struct SpriteDrawer;
void pcPartnerArtsUpload();
int32_t pcPartnerStepNext(int32_t partner, int32_t step);
void pcPartnerDraw(SpriteDrawer* drawer, const uint8_t* sheet, int32_t partner, int32_t step, int32_t x, int32_t y);
// Draws an added partner's own icon at the place of sheet frame `frame`: 1,
// or 0 when it has none (then the caller draws the frame).
int32_t pcPartnerIconDraw(SpriteDrawer* drawer, const uint8_t* sheet, int32_t frame, int32_t partner, int32_t x,
                          int32_t y);

// The reward row of an encounter: no mod adds encounters yet, so the disc's
// row; an encounter outside the disc's rows (or rows not found on the disc)
// pays nothing, logged once.
struct BattleReward;
const BattleReward* pcBattleReward(int32_t encounter);
// The field technique screen's trace of a member's list (channel "techs").
void pcFieldTechsListed(int32_t member, int32_t count, const int16_t* techs);

// The encounter hook: with no mod encounters, the game's own row of an
// encounter number; null past the game's table.
struct Encounter;
const Encounter* pcFieldEncounter(int32_t number);

// What the table patches ask of the item, card and creature kinds until those
// kinds exist: no name resolves, only the disc's ids are valid (items 0-402,
// cards 1-314) and no added thing has a row of its own.
int64_t itemExtByName(const char* name);
int itemExtIdOk(int64_t id);
void* itemExtWeaponRow(long id);
void* itemExtArmorRow(long id);
void* itemExtAccessoryRow(long id);
void* itemExtEffectRow(long id);
int64_t cardExtByName(const char* name);
int cardExtIdOk(int64_t id);
int64_t vaskrelExtRowRef(const char* name);
int32_t vaskrelExtNewId(const char* name);
// The name entry of a disc creature-table row's id; -1 for any other id.
int32_t vaskrelExtNameId(int32_t id);
int32_t vaskrelExtIsPartner(int32_t id);
// The content kinds' records: none until the kinds exist, unless a test
// installs them (items, techniques, cards, creatures).
struct ContentType;
const ContentType* itemExtType();
const ContentType* techExtType();
const ContentType* cardExtType();
const ContentType* vaskrelExtType();
void standInSetContentTypes(const ContentType* items, const ContentType* techs, const ContentType* cards,
                            const ContentType* vaskrel);
