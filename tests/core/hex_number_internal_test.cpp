// HexNumber (common/hex_number.h), the hex reading of the stand-in's registry file and
// profile blocks: the whole text, digits only, within the count and the type.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>

#include "common/hex_number.h"

namespace {

TEST(HexNumber, ReadsTheWholeTextAsDigitsOfEitherCaseAndNothingElse) {
    const struct {
        const char* text;
        size_t mostDigits;
        std::optional<uint32_t> value;
    } cases[] = {
        {"0", 8, 0u},
        {"DEADbeef", 8, 0xDEADBEEFu},
        {"ffffffff", 8, 0xFFFFFFFFu},
        {"000000001", 8, std::nullopt},  // more digits than allowed, whatever their value
        {"1f", 1, std::nullopt},
        {"", 8, std::nullopt},
        {"+1", 8, std::nullopt},
        {"-1", 8, std::nullopt},
        {"0x1", 8, std::nullopt},
        {" 1", 8, std::nullopt},
        {"1 ", 8, std::nullopt},
        {"1g", 8, std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(HexNumber<uint32_t>(c.text, c.mostDigits), c.value)
            << '"' << c.text << "\" in at most " << c.mostDigits << " digits";
    }
}

TEST(HexNumber, TakesAsManyDigitsAsTheTypeHoldsAndNoValueBeyondIt) {
    EXPECT_EQ(HexNumber<uint8_t>("Ab"), uint8_t{0xAB});
    EXPECT_EQ(HexNumber<uint8_t>("100"), std::nullopt) << "two digits for a byte";
    EXPECT_EQ(HexNumber<uint8_t>("100", 3), std::nullopt) << "a value the type does not hold";
    EXPECT_EQ(HexNumber<uint64_t>("8000000000000000"), uint64_t{1} << 63);
}

}  // namespace
