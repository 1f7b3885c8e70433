// The geometry coprocessor: its register file and its commands, with the
// console's saturation and flag rules (44-bit accumulators checked after every
// addition, 16-bit IR, 11-bit screen coordinates, 16-bit depths, 8-bit colours)
// and its table-driven reciprocal for the perspective divide.
#include "libgte.h"

#include <array>
#include <cstddef>
#include <cstring>

namespace {

// Commands take their operands from these registers and leave their results here, so one command
// can feed the next. The screen, depth and colour queues keep the newest entry at the highest
// index.
struct GteRegs {
    // data
    int16_t v[3][3]; // V0..V2: x, y, z
    // The fourth byte takes no part in the arithmetic; pushColor copies it into the top byte of
    // each colour word.
    uint8_t rgbc[4];
    uint16_t otz;
    // Entry 0 is the blend factor used by depthCue, GPF and GPL; entries 1 to 3 are the working
    // vector. The flag tables below use the same numbering.
    int16_t ir[4];
    int16_t sx[3], sy[3];
    uint16_t sz[4];
    uint32_t rgb[3];
    uint32_t res1;
    int32_t mac[4];
    uint32_t lzcs;
    // control
    int16_t rt[3][3];
    int32_t tr[3];
    int16_t llm[3][3];
    int32_t bk[3];
    int16_t lcm[3][3];
    int32_t fc[3];
    int32_t ofx, ofy;
    uint16_t h;
    int16_t dqa;
    int32_t dqb;
    int16_t zsf3, zsf4;
    // Cleared at the start of each command. The GTE_FLAG_ERROR summary is worked out when CFC2
    // reads the register.
    uint32_t flag;
};

// One register set for the whole program, with no locking, so a load, command and read-back
// sequence must not be interleaved with another.
GteRegs g;

// The steps every command repeats, inlined so a command's flags and
// saturation checks fold into one body.
#define HOT inline __attribute__((always_inline))

// Bits 30 to 23 and 18 to 13: any of them makes CFC2 report GTE_FLAG_ERROR. Bits 22 to 19 and 12
// can be set without it.
constexpr uint32_t ERROR_BITS = 0x7F87E000u;
constexpr int64_t MAC_MAX = (int64_t(1) << 43) - 1;
constexpr int64_t MAC_MIN = -(int64_t(1) << 43);
constexpr uint32_t MAC_POS[4] = {GTE_FLAG_MAC0_POS, GTE_FLAG_MAC1_POS, GTE_FLAG_MAC2_POS, GTE_FLAG_MAC3_POS};
constexpr uint32_t MAC_NEG[4] = {GTE_FLAG_MAC0_NEG, GTE_FLAG_MAC1_NEG, GTE_FLAG_MAC2_NEG, GTE_FLAG_MAC3_NEG};
constexpr uint32_t IR_FLAG[4] = {GTE_FLAG_IR0, GTE_FLAG_IR1, GTE_FLAG_IR2, GTE_FLAG_IR3};
constexpr uint32_t COLOR_FLAG[3] = {GTE_FLAG_COLOR_R, GTE_FLAG_COLOR_G, GTE_FLAG_COLOR_B};

// Reciprocal seeds: entry i approximates 0x20000 / (i + 0x100) - 0x101.
std::array<uint8_t, 257> makeUnrTable()
{
    std::array<uint8_t, 257> t{};
    for (int i = 0; i < 257; i++) {
        // Adding 1 and halving rounds to nearest. Entry 0 is (1024 + 1) / 2 - 257 = 255; entry 256
        // is (512 + 1) / 2 - 257 = -1, which is why the result is held at 0.
        int v = (0x40000 / (i + 0x100) + 1) / 2 - 0x101;
        t[size_t(i)] = uint8_t(v < 0 ? 0 : v);
    }
    return t;
}

// Filled during static initialisation, so gteDivide should not be called from another source's
// static initialisers, whose order relative to this one isn't fixed.
const std::array<uint8_t, 257> UNR = makeUnrTable();

// One step of a MAC1-3 sum: flags 44-bit overflow and wraps to 44 bits.
HOT int64_t macStep(int i, int64_t v)
{
    if (v > MAC_MAX)
        g.flag |= MAC_POS[i];
    else if (v < MAC_MIN)
        g.flag |= MAC_NEG[i];
    // Shifting up by 20 drops everything above bit 43 and the signed shift back extends bit 43, so
    // 2^43 comes out as -2^43.
    return int64_t(uint64_t(v) << 20) >> 20;
}

// Only raises flags: the value comes back whole, so rtp and the averages go on shifting and
// clamping the full 64-bit sum rather than the 32 bits kept in MAC0.
int64_t mac0Check(int64_t v)
{
    if (v > INT32_MAX)
        g.flag |= GTE_FLAG_MAC0_POS;
    else if (v < INT32_MIN)
        g.flag |= GTE_FLAG_MAC0_NEG;
    return v;
}

// Clamps v to [lo, hi], raising bit when it had to.
HOT int64_t clampFlag(int64_t v, int64_t lo, int64_t hi, uint32_t bit)
{
    if (v < lo || v > hi) {
        g.flag |= bit;
        return v < lo ? lo : hi;
    }
    return v;
}

// A nonzero lm raises the lower limit to 0; the upper limit stays at 0x7FFF. Index i also chooses
// which IR flag is raised.
HOT int16_t limB(int i, int64_t v, int lm)
{
    return int16_t(clampFlag(v, lm ? 0 : -0x8000, 0x7FFF, IR_FLAG[i]));
}

HOT uint8_t limC(int i, int32_t v)
{
    return uint8_t(clampFlag(v, 0, 255, COLOR_FLAG[i]));
}

uint16_t limD(int64_t v)
{
    return uint16_t(clampFlag(v, 0, 0xFFFF, GTE_FLAG_SZ_OTZ));
}

int16_t limG(int64_t v, uint32_t bit)
{
    return int16_t(clampFlag(v, -0x400, 0x3FF, bit));
}

// The upper limit 0x1000 stands for 1.0, since depthCue's product with IR0 carries 12 fraction
// bits.
int16_t limH(int64_t v)
{
    return int16_t(clampFlag(v, 0, 0x1000, GTE_FLAG_IR0));
}

// The flagless twin of clampFlag, for the quiet run paths, whose flags a later command clears
// anyway.
HOT int64_t clampTo(int64_t v, int64_t lo, int64_t hi)
{
    return v < lo ? lo : v > hi ? hi : v;
}

HOT bool belowTwoTo30(const int32_t t[3])
{
    for (int i = 0; i < 3; i++)
        if (t[i] <= -(1 << 30) || t[i] >= (1 << 30))
            return false;
    return true;
}

// The 64-bit operands widen each product, so the sum is not cut to 32 bits.
HOT int64_t dot(const int16_t row[3], int64_t x, int64_t y, int64_t z)
{
    return row[0] * x + row[1] * y + row[2] * z;
}

// Stores a raw (unshifted) accumulator into MACi and IRi.
HOT void setMacIr(int i, int64_t raw, int shift, int lm)
{
    // IR is limited from the full shifted value, not from the 32 bits kept in MAC. With no shift,
    // a raw value of 2^32 leaves MAC at 0 but IR at 0x7FFF with its flag raised.
    int64_t v = raw >> shift;
    g.mac[i] = int32_t(v);
    g.ir[i] = limB(i, v, lm);
}

// raw[i] = (t[i] << 12) + m[i] . (x, y, z), each step checked.
HOT void mulMatVec(const int16_t m[3][3], const int32_t* t, int64_t x, int64_t y, int64_t z, int64_t raw[3])
{
    // Inputs are 16-bit, so with a translation below 2^30 no partial sum can
    // leave 44 bits: no flag, no wrap, and no need to check each step.
    if (x >= -0x8000 && x <= 0x7FFF && y >= -0x8000 && y <= 0x7FFF && z >= -0x8000 && z <= 0x7FFF &&
        (!t || belowTwoTo30(t))) {
        // The translation stays below 2^42 in size and the three products add at most 3 x 2^30,
        // well inside the 2^43 limit.
        for (int i = 0; i < 3; i++)
            raw[i] = (t ? int64_t(t[i]) * 4096 : 0) + dot(m[i], x, y, z);
        return;
    }
    // Each addition is checked on its own because a later term could bring an overflowed sum back
    // into range. A translation of 0x7FFFFFFF gives 2^43 - 4096; adding a product of 4096 raises
    // the positive flag and wraps to -2^43.
    for (int i = 0; i < 3; i++) {
        int64_t acc = t ? int64_t(t[i]) * 4096 : 0;
        acc = macStep(i + 1, acc + m[i][0] * x);
        acc = macStep(i + 1, acc + m[i][1] * y);
        raw[i] = macStep(i + 1, acc + m[i][2] * z);
    }
}

// The vector arrives by value and all three sums are done before IR is written, so callers may
// pass IR1 to IR3 as the input. A null t means no translation.
HOT void transform(const int16_t m[3][3], const int32_t* t, int64_t x, int64_t y, int64_t z, int shift, int lm)
{
    int64_t raw[3];
    mulMatVec(m, t, x, y, z, raw);
    for (int i = 0; i < 3; i++)
        setMacIr(i + 1, raw[i], shift, lm);
}

HOT void pushColor()
{
    g.rgb[0] = g.rgb[1];
    g.rgb[1] = g.rgb[2];
    // Colours come from MAC, not from the limited IR. A MAC of 0xFF0 gives 255; 0x1000 gives 256,
    // which is held at 255 and flagged.
    uint32_t r = limC(0, g.mac[1] >> 4), gr = limC(1, g.mac[2] >> 4), b = limC(2, g.mac[3] >> 4);
    g.rgb[2] = r | gr << 8 | b << 16 | uint32_t(g.rgbc[3]) << 24;
}

// MAC = raw + (FC - raw) x IR0, then shifted; IR and the colour FIFO follow.
void depthCue(const int64_t raw[3], int shift, int lm)
{
    // The difference is limited with lm off, since it is negative whenever the far colour is the
    // darker one. For raw 0x100000, far colour 0xFF0 and a shift of 12 it is 0xEF0; an IR0 of
    // 0x1000 then yields MAC 0xFF0, the far colour itself, while an IR0 of 0 leaves raw unchanged.
    for (int i = 0; i < 3; i++) {
        int64_t d = macStep(i + 1, int64_t(g.fc[i]) * 4096 - raw[i]) >> shift;
        g.ir[i + 1] = limB(i + 1, d, 0);
    }
    for (int i = 0; i < 3; i++)
        setMacIr(i + 1, macStep(i + 1, int64_t(g.ir[i + 1]) * g.ir[0] + raw[i]), shift, lm);
    pushColor();
}

// raw[i] = (colour[i] x IR[i]) << 4.
void colorTimesIr(const uint8_t color[3], int64_t raw[3])
{
    // An IR of 0x1000 keeps the colour as it is: 0x80 x 0x1000 << 4 is 0x800000, which a shift of
    // 12 and pushColor's shift of 4 bring back to 0x80.
    for (int i = 0; i < 3; i++)
        raw[i] = macStep(i + 1, (int64_t(color[i]) * g.ir[i + 1]) << 4);
}

void finishColor(const int64_t raw[3], int shift, int lm)
{
    for (int i = 0; i < 3; i++)
        setMacIr(i + 1, raw[i], shift, lm);
    pushColor();
}

// Projects vertex n: rotate and translate, queue the depth, divide H by it, then scale and offset
// X and Y. The last argument adds the depth-cue factor, which RTPT wants for its third vertex
// only.
void rtp(int n, int shift, int lm, bool last)
{
    int64_t raw[3];
    mulMatVec(g.rt, g.tr, g.v[n][0], g.v[n][1], g.v[n][2], raw);
    setMacIr(1, raw[0], shift, lm);
    setMacIr(2, raw[1], shift, lm);
    // IR3 saturates on the shifted value, but its flag follows the value
    // shifted by 12 whatever sf says.
    int64_t z = raw[2] >> shift, zf = raw[2] >> 12, lo = lm ? 0 : -0x8000;
    g.mac[3] = int32_t(z);
    g.ir[3] = int16_t(z < lo ? lo : z > 0x7FFF ? 0x7FFF : z);
    if (zf < -0x8000 || zf > 0x7FFF)
        g.flag |= GTE_FLAG_IR3;

    g.sz[0] = g.sz[1];
    g.sz[1] = g.sz[2];
    g.sz[2] = g.sz[3];
    // The depth uses a shift of 12 whatever sf says, and negative depths become 0, which gteDivide
    // then reports as an overflow.
    g.sz[3] = limD(raw[2] >> 12);

    int overflow = 0;
    // An overflowing divide doesn't stop the command: the largest quotient, 0x1FFFF, is carried on
    // into the screen coordinates.
    int64_t q = gteDivide(g.h, g.sz[3], &overflow);
    if (overflow)
        g.flag |= GTE_FLAG_DIVIDE;
    // The quotient and the offsets have 16 fraction bits. H = 1000 and SZ = 2000 give q = 0x8000,
    // so an IR1 of 100 lands 50 pixels from the offset.
    int64_t x = mac0Check(q * g.ir[1] + g.ofx);
    int64_t y = mac0Check(q * g.ir[2] + g.ofy);
    g.sx[0] = g.sx[1];
    g.sy[0] = g.sy[1];
    g.sx[1] = g.sx[2];
    g.sy[1] = g.sy[2];
    g.sx[2] = limG(x >> 16, GTE_FLAG_SX2);
    g.sy[2] = limG(y >> 16, GTE_FLAG_SY2);
    g.mac[0] = int32_t(y);
    if (last) {
        // With InitGeom's settings and q = 0x1000, the sum is 0x1000 x -4194 + 0x1400000 =
        // 3792896, and the shift by 12 makes IR0 926. This sum also replaces the Y sum left in
        // MAC0.
        int64_t dq = mac0Check(q * g.dqa + g.dqb);
        g.mac[0] = int32_t(dq);
        g.ir[0] = limH(dq >> 12);
    }
}

void mvmva(uint32_t cmd, int shift, int lm)
{
    // Three two-bit fields choose the matrix, the vector (3 means IR1 to IR3) and the translation
    // (3 means none).
    int mx = int(cmd >> 17) & 3, vs = int(cmd >> 15) & 3, cv = int(cmd >> 13) & 3;
    int16_t junk[3][3];
    const int16_t(*m)[3];
    if (mx == 0)
        m = g.rt;
    else if (mx == 1)
        m = g.llm;
    else if (mx == 2)
        m = g.lcm;
    else {
        // The fourth matrix selector reads a mix of unrelated registers.
        int16_t r16 = int16_t(g.rgbc[0] << 4);
        int16_t rows[3][3] = {{int16_t(-r16), r16, g.ir[0]},
                              {g.rt[0][2], g.rt[0][2], g.rt[0][2]},
                              {g.rt[1][1], g.rt[1][1], g.rt[1][1]}};
        // Copied into the outer array because rows goes out of scope before m is used.
        for (int i = 0; i < 3; i++)
            for (int j = 0; j < 3; j++)
                junk[i][j] = rows[i][j];
        m = junk;
    }
    int64_t x, y, z;
    // The vector is copied to locals, so writing IR for one row in the loop below can't change the
    // input of the next.
    if (vs == 3) {
        x = g.ir[1];
        y = g.ir[2];
        z = g.ir[3];
    } else {
        x = g.v[vs][0];
        y = g.v[vs][1];
        z = g.v[vs][2];
    }
    const int32_t* t = cv == 0 ? g.tr : cv == 1 ? g.bk : cv == 2 ? g.fc : nullptr;
    if (cv != 2) {
        transform(m, t, x, y, z, shift, lm);
        return;
    }
    // With the far colour as translation only the flags see the first column;
    // the result keeps the other two.
    for (int i = 0; i < 3; i++) {
        int64_t first = macStep(i + 1, int64_t(t[i]) * 4096 + m[i][0] * x);
        // Called for its flag alone; the limited value is dropped.
        limB(i + 1, first >> shift, 0);
        int64_t acc = macStep(i + 1, m[i][1] * y);
        setMacIr(i + 1, macStep(i + 1, acc + m[i][2] * z), shift, lm);
    }
}

// Lights normal n in two stages: the first transform leaves light intensities in IR, and the
// second turns them into a colour. Kind 0 queues that colour, 1 multiplies it by RGBC first, and 2
// also blends it towards the far colour.
void normalColor(int n, int shift, int lm, int kind)
{
    transform(g.llm, nullptr, g.v[n][0], g.v[n][1], g.v[n][2], shift, lm);
    transform(g.lcm, g.bk, g.ir[1], g.ir[2], g.ir[3], shift, lm);
    if (kind == 0) {
        pushColor();
        return;
    }
    int64_t raw[3];
    colorTimesIr(g.rgbc, raw);
    if (kind == 1)
        finishColor(raw, shift, lm);
    else
        depthCue(raw, shift, lm);
}

void packMatrix(int16_t m[3][3], int reg, uint32_t value)
{
    // Nine elements are spread over five words, two to a word in row order. Word 1 holds elements
    // 2 and 3, which straddle the first two rows; word 4 holds element 8 alone, so its upper half
    // is ignored.
    int16_t* e = &m[0][0];
    int k = reg * 2;
    e[k] = int16_t(value);
    if (k + 1 < 9)
        e[k + 1] = int16_t(value >> 16);
}

uint32_t unpackMatrix(const int16_t m[3][3], int reg)
{
    const int16_t* e = &m[0][0];
    int k = reg * 2;
    // The last element has no partner, so it is sign-extended over the whole word.
    if (k + 1 >= 9)
        return uint32_t(int32_t(e[k]));
    return uint32_t(uint16_t(e[k])) | uint32_t(uint16_t(e[k + 1])) << 16;
}

uint32_t orgb()
{
    uint32_t out = 0;
    for (int i = 0; i < 3; i++) {
        // Packs IR1 to IR3 into five bits each, limiting without touching the flags: 0xF80 gives
        // 31, and 0x1000 gives 32, held at 31.
        int v = g.ir[i + 1] >> 7;
        v = v < 0 ? 0 : v > 0x1F ? 0x1F : v;
        out |= uint32_t(v) << (5 * i);
    }
    return out;
}

uint32_t leadingCount(uint32_t v)
{
    // Counts the leading bits equal to the sign bit: 0xFFFF0000 is inverted to 0x0000FFFF and
    // gives 16. Zero needs its own case because __builtin_clz is undefined there; all zeros and
    // all ones both give 32.
    if (int32_t(v) < 0)
        v = ~v;
    return v == 0 ? 32 : uint32_t(__builtin_clz(v));
}

uint32_t packXY(int16_t x, int16_t y)
{
    // Going through uint16_t keeps a negative x from spreading its sign into y's half: (-1, 2)
    // packs as 0x0002FFFF.
    return uint32_t(uint16_t(x)) | uint32_t(uint16_t(y)) << 16;
}

} // namespace

