// Removal of old process log folders: the body of the clean-up thread that
// CLog starts at start-up. A folder of the scanned folder goes when its name
// is a 14-digit stamp (%Y%m%d%H%M%S, local time) more than one day in the
// past and it is not the folder kept for the uploader. Symbolic links are
// never followed: a link named like a stamp is not a folder to delete, and
// nothing a link inside a deleted folder points to is touched.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// The thread routine: the parameter is the folder to scan, then optionally
// "|" and the folder to keep. Returns 0.
unsigned CleanOldLogDirs(std::u16string strParam);

// One scan with the current time given, for the routine and its tests.
void CleanLogDirs(std::u16string_view scanDir, std::u16string_view keepDir, int64_t tNow);

// The age rule on one entry's name (the type and the kept folder aside).
bool IsExpiredStamp(std::u16string_view name, int64_t tNow);
