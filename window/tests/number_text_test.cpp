// Number text and the 8-bit code page, under a locale whose decimal
// separator is a comma and which groups thousands.
#include "number_text.h"

#include <gtest/gtest.h>

#include <QLocale>
#include <clocale>
#include <cstdint>
#include <limits>

#include "code_page.h"

namespace {

// Each test runs with both Qt's default locale and the C library's numeric locale set to German,
// so the expected texts (a point as the decimal separator, no thousands grouping) show that
// numberText takes neither the comma nor the grouping from the locale.
class CommaLocale : public ::testing::Test {
  protected:
    // setlocale returns null for a name the system lacks, so the loop stops at the first name that
    // exists; if none does, LC_NUMERIC is left as it was.
    void SetUp() override {
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        // The C library's numeric locale too, where the system has it.
        for (const char *name : {"de_DE.UTF-8", "de_DE.utf8", "de_DE"})
            if (std::setlocale(LC_NUMERIC, name)) break;
    }
    // Both locales go back to C, so later tests in the same process see no German formatting.
    void TearDown() override {
        QLocale::setDefault(QLocale::c());
        std::setlocale(LC_NUMERIC, "C");
    }
};

}  // namespace

TEST_F(CommaLocale, Integers) {
    // A value of zero or more gets a leading space where a minus would stand: 45 gives " 45",
    // while -1 gives "-1"; the two limits cover the whole int32 range.
    const std::pair<std::int32_t, const char *> table[] = {
        {0, " 0"},
        {45, " 45"},
        {-1, "-1"},
        {1234567, " 1234567"},
        {std::numeric_limits<std::int32_t>::max(), " 2147483647"},
        {std::numeric_limits<std::int32_t>::min(), "-2147483648"},
    };
    for (const auto &[value, text] : table) EXPECT_EQ(talvex::numberText(value), text) << value;
}

TEST_F(CommaLocale, Fractions) {
    // Some worked cases: 2/3 gives 0.666667 and 1234.5678 gives 1234.57. Yet 123456789 keeps all
    // nine digits, 0.0000123456789 stays positional as 0.0000123457, 1e-12 and 2.5e20 switch to an
    // exponent, and -0.0 shows as " 0".
    const std::pair<double, const char *> table[] = {
        {0.025, " 0.025"},
        {0.0, " 0"},
        {-0.0, " 0"},
        {2.0 / 3.0, " 0.666667"},
        {0.000015, " 0.000015"},
        {0.0000123456789, " 0.0000123457"},
        {1234.5678, " 1234.57"},
        {123456789.0, " 123456789"},
        {3.0, " 3"},
        {-0.5, "-0.5"},
        {1e-12, " 1e-12"},
        {2.5e20, " 2.5e+20"},
    };
    for (const auto &[value, text] : table) EXPECT_EQ(talvex::numberText(value), text) << value;
}

TEST(CodePage, WesternBytes) {
    const std::pair<unsigned char, char16_t> table[] = {
        {0x41, u'A'},   {0x7F, 0x7F},   {0x80, 0x20AC}, {0x81, 0x81}, {0x8A, 0x0160},
        {0x96, 0x2013}, {0x9F, 0x0178}, {0xA0, 0xA0},   {0xE9, 0xE9}, {0xFF, 0xFF},
    };
    // The byte is streamed as an int, so a failure names it as a number rather than as a possibly
    // unprintable char.
    for (const auto &[byte, character] : table)
        EXPECT_EQ(talvex::westernCharacter(byte), character) << int(byte);
}