uint32_t gteDivide(uint32_t h, uint32_t sz3, int* overflow)
{
    *overflow = 0;
    // Rejects quotients of 2 or more. A zero sz3 always ends here too, so __builtin_clz never sees
    // 0.
    if (!(h < sz3 * 2)) {
        *overflow = 1;
        return 0x1FFFF;
    }
    // Normalises sz3 so that its top bit is bit 15, scaling h equally to keep the ratio. This
    // needs sz3 to fit in 16 bits.
    int z = __builtin_clz(sz3) - 16;
    uint64_t n = uint64_t(h) << z;
    int64_t d = int64_t(sz3) << z;
    // With d from 0x8000 to 0xFFFF the index runs from 0 to 256, hence the table's 257 entries.
    int64_t u = int64_t(UNR[size_t((d - 0x7FC0) >> 7)]) + 0x101;
    // The next two lines refine the seed into a reciprocal. For h = 1000 and sz3 = 2000, n is
    // 32000, d is 64000 and u is 262; d then becomes 65572 and 67109, and the quotient is 32768,
    // one half in 16 fraction bits.
    d = (0x2000080 - d * u) >> 8;
    d = (0x0000080 + d * u) >> 8;
    uint64_t q = (n * uint64_t(d) + 0x8000) >> 16;
    return q > 0x1FFFF ? 0x1FFFF : uint32_t(q);
}

