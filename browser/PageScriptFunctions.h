// CPageScriptFunctions: the vocabulary of functions a page calls into the
// host by name. Most relay the call to the main client as one fixed-size
// event record built from the text arguments; "js_close", "onclipboard" and
// "js_getcurtime" act here. Names match exactly (whole text, case
// included); an unknown name does nothing. Runs on the engine UI thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class IPageScriptHost;

class CPageScriptFunctions {
public:
    // Always 1; what the page gets back is the main client's business.
    static int Call(
        IPageScriptHost& host, const std::u16string& strName, const std::vector<std::u16string>& args);

    // The server time, seconds: the launch value plus whole seconds run.
    static uint32_t ServerTimeNow();
};
