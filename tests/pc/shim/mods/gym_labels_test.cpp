// The gym's intensity labels: the stored label's number becomes the cost,
// right-aligned in the field the label reserves.
#include "pc/gym_labels.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Labels are written here as text: 'A'-'Z' stand for themselves, '_' for one
// space byte 0x01 and '0'-'9' for the numeral codes 0x04-0x0D.
std::string encode(const std::string& text) {
    std::string out;
    for (char c : text) out += c == '_' ? '\x01' : (c >= '0' && c <= '9') ? (char)(0x04 + (c - '0')) : c;
    return out;
}

std::string decode(const uint8_t* bytes, int32_t len) {
    std::string out;
    for (int32_t i = 0; i < len; i++) {
        const uint8_t c = bytes[i];
        out += c == 0x01 ? '_' : (c >= 0x04 && c <= 0x0D) ? (char)('0' + (c - 0x04)) : (char)c;
    }
    return out;
}

struct LabelCase {
    const char* entry;
    int32_t cost, cap;
    const char* expected;  // null: refused (0)
};

TEST(GymLabels, FormatsTheCostIntoTheStoredField) {
    const LabelCase cases[] = {
        {"LOW____1", 1, 32, "LOW____1"},     // two space pairs and 1
        {"LOW____1", 10, 32, "LOW__10"},     // one pair and 10
        {"LOW____1", 100, 32, "LOW__100"},   // the field is exceeded: one pair stays
        {"LOW____1", 0, 32, "LOW____0"},
        {"LOW____1", -5, 32, "LOW____0"},    // a negative cost counts as 0
        {"LOW1", 25, 32, "LOW25"},           // no space pair: none written
        {"", 1, 32, nullptr},                // empty entry
        {"LOW__", 1, 32, nullptr},           // no trailing numeral
        {"LOW__5X", 1, 32, nullptr},
        {"999", 7, 32, "____7"},             // numerals only: empty prefix, the field kept
        {"_5", 12, 32, "_12"},               // one byte before the number is prefix
        {"A___5", 3, 32, "A___3"},           // an odd space byte stays in the prefix
        {"LOW____1", 1, 9, "LOW____1"},      // 8 bytes and the zero fit 9
        {"LOW____1", 1, 8, nullptr},         // a cap too small
        {"LOW____1", 1, -1, nullptr},
        {"X1", 2147483647, 32, "X2147483647"},
    };
    for (const LabelCase& c : cases) {
        SCOPED_TRACE(std::string(c.entry) + " cost " + std::to_string(c.cost));
        const std::string entry = encode(c.entry);
        uint8_t out[40];
        memset(out, 0xEE, sizeof out);
        const int32_t len = gymLabelFormat((const uint8_t*)entry.c_str(), c.cost, out, c.cap);
        if (!c.expected) {
            EXPECT_EQ(0, len);
            EXPECT_EQ(0xEE, out[0]);  // nothing written
            continue;
        }
        ASSERT_GT(len, 0);
        EXPECT_EQ(std::string(c.expected), decode(out, len));
        EXPECT_EQ(0, out[len]);
        EXPECT_EQ(0xEE, out[len + 1]);
    }
}

}  // namespace
