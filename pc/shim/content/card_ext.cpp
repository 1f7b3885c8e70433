// The card kind of content mods: each added card copies a disc card (values,
// face and, for an option card, its effect) and may change each value, its
// effect and its face. The card shop, drawer and battle ask for added ids
// through the hooks at the end.
#include "pc/card_ext.h"

#include "cardgame/card_battle.h"
#include "engine/card_drawer.h"
#include "engine/party.h"
#include "pc/cd_host.h"
#include "pc/ext_tables.h"
#include "pc/file_limits.h"
#include "pc/mods.h"
#include "pc/log_channels.h"
#include "pc/plog.h"
#include "pc/png_read.h"
#include "pc/stage_text.h"
#include "shared/le_bytes.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Ids 1..314 are the disc's cards, and effects are copied from the first 60 alone.
// CARD_SCRIPT_STEPS must not exceed the script array in CardEffect, which takeScript fills by
// index.
enum {
    CARD_DISC_IDS = 314,
    CARD_OPTION_LAST = 60,
    CARD_FACE_SIDE = 32,
    CARD_SCRIPT_STEPS = 39,
    CARD_STEP_LAST = 174,
    CARD_PATH_MAX = 1300,
};

// What an added card holds. hasEffect tells whether effect counts: without it cardExtEffectBytes
// answers null. copyBase sets it but never clears it, so the record has to arrive zeroed.
struct CardRec {
    CardImage img;
    CardEffect effect;
    int hasEffect;
    int price;
};

// Declared ahead because the type's functions use the set, while the type's table names those
// functions and the set points at the type.
extern const ContentType kType;
extern ContentSet sSet;
CardExtBase sBase;
bool sHaveBase = false;

// Maps an added id to its record by its distance from EXT_CARD_FIRST. A disc id gives null, which
// the hooks below turn into their default answer.
CardRec* cardRecOf(int id) {
    if (id < EXT_CARD_FIRST) return nullptr;
    return static_cast<CardRec*>(contentRec(&sSet, id - EXT_CARD_FIRST));
}

// Fills a new record from a disc card. The image is required, and without it the card is refused
// with the reason in why. The price is not taken from the base but starts at 1.
int copyBase(int base, void* out, char* why, size_t cap) {
    CardRec* r = static_cast<CardRec*>(out);
    r->price = 1;
    if (!sHaveBase || !sBase.image || !sBase.image(base, &r->img)) {
        snprintf(why, cap, "\"base\" card %d is unavailable (the disc's CARDPAK file could not be read)", base);
        return 0;
    }
    // A missing effect is no failure: the card is still made, with hasEffect left as it was.
    if (base <= CARD_OPTION_LAST && sBase.effect && sBase.effect(base, &r->effect)) r->hasEffect = 1;
    return 1;
}

// The type is tested first, since num is looked at for numbers alone.
bool whole(const ExtJson* v, long lo, long hi) { return v->t == EXT_NUMBER && extWhole(v->num, lo, hi); }

// The option card a "like" names (a number or a "qzk:" reference), or -1.
int optionCard(const ExtJson* v) {
    if (whole(v, 1, CARD_OPTION_LAST)) return (int)v->num;
    if (v->t != EXT_STRING) return -1;
    int id = contentOriginalId(&kType, v->str);
    return id >= 1 && id <= CARD_OPTION_LAST ? id : -1;
}

// The script's steps into r; false with what breaks the rule in shown: the
// value, the list's length or the step out of range.
bool takeScript(CardRec* r, const ExtJson* v, char* shown, size_t cap) {
    // All checks come before the first write, so a rejected script leaves the record's steps as
    // they were.
    if (v->t != EXT_ARRAY) {
        extShown(shown, cap, v);
        return false;
    }
    if (v->n > CARD_SCRIPT_STEPS) {
        snprintf(shown, cap, "a list of %d", v->n);
        return false;
    }
    for (int i = 0; i < v->n; i++)
        if (!whole(&v->v[i], 1, CARD_STEP_LAST)) {
            extShown(shown, cap, &v->v[i]);
            return false;
        }
    // Clearing first drops the steps copied from a base or a "like": a list of two over a script
    // of ten leaves two steps and zeros. Zero cannot be mistaken for a listed step, as those start
    // at 1. An empty list is accepted and clears the script.
    memset(r->effect.script, 0, sizeof r->effect.script);
    for (int i = 0; i < v->n; i++) r->effect.script[i] = (uint8_t)v->v[i].num;
    return true;
}

