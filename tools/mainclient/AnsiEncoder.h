// Turns UTF-8 text into the code page that stands for the system's ANSI
// code page, the encoding of the URL and HTML commands. It reads the same
// setting as the web process ($ZUMBRA_ANSI_CODEPAGE, else the locale's
// codeset) so that both sides agree on the bytes.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace mainclient {

class AnsiEncoder {
public:
    // `codePage` is an iconv name; empty means the configured one.
    explicit AnsiEncoder(std::string codePage = {});

    const std::string& CodePage() const { return m_codePage; }

    // The text in the code page, or nothing when a character has no form there.
    std::optional<std::string> Encode(std::string_view utf8) const;

    static std::string ConfiguredCodePage();

private:
    std::string m_codePage;
};

} // namespace mainclient
