// Re-flow of game strings: parse into atoms, find pages with a line over the
// budget, re-wrap only those pages' words. Words are never split.
#include "pc/text_reflow.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "engine/text.h"
#include "pc/pfs.h"
#include "pc/log_channels.h"
#include "pc/plog.h"
#include "pc/text_codec.h"

namespace {

// Fits game strings into a pixel width and a line count. trReflowDoc pairs a document with its
// base, and reflowLang picks a budget for each string that differs and calls trReflow. There parse
// turns the bytes into atoms with widths, lineOver measures each page and rewrapPage rebuilds
// those that are too wide; the result goes back into the document through tcDecode and tcSetText.
// Widths come from the callback in TrOptions, so trOptionsInit or trEngineMetrics has to run
// first; without a callback, strings stay as they are.
enum { A_GLYPH = 0, A_SPACE = 1, A_LINE = 2, A_PAGE = 3, A_CTRL = 4, A_INSERT = 5 };

// off and len point into the source string instead of copying it, so that string must stay
// unchanged until the output is built. w is in pixels and stays 0 for line, page and control
// codes.
struct Atom {
    int kind;
    int w;
    int arg;
    size_t off;
    size_t len;
};

// Whoever calls parse frees a, also after a failed parse. bodyStart counts the leading bytes that
// are not turned into atoms and must be copied over as they are.
struct Atoms {
    Atom* a;
    int n;
    int cap;
    size_t bodyStart;
};

bool push(Atoms* at, Atom x) {
    if (at->n == at->cap) {
        int cap = at->cap ? at->cap * 2 : 64;
        Atom* grown = (Atom*)realloc(at->a, sizeof(Atom) * (size_t)cap);
        // The old array still belongs to at here, so the caller's free covers it.
        if (!grown) return false;
        at->a = grown;
        at->cap = cap;
    }
    at->a[at->n++] = x;
    return true;
}

// A length of 0 marks an unknown code. parse has to give up on it, since it cannot tell where the
// next atom starts.
int codeLen(int op) { return op >= 1 && op <= 9 ? FONT_CODE_LENGTHS[op] : 0; }

// -1 when the string does not parse (or memory ran out).
int parse(const TrOptions* o, const uint8_t* s, size_t len, Atoms* at) {
    *at = Atoms{};
    size_t i = 0;
    // A string that opens with 02 07 has a leading section up to the next 02 07, and the body
    // starts behind that pair. If the pair never comes, i and bodyStart stay 0 and the whole
    // string is parsed as body.
    if (len > 2 && s[0] == 0x02 && s[1] == 0x07) {
        size_t p = 2;
        while (p < len && s[p]) {
            if (s[p] == 0x02 && p + 1 < len && s[p + 1] == 0x07) {
                i = at->bodyStart = p + 2;
                break;
            }
            // Steps over the operand as well, so an operand of 0x02 or zero is not taken for a
            // code or the end of the string.
            if (s[p] == 0x01) p += 2;
            else if (s[p] == 0x02) {
                int l = p + 1 < len ? codeLen(s[p + 1]) : 0;
                if (!l) return -1;
                p += (size_t)l;
            } else p++;
        }
    }
    // Slots that a code 8 in this string refers to. An insert that uses such a slot is later
    // measured as a name, not as a number.
    bool named[6] = {};
    for (; i < len && s[i]; ) {
        uint8_t c = s[i];
        Atom x{A_GLYPH, 0, 0, i, 1};
        if (c == 0x01 || c == 0x02) {
            if (i + 1 >= len) return -1;
            uint8_t op = s[i + 1];
            if (c == 0x01) {
                x.len = 2;
                bool space = o->space[0] == 0x01 && op == o->space[1];
                x.kind = space ? A_SPACE : A_GLYPH;
                x.w = o->width(o->ctx, 1, op);
            } else {
                int l = codeLen(op);
                if (!l || i + (size_t)l > len) return -1;
                x.len = (size_t)l;
                x.kind = op == 1 ? A_LINE : op == 3 ? A_PAGE : op == 5 || op == 9 ? A_INSERT : A_CTRL;
                if (op == 5) x.arg = s[i + 2];
                if (op == 9) x.arg = -1;
                if (op == 8 && s[i + 2] <= 5) named[s[i + 2]] = true;
            }
        } else {
            x.w = c == 0x03 ? o->width(o->ctx, 2, c) : o->width(o->ctx, 0, c);
        }
        if (!push(at, x)) return -1;
        i += x.len;
    }
    // Inserts get their width only after the full scan, because the code 8 that marks a slot may
    // stand behind the insert using it. An arg of -1, from code 9, always counts as a name.
    for (int k = 0; k < at->n; k++) {
        Atom* x = &at->a[k];
        if (x->kind != A_INSERT) continue;
        bool name = x->arg == -1 || (x->arg >= 0 && x->arg <= 5 && named[x->arg]);
        x->w = name ? o->nameAllowance : o->numberAllowance;
    }
    return 0;
}

// Whether a line of atoms [from, to) is wider than maxWidth; the widest kept.
bool lineOver(const Atoms* at, int from, int to, int maxWidth, int* widest) {
    bool over = false;
    int line = 0;
    // Runs up to and including to, so the last line is closed even without a break code. At k ==
    // to the atom is not read, which lets to equal at->n.
    for (int k = from; k <= to; k++) {
        bool end = k == to || at->a[k].kind == A_LINE || at->a[k].kind == A_PAGE;
        if (!end) {
            int kind = at->a[k].kind;
            if (kind == A_GLYPH || kind == A_SPACE || kind == A_INSERT) line += at->a[k].w;
            continue;
        }
        // widest is only ever raised, so the caller sets its starting value.
        if (widest && line > *widest) *widest = line;
        if (line > maxWidth) over = true;
        line = 0;
    }
    return over;
}

struct Word {
    TcBuf b;
    int w;
};

struct Words {
    Word* w;
    int n;
    int cap;
};

void putAtom(TcBuf* b, const uint8_t* s, const Atom& x) { tcBufPut(b, s + x.off, x.len); }

// Splits atoms [from, to) into words at spaces and line breaks, then fills lines greedily from the
// first word on. The old line breaks of the page are therefore lost, and runs of spaces shrink to
// one separator. Output is appended to out, and pages goes up by one for each page break added.
bool rewrapPage(const TrOptions* o, TrBudget budget, const uint8_t* s, const Atoms* at, int from, int to, TcBuf* out,
                int* pages) {
    Words ws{};
    TcBuf held{}, cur{};
    int curW = 0;
    bool ok = true;
    // Closes the run collected in cur. A run with no width, such as a lone control code, must not
    // become a word, or it would cost a space on the line; it joins the word before it, or waits
    // in held for the first word. The bytes are copied, so cur.data is freed on each path.
    auto finish = [&]() {
        if (!cur.len) return;
        if (curW == 0) {
            if (ws.n) tcBufPut(&ws.w[ws.n - 1].b, cur.data, cur.len);
            else tcBufPut(&held, cur.data, cur.len);
            free(cur.data);
        } else {
            if (ws.n == ws.cap) {
                int cap = ws.cap ? ws.cap * 2 : 16;
                Word* grown = (Word*)realloc(ws.w, sizeof(Word) * (size_t)cap);
                // The words stored so far stay valid in ws.w. The loop goes on with ok cleared, so
                // the code below still frees them and the caller drops the result.
                if (!grown) {
                    ok = false;
                    free(cur.data);
                    cur = TcBuf{};
                    return;
                }
                ws.w = grown;
                ws.cap = cap;
            }
            Word word{TcBuf{}, curW};
            tcBufPut(&word.b, held.data, held.len);
            tcBufPut(&word.b, cur.data, cur.len);
            free(cur.data);
            free(held.data);
            held = TcBuf{};
            ws.w[ws.n++] = word;
        }
        cur = TcBuf{};
        curW = 0;
    };
    for (int k = from; k < to; k++) {
        const Atom& x = at->a[k];
        if (x.kind == A_SPACE || x.kind == A_LINE) {
            finish();
            continue;
        }
        putAtom(&cur, s, x);
        curW += x.w;
    }
    finish();
    // A page made only of zero-width atoms has no word to carry them, so they go straight to the
    // output.
    if (held.len) {
        if (ws.n) tcBufPut(&ws.w[ws.n - 1].b, held.data, held.len);
        else tcBufPut(out, held.data, held.len);
    }
    free(held.data);
    int spaceW = o->width(o->ctx, 1, o->space[1]);
    int line = 0, lines = 0;
    static const uint8_t kNewLine[2] = {0x02, 0x01};
    static const uint8_t kPageEnd[5] = {0x02, 0x02, 0x02, 0x02, 0x03};
    for (int i = 0; i < ws.n; i++) {
        Word* w = &ws.w[i];
        if (w->b.failed) ok = false;
        // The first word is placed without a width check. A word wider than the budget thus stands
        // on a line of its own and still sticks out, which trReflow measures afterwards.
        if (i == 0) {
            lines = 1;
            line = w->w;
        } else if (line + spaceW + w->w <= budget.maxWidth) {
            tcBufPut(out, o->space, 2);
            line += spaceW + w->w;
        } else if (lines < budget.maxLines) {
            tcBufPut(out, kNewLine, 2);
            lines++;
            line = w->w;
        } else {
            // The page is full. With maxLines 3, words that need 7 lines get two page breaks and
            // end up as 3, 3 and 1 lines.
            tcBufPut(out, kPageEnd, 5);
            (*pages)++;
            lines = 1;
            line = w->w;
        }
        tcBufPut(out, w->b.data, w->b.len);
        free(w->b.data);
    }
    free(ws.w);
    return ok;
}

}  // namespace