void MTC2(uint32_t value, int reg)
{
    int16_t lo = int16_t(value), hi = int16_t(value >> 16);
    switch (reg & 31) {
    case GTE_VXY0: case GTE_VXY1: case GTE_VXY2:
        // Halving the register number picks the vertex, which relies on the XY and Z registers
        // alternating from 0.
        g.v[reg / 2][0] = lo;
        g.v[reg / 2][1] = hi;
        break;
    case GTE_VZ0: case GTE_VZ1: case GTE_VZ2:
        g.v[reg / 2][2] = lo;
        break;
    case GTE_RGBC:
        for (int i = 0; i < 4; i++)
            g.rgbc[i] = uint8_t(value >> (8 * i));
        break;
    case GTE_OTZ: g.otz = uint16_t(value); break;
    case GTE_IR0: case GTE_IR1: case GTE_IR2: case GTE_IR3: g.ir[reg - GTE_IR0] = lo; break;
    case GTE_SXY0: case GTE_SXY1: case GTE_SXY2:
        g.sx[reg - GTE_SXY0] = lo;
        g.sy[reg - GTE_SXY0] = hi;
        break;
    case GTE_SXYP:
        // Unlike SXY0 to SXY2, which are written in place, this register pushes: the older points
        // move down and the new one enters last.
        g.sx[0] = g.sx[1];
        g.sy[0] = g.sy[1];
        g.sx[1] = g.sx[2];
        g.sy[1] = g.sy[2];
        g.sx[2] = lo;
        g.sy[2] = hi;
        break;
    case GTE_SZ0: case GTE_SZ1: case GTE_SZ2: case GTE_SZ3: g.sz[reg - GTE_SZ0] = uint16_t(value); break;
    case GTE_RGB0: case GTE_RGB1: case GTE_RGB2: g.rgb[reg - GTE_RGB0] = value; break;
    case GTE_RES1: g.res1 = value; break;
    case GTE_MAC0: case GTE_MAC1: case GTE_MAC2: case GTE_MAC3: g.mac[reg - GTE_MAC0] = int32_t(value); break;
    case GTE_IRGB:
        // Each five-bit field is expanded into an IR register, 0x1F becoming 0xF80. The word
        // itself isn't kept; reading it back packs IR again through orgb.
        for (int i = 0; i < 3; i++)
            g.ir[i + 1] = int16_t(((value >> (5 * i)) & 0x1F) << 7);
        break;
    case GTE_LZCS: g.lzcs = value; break;
    default: break; // ORGB and LZCR are read-only
    }
}