// Applies an "effect" object over what the record already has. Each member stands alone: a bad one
// is logged and skipped while the others still take hold. The members not given keep the values of
// the base or of "like".
void takeEffect(ContentEntry* e, CardRec* r, const ExtJson* v) {
    if (v->t != EXT_OBJECT) {
        char shown[64];
        plogLine(kLogCards, "%s card \"%s\" field \"effect\" rejected: an object, not %s\n", e->path, e->name,
                 extShown(shown, sizeof shown, v));
        return;
    }
    // "like" copies a whole effect, so it goes first wherever it stands.
    if (const ExtJson* like = extJsonGet(v, "like")) {
        int id = optionCard(like);
        char shown[64];
        if (id > 0 && sHaveBase && sBase.effect && sBase.effect(id, &r->effect))
            r->hasEffect = 1;
        else
            plogLine(kLogCards, "%s card \"%s\" effect \"like\" rejected: an original option card, 1..%d, not %s\n",
                     e->path, e->name, CARD_OPTION_LAST, extShown(shown, sizeof shown, like));
    }
    // A name with a pointer to its member, so the four byte fields share one range check and one
    // message.
    struct Byte {
        const char* name;
        uint8_t CardEffect::*at;
    };
    static const Byte kBytes[] = {{"condition", &CardEffect::condition},
                                  {"playCondition", &CardEffect::playCondition},
                                  {"message", &CardEffect::message},
                                  {"target", &CardEffect::target}};
    for (int i = 0; i < v->n; i++) {
        const char* name = v->keys[i];
        const ExtJson* x = &v->v[i];
        // Already handled above, so it must not reach the unknown-name message.
        if (strcmp(name, "like") == 0) continue;
        if (strcmp(name, "script") == 0) {
            char shown[64];
            if (takeScript(r, x, shown, sizeof shown))
                r->hasEffect = 1;
            else
                plogLine(kLogCards,
                         "%s card \"%s\" effect \"script\" rejected: a list of at most %d steps, each 1..%d, not %s\n",
                         e->path, e->name, CARD_SCRIPT_STEPS, CARD_STEP_LAST, shown);
            continue;
        }
        const Byte* b = nullptr;
        for (const Byte& k : kBytes)
            if (strcmp(name, k.name) == 0) b = &k;
        if (!b) {
            static const char* const kNames[] = {"like", "condition", "playCondition", "message", "target", "script"};
            char hint[80];
            extDidYouMean(hint, sizeof hint, name, kNames, 6);
            plogLine(kLogCards, "%s card \"%s\" effect field \"%s\" rejected: unknown%s\n", e->path, e->name, name,
                     hint[0] ? hint : " (like, condition, playCondition, message, target, script)");
        } else if (!whole(x, 0, 255)) {
            char shown[64];
            plogLine(kLogCards, "%s card \"%s\" effect field \"%s\" rejected: a whole number 0..255, not %s\n", e->path,
                     e->name, name, extShown(shown, sizeof shown, x));
        } else {
            // One accepted byte is enough to give the card an effect, even when its base had none.
            r->effect.*(b->at) = (uint8_t)x->num;
            r->hasEffect = 1;
        }
    }
}

// One row per byte-sized image field: its name, accepted range and place. takeField checks against
// these rows and fieldNames lists them, so a new row serves both; the help text in kType has to be
// changed by hand. An upper limit must fit in a byte.
struct ImageByte {
    const char* name;
    long lo, hi;
    uint8_t CardImage::*at;
};
const ImageByte kImageBytes[] = {{"color", 1, 6, &CardImage::color},   {"ap", 0, 99, &CardImage::ap},
                                 {"hp", 0, 99, &CardImage::hp},         {"kind", 0, 16, &CardImage::kind},
                                 {"points", 0, 99, &CardImage::points}, {"level", 0, 9, &CardImage::level}};