int trOptionsInit(TrOptions* o, TrWidthFn width, void* ctx) {
    *o = TrOptions{width, ctx, {0x01, 0x01}, 0, 0};
    if (!width) return 0;
    int widest = 0;
    for (int c = 4; c <= 65; c++) {
        int w = width(ctx, 0, c);
        if (w > widest) widest = w;
    }
    // The real text of an insert is not known here, so room is reserved from the widest glyph
    // measured above: at 12 pixels, 96 for a name and 72 for a number.
    o->nameAllowance = 8 * widest;
    o->numberAllowance = 6 * widest;
    return 1;
}

namespace {
int glyphWidth(const Glyph& g) { return g.dx + g.advance; }
// kind 0 is a glyph code, kind 1 an icon number counted from 1. Anything else, including kind 2
// and glyph codes outside 4 to 233, gets the width of the first glyph, while an unknown icon gets
// 0.
int engineWidth(void*, int kind, int value) {
    if (kind == 0 && value >= 4 && value <= 233) return glyphWidth(FONT_GLYPHS_1[value - 4]);
    if (kind == 1) return value >= 1 && value <= FONT_ICON_ROWS ? glyphWidth(FONT_ICONS_1[value - 1]) : 0;
    return glyphWidth(FONT_GLYPHS_1[0]);
}
}  // namespace

