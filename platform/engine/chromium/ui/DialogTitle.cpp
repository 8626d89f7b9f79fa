#include "platform/engine/chromium/ui/DialogTitle.h"

#include "platform/engine/chromium/ui/UiText.h"

namespace {

// host[:port] of an http(s) URL, empty for any other.
std::string WebHost(const std::string& url)
{
    size_t start = url.rfind("http://", 0) == 0 ? 7 : url.rfind("https://", 0) == 0 ? 8 : 0;
    if (start == 0)
        return std::string();
    size_t end = url.find_first_of("/?#", start);
    std::string host = url.substr(start, end == std::string::npos ? std::string::npos : end - start);
    // The path is already cut off, so an @ in it plays no part; u:p@host:81 gives host:81.
    size_t at = host.rfind('@'); // user:password@ is nobody's name
    return at == std::string::npos ? host : host.substr(at + 1);
}

} // namespace

std::string DialogTitle(const std::string& frameUrl, const std::string& pageUrl)
{
    std::string host = WebHost(frameUrl);
    const UiText text = UiText::Desktop();
    if (host.empty())
        return text(UiWord::ThisPageSays);
    std::string pageHost = WebHost(pageUrl);
    if (!pageHost.empty() && pageHost != host)
        return text(UiWord::EmbeddedPageSays, host);
    return text(UiWord::HostSays, host);
}
