// Which files the file chooser lists for an input's accept: a table of
// accept strings against one small folder, through the desktop's MIME
// database for the types.
#include "platform/engine/chromium/ui/FileTypeFilter.h"
#include "platform/engine/chromium/ui/FolderListing.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace {

namespace fs = std::filesystem;

TEST(FileTypeFilterTest, an_accept_lists_folders_and_the_files_it_names)
{
    // This check comes first because a failed ASSERT leaves the test at once, before any folder
    // exists in /tmp.
    ASSERT_TRUE(fs::exists(FileTypeFilter::kDesktopGlobs)) << "needs shared-mime-info";
    // A writable array, since mkdtemp replaces the six X's in place.
    char pattern[] = "/tmp/zumbra-accept-XXXXXX";
    ASSERT_TRUE(mkdtemp(pattern));
    const std::string folder = pattern;
    // The same one byte goes into each file, so only the names can tell the types apart; "png" has
    // no extension and is listed only when nothing is filtered.
    for (const char* name : { "photo.png", "PICTURE.JPG", "notes.txt", "报告.txt", "data.csv", "song.ogg", "png" })
        std::ofstream(folder + "/" + name) << "x";
    fs::create_directory(folder + "/相册.png.d");

    struct Case {
        const char* accept;
        // Folders come first, then files in byte order: capitals before small letters, Chinese
        // names last.
        const char* listed; // after "..", space-separated
    };
    const Case cases[] = {
        { "", "相册.png.d PICTURE.JPG data.csv notes.txt photo.png png song.ogg 报告.txt" },
        { ".png", "相册.png.d photo.png" },
        { ".PNG, .jpg", "相册.png.d PICTURE.JPG photo.png" },
        { "image/*", "相册.png.d PICTURE.JPG photo.png" },
        { "image/png", "相册.png.d photo.png" },
        { "text/plain", "相册.png.d notes.txt 报告.txt" },
        { "image/*,.csv", "相册.png.d PICTURE.JPG data.csv photo.png" },
        { " audio/* , .txt ", "相册.png.d notes.txt song.ogg 报告.txt" },
        { "no/such-type", "相册.png.d PICTURE.JPG data.csv notes.txt photo.png png song.ogg 报告.txt" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.accept);
        std::string listed;
        for (const FolderEntry& entry : ListFolder(folder, FileTypeFilter(c.accept)))
            if (entry.name != "..")
                listed += (listed.empty() ? "" : " ") + entry.name;
        // EXPECT rather than ASSERT, so the other cases still run and the folder is removed at the
        // end.
        EXPECT_EQ(listed, c.listed);
    }
    fs::remove_all(folder);
}

TEST(FileTypeFilterTest, the_label_names_what_the_accept_names)
{
    struct Case {
        const char* accept;
        const char* label;
    };
    // A wildcard type gets a group name, an exact type its pattern, and an unknown type adds
    // nothing.
    const Case cases[] = {
        { ".png,.JPG", "*.png, *.jpg" },
        { "image/*, .csv", "Image files, *.csv" },
        { "image/png", "*.png" },
        { "audio/*,video/*", "Audio files, Video files" },
        { "no/such-type,.txt", "*.txt" },
        { "", "" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(FileTypeFilter(c.accept).Label(), c.label) << c.accept;
    EXPECT_TRUE(FileTypeFilter("").Empty());
    EXPECT_TRUE(FileTypeFilter("no/such-type").Empty());
}

} // namespace