int trEngineMetrics(TrOptions* o) {
    // The text layer starts before the font is loaded: find the glyph layout
    // on the disc now unless the start has (the font's own load then finds
    // it installed).
    fontLayoutFromDiscOnce();
    // Clearing o leaves width null, and trReflow and trReflowDoc take that as nothing to do.
    if (!fontLayoutInstalled()) {
        *o = TrOptions{};
        return 0;
    }
    return trOptionsInit(o, engineWidth, nullptr);
}

int trMaxLine(const TrOptions* o, const uint8_t* s, size_t len) {
    if (!o || !o->width) return 0;
    Atoms at;
    int widest = 0;
    // INT_MAX turns the over-width test off, so only the widest line is gathered. A string that
    // does not parse gives 0.
    if (parse(o, s, len, &at) == 0) lineOver(&at, 0, at.n, INT_MAX, &widest);
    free(at.a);
    return widest;
}

// Returns 1 with a new buffer in out that the caller frees, 0 when the string stays as it is, and
// -1 when it cannot be parsed or rebuilt.
int trReflow(const TrOptions* o, TrBudget budget, const uint8_t* s, size_t len, uint8_t** out, size_t* outLen,
             int* pagesAdded, int* unfit) {
    *out = nullptr;
    if (outLen) *outLen = 0;
    if (pagesAdded) *pagesAdded = 0;
    if (unfit) *unfit = 0;
    if (!o || !o->width || budget.maxWidth <= 0) return 0;
    Atoms at;
    if (parse(o, s, len, &at) != 0) {
        free(at.a);
        return -1;
    }
    bool anyOver = false;
    // k runs one past the last atom so that the final page, which has no page code behind it, is
    // checked too.
    for (int from = 0, k = 0; k <= at.n; k++) {
        if (k < at.n && at.a[k].kind != A_PAGE) continue;
        if (lineOver(&at, from, k, budget.maxWidth, nullptr)) anyOver = true;
        from = k + 1;
    }
    // With a single line there is nowhere to wrap to, so the string is only reported as unfit.
    if (!anyOver || budget.maxLines <= 1) {
        if (anyOver && unfit) *unfit = 1;
        free(at.a);
        return 0;
    }
    TcBuf b{};
    tcBufPut(&b, s, at.bodyStart);
    int pages = 0;
    bool ok = true;
    for (int from = 0, k = 0; k <= at.n; k++) {
        if (k < at.n && at.a[k].kind != A_PAGE) continue;
        // Pages that already fit are copied atom by atom, which keeps their own line breaks.
        if (!lineOver(&at, from, k, budget.maxWidth, nullptr)) {
            for (int j = from; j < k; j++) putAtom(&b, s, at.a[j]);
        } else if (!rewrapPage(o, budget, s, &at, from, k, &b, &pages)) {
            ok = false;
        }
        if (k < at.n) putAtom(&b, s, at.a[k]);
        from = k + 1;
    }
    free(at.a);
    size_t n = 0;
    uint8_t* built = (uint8_t*)tcBufTake(&b, &n);
    if (!built || !ok) {
        free(built);
        return -1;
    }
    // parse stops at the first zero byte, so only the bytes before it may be compared with the
    // rebuilt string.
    size_t used = len;
    for (size_t i = 0; i < len; i++)
        if (!s[i]) {
            used = i;
            break;
        }
    if (n == used && memcmp(built, s, n) == 0) {
        free(built);
        return 0;
    }
    if (unfit && trMaxLine(o, built, n) > budget.maxWidth) *unfit = 1;
    if (pagesAdded) *pagesAdded = pages;
    *out = built;
    if (outLen) *outLen = n;
    return 1;
}

