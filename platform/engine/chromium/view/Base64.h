// Base64 text (the DevTools protocol's binary fields) to bytes; characters
// outside the alphabet are skipped.
#pragma once

#include <string>
#include <string_view>

std::string DecodeBase64(std::string_view text);