// Returns 1 for a name it knows, even when the value was rejected and logged, and 0 for an unknown
// name. A rejected value leaves the base's in place.
int takeField(ContentEntry* e, const char* name, const ExtJson* v) {
    CardRec* r = static_cast<CardRec*>(e->rec);
    char shown[64];
    for (const ImageByte& b : kImageBytes) {
        if (strcmp(name, b.name) != 0) continue;
        if (whole(v, b.lo, b.hi))
            r->img.*(b.at) = (uint8_t)v->num;
        else
            plogLine(kLogCards, "%s card \"%s\" field \"%s\" rejected: a whole number %ld..%ld, not %s\n", e->path,
                     e->name, name, b.lo, b.hi, extShown(shown, sizeof shown, v));
        return 1;
    }
    const bool rank = strcmp(name, "rank") == 0;
    if (rank || strcmp(name, "comboCard") == 0) {
        // comboCard accepts 0 as well as a disc card's id; an added card's id is refused.
        const long hi = rank ? 999 : CARD_DISC_IDS;
        if (whole(v, 0, hi))
            (rank ? r->img.rank : r->img.comboCard) = (int16_t)v->num;
        else
            plogLine(kLogCards, "%s card \"%s\" field \"%s\" rejected: a whole number 0..%ld, not %s\n", e->path, e->name,
                     name, hi, extShown(shown, sizeof shown, v));
        return 1;
    }
    if (strcmp(name, "price") == 0) {
        // The upper limit is the largest int16_t, the type in which pcCardPrice hands the price
        // out.
        if (whole(v, 0, 32767))
            r->price = (int)v->num;
        else
            plogLine(kLogCards, "%s card \"%s\" field \"price\" rejected: a whole number 0..32767, not %s\n", e->path,
                     e->name, extShown(shown, sizeof shown, v));
        return 1;
    }
    if (strcmp(name, "effect") != 0) return 0;
    takeEffect(e, r, v);
    return 1;
}

// Replaces the copied face with the face.png beside the card's own card.json. Each early return or
// rejection leaves the base's art in the record, so a bad picture never costs the card.
void loadArt(ContentEntry* e) {
    static const char kRecord[] = "card.json";
    const size_t len = strlen(e->path), tail = sizeof kRecord - 1;
    // Swapping the file name works for a path ending in card.json alone: "cards/foo/card.json" has
    // 19 characters, the first 10 are kept and face.png is added. Other records get no art this
    // way.
    if (len < tail || strcmp(e->path + len - tail, kRecord) != 0) return;
    char path[CARD_PATH_MAX];
    // snprintf returns the length it needed, so a path that would be cut is given up instead of
    // naming some other file.
    if (snprintf(path, sizeof path, "%.*sface.png", (int)(len - tail), e->path) >= (int)sizeof path) return;
    size_t n = 0;
    uint8_t* bytes = nullptr;
    char why[160] = "";
    if (modsReadFile(path, FILE_CARD_FACE, &bytes, &n, why, sizeof why) <= 0) {
        // Without a reason in why the art is skipped silently.
        if (why[0]) plogLine(kLogCards, "%s card \"%s\" art rejected: %s (the base's art is used)\n", path, e->name, why);
        return;
    }
    // Zeroed because pngImageFree runs on it even when the read has failed.
    PngImage png = {};
    if (pngReadIndexed(bytes, n, &png, why, sizeof why) != 0) {
        plogLine(kLogCards, "%s card \"%s\" art rejected: %s (the base's art is used)\n", path, e->name, why);
    } else if (png.w != CARD_FACE_SIDE || png.h != CARD_FACE_SIDE) {
        plogLine(kLogCards, "%s card \"%s\" art rejected: %dx%d, a card is 32x32 (the base's art is used)\n", path,
                 e->name, png.w, png.h);
    } else if (png.nPal > 256) {
        plogLine(kLogCards, "%s card \"%s\" art rejected: %d colors, at most 256 (the base's art is used)\n", path,
                 e->name, png.nPal);
    } else {
        cardExtTimFromPng(&png, static_cast<CardRec*>(e->rec)->img.tim);
    }
    pngImageFree(&png);
    free(bytes);
}

// Faces are loaded before the set is attached, so the records are finished by then.
int publish(ContentSet* s) {
    for (int i = 0; i < s->n; i++) loadArt(&s->e[i]);
    pcExtStateSetCardCount(s->n);
    contentAttach(s);
    return 1;
}

// Writes a disc card's values as JSON members without the outer braces, under the names takeField
// accepts. Price is absent because it does not come from the disc, and the effect's script is left
// out. Returns 0 when the image cannot be had.
int describe(int id, char* out, size_t cap) {
    CardImage img;
    if (!sHaveBase || !sBase.image || !sBase.image(id, &img)) return 0;
    int n = snprintf(out, cap,
                     "\"color\": %d, \"ap\": %d, \"hp\": %d, \"kind\": %d, \"points\": %d, \"level\": %d, \"rank\": %d, "
                     "\"comboCard\": %d",
                     img.color, img.ap, img.hp, img.kind, img.points, img.level, img.rank, img.comboCard);
    CardEffect fx;
    // n is the length the first part needed. If that reached cap, the text was cut and cap - n
    // would be zero or wrap round, so the effect is added just when room remains.
    if (id <= CARD_OPTION_LAST && sBase.effect && sBase.effect(id, &fx) && n >= 0 && (size_t)n < cap)
        snprintf(out + n, cap - (size_t)n,
                 ", \"effect\": {\"condition\": %d, \"playCondition\": %d, \"message\": %d, \"target\": %d}",
                 fx.condition, fx.playCondition, fx.message, fx.target);
    return 1;
}