namespace {

// The first matching rule wins. Strings outside a pack are looked up with part -1.
const TrEntryRule* entryRule(const TrFileRule* r, int part, int index) {
    for (int i = 0; i < r->entryCount; i++)
        if (r->entries[i].part == part && r->entries[i].index == index) return &r->entries[i];
    return nullptr;
}

int reflowLang(TcLang* lang, const TcLang* base, const TrOptions* o, const TrFileRule* rule, const char* name,
               int part, TrStats* st, char* err, size_t errSize) {
    if (lang->count != base->count) {
        tcErr(err, errSize, "entry count differs from the original (%d, %d)", lang->count, base->count);
        return -1;
    }
    for (int i = 0; i < lang->count; i++) {
        const TcEntry* e = &lang->entries[i];
        const TcEntry* d = &base->entries[i];
        // Only strings that differ from the base are measured; empty ones and exact copies do not
        // even count as checked.
        if (e->bodyLen == 0 || (e->bodyLen == d->bodyLen && memcmp(e->body, d->body, e->bodyLen) == 0)) continue;
        st->checked++;
        TrBudget budget{0, rule->maxLines};
        const TrEntryRule* er = entryRule(rule, part, i);
        if (er && er->noreflow) continue;
        if (er && er->maxLines) budget.maxLines = er->maxLines;
        if (er && er->maxWidth) {
            budget.maxWidth = er->maxWidth;
        } else {
            budget.maxWidth = rule->maxWidth;
            // The base string hints at the box size. With maxWidth 280 and tightWidth 200, a base
            // string 190 wide lowers the budget to tightBudget, or to 200 if that is not set.
            if (rule->tightWidth > 0 && trMaxLine(o, d->body, d->bodyLen) <= rule->tightWidth)
                budget.maxWidth = rule->tightBudget > 0 ? rule->tightBudget : rule->tightWidth;
        }
        uint8_t* out = nullptr;
        size_t outLen = 0;
        int pages = 0, unfit = 0;
        int rc = trReflow(o, budget, e->body, e->bodyLen, &out, &outLen, &pages, &unfit);
        // A string that could not be parsed or rebuilt keeps its text, and the remaining entries
        // are still handled.
        if (rc < 0) continue;
        if (rc == 1) {
            char* text = tcDecode(out, outLen);
            free(out);
            if (!text) {
                tcErr(err, errSize, "out of memory");
                return -1;
            }
            int set = tcSetText(lang, i, text, err, errSize);
            free(text);
            if (set != 0) return -1;
            st->changed++;
            // trReflow also returns 0 when wrapping changed nothing, for instance with one
            // overlong word, so the width is measured again here.
            st->pagesAdded += pages;
        } else if (trMaxLine(o, e->body, e->bodyLen) > budget.maxWidth) {
            unfit = 1;
        }
        if (unfit) {
            st->unfit++;
            fprintf(stderr,
                    "text: reflow %s part=%d index=%d: a line does not fit %d px (a word wider than the box, or a "
                    "one-line box)\n",
                    name ? name : "?", part, i, budget.maxWidth);
        }
    }
    return 0;
}

}  // namespace

