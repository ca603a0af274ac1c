/*
 * Checks that readClassicNumber reads a word as the C library does in the "C" locale, whatever
 * locale is active. Fixed and random words are compared with strtod_l, down to the sign of zero.
 * The last test switches the thread to a comma-decimal locale, found or built by commaLocale, and
 * reads numbers directly and through Tokenizer and Expression; it is skipped when no such locale
 * can be had.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <limits>
#include <locale.h>
#include <random>
#include <string>
#include <unistd.h>

// Present when the leak checker is linked in (whether or not this file is instrumented).
extern "C" __attribute__((weak)) void __lsan_disable();
extern "C" __attribute__((weak)) void __lsan_enable();

#include "expression/expression.h"
#include "expression/number.h"
#include "expression/tokenizer.h"

namespace om {
namespace {

// The C library's reading in the classic locale, as the reference.
double classicStrtod(const std::string& word)
{
    // Created on the first call and kept for the rest of the run, as the random test comes here up
    // to 50000 times.
    static locale_t classic = newlocale(LC_ALL_MASK, "C", nullptr);
    return strtod_l(word.c_str(), nullptr, classic);
}

void expectSameBits(double expected, double actual, const std::string& word)
{
    if (std::isnan(expected)) {
        EXPECT_TRUE(std::isnan(actual)) << "'" << word << "' gave " << actual;
        return;
    }
    // 0.0 and -0.0 compare equal, so the sign is checked separately.
    EXPECT_EQ(expected, actual) << "'" << word << "'";
    EXPECT_EQ(std::signbit(expected), std::signbit(actual)) << "'" << word << "'";
}

TEST(NumberTest, ReadsLikeClassicAtof)
{
    // Reading stops at the first character that cannot continue the number: "1e+" gives 1, and
    // "0x" gives the 0 before the x. In hex, "0x.8" is 8/16 = 0.5 and "0x1p-2" is 1/4.
    const struct {
        const char* word;
        double expected;
    } cases[] = {
        {"2.5e1", 25}, {"3abc", 3}, {"3.5abc", 3.5}, {"X", 0}, {"abc", 0}, {"", 0},
        {"-5", -5}, {"+5", 5}, {"-", 0}, {"+-5", 0}, {"--5", 0}, {".5", 0.5}, {"5.", 5},
        {".", 0}, {"1e", 1}, {"1e+", 1}, {"1e-2x", 0.01}, {"1E2", 100}, {"\t 7", 7},
        {"1,5", 1}, {"0x10", 16}, {"0x", 0}, {"0x.8", 0.5}, {"0x1p-2", 0.25}, {"0xg", 0},
        {"1e400", std::numeric_limits<double>::infinity()}, {"-1e400", -std::numeric_limits<double>::infinity()},
        {"1e-400", 0}, {"-1e-400", -0.0}, {"4e-324", 4.9406564584124654e-324},
        {"inf", std::numeric_limits<double>::infinity()}, {"-Infinity", -std::numeric_limits<double>::infinity()},
        {"0.1", 0.1}, {"123456789012345678901234567890", 123456789012345678901234567890.0},
    };
    for (const auto& c : cases) {
        expectSameBits(c.expected, readClassicNumber(c.word), c.word);
        expectSameBits(classicStrtod(c.word), readClassicNumber(c.word), c.word);
    }
    EXPECT_TRUE(std::isnan(readClassicNumber("nan(12)")));
    EXPECT_TRUE(std::isnan(readClassicNumber("NaNx")));
}

TEST(NumberTest, MatchesTheCLibraryOnRandomWords)
{
    // Words from a small alphabet of the characters a number can hold.
    const char alphabet[] = "0123456789.eE+-xXpPaAfFinINty \t,";
    std::mt19937 random(12345);
    for (int i = 0; i < 50000; ++i) {
        // Lengths run from 0 to 11, so the empty word can come up too.
        std::string word(random() % 12, ' ');
        for (char& ch : word) ch = alphabet[random() % (sizeof alphabet - 1)];
        expectSameBits(classicStrtod(word), readClassicNumber(word), word);
        if (HasFailure()) return;
    }
}

struct LeakCheckPause {
    LeakCheckPause()
    {
        // An undefined weak function has a null address, so without this test the call would crash
        // when no leak checker is linked in.
        if (__lsan_disable) __lsan_disable();
    }
    ~LeakCheckPause()
    {
        if (__lsan_enable) __lsan_enable();
    }
};

// A comma-decimal locale: an installed one, else one compiled into a temporary
// directory when the system has the locale sources (LOCPATH points there).
locale_t commaLocale()
{
    const char* names[] = {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "fr_FR.utf8", "de_DE", "fr_FR"};
    for (const char* name : names)
        if (locale_t l = newlocale(LC_ALL_MASK, name, nullptr)) return l;
    // The process id keeps test processes that run at the same time from sharing a directory.
    const std::filesystem::path dir = std::filesystem::temp_directory_path() /
                                      ("ombrel-locale-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const std::string command = "localedef -i de_DE -f UTF-8 '" + (dir / "de_DE.UTF-8").string() + "' >/dev/null 2>&1";
    locale_t l = nullptr;
    if (std::system(command.c_str()) == 0) {
        const char* previous = std::getenv("LOCPATH");
        // Copied, because setenv may change the storage that getenv points to.
        const std::string saved = previous ? previous : "";
        ::setenv("LOCPATH", dir.c_str(), 1);
        {
            // The C library keeps a copy of the search path for good; not our leak.
            [[maybe_unused]] LeakCheckPause pause;
            l = newlocale(LC_ALL_MASK, "de_DE.UTF-8", nullptr);
        }
        if (previous) ::setenv("LOCPATH", saved.c_str(), 1);
        else ::unsetenv("LOCPATH");
    }
    // With an error code, remove_all reports a failed removal there instead of throwing.
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored); // the loaded locale stays mapped
    return l;
}

TEST(NumberTest, IgnoresTheProcessLocale)
{
    locale_t comma = commaLocale();
    if (!comma) GTEST_SKIP() << "no comma-decimal locale installed or buildable";
    // uselocale changes the calling thread's locale. The results are collected first and asserted
    // after the restore, so a failing ASSERT cannot leave the comma locale active for later tests.
    locale_t previous = uselocale(comma);
    const bool localeReadsComma = std::atof("1,5") == 1.5;
    Tokenizer t = makeOperatorTokenizer();
    t.addToken(variableX());
    const double half = t.lookup("2.5").value;
    const double comma15 = t.lookup("1,5").value;
    const double direct = readClassicNumber("-0.125e1");
    Expression e(t.split("x 2.5 *", " ").tokens());
    const double product = e.setVariable("x", 2).evaluate();
    // The order matters: a locale must not be freed while a thread still uses it.
    uselocale(previous);
    freelocale(comma);
    ASSERT_TRUE(localeReadsComma) << "the locale under test should read a comma";
    EXPECT_EQ(2.5, half);
    EXPECT_EQ(1, comma15);
    EXPECT_EQ(-1.25, direct);
    EXPECT_EQ(5, product);
}

} // namespace
} // namespace om
