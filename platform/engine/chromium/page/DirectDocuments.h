// The texts LoadString gives a browser's frames, each bound to its one
// navigation: the text serves that navigation's document request only, and
// goes once that navigation has committed or failed, once another
// navigation of the frame is asked for, or once the page itself asks the
// frame for the same URL. So an overtaken text never shows later (also not
// when the URL loads again, for instance after a renderer crash). Frames are
// named by their run-wide identifier. Any thread.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <string>

class DirectDocuments {
public:
    // A navigation of frame to url is asked for; html is its text, or null
    // for a plain load. Returns the navigation's number for Answered.
    uint64_t Navigating(int64_t frame, const std::string& url, const std::string* html);
    // Chromium answered that navigation: with the loader of its document, or failed.
    void Answered(int64_t frame, uint64_t number, const std::string& loaderId, bool failed);
    // The frame committed the document of loaderId.
    void Committed(int64_t frame, const std::string& loaderId);
    // The page asked the frame for url by itself (a link, location.href).
    void PageNavigating(int64_t frame, const std::string& url);
    // The text for a document request of frame for url, when one waits for it.
    bool TextFor(int64_t frame, const std::string& url, std::string& html);
    void Clear();

private:
    struct Document {
        uint64_t number = 0;
        std::string url;
        std::string html;
        std::string loaderId; // known once Chromium answered
    };
    std::mutex m_mutex;
    uint64_t m_lastNumber = 0;
    std::map<int64_t, Document> m_documents;
    std::map<int64_t, std::string> m_committedLoader; // the last document each frame committed
};
