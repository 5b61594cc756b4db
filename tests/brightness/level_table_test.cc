#include "brightness/level_table.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

#include "brightness/errors.h"

namespace brightness {
namespace {

struct FactorCase {
  std::string text;
  double factor;  // the single-precision value, written exactly
};

TEST(BrightnessFactorFromTextTest, ReadsTheLeadingNumberOverOneHundred) {
  const FactorCase cases[] = {
      {"150", 1.5},
      {"100", 1.0},
      {"50", 0.5},
      {"29", 0.28999999165534973},
      {"150abc", 1.5},
      {"0", 0.0},
      {"-50", -0.5},
      {"abc", 0.0},
      {"", 0.0},
      {"-", 0.0},
      {".", 0.0},
      {"+150", 1.5},
      {"  150", 1.5},
      {"\t150", 1.5},
      {"150 %", 1.5},
      {"1.5e3", 0.015},  // no exponent: reading stops at the e
      {"&H10", 0.0},     // no radix prefix
      {"1 50", 0.01},    // no blanks inside a number
      {".5", 0.005},
      {"5.", 0.05},
      {"12,5", 0.12},  // the full stop is the only decimal mark
      {"10000000000", 1e8},
  };
  for (const FactorCase& c : cases) {
    EXPECT_EQ(BrightnessFactorFromText(c.text), static_cast<float>(c.factor))
        << '"' << c.text << '"';
  }
}

TEST(BrightnessFactorFromTextTest, FactorIsTheSingleQuotientOfTheSinglePercentage) {
  for (int percent = -1000; percent <= 1000; ++percent) {
    const float expected = static_cast<float>(percent) / 100.0f;
    EXPECT_EQ(BrightnessFactorFromText(std::to_string(percent)), expected) << percent;
  }
}

TEST(BrightnessFactorFromTextTest, TenThousandDigitsReadCorrectlyRounded) {
  // 10^-9999 is far below the smallest double and reads as 0.
  std::string tiny = "0.";
  tiny.append(9998, '0');
  tiny.push_back('1');
  EXPECT_EQ(BrightnessFactorFromText(tiny), 0.0f);

  // 150.000...0001: the tail is far below half an ulp of a double.
  std::string long_150 = "150.";
  long_150.append(9995, '0');
  long_150.push_back('1');
  EXPECT_EQ(BrightnessFactorFromText(long_150), 1.5f);

  // One third written with 10,000 threes: to double, then to single.
  std::string third = "0.";
  third.append(10000, '3');
  EXPECT_EQ(BrightnessFactorFromText(third), static_cast<float>(1.0 / 3.0) / 100.0f);
}

TEST(BrightnessFactorFromTextTest, RoundsToDoubleThenToSingle) {
  // Halfway between the singles 1 and 1 + 2^-23, plus a tail that a double
  // cannot hold: the double is exactly the halfway point, which rounds to even.
  EXPECT_EQ(BrightnessFactorFromText("1.00000005960464477539062500000000001"), 1.0f / 100.0f);
}

TEST(BrightnessFactorFromTextTest, NumbersBeyondSinglePrecisionOverflow) {
  const std::string beyond[] = {
      "1" + std::string(39, '0'),
      "-1" + std::string(39, '0'),
      "1" + std::string(400, '0'),  // beyond double as well
      "340282357000000000000000000000000000000",
  };
  for (const std::string& text : beyond) {
    EXPECT_THROW(static_cast<void>(BrightnessFactorFromText(text)), OverflowError) << text.size();
  }
  // The largest single still converts.
  EXPECT_EQ(BrightnessFactorFromText("340282346638528859811704183484516925440"),
            std::numeric_limits<float>::max() / 100.0f);
}

TEST(BrightnessFactorFromTextTest, OverflowMessageQuotesTheTextShortened) {
  const std::string text = "1" + std::string(10000, '0');
  try {
    static_cast<void>(BrightnessFactorFromText(text));
    FAIL() << "no overflow";
  } catch (const OverflowError& error) {
    const std::string message = error.what();
    EXPECT_NE(message.find("too large"), std::string::npos) << message;
    EXPECT_NE(message.find("\"100000"), std::string::npos) << message;
    EXPECT_LT(message.size(), 200u) << message;
  }
}

// The table computed independently, in long double.
BrightnessTable ReferenceTable(float factor) {
  BrightnessTable table{};
  for (int i = 0; i < 256; ++i) {
    const long double level = std::floor(static_cast<long double>(i) * factor);
    table[static_cast<size_t>(i)] = static_cast<int32_t>(std::clamp(level, 0.0L, 255.0L));
  }
  return table;
}

TEST(BuildBrightnessTableTest, EntriesForTheGivenTexts) {
  struct Entry {
    const char* text;
    int index;
    int32_t level;
  };
  const Entry entries[] = {
      {"150", 1, 1},     {"150", 3, 4},     {"150", 169, 253}, {"150", 170, 255},
      {"150", 255, 255}, {"150", 100, 150}, {"150", 101, 151}, {"150", 200, 255},
      {"50", 255, 127},  {"29", 100, 28},   {"29", 255, 73},   {"101", 100, 100},
      {"255", 100, 254}, {"0.5", 200, 0},   {"0.5", 201, 1},   {"0.5", 255, 1},
  };
  for (const Entry& e : entries) {
    const BrightnessTable table = BuildBrightnessTable(BrightnessFactorFromText(e.text));
    EXPECT_EQ(table[static_cast<size_t>(e.index)], e.level) << e.text << " entry " << e.index;
  }
}

TEST(BuildBrightnessTableTest, EveryEntryMatchesTheWideFormula) {
  for (const char* text : {"150", "100", "50", "29", "101", "255", "0.5", "0", "-50", "abc", "",
                           "33.3", "999", "12345"}) {
    const float factor = BrightnessFactorFromText(text);
    EXPECT_EQ(BuildBrightnessTable(factor), ReferenceTable(factor)) << text;
  }
}

TEST(BuildBrightnessTableTest, ShapesOfWholeTables) {
  const BrightnessTable identity = BuildBrightnessTable(1.0f);
  const BrightnessTable zeros = BuildBrightnessTable(-0.5f);
  const BrightnessTable x15 = BuildBrightnessTable(1.5f);
  for (int32_t i = 0; i < 256; ++i) {
    const auto at = static_cast<size_t>(i);
    EXPECT_EQ(identity[at], i);
    EXPECT_EQ(zeros[at], 0);
    EXPECT_EQ(x15[at], i >= 170 ? 255 : i * 3 / 2);
  }
  EXPECT_EQ(BuildBrightnessTable(0.0f), BrightnessTable{});
  EXPECT_EQ(BuildBrightnessTable(-0.0f), BrightnessTable{});
  EXPECT_EQ(BuildBrightnessTable(-std::numeric_limits<float>::denorm_min()), BrightnessTable{});
}

// The overflow that building the table raises: the entry it stopped at and
// its message; entry -2 when there was none.
struct TableOverflow {
  int first_level = -2;
  BrightnessRangeError::Side side = BrightnessRangeError::Side::kTooLarge;
  std::string message;
};
TableOverflow OverflowOf(float factor) {
  try {
    static_cast<void>(BuildBrightnessTable(factor));
  } catch (const BrightnessRangeError& error) {
    return {error.first_level(), error.side(), error.what()};
  }
  return {};
}

TEST(BuildBrightnessTableTest, OverflowAtTheFirstProductBeyond32Bits) {
  // 21 * 1e8 fits, 22 * 1e8 exceeds 2^31 - 1.
  EXPECT_EQ(OverflowOf(1e8f).first_level, 22);

  // (2^31 - 1) / 255 = 8421504.996...; singles there are whole numbers.
  const float largest = 8421504.0f;
  const float next = 8421505.0f;
  ASSERT_EQ(std::nextafter(largest, 1e9f), next);
  ASSERT_EQ(static_cast<float>(kLargestFactor), largest);
  BrightnessTable table{};
  ASSERT_NO_THROW(table = BuildBrightnessTable(largest));
  EXPECT_EQ(table[0], 0);
  for (size_t i = 1; i < 256; ++i) EXPECT_EQ(table[i], 255) << i;
  EXPECT_EQ(OverflowOf(next).first_level, 255);

  // Negative factors overflow at the same magnitudes, on the other side.
  EXPECT_NO_THROW(static_cast<void>(BuildBrightnessTable(-largest)));
  EXPECT_EQ(OverflowOf(-next).first_level, 255);
  EXPECT_EQ(OverflowOf(-next).side, BrightnessRangeError::Side::kTooFarBelowZero);
  EXPECT_EQ(OverflowOf(next).side, BrightnessRangeError::Side::kTooLarge);

  for (const float odd :
       {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
        -std::numeric_limits<float>::infinity()}) {
    EXPECT_EQ(OverflowOf(odd).first_level, 0) << odd;
  }
  EXPECT_EQ(OverflowOf(-std::numeric_limits<float>::infinity()).side,
            BrightnessRangeError::Side::kTooFarBelowZero);
}

// The range the messages give is exactly what works, read from a text.
TEST(BuildBrightnessTableTest, EveryPercentageOfTheGivenRangeWorks) {
  EXPECT_EQ(kLargestPercentage, 842'150'400);
  for (const char* text : {"842150400", "-842150400", "842150400.0001"}) {
    EXPECT_NO_THROW(static_cast<void>(BuildBrightnessTable(BrightnessFactorFromText(text))))
        << text;
  }
  // The next single percentages beyond it.
  for (const char* text : {"842150464", "-842150464"}) {
    EXPECT_THROW(static_cast<void>(BuildBrightnessTable(BrightnessFactorFromText(text))),
                 BrightnessRangeError)
        << text;
  }
}

// The messages of both overflows: what was typed (or nothing, when only the
// factor is known), the side in words, the range in grouped percent, and no
// number the user did not type.
TEST(BrightnessRangeMessageTest, SaysWhatWasTypedAndWhatWorks) {
  using Side = BrightnessRangeError::Side;
  const std::string range = " Type a percentage from -842,150,400 % to 842,150,400 %.";
  const struct {
    std::string typed;
    Side side;
    std::string message;
  } cases[] = {
      {"99999999999", Side::kTooLarge, "The brightness \"99999999999\" is too large."},
      {"-99999999999", Side::kTooFarBelowZero,
       "The brightness \"-99999999999\" is too far below zero."},
      {" \t 1e400 %", Side::kTooLarge, "The brightness \"1e400 %\" is too large."},
      {"", Side::kTooLarge, "The brightness is too large."},
      {"", Side::kTooFarBelowZero, "The brightness is too far below zero."},
      // 24 characters are kept, the 25th and on become an ellipsis.
      {std::string(24, '9'), Side::kTooLarge,
       "The brightness \"" + std::string(24, '9') + "\" is too large."},
      {std::string(25, '9'), Side::kTooLarge,
       "The brightness \"" + std::string(24, '9') + "\u2026\" is too large."},
      // Characters, not bytes: a two-byte character is never cut in half.
      {std::string(23, '9') + "\u00e9\u00e9", Side::kTooLarge,
       "The brightness \"" + std::string(23, '9') + "\u00e9\u2026\" is too large."},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(BrightnessRangeMessage(c.typed, c.side), c.message + range) << c.typed;
  }
}

TEST(BrightnessRangeMessageTest, BothOverflowsOfATypedTextSayItsSide) {
  using Side = BrightnessRangeError::Side;
  const struct {
    std::string text;
    Side side;
    int first_level;
  } cases[] = {
      {"1" + std::string(39, '0'), Side::kTooLarge, -1},
      {"-1" + std::string(39, '0'), Side::kTooFarBelowZero, -1},
      {"1" + std::string(38, '0'), Side::kTooLarge, 1},  // a single near 10^36
      {"-99999999999", Side::kTooFarBelowZero, 3},
  };
  for (const auto& c : cases) {
    try {
      static_cast<void>(BuildBrightnessTable(BrightnessFactorFromText(c.text)));
      ADD_FAILURE() << "no overflow for " << c.text;
    } catch (const BrightnessRangeError& error) {
      EXPECT_EQ(error.side(), c.side) << c.text;
      EXPECT_EQ(error.first_level(), c.first_level) << c.text;
      // Only the conversion knows the text; the table quotes nothing.
      EXPECT_EQ(error.what(), BrightnessRangeMessage(c.first_level < 0 ? c.text : "", c.side))
          << c.text;
    }
  }
}

TEST(ByteMeTest, ClampsToALevel) {
  const std::pair<int32_t, int32_t> cases[] = {
      {256, 255},
      {255, 255},
      {0, 0},
      {-1, 0},
      {128, 128},
      {std::numeric_limits<int32_t>::min(), 0},
      {std::numeric_limits<int32_t>::max(), 255},
  };
  for (const auto& [in, out] : cases) {
    int32_t temp_var = in;
    ByteMe(temp_var);
    EXPECT_EQ(temp_var, out) << in;
  }
}

}  // namespace
}  // namespace brightness
