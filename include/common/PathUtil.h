// File-system helpers on wide paths. Paths inside the program are UTF-16 with
// "/" as separator; towards the system they are UTF-8 bytes.
#pragma once

#include <string>
#include <string_view>

std::string ToFsPath(std::u16string_view path);
std::u16string FromFsPath(std::string_view path);

// The full path of this program's executable (empty when it cannot be read).
std::u16string GetModuleFileName();

// The path without its last element and separator ("/a/b/c" gives "/a/b",
// "/a" gives "/"). Lexical, like appending ".." and resolving it.
std::u16string ParentPath(std::u16string_view path);

// Something (file, folder, link) exists at the path, without following a link.
bool PathExists(std::u16string_view path);
bool IsDirectory(std::u16string_view path);
// Makes the folders of the relative path `below` inside the folder `base`
// (which may be reached through links), one element after another, where
// they are missing. A symbolic link or anything but a folder at any of them
// is refused, so nothing planted there can send what goes into them
// elsewhere. True when they are all real folders afterwards.
bool EnsureDirectoriesNoFollow(std::u16string_view base, std::u16string_view below);

// Opens the folder at the path one element at a time, refusing a symbolic
// link at any level; the descriptor (close-on-exec) or -1.
int OpenDirectoryNoFollow(std::u16string_view path);