uint32_t MFC2(int reg)
{
    switch (reg & 31) {
    case GTE_VXY0: case GTE_VXY1: case GTE_VXY2: return packXY(g.v[reg / 2][0], g.v[reg / 2][1]);
    case GTE_VZ0: case GTE_VZ1: case GTE_VZ2: return uint32_t(int32_t(g.v[reg / 2][2]));
    case GTE_RGBC:
        return uint32_t(g.rgbc[0]) | uint32_t(g.rgbc[1]) << 8 | uint32_t(g.rgbc[2]) << 16 |
               uint32_t(g.rgbc[3]) << 24;
    case GTE_OTZ: return g.otz;
    case GTE_IR0: case GTE_IR1: case GTE_IR2: case GTE_IR3: return uint32_t(int32_t(g.ir[reg - GTE_IR0]));
    case GTE_SXY0: case GTE_SXY1: case GTE_SXY2: return packXY(g.sx[reg - GTE_SXY0], g.sy[reg - GTE_SXY0]);
    case GTE_SXYP: return packXY(g.sx[2], g.sy[2]);
    case GTE_SZ0: case GTE_SZ1: case GTE_SZ2: case GTE_SZ3: return g.sz[reg - GTE_SZ0];
    case GTE_RGB0: case GTE_RGB1: case GTE_RGB2: return g.rgb[reg - GTE_RGB0];
    case GTE_RES1: return g.res1;
    case GTE_MAC0: case GTE_MAC1: case GTE_MAC2: case GTE_MAC3: return uint32_t(g.mac[reg - GTE_MAC0]);
    case GTE_IRGB: case GTE_ORGB: return orgb();
    case GTE_LZCS: return g.lzcs;
    // The count is worked out from LZCS on every read, so it needs no register of its own.
    default: return leadingCount(g.lzcs);
    }
}