int textCount() { return cardExtCount(); }

// Lists the names takeField knows, writing at most cap of them; the second group gets the room the
// first left. A field added to takeField outside kImageBytes belongs in kOthers too.
int fieldNames(const ContentEntry*, const char** out, int cap) {
    int n = 0;
    for (const ImageByte& b : kImageBytes)
        if (n < cap) out[n++] = b.name;
    static const char* const kOthers[] = {"rank", "comboCard", "price", "effect"};
    return n + contentNames(kOthers, 4, out + n, cap - n);
}

// The values are matched to ContentType's members by position, so their order must follow its
// declaration. The help text repeats the ranges checked above and has to be kept in step with
// them.
const ContentType kType = {
    "card", "card", "cards", "cards", 1, CARD_DISC_IDS, EXT_CARD_FIRST, EXT_CARD_ADDED_MAX,
    "%d cards declared, only %d fit; the rest (alphabetical) are dropped\n", sizeof(CardRec), copyBase, takeField,
    nullptr, publish, cardExtNameOf, cardExtIdOf, textCount, cardExtText, pcExtStateSetCardHooks, tdSetCardTextHook,
    "color 1..6, price 0..32767 (the card shop; default 1), ap and hp 0..99, kind 0..16 (1..14 option cards, 16 "
    "Vaskrel), points 0..99, level 0..9, rank 0..999, comboCard 0..314; effect {like 1..60, condition, "
    "playCondition, message, target 0..255, script [steps 1..174, at most 39]} for an option card; art in "
    "cards/<key>/face.png next to the card.json (32x32, 256 colours at most; a folder c<nnn> is an original card's "
    "art, not a new card); title and description per language (eng, fra, ita, ger, spa, es-419)",
    describe, nullptr, 0, "cards", "card.json", "cards-card-v1", cardExtKeyIsOriginal, fieldNames};
ContentSet sSet = {&kType, nullptr, 0};

// The five card pack files, each read once and kept for the run.
struct PackFile {
    uint8_t* data;
    int32_t len;
    // Tells a file that could not be read from one not yet asked for; data is null in both cases.
    bool tried;
};
PackFile sPacks[CARD_IMAGE_FILE_COUNT];

}  // namespace

// Builds an 8-bit TIM with a 256-colour palette in tim, which must have CARD_TIM_BYTES of room.
// The pixels are copied without a size check, so png must be 32x32, as loadArt makes sure.
void cardExtTimFromPng(const PngImage* png, uint8_t* tim) {
    memset(tim, 0, CARD_TIM_BYTES);
    leSet32(tim, 16);
    leSet32(tim + 4, 9);
    // The palette block starts at byte 8 and is 12 bytes of header plus 256 * 2 of colours, 524 in
    // all, which puts the image block at 532.
    leSet32(tim + 8, 524);
    leSet16(tim + 16, 256);
    leSet16(tim + 18, 1);
    const int colours = png->nPal < 256 ? png->nPal : 256;
    for (int i = 0; i < colours; i++) {
        // A fully transparent entry stays 0, the value that reads as transparent; partial alpha is
        // treated as opaque.
        if (i < png->nAlpha && png->alpha[i] == 0) continue;
        // Each channel keeps its top five bits, red lowest: (255, 128, 0) becomes 31 | 16 << 5 |
        // 0x8000 = 0x821F.
        const uint8_t* c = &png->rgb[3 * i];
        // Bit 15 keeps an opaque black from reading as transparent.
        leSet16(tim + 20 + 2 * i, (uint32_t)(c[0] >> 3 | (c[1] >> 3) << 5 | (c[2] >> 3) << 10 | 0x8000));
    }
    // Twelve bytes of header and 32 * 32 of pixels make 1036. The width below is 16 because TIM
    // counts it in 16-bit units, each holding two pixels.
    leSet32(tim + 532, 1036);
    leSet16(tim + 540, 16);
    leSet16(tim + 542, 32);
    memcpy(tim + 544, png->px, CARD_FACE_SIDE * CARD_FACE_SIDE);
}

