#include "shell/LocalTimeZone.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace {

constexpr char kLocalTimeLink[] = "/etc/localtime";
constexpr char kZoneInfoFolder[] = "zoneinfo/";
// Where the C runtime looks up a zone name.
constexpr char kSystemZoneFolder[] = "/usr/share/zoneinfo/";

} // namespace

std::optional<std::string> ZoneNameOfLink(const std::string& linkTarget)
{
    const std::size_t folder = linkTarget.rfind(kZoneInfoFolder);
    if (folder == std::string::npos)
        return std::nullopt;
    std::string name = linkTarget.substr(folder + sizeof kZoneInfoFolder - 1);
    if (name.empty() || name.front() == '/' || name.find("..") != std::string::npos)
        return std::nullopt;
    return name;
}

void PinLocalTimeZone()
{
    if (std::getenv("TZ") || std::getenv("TZDIR"))
        return;
    std::error_code error;
    const std::filesystem::path target = std::filesystem::read_symlink(kLocalTimeLink, error);
    if (error)
        return;
    const std::optional<std::string> name = ZoneNameOfLink(target.string());
    // The name must lead the C runtime to the very file the link leads to; a
    // name it cannot find would mean UTC.
    if (name && std::filesystem::equivalent(std::string(kSystemZoneFolder) + *name, kLocalTimeLink, error))
        setenv("TZ", name->c_str(), 0);
}
