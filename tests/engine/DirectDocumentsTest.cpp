// Which navigation a LoadString text belongs to. A text once stayed keyed by
// its URL until some request took it, so an overtaken one showed at the next
// load of that URL (a burst SET_HTML, LOAD_URL, SET_HTML, or a crash reload).
#include "platform/engine/chromium/page/DirectDocuments.h"

#include <gtest/gtest.h>

namespace {

constexpr int64_t kMain = 1;
constexpr int64_t kChild = 2;
const std::string kOrigin = "http://local.example.test/";

// Returns "(none)" when no text is held, so that a text that is empty would still look different
// from no text.
std::string Shown(DirectDocuments& documents, int64_t frame, const std::string& url = kOrigin)
{
    std::string html;
    return documents.TextFor(frame, url, html) ? html : "(none)";
}

TEST(DirectDocumentsTest, a_text_serves_its_own_navigation_until_that_commits)
{
    DirectDocuments documents;
    const std::string text = "<p>a</p>";
    // A null pointer in place of the text means a load without one. The returned number lets a
    // later answer be matched to this very navigation.
    uint64_t n = documents.Navigating(kMain, kOrigin, &text);
    EXPECT_EQ(Shown(documents, kMain), "<p>a</p>");
    EXPECT_EQ(Shown(documents, kMain), "<p>a</p>") << "a second request of the same navigation";
    // The URL must match as a whole; a query string added to it is enough to miss.
    EXPECT_EQ(Shown(documents, kMain, kOrigin + "?x=1"), "(none)");
    EXPECT_EQ(Shown(documents, kChild), "(none)");
    // The answer only ties the navigation to its loader. The text stays until a commit names that
    // same loader.
    documents.Answered(kMain, n, "loader-a", false);
    EXPECT_EQ(Shown(documents, kMain), "<p>a</p>");
    documents.Committed(kMain, "loader-a");
    EXPECT_EQ(Shown(documents, kMain), "(none)") << "a later load of the URL is the provider's";
}

TEST(DirectDocumentsTest, a_text_goes_when_something_overtakes_or_ends_its_navigation)
{
    const std::string a = "<p>a</p>";
    // Each step runs on a fresh object that already holds text a for the main frame, and left is
    // what that frame shows afterwards. The lambdas capture nothing, which lets them convert to
    // plain function pointers.
    const struct {
        const char* what;
        void (*step)(DirectDocuments&, uint64_t);
        std::string left;
    } cases[] = {
        { "another load of the frame",
            [](DirectDocuments& d, uint64_t) { d.Navigating(kMain, "http://other.test/", nullptr); }, "(none)" },
        { "another load of the same URL",
            [](DirectDocuments& d, uint64_t) { d.Navigating(kMain, kOrigin, nullptr); }, "(none)" },
        { "a later text",
            [](DirectDocuments& d, uint64_t) {
                // This string is gone when the lambda returns, yet its text is read afterwards, so
                // Navigating has to keep a copy of its own.
                const std::string later = "<p>b</p>";
                d.Navigating(kMain, kOrigin, &later);
            },
            "<p>b</p>" },
        { "a failed answer", [](DirectDocuments& d, uint64_t n) { d.Answered(kMain, n, "loader-a", true); },
            "(none)" },
        { "an answer after the commit",
            [](DirectDocuments& d, uint64_t n) {
                // The commit arrives before it is known which navigation the loader belongs to, so
                // it must be remembered for the answer to end the text.
                d.Committed(kMain, "loader-a");
                d.Answered(kMain, n, "loader-a", false);
            },
            "(none)" },
        { "the page asking for the URL itself",
            [](DirectDocuments& d, uint64_t) { d.PageNavigating(kMain, kOrigin); }, "(none)" },
        { "another frame's load", [](DirectDocuments& d, uint64_t) { d.Navigating(kChild, kOrigin, nullptr); },
            "<p>a</p>" },
        { "an earlier document's commit",
            [](DirectDocuments& d, uint64_t n) {
                // The text waits for loader-a, so the commit of a document that was already on its
                // way does not end it.
                d.Answered(kMain, n, "loader-a", false);
                d.Committed(kMain, "loader-earlier");
            },
            "<p>a</p>" },
        { "the page asking for another URL",
            [](DirectDocuments& d, uint64_t) { d.PageNavigating(kMain, "zumbrane://open"); }, "<p>a</p>" },
    };
    for (const auto& c : cases) {
        DirectDocuments documents;
        uint64_t n = documents.Navigating(kMain, kOrigin, &a);
        c.step(documents, n);
        EXPECT_EQ(Shown(documents, kMain), c.left) << c.what;
    }
}

TEST(DirectDocumentsTest, the_answer_of_an_overtaken_navigation_leaves_the_later_text_alone)
{
    DirectDocuments documents;
    const std::string a = "<p>a</p>";
    const std::string b = "<p>b</p>";
    uint64_t first = documents.Navigating(kMain, kOrigin, &a);
    documents.Navigating(kMain, "http://other.test/", nullptr);
    uint64_t third = documents.Navigating(kMain, kOrigin, &b);
    // A failure normally removes the text, but this number belongs to the first navigation, and
    // the text now held came with the third.
    documents.Answered(kMain, first, "loader-a", true);
    EXPECT_EQ(Shown(documents, kMain), "<p>b</p>");
    // The third navigation still ends in the usual way, so the late answer has not upset its
    // number either.
    documents.Answered(kMain, third, "loader-b", false);
    documents.Committed(kMain, "loader-b");
    EXPECT_EQ(Shown(documents, kMain), "(none)");
}

} // namespace