void CTC2(uint32_t value, int reg)
{
    reg &= 31;
    switch (reg) {
    case GTE_R11R12: case GTE_R13R21: case GTE_R22R23: case GTE_R31R32: case GTE_R33:
        packMatrix(g.rt, reg - GTE_R11R12, value);
        break;
    case GTE_TRX: case GTE_TRY: case GTE_TRZ: g.tr[reg - GTE_TRX] = int32_t(value); break;
    case GTE_L11L12: case GTE_L13L21: case GTE_L22L23: case GTE_L31L32: case GTE_L33:
        packMatrix(g.llm, reg - GTE_L11L12, value);
        break;
    case GTE_RBK: case GTE_GBK: case GTE_BBK: g.bk[reg - GTE_RBK] = int32_t(value); break;
    case GTE_LR1LR2: case GTE_LR3LG1: case GTE_LG2LG3: case GTE_LB1LB2: case GTE_LB3:
        packMatrix(g.lcm, reg - GTE_LR1LR2, value);
        break;
    case GTE_RFC: case GTE_GFC: case GTE_BFC: g.fc[reg - GTE_RFC] = int32_t(value); break;
    case GTE_OFX: g.ofx = int32_t(value); break;
    case GTE_OFY: g.ofy = int32_t(value); break;
    case GTE_H: g.h = uint16_t(value); break;
    case GTE_DQA: g.dqa = int16_t(value); break;
    case GTE_DQB: g.dqb = int32_t(value); break;
    case GTE_ZSF3: g.zsf3 = int16_t(value); break;
    case GTE_ZSF4: g.zsf4 = int16_t(value); break;
    // Bit 31 and the low 12 bits can't be written.
    default: g.flag = value & 0x7FFFF000u; break;
    }
}

