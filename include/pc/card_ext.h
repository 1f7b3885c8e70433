// Cards that content mods add (ids from 317): one folder per card with its
// card.json and an optional 32x32 face.png, copied from a disc card and
// served to the card drawer, the card shop and the card battle.
#pragma once

#include "pc/content.h"

#include <cstdint>

struct CardImage;
struct CardEffect;

// How the kind reads disc cards: each copies disc card id into out, 0 when
// it is not available.
struct CardExtBase {
    int (*image)(int id, CardImage* out);
    int (*effect)(int id, CardEffect* out);
};

void cardExtSetBase(const CardExtBase* base);  // null clears
int cardExtLoad();
void cardExtReset();
const ContentType* cardExtType();
int cardExtCount();
int cardExtIdOf(const char* name);
const char* cardExtNameOf(int id);
const char* cardExtText(int index, const char* langDir, int desc);
// A "qzk:card/<id>" reference in 1..314 or an added card's id; -1 otherwise.
int64_t cardExtByName(const char* name);
// 1 for 1..314 and for the added cards' ids.
int cardExtIdOk(int64_t id);
const CardImage* cardExtImageBytes(int id);
const CardEffect* cardExtEffectBytes(int id);
// 1 for a folder "c<nnn>": a disc card's replacement face, not a new card.
int cardExtKeyIsOriginal(const char* key);
// The 1568-byte face of a palette picture of 32x32: colour 0 where the
// palette ends or the alpha is 0, else the colour with its top bit set.
struct PngImage;
void cardExtTimFromPng(const PngImage* png, uint8_t* tim);

// The card game's and card drawer's hooks: an added card's shop price (1 for
// any other id), record and effect (null for any other id).
int16_t pcCardPrice(int32_t id);
const CardImage* pcCardImage(int32_t id);
const CardEffect* pcCardEffect(int32_t id);

// The disc-card operations of the start-up: records of the five card pack
// files, each read once; effects of the option cards 1..60.
int pcCardBaseImage(int id, CardImage* out);
int pcCardBaseEffect(int id, CardEffect* out);
// The start-up step: the disc-card operations, the starter deck for lost
// saved cards, then the kind.
void pcInstallCards();
