/*
 * Holds at most one waiting text per frame, with one mutex over both maps. Navigating stores or
 * removes the text and numbers the navigation; Answered and Committed may come in either order,
 * and whichever is second removes the text when their loaders match. TextFor copies without
 * removing, so a repeated request is still served until then.
 */
#include "platform/engine/chromium/page/DirectDocuments.h"

uint64_t DirectDocuments::Navigating(int64_t frame, const std::string& url, const std::string* html)
{
    std::lock_guard lock(m_mutex);
    // Clear does not reset the counter, so a late answer from before it cannot match a newer
    // navigation.
    uint64_t number = ++m_lastNumber;
    if (html)
        m_documents[frame] = Document { number, url, *html, std::string() };
    else
        m_documents.erase(frame);
    return number;
}

void DirectDocuments::Answered(int64_t frame, uint64_t number, const std::string& loaderId, bool failed)
{
    std::lock_guard lock(m_mutex);
    auto it = m_documents.find(frame);
    if (it == m_documents.end() || it->second.number != number)
        return;
    // The commit may have come first.
    auto committed = m_committedLoader.find(frame);
    // Without a loader no commit could ever be matched to this text, so it goes at once.
    if (failed || loaderId.empty() || (committed != m_committedLoader.end() && committed->second == loaderId))
        m_documents.erase(it);
    else
        it->second.loaderId = loaderId;
}

void DirectDocuments::Committed(int64_t frame, const std::string& loaderId)
{
    std::lock_guard lock(m_mutex);
    // Remembered even when no text waits or its loader is still unknown, for Answered to compare
    // with.
    m_committedLoader[frame] = loaderId;
    auto it = m_documents.find(frame);
    if (it != m_documents.end() && !loaderId.empty() && it->second.loaderId == loaderId)
        m_documents.erase(it);
}

void DirectDocuments::PageNavigating(int64_t frame, const std::string& url)
{
    std::lock_guard lock(m_mutex);
    auto it = m_documents.find(frame);
    if (it != m_documents.end() && it->second.url == url)
        m_documents.erase(it);
}

bool DirectDocuments::TextFor(int64_t frame, const std::string& url, std::string& html)
{
    std::lock_guard lock(m_mutex);
    auto it = m_documents.find(frame);
    if (it == m_documents.end() || it->second.url != url)
        return false;
    html = it->second.html;
    return true;
}

void DirectDocuments::Clear()
{
    std::lock_guard lock(m_mutex);
    m_documents.clear();
    m_committedLoader.clear();
}