uint32_t CFC2(int reg)
{
    reg &= 31;
    switch (reg) {
    case GTE_R11R12: case GTE_R13R21: case GTE_R22R23: case GTE_R31R32: case GTE_R33:
        return unpackMatrix(g.rt, reg - GTE_R11R12);
    case GTE_TRX: case GTE_TRY: case GTE_TRZ: return uint32_t(g.tr[reg - GTE_TRX]);
    case GTE_L11L12: case GTE_L13L21: case GTE_L22L23: case GTE_L31L32: case GTE_L33:
        return unpackMatrix(g.llm, reg - GTE_L11L12);
    case GTE_RBK: case GTE_GBK: case GTE_BBK: return uint32_t(g.bk[reg - GTE_RBK]);
    case GTE_LR1LR2: case GTE_LR3LG1: case GTE_LG2LG3: case GTE_LB1LB2: case GTE_LB3:
        return unpackMatrix(g.lcm, reg - GTE_LR1LR2);
    case GTE_RFC: case GTE_GFC: case GTE_BFC: return uint32_t(g.fc[reg - GTE_RFC]);
    case GTE_OFX: return uint32_t(g.ofx);
    case GTE_OFY: return uint32_t(g.ofy);
    case GTE_H: return uint32_t(int32_t(int16_t(g.h))); // reads back sign-extended, as the console does
    case GTE_DQA: return uint32_t(int32_t(g.dqa));
    case GTE_DQB: return uint32_t(g.dqb);
    case GTE_ZSF3: return uint32_t(int32_t(g.zsf3));
    case GTE_ZSF4: return uint32_t(int32_t(g.zsf4));
    default: return g.flag | ((g.flag & ERROR_BITS) ? GTE_FLAG_ERROR : 0u);
    }
}

void doCOP2(uint32_t command)
{
    // Bit 19 selects a shift of 12 for results with 12 fraction bits, and bit 10 is the lm that
    // limits IR at 0.
    int shift = (command >> 19) & 1 ? 12 : 0;
    int lm = (command >> 10) & 1;
    // Flags gather over a whole command, including all three vertices of a triple one, and
    // describe only the latest command.
    g.flag = 0;
    int64_t raw[3];
    switch (command & 0x3F) {
    case GTE_OP_RTPS: rtp(0, shift, lm, true); break;
    case GTE_OP_RTPT:
        for (int n = 0; n < 3; n++)
            rtp(n, shift, lm, n == 2);
        break;
    case GTE_OP_NCLIP: {
        // Twice the signed area of the screen triangle: (0,0), (10,0), (0,10) gives 100, and
        // swapping two corners gives -100.
        int64_t a = int64_t(g.sx[0]) * g.sy[1] + int64_t(g.sx[1]) * g.sy[2] + int64_t(g.sx[2]) * g.sy[0] -
                    int64_t(g.sx[0]) * g.sy[2] - int64_t(g.sx[1]) * g.sy[0] - int64_t(g.sx[2]) * g.sy[1];
        g.mac[0] = int32_t(mac0Check(a));
        break;
    }
    case GTE_OP_AVSZ3: {
        // With InitGeom's factor of 341, three depths of 1200 give 341 x 3600 >> 12 = 299, about a
        // quarter of their mean.
        int64_t a = mac0Check(int64_t(g.zsf3) * (int64_t(g.sz[1]) + g.sz[2] + g.sz[3]));
        g.mac[0] = int32_t(a);
        g.otz = limD(a >> 12);
        break;
    }
    case GTE_OP_AVSZ4: {
        int64_t a = mac0Check(int64_t(g.zsf4) * (int64_t(g.sz[0]) + g.sz[1] + g.sz[2] + g.sz[3]));
        g.mac[0] = int32_t(a);
        g.otz = limD(a >> 12);
        break;
    }
    case GTE_OP_MVMVA: mvmva(command, shift, lm); break;
    case GTE_OP_SQR:
        for (int i = 1; i <= 3; i++)
            setMacIr(i, int64_t(g.ir[i]) * g.ir[i], shift, lm);
        break;
    case GTE_OP_OP: {
        // A cross product of the rotation matrix's diagonal and IR. Both are copied first because
        // each setMacIr overwrites an IR that later lines still need.
        int64_t d1 = g.rt[0][0], d2 = g.rt[1][1], d3 = g.rt[2][2];
        int64_t i1 = g.ir[1], i2 = g.ir[2], i3 = g.ir[3];
        setMacIr(1, macStep(1, i3 * d2 - i2 * d3), shift, lm);
        setMacIr(2, macStep(2, i1 * d3 - i3 * d1), shift, lm);
        setMacIr(3, macStep(3, i2 * d1 - i1 * d2), shift, lm);
        break;
    }
    case GTE_OP_GPF:
        for (int i = 1; i <= 3; i++)
            setMacIr(i, macStep(i, int64_t(g.ir[i]) * g.ir[0]), shift, lm);
        pushColor();
        break;
    case GTE_OP_GPL:
        // MAC is shifted back up to the product's scale before adding, so the result's shift
        // brings both down together.
        for (int i = 1; i <= 3; i++)
            setMacIr(i, macStep(i, (int64_t(g.mac[i]) << shift) + int64_t(g.ir[i]) * g.ir[0]), shift, lm);
        pushColor();
        break;
    case GTE_OP_NCS: normalColor(0, shift, lm, 0); break;
    case GTE_OP_NCT:
        for (int n = 0; n < 3; n++)
            normalColor(n, shift, lm, 0);
        break;
    case GTE_OP_NCCS: normalColor(0, shift, lm, 1); break;
    case GTE_OP_NCCT:
        for (int n = 0; n < 3; n++)
            normalColor(n, shift, lm, 1);
        break;
    case GTE_OP_NCDS: normalColor(0, shift, lm, 2); break;
    case GTE_OP_NCDT:
        for (int n = 0; n < 3; n++)
            normalColor(n, shift, lm, 2);
        break;
    case GTE_OP_CC:
    case GTE_OP_CDP:
        transform(g.lcm, g.bk, g.ir[1], g.ir[2], g.ir[3], shift, lm);
        colorTimesIr(g.rgbc, raw);
        if ((command & 0x3F) == GTE_OP_CC)
            finishColor(raw, shift, lm);
        else
            depthCue(raw, shift, lm);
        break;
    case GTE_OP_DCPL:
        colorTimesIr(g.rgbc, raw);
        depthCue(raw, shift, lm);
        break;
    case GTE_OP_DPCS:
    case GTE_OP_DPCT:
        for (int n = 0; n < ((command & 0x3F) == GTE_OP_DPCS ? 1 : 3); n++) {
            // DPCT can read entry 0 every time because depthCue ends by pushing the colour queue,
            // which moves the next original colour into that place.
            uint32_t src = (command & 0x3F) == GTE_OP_DPCS ? MFC2(GTE_RGBC) : g.rgb[0];
            for (int i = 0; i < 3; i++)
                raw[i] = int64_t((src >> (8 * i)) & 0xFF) << 16;
            depthCue(raw, shift, lm);
        }
        break;
    case GTE_OP_INTPL:
        // All three IR values are saved before depthCue, which reuses IR for its differences.
        for (int i = 0; i < 3; i++)
            raw[i] = int64_t(g.ir[i + 1]) << 12;
        depthCue(raw, shift, lm);
        break;
    default: break;
    }
}