int trReflowDoc(TcDoc* doc, const TcDoc* base, const TrOptions* o, const TrFileRule* rule, const char* name,
                TrStats* stats, char* err, size_t errSize) {
    TrStats local{};
    TrStats* st = stats ? stats : &local;
    // Returns success with the document untouched. A width in an entry rule has no effect while
    // the file's own maxWidth is 0.
    if (!o || !o->width || !rule || rule->noreflow || rule->maxWidth <= 0) return 0;
    if (doc->isPack != base->isPack || (doc->isPack && doc->partCount != base->partCount)) {
        tcErr(err, errSize, "structure differs from the original");
        return -1;
    }
    // The caller may gather several documents in one TrStats, so the log lines below use the
    // difference from this copy.
    TrStats before = *st;
    if (!doc->isPack) {
        if (reflowLang(&doc->lang, &base->lang, o, rule, name, -1, st, err, errSize) != 0) return -1;
    } else {
        for (int p = 0; p < doc->partCount; p++) {
            if (!doc->parts[p].isLang || !base->parts[p].isLang) continue;
            if (reflowLang(&doc->parts[p].lang, &base->parts[p].lang, o, rule, name, p, st, err, errSize) != 0)
                return -1;
        }
    }
    int changed = st->changed - before.changed, checked = st->checked - before.checked;
    int pages = st->pagesAdded - before.pagesAdded, unfit = st->unfit - before.unfit;
    const char* n = name ? name : "?";
    if (unfit)
        plogLine(kLogText, "reflow %s: %d of %d changed strings rewritten (%d page breaks added), %d still do not fit\n", n,
                 changed, checked, pages, unfit);
    else if (changed && plogOn(kLogText, PLOG_TRACE))
        plogLine(kLogText, "reflow %s: %d of %d changed strings rewritten (%d page breaks added)\n", n, changed, checked,
                 pages);
    return 0;
}
