// GoogleTest entry point shared by every test program.
//
// Tests that need X (window system, engine, end to end) are tied to the
// ctest fixture that starts a private Xvfb; the fixture writes its display
// number into the file named by ZUMBRA_TEST_DISPLAY_FILE. Pointing DISPLAY
// at it here keeps every test off the developer's own display.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>

namespace {

void UseTestDisplay()
{
    const char* file = std::getenv("ZUMBRA_TEST_DISPLAY_FILE");
    if (!file)
        return;
    std::ifstream in(file);
    std::string number;
    if (in >> number && !number.empty()) {
        std::string display = ":" + number;
        setenv("DISPLAY", display.c_str(), 1);
    } else {
        // Listing the tests at build time needs no display; running them does.
        unsetenv("DISPLAY");
    }
}

// The engine layer's own windows speak the desktop's language and the
// tests read their English words: every test program runs with the C
// locale's messages (the character set is left as it was).
void UseEnglishWords()
{
    if (const char* all = std::getenv("LC_ALL"); all && *all) {
        setenv("LC_CTYPE", all, 1);
        unsetenv("LC_ALL");
    }
    unsetenv("LANGUAGE");
    setenv("LC_MESSAGES", "C", 1);
}

} // namespace

int main(int argc, char** argv)
{
    UseTestDisplay();
    UseEnglishWords();
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
