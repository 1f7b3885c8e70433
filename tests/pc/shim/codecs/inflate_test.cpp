/*
 * Tests pngInflate, which takes raw DEFLATE data without the zlib header, on streams built by hand
 * and on streams from real compressors. For the first kind, BitOut packs the bits, while fixedSym
 * and dynHeader write Huffman codes and block headers that can be malformed on purpose. A table
 * pairs each such stream with an output limit, a return code and the expected text. For the second
 * kind, python's zlib and, if installed, zopfli compress sample files, and the results must decode
 * to the source bytes. Those streams are then tried again with too little room and with half the
 * input.
 */
#include "pc/checksum.h"
#include "pc/png_read.h"

#include "pc/shim/codec_tools.h"
#include "shared/be_bytes.h"

#include <gtest/gtest.h>

#include <functional>
#include <sstream>

namespace {

using codec_test::Bytes;

// Writes DEFLATE bits least-significant first; Huffman codes go in from
// their most significant bit, as RFC 1951 packs them.
struct BitOut {
    Bytes b;
    // Bits already taken in the last byte of b; 0 means that the next bit opens a new byte.
    int used = 0;
    // Appends the low k bits of v, lowest first. For example put(1, 1) and then put(2, 2) set bits
    // 0 and 2 of a fresh byte, giving 5: a final block of dynamic type.
    void put(uint32_t v, int k) {
        for (int i = 0; i < k; i++) {
            if (used == 0) b.push_back(0);
            b.back() |= uint8_t(((v >> i) & 1) << used);
            used = (used + 1) & 7;
        }
    }
    // Sends the bits singly from the top, the reverse of put: code(1, 5) writes 0, 0, 0, 0, 1.
    void code(uint32_t c, int len) {
        for (int i = len - 1; i >= 0; i--) put((c >> i) & 1, 1);
    }
    // The bits left in the current byte stay zero, and on a byte boundary this adds nothing.
    void align() { used = 0; }
    void bytes(const Bytes& d) {
        align();
        b.insert(b.end(), d.begin(), d.end());
    }
};

// Gives each symbol its canonical code from the code lengths: shorter codes first, then by symbol
// number, with the counter doubled on the way to the next length. With lengths 2 for 'a', 2 for
// 256 and 1 for 257, symbol 257 gets 0, 'a' gets binary 10 and 256 gets 11. Symbols of length 0
// keep code 0, which must not be written. Nothing here rejects an impossible set of lengths, so
// the tests can build bad headers with it.
std::vector<uint32_t> canonical(const std::vector<int>& len) {
    std::vector<uint32_t> code(len.size());
    uint32_t next = 0;
    for (int l = 1; l <= 15; l++) {
        for (size_t s = 0; s < len.size(); s++)
            if (len[s] == l) code[s] = next++;
        next <<= 1;
    }
    return code;
}

// Writes a symbol with the fixed literal/length code of RFC 1951. The end code 256 comes out as
// seven zero bits. Symbols 286 and 287 have codes here too, though they may not occur in valid
// data, which lets a test send 286.
void fixedSym(BitOut& o, int sym) {
    if (sym < 144) o.code(0x30 + sym, 8);
    else if (sym < 256) o.code(0x190 + sym - 144, 9);
    else if (sym < 280) o.code(sym - 256, 7);
    else o.code(0xC0 + sym - 280, 8);
}

// Code lengths and codes of a dynamic block, indexed by symbol: ll and lc for literals and
// lengths, dl and dc for distances. A code means something only where its length is not zero.
struct Dyn {
    std::vector<int> ll, dl;
    std::vector<uint32_t> lc, dc;
};

// A dynamic block header: the code-length code gives length 4 to lengths
// 0-12 and the three repeat codes (or is `clLens` as given), then `seq` lists
// the code-length symbols with their extra bits.
Dyn dynHeader(BitOut& o, bool final, int nlen, int ndist, const std::vector<std::pair<int, int>>& seq,
              std::vector<int> clLens = {}) {
    // The order in which the format stores the lengths of the code-length code; clLens itself is
    // indexed by symbol.
    static const int order[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};
    if (clLens.empty()) {
        clLens.assign(19, 0);
        // Sixteen symbols of length 4 fill the code space exactly, so the default code is
        // complete.
        for (int s = 0; s < 19; s++) clLens[size_t(s)] = s <= 12 || s >= 16 ? 4 : 0;
    }
    o.put(final, 1);
    o.put(2, 2);
    o.put(uint32_t(nlen - 257), 5);
    o.put(uint32_t(ndist - 1), 5);
    // The field holds the count less 4, so 15 announces all 19 lengths written below.
    o.put(15, 4);
    for (int i = 0; i < 19; i++) o.put(uint32_t(clLens[size_t(order[i])]), 3);
    std::vector<uint32_t> cc = canonical(clLens);
    std::vector<int> lens;
    for (auto [sym, extra] : seq) {
        o.code(cc[size_t(sym)], clLens[size_t(sym)]);
        if (sym == 16) o.put(uint32_t(extra), 2);
        if (sym == 17) o.put(uint32_t(extra), 3);
        if (sym == 18) o.put(uint32_t(extra), 7);
        if (sym < 16) lens.push_back(sym);
        // A repeat with nothing before it is still written to the stream but adds no length here,
        // because lens.back() needs an element.
        if (sym == 16 && !lens.empty()) lens.insert(lens.end(), size_t(extra + 3), lens.back());
        if (sym == 17) lens.insert(lens.end(), size_t(extra + 3), 0);
        if (sym == 18) lens.insert(lens.end(), size_t(extra + 11), 0);
    }
    Dyn d;
    // Malformed sequences may give too few or too many lengths. Padding with zeros or trimming
    // keeps the two slices below within range; the bits already written are not changed.
    lens.resize(size_t(nlen + ndist));
    d.ll.assign(lens.begin(), lens.begin() + nlen);
    d.dl.assign(lens.begin() + nlen, lens.end());
    d.lc = canonical(d.ll);
    d.dc = canonical(d.dl);
    return d;
}

// Code-length symbols for plain lengths, zeros by the run (codes 17/18).
std::vector<std::pair<int, int>> lengthsSeq(std::vector<int> lens) {
    std::vector<std::pair<int, int>> seq;
    // A run stops at 138 zeros, the most that code 18 can hold (11 + 127). For example 256 zeros
    // become runs of 138 and 118, written as {18, 127} and {18, 107}. One or two zeros are written
    // singly, as code 17 starts at three.
    for (size_t i = 0; i < lens.size();) {
        size_t run = 0;
        while (i + run < lens.size() && lens[i + run] == 0 && run < 138) run++;
        if (run >= 11) {
            seq.push_back({18, int(run - 11)});
            i += run;
        } else if (run >= 3) {
            seq.push_back({17, int(run - 3)});
            i += run;
        } else {
            seq.push_back({lens[i], 0});
            i++;
        }
    }
    return seq;
}

std::vector<int> litLengths(int nlen, std::vector<std::pair<int, int>> set) {
    std::vector<int> l(size_t(nlen), 0);
    for (auto [s, len] : set) l[size_t(s)] = len;
    return l;
}

// Both alphabets form one sequence in the header, so a zero run may cross from the literal lengths
// into the distance lengths.
std::vector<std::pair<int, int>> concat(std::vector<int> a, const std::vector<int>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return lengthsSeq(a);
}

// One stream and its expected result: cap is the output room told to the inflater, and out is
// compared only when rc is 0.
struct InfCase {
    const char* name;
    std::function<void(BitOut&)> build;
    size_t cap;
    int rc;
    std::string out;
};

TEST(Inflate, HandMadeStreams) {
    const InfCase cases[] = {
        {"stored empty final", [](BitOut& o) { o.put(1, 1); o.put(0, 2); o.bytes({0, 0, 0xFF, 0xFF}); }, 16, 0, ""},
        {"stored then trailer ignored", [](BitOut& o) { o.put(1, 1); o.put(0, 2); o.bytes({2, 0, 0xFD, 0xFF, 'h', 'i', 9, 9}); }, 16, 0, "hi"},
        {"no final block", [](BitOut& o) { o.put(0, 1); o.put(0, 2); o.bytes({0, 0, 0xFF, 0xFF}); }, 16, -1, ""},
        {"empty input", [](BitOut&) {}, 16, -1, ""},
        {"stored length complement wrong", [](BitOut& o) { o.put(1, 1); o.put(0, 2); o.bytes({0, 0, 0xFE, 0xFF}); }, 16, -1, ""},
        {"stored longer than input", [](BitOut& o) { o.put(1, 1); o.put(0, 2); o.bytes({5, 0, 0xFA, 0xFF, 'a', 'b'}); }, 16, -1, ""},
        {"stored longer than output", [](BitOut& o) { o.put(1, 1); o.put(0, 2); o.bytes({3, 0, 0xFC, 0xFF, 'a', 'b', 'c'}); }, 2, -1, ""},
        {"block type 3", [](BitOut& o) { o.put(1, 1); o.put(3, 2); o.put(0, 16); }, 16, -1, ""},
        {"fixed overlapping copy",
         [](BitOut& o) { o.put(1, 1); o.put(1, 2); fixedSym(o, 'a'); fixedSym(o, 259); o.put(0, 5); fixedSym(o, 256); }, 16, 0,
         "aaaaaa"},
        {"fixed pattern copy of distance 2 and length 258",
         [](BitOut& o) {
             // Symbol 285 means length 258 with no extra bits, and distance code 1 means distance
             // 2. The two literals and the copy make 260 bytes, exactly the cap.
             o.put(1, 1); o.put(1, 2); fixedSym(o, 'x'); fixedSym(o, 'y'); fixedSym(o, 285); o.code(1, 5); fixedSym(o, 256);
         },
         260, 0, [] { std::string s; for (int i = 0; i < 130; i++) s += "xy"; return s; }()},
        {"fixed distance past the output",
         [](BitOut& o) { o.put(1, 1); o.put(1, 2); fixedSym(o, 'a'); fixedSym(o, 257); o.code(1, 5); fixedSym(o, 256); }, 16, -1, ""},
        {"fixed literal/length symbol 286", [](BitOut& o) { o.put(1, 1); o.put(1, 2); fixedSym(o, 286); fixedSym(o, 256); }, 16, -1, ""},
        {"fixed distance symbol 30",
         [](BitOut& o) {
             // Distance symbols 30 and 31 have five-bit patterns in the fixed code but stand for
             // no distance.
             o.put(1, 1); o.put(1, 2); fixedSym(o, 'a'); fixedSym(o, 'a'); fixedSym(o, 'a'); fixedSym(o, 257); o.code(30, 5); fixedSym(o, 256);
         },
         16, -1, ""},
        {"fixed output past cap", [](BitOut& o) { o.put(1, 1); o.put(1, 2); fixedSym(o, 'a'); fixedSym(o, 'b'); fixedSym(o, 256); }, 1, -1, ""},
        {"fixed input cut before end of block", [](BitOut& o) { o.put(1, 1); o.put(1, 2); fixedSym(o, 'a'); }, 16, -1, ""},
        {"dynamic: only the end code, no distance code",
         [](BitOut& o) {
             // A single one-bit code leaves half of the code space unused, yet it must be
             // accepted.
             Dyn d = dynHeader(o, true, 257, 1, concat(litLengths(257, {{256, 1}}), {0}));
             o.code(d.lc[256], 1);
         },
         16, 0, ""},
        {"dynamic: literals with an all-zero distance code",
         [](BitOut& o) {
             Dyn d = dynHeader(o, true, 257, 1, concat(litLengths(257, {{'a', 1}, {256, 1}}), {0}));
             o.code(d.lc['a'], 1); o.code(d.lc['a'], 1); o.code(d.lc[256], 1);
         },
         16, 0, "aa"},
        {"dynamic: a match with an all-zero distance code",
         [](BitOut& o) {
             // Symbol 257 starts a match of length 3, but no distance symbol has a code, so the
             // zero bits that follow cannot name one.
             Dyn d = dynHeader(o, true, 258, 1, concat(litLengths(258, {{'a', 2}, {256, 2}, {257, 1}}), {0}));
             o.code(d.lc['a'], 2); o.code(d.lc[257], 1); o.put(0, 8); o.code(d.lc[256], 2);
         },
         16, -1, ""},
        {"dynamic: one distance code of length 1",
         [](BitOut& o) {
             // One distance code of one bit is allowed although incomplete. Symbol 0 is distance
             // 1, so the literal and a copy of three give "aaaa".
             Dyn d = dynHeader(o, true, 258, 1, concat(litLengths(258, {{'a', 2}, {256, 2}, {257, 1}}), {1}));
             o.code(d.lc['a'], 2); o.code(d.lc[257], 1); o.code(d.dc[0], 1); o.code(d.lc[256], 2);
         },
         16, 0, "aaaa"},
        {"dynamic: incomplete literal code with two codes",
         [](BitOut& o) {
             // Two codes of length 2 fill half of the code space, as the lone one-bit code does,
             // but this set must be refused.
             Dyn d = dynHeader(o, true, 257, 1, concat(litLengths(257, {{'a', 2}, {256, 2}}), {1}));
             o.code(d.lc[256], 2);
         },
         16, -1, ""},
        {"dynamic: over-subscribed literal code",
         [](BitOut& o) { dynHeader(o, true, 257, 1, concat(litLengths(257, {{'a', 1}, {'b', 1}, {256, 1}}), {1})); o.put(0, 8); },
         16, -1, ""},
        {"dynamic: end code without a length",
         [](BitOut& o) { dynHeader(o, true, 257, 1, concat(litLengths(257, {{'a', 1}, {'b', 1}}), {1})); o.put(0, 8); }, 16, -1,
         ""},
        {"dynamic: repeat code as first length", [](BitOut& o) { dynHeader(o, true, 257, 1, {{16, 0}}); o.put(0, 8); }, 16, -1, ""},
        {"dynamic: zero run past the last length",
         [](BitOut& o) { dynHeader(o, true, 257, 1, {{18, 127}, {18, 127}, {17, 0}}); o.put(0, 8); }, 16, -1, ""},
        {"dynamic: 287 literal/length codes",
         [](BitOut& o) { dynHeader(o, true, 287, 1, concat(litLengths(287, {{'a', 1}, {256, 1}}), {1})); o.put(0, 8); }, 16, -1,
         ""},
        {"dynamic: incomplete code-length code",
         [](BitOut& o) {
             // Fifteen codes of length 4 leave one of the sixteen patterns unused, which is not
             // allowed for this code.
             std::vector<int> cl(19, 0);
             for (int s = 0; s < 15; s++) cl[size_t(s)] = 4;
             dynHeader(o, true, 257, 1, {{0, 0}}, cl);
             o.put(0, 16);
         },
         16, -1, ""},
        {"stored, fixed and dynamic blocks in one stream",
         [](BitOut& o) {
             // The output grows from "ab" to "ababab" by a copy of length 4 at distance 2, and
             // then to "abababcbcb" by 'c' and a copy of 3 at distance 2. Both copies reach back
             // into data from an earlier block, so the history must survive block changes.
             o.put(0, 1); o.put(0, 2); o.bytes({2, 0, 0xFD, 0xFF, 'a', 'b'});
             o.put(0, 1); o.put(1, 2); fixedSym(o, 258); o.code(1, 5); fixedSym(o, 256);
             Dyn d = dynHeader(o, true, 258, 2, concat(litLengths(258, {{'c', 2}, {256, 2}, {257, 1}}), {1, 1}));
             o.code(d.lc['c'], 2); o.code(d.lc[257], 1); o.code(d.dc[1], 1); o.code(d.lc[256], 2);
         },
         64, 0, "abababcbcb"},
    };
    for (const InfCase& c : cases) {
        BitOut o;
        c.build(o);
        Bytes out(c.cap + 1, 0xEE);
        // A marker value: a failed call must leave the length as it was.
        size_t len = 777;
        int rc = pngInflate(o.b.data(), o.b.size(), out.data(), c.cap, &len);
        EXPECT_EQ(rc, c.rc) << c.name;
        if (rc == 0) {
            EXPECT_EQ(std::string(out.begin(), out.begin() + long(len)), c.out) << c.name;
        } else {
            EXPECT_EQ(len, 777u) << c.name;
        }
    }
}

// Streams from the reference compressor at every level and strategy, raw and
// zlib-wrapped, plus zopfli's: all decode to the source bytes.
TEST(Inflate, ReadsPythonZlibAndZopfliStreams) {
    std::string py = codec_test::pythonWith("zlib");
    if (py.empty()) GTEST_SKIP() << "python3 with zlib not found";
    codec_test::TempDir dir;
    struct Source {
        const char* name;
        Bytes data;
    };
    std::string text;
    for (int i = 0; i < 4000; i++) text += "line " + std::to_string(i * 7 % 113) + " of the quick brown fox\n";
    // Zeros give long runs of matches, while noise hardly compresses and, at 70000 bytes, is too
    // long for one stored block of at most 65535.
    std::vector<Source> sources = {
        {"empty", {}},
        {"one", {'z'}},
        {"text", Bytes(text.begin(), text.end())},
        {"zeros", Bytes(300000, 0)},
        {"noise", codec_test::noise(70000, 3)},
        {"photo", codec_test::indexedImage(codec_test::IMG_PHOTO, 640, 200, 8, 9)},
    };
    for (const Source& s : sources) codec_test::writeFile(dir.file(s.name), s.data);
    // Ten levels, five strategies and three window settings make 150 streams for each source.
    // Negative window bits ask zlib for raw data without header or trailer. Each printed line
    // names the source, the stream file and its kind, and the loop below reads these three fields
    // back.
    const char* script = R"(
import sys, zlib, os
d = sys.argv[1]
for name in sys.argv[2:]:
    data = open(os.path.join(d, name), 'rb').read()
    for level in range(10):
        for sname in ('DEFAULT', 'FILTERED', 'HUFFMAN_ONLY', 'RLE', 'FIXED'):
            strat = getattr(zlib, 'Z_' + sname + ('_STRATEGY' if sname == 'DEFAULT' else ''))
            for wbits, kind in ((-15, 'raw'), (15, 'zlib'), (-9, 'raw')):
                c = zlib.compressobj(level, zlib.DEFLATED, wbits, 9, strat)
                out = c.compress(data) + c.flush()
                fn = '%s.%d.%s.%d.%s' % (name, level, sname, wbits, kind)
                open(os.path.join(d, fn), 'wb').write(out)
                print(name, fn, kind)
)";
    codec_test::writeFile(dir.file("gen.py"), std::string(script));
    std::string list, cmd = py + " " + dir.file("gen.py") + " " + dir.path;
    for (const Source& s : sources) cmd += std::string(" ") + s.name;
    ASSERT_EQ(codec_test::run(cmd, &list), 0) << list;
    // Without zopfli the test goes on with the zlib streams alone.
    if (codec_test::haveTool("zopfli"))
        for (const Source& s : sources) {
            std::string fn = std::string(s.name) + ".zopfli";
            ASSERT_EQ(codec_test::run("zopfli --deflate --i5 -c " + dir.file(s.name) + " > " + dir.file(fn)), 0);
            list += std::string(s.name) + " " + fn + " raw\n";
        }
    std::istringstream lines(list);
    std::string src, fn, kind;
    int checked = 0;
    while (lines >> src >> fn >> kind) {
        Bytes want = codec_test::readFile(dir.file(src));
        Bytes z = codec_test::readFile(dir.file(fn));
        // Only the two header bytes are skipped. The four trailer bytes stay in the input, and the
        // inflater must stop at the final block in spite of them.
        size_t skip = kind == "zlib" ? 2 : 0;
        Bytes out(want.size());
        size_t len = 0;
        ASSERT_EQ(pngInflate(z.data() + skip, z.size() - skip, out.data(), out.size(), &len), 0) << fn;
        ASSERT_EQ(len, want.size()) << fn;
        ASSERT_EQ(out, want) << fn;
        if (kind == "zlib") {
            // The trailer holds the Adler-32 of the uncompressed data in big-endian order.
            EXPECT_EQ(adler32Of(out.data(), len), beU32(z.data() + z.size() - 4)) << fn;
        }
        // One byte less room must fail rather than write past the buffer.
        if (!want.empty()) {
            Bytes small(want.size() - 1);
            EXPECT_EQ(pngInflate(z.data() + skip, z.size() - skip, small.data(), small.size(), &len), -1) << fn;
        }
        // A stream cut in half never reaches its final block.
        if (z.size() - skip > 8) {
            // The size test above keeps the cut inside the compressed data even when a 4-byte
            // trailer is counted in. With 9 bytes, 5 are data and 4 are kept; with 8, the half
            // would hold all 4 data bytes and could decode.
            size_t half = (z.size() - skip) / 2;
            EXPECT_EQ(pngInflate(z.data() + skip, half, out.data(), out.size(), &len), -1) << fn;
        }
        checked++;
    }
    // Six sources with 150 zlib streams each; zopfli's come on top. Without this count, a listing
    // that broke off early would pass unnoticed.
    EXPECT_GE(checked, 6 * 150);
}

}  // namespace
