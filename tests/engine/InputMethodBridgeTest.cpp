// The input-method bridge's reading of the page's caret reports: a page can
// call the binding with anything, and whatever the shape, nothing throws and
// nothing reaches the page. (What well-formed reports do is seen against a
// real input method in InputMethodTest.)
#include "platform/engine/chromium/view/InputMethodBridge.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(InputMethodBridge, caret_reports_of_a_wrong_shape_are_dropped_without_throwing)
{
    std::vector<std::string> sent;
    // A window id that is no window of ours: the window layer refuses it.
    InputMethodBridge bridge(0x7ffffff0, [&](const std::string& method, Json) { sent.push_back(method); });
    const char* reports[] = {
        "null",
        "[]",
        "\"caret\"",
        "{}",
        R"({"k":"caret"})",
        R"({"k":"caret","e":"yes","f":1})",
        R"({"k":"caret","e":true})",
        R"({"k":"caret","e":true,"f":"2"})",
        R"({"k":"caret","e":true,"f":3,"x":"10","y":1,"w":1,"h":1})",
        R"({"k":"caret","e":true,"f":4,"x":1e300,"y":-1e300,"w":-5,"h":1e20})",
        R"({"k":"caret","e":true,"f":5,"x":{},"y":[],"w":null,"h":true})",
        R"({"k":"caret","e":false,"f":1.5e308})",
    };
    for (const char* report : reports)
        EXPECT_NO_THROW(bridge.OnPageReport(Json::parse(report))) << report;
    EXPECT_NO_THROW(bridge.OnComposition(12345));
    EXPECT_TRUE(sent.empty());
}

} // namespace