namespace {

// Vertex n from a packed list of three 16-bit words a vertex, as VXYn and
// VZn take it.
void loadPacked(int n, const uint8_t* at)
{
    int16_t v[3];
    // Copied bytewise, so the packed list needs no alignment; a vertex takes 6 bytes.
    memcpy(v, at, sizeof v);
    g.v[n][0] = v[0];
    g.v[n][1] = v[1];
    g.v[n][2] = v[2];
}

// A run's commands before its last RTPT or NCT leave nothing that command
// does not overwrite but their results (and the depth the last RTPT shifts
// into SZ0), and each command clears the flags: so those commands are taken
// here for their results alone, from the control registers copied once.
// They take mulMatVec's unchecked sums, so only with translations below 2^30.
// RTPS (sf=1, lm=0) results: SXY and SZ.
struct Projection {
    int16_t rt[3][3];
    // Held in 64 bits so that multiplying by 4096 cannot overflow.
    int64_t tr[3];
    uint32_t h;
    int64_t ofx, ofy;
};

HOT void projectQuietly(const Projection& p, const uint8_t* at, int32_t* sxy, uint16_t* sz)
{
    int16_t v[3];
    memcpy(v, at, sizeof v);
    int64_t raw[3];
#pragma GCC unroll 3
    for (int i = 0; i < 3; i++)
        raw[i] = p.tr[i] * 4096 + dot(p.rt[i], v[0], v[1], v[2]);
    // IR3 isn't worked out, since the divide takes the depth, which has limits of its own.
    const int64_t ir1 = clampTo(raw[0] >> 12, -0x8000, 0x7FFF), ir2 = clampTo(raw[1] >> 12, -0x8000, 0x7FFF);
    const uint16_t z = uint16_t(clampTo(raw[2] >> 12, 0, 0xFFFF));
    int overflow = 0;
    const int64_t q = gteDivide(p.h, z, &overflow);
    const int16_t x = int16_t(clampTo((q * ir1 + p.ofx) >> 16, -0x400, 0x3FF));
    const int16_t y = int16_t(clampTo((q * ir2 + p.ofy) >> 16, -0x400, 0x3FF));
    *sxy = int32_t(packXY(x, y));
    *sz = z;
}

// NCS (sf=1, lm=1) results: the colour word.
struct Lighting {
    int16_t llm[3][3], lcm[3][3];
    int64_t bk[3];
    uint32_t code;
};

HOT uint32_t lightQuietly(const Lighting& l, const uint8_t* at)
{
    int16_t v[3];
    memcpy(v, at, sizeof v);
    int64_t ir[3];
#pragma GCC unroll 3
    // The lower limit of 0 is the lm=1 rule, so light from behind a surface adds nothing.
    for (int i = 0; i < 3; i++)
        ir[i] = clampTo(dot(l.llm[i], v[0], v[1], v[2]) >> 12, 0, 0x7FFF);
    uint32_t word = l.code << 24;
#pragma GCC unroll 3
    for (int i = 0; i < 3; i++) {
        // Narrowed to 32 bits before the shift by 4, as MAC is in the full command. The second
        // stage's IR is skipped because the colour doesn't use it.
        const int32_t mac = int32_t((l.bk[i] * 4096 + dot(l.lcm[i], ir[0], ir[1], ir[2])) >> 12);
        word |= uint32_t(clampTo(mac >> 4, 0, 255)) << (8 * i);
    }
    return word;
}

// The vertices or normals before the run's last whole three.
int32_t quietCount(int32_t count)
{
    // For 7 items this gives (2 - 1) x 3 = 3: three go quietly, three through the full triple
    // command and one through the single one. Below 6 nothing goes quietly.
    return count >= 6 ? (count / 3 - 1) * 3 : 0;
}

} // namespace