// The struct is copied, so the caller's may go, but its functions must stay callable. Null takes
// the base away, after which copyBase refuses each card. Call it before cardExtLoad.
void cardExtSetBase(const CardExtBase* base) {
    sBase = base ? *base : CardExtBase{};
    sHaveBase = base != nullptr;
}

// Resets first, so a repeated load starts from an empty set and rereads the pack files.
int cardExtLoad() {
    cardExtReset();
    return contentLoad(&sSet);
}

void cardExtReset() {
    contentUnload(&sSet);
    pcExtStateSetCardCount(0);
    // Another disc may follow: its pack files are read afresh.
    for (PackFile& f : sPacks) {
        // The file's bytes are owned here and released with free; clearing the record also resets
        // tried, which allows a new read.
        free(f.data);
        f = PackFile{};
    }
}

const ContentType* cardExtType() { return &kType; }
int cardExtCount() { return contentCount(&sSet); }
int cardExtIdOf(const char* name) { return contentIdOf(&sSet, name); }
const char* cardExtNameOf(int id) { return contentNameOf(&sSet, id); }
const char* cardExtText(int index, const char* langDir, int desc) {
    return contentText(&sSet, index, langDir, desc);
}
int64_t cardExtByName(const char* name) { return contentResolve(&sSet, name); }
// Takes 64 bits, so an oversized id is compared whole and not cut down into range. Ids between the
// disc's last and EXT_CARD_FIRST are refused, and with no cards loaded the second range is empty.
int cardExtIdOk(int64_t id) {
    return (id >= 1 && id <= CARD_DISC_IDS) || (id >= EXT_CARD_FIRST && id < EXT_CARD_FIRST + sSet.n);
}

// Points into the set's own record, not at a copy, so do not keep it across cardExtReset.
const CardImage* cardExtImageBytes(int id) {
    const CardRec* r = cardRecOf(id);
    return r ? &r->img : nullptr;
}

const CardEffect* cardExtEffectBytes(int id) {
    const CardRec* r = cardRecOf(id);
    return r && r->hasEffect ? &r->effect : nullptr;
}

// True for "c" and exactly three digits: "c012" passes, "c12" and "card" do not.
int cardExtKeyIsOriginal(const char* key) {
    if (!key || key[0] != 'c' || strlen(key) != 4) return 0;
    for (int i = 1; i < 4; i++)
        if (key[i] < '0' || key[i] > '9') return 0;
    return 1;
}

// Disc cards and ids without a record cost 1. The cast loses nothing, as takeField stops at 32767.
int16_t pcCardPrice(int32_t id) {
    const CardRec* r = cardRecOf(id);
    return r ? (int16_t)r->price : 1;
}
const CardImage* pcCardImage(int32_t id) { return cardExtImageBytes(id); }
const CardEffect* pcCardEffect(int32_t id) { return cardExtEffectBytes(id); }

// Copies a disc card's image record out of its pack file, reading that file on first use. Ids
// count from 1, so id - 1 divided by the records per file picks the file and the remainder picks
// the record. The bound leaves out the last four record slots.
int pcCardBaseImage(int id, CardImage* out) {
    if (id < 1 || id > CARD_IMAGE_FILE_COUNT * CARD_RECORDS_PER_FILE - 4) return 0;
    PackFile& f = sPacks[(id - 1) / CARD_RECORDS_PER_FILE];
    if (!f.tried) {
        // Set whatever the read brings, so a missing file is not sought again for each card.
        f.tried = true;
        f.data = pcCdReadDiscFile(CARD_IMAGE_FILES[(id - 1) / CARD_RECORDS_PER_FILE], &f.len);
    }
    // Checked against the length actually read, so a short file refuses the card instead of being
    // read past its end.
    const int64_t at = (int64_t)((id - 1) % CARD_RECORDS_PER_FILE) * CARD_IMAGE_BYTES;
    if (!f.data || at + CARD_IMAGE_BYTES > f.len) return 0;
    memcpy(out, f.data + at, CARD_IMAGE_BYTES);
    return 1;
}

// Effects come from the game's own table, row id - 1, so they need no disc read.
int pcCardBaseEffect(int id, CardEffect* out) {
    if (id < 1 || id > CARD_EFFECT_ROWS) return 0;
    *out = CARDGAME_cardEffects[id - 1];
    return 1;
}

// The base goes in before the load, because copyBase asks it for each new card's starting values.
void pcInstallCards() {
    static const CardExtBase kDisc = {pcCardBaseImage, pcCardBaseEffect};
    cardExtSetBase(&kDisc);
    pcExtStateSetCardFallback(STARTER_DECK);
    cardExtLoad();
}
