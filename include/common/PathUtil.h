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
// Creates one folder level when no folder is there yet; true when one is there afterwards.
bool EnsureDirectory(std::u16string_view path);

// Opens the folder at the path one element at a time, refusing a symbolic
// link at any level; the descriptor (close-on-exec) or -1.
int OpenDirectoryNoFollow(std::u16string_view path);