// The runs take every step they call inline, so each command's body is
// compiled for its own fixed command word: the same steps and flags as
// doCOP2 takes, without deciding the shift, limit and operation per vertex.
#define RUN __attribute__((flatten))

RUN void gteProjectRun(const uint8_t* vertices, int32_t count, int32_t* sxy, uint16_t* sz)
{
    // Large translations need the overflow checks, so they send the whole run through the full
    // commands.
    int32_t k = belowTwoTo30(g.tr) ? quietCount(count) : 0;
    if (k > 0) {
        Projection p = {{}, {g.tr[0], g.tr[1], g.tr[2]}, g.h, g.ofx, g.ofy};
        memcpy(p.rt, g.rt, sizeof p.rt);
        for (int32_t i = 0; i < k; i++)
            projectQuietly(p, vertices + size_t(i) * 6, &sxy[i], &sz[i]);
        // The next RTPT pushes three depths, moving this one into SZ0, where the full sequence
        // would have left it.
        g.sz[3] = sz[k - 1];
    }
    for (; k + 3 <= count; k += 3) {
        for (int n = 0; n < 3; n++)
            loadPacked(n, vertices + size_t(k + n) * 6);
        doCOP2(GTE_RTPT);
        for (int n = 0; n < 3; n++) {
            sxy[k + n] = int32_t(packXY(g.sx[n], g.sy[n]));
            // The three new depths sit in SZ1 to SZ3; SZ0 holds the one from before them.
            sz[k + n] = g.sz[n + 1];
        }
    }
    // One or two leftovers go singly, each result being the newest queue entry.
    for (; k < count; k++) {
        loadPacked(0, vertices + size_t(k) * 6);
        doCOP2(GTE_RTPS);
        sxy[k] = int32_t(packXY(g.sx[2], g.sy[2]));
        sz[k] = g.sz[3];
    }
}

RUN void gteNormalColorRun(const uint8_t* normals, int32_t count, uint32_t* rgb)
{
    // The background colour is the translation in the second lighting stage, so it decides whether
    // the unchecked sums may be used.
    int32_t k = belowTwoTo30(g.bk) ? quietCount(count) : 0;
    if (k > 0) {
        Lighting l = {{}, {}, {g.bk[0], g.bk[1], g.bk[2]}, g.rgbc[3]};
        memcpy(l.llm, g.llm, sizeof l.llm);
        memcpy(l.lcm, g.lcm, sizeof l.lcm);
        for (int32_t i = 0; i < k; i++)
            rgb[i] = lightQuietly(l, normals + size_t(i) * 6);
    }
    for (; k + 3 <= count; k += 3) {
        for (int n = 0; n < 3; n++)
            loadPacked(n, normals + size_t(k + n) * 6);
        doCOP2(gteCommand(GTE_OP_NCT, 1, 1));
        // NCT pushes exactly three colours, so the queue holds this triple in order.
        for (int n = 0; n < 3; n++)
            rgb[k + n] = g.rgb[n];
    }
    for (; k < count; k++) {
        loadPacked(0, normals + size_t(k) * 6);
        doCOP2(GTE_NCS);
        rgb[k] = g.rgb[2];
    }
}

RUN int32_t gteAverageZ3(uint16_t sz0, uint16_t sz1, uint16_t sz2)
{
    // AVSZ3 reads SZ1 to SZ3, so SZ0 keeps its old value; the other three are overwritten.
    g.sz[1] = sz0;
    g.sz[2] = sz1;
    g.sz[3] = sz2;
    doCOP2(GTE_AVSZ3);
    return g.otz;
}

RUN int32_t gteAverageZ4(uint16_t sz0, uint16_t sz1, uint16_t sz2, uint16_t sz3)
{
    g.sz[0] = sz0;
    g.sz[1] = sz1;
    g.sz[2] = sz2;
    g.sz[3] = sz3;
    doCOP2(GTE_AVSZ4);
    return g.otz;
}

RUN int32_t NormalClip(int32_t sxy0, int32_t sxy1, int32_t sxy2)
{
    // The points are written in place rather than pushed, and they stay in the screen queue
    // afterwards.
    MTC2(uint32_t(sxy0), GTE_SXY0);
    MTC2(uint32_t(sxy1), GTE_SXY1);
    MTC2(uint32_t(sxy2), GTE_SXY2);
    doCOP2(GTE_NCLIP);
    return int32_t(MFC2(GTE_MAC0));
}

void InitGeom()
{
    // Clears every register, matrices and offsets included, so callers must load their own after
    // this call, not before.
    g = GteRegs{};
    g.h = 1000;
    g.zsf3 = 341;
    g.zsf4 = 256;
    g.dqa = -4194;
    g.dqb = 0x1400000;
}

// The batch's next sources give these names their own meanings.
#undef HOT
#undef RUN
