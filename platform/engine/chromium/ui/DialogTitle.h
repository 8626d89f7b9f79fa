// The title of a page's dialog, naming who asks as desktop Chromium does:
// "<host> says" for a web page, "An embedded page at <host> says" for a
// frame of another host inside it, "This page says" for a page without a
// host (data:, about:, files).
#pragma once

#include <string>

std::string DialogTitle(const std::string& frameUrl, const std::string& pageUrl);
