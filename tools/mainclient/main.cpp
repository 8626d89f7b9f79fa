// mainclient: the main-client stand-in (usage in StandInOptions.cpp).
#include "tools/mainclient/SessionCommand.h"
#include "tools/mainclient/StandInOptions.h"
#include "tools/mainclient/StandInSession.h"

#include <iostream>

int main(int argc, char** argv)
{
    using namespace mainclient;
    ParsedOptions parsed = ParseStandInOptions(argc, argv);
    // A parse error wins over the help switch, and goes to standard error because standard output
    // carries the events.
    if (!parsed.error.empty()) {
        std::cerr << "mainclient: " << parsed.error << "\n";
        return kExitUsage;
    }
    if (parsed.options.help) {
        std::cout << UsageText();
        return kExitOk;
    }
    // Returns before a session exists, so checking a file needs no display and launches nothing.
    if (parsed.options.checkOnly)
        return CheckSession(parsed.options.sessionFile, std::cerr) ? kExitOk : kExitUsage;
    StandInSession session(std::move(parsed.options), std::cout);
    return session.Run();
}
