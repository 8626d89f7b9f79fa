// 64-bit time wrappers: the current time in seconds since the epoch, its
// breakdown into local calendar time and back (time, localtime, mktime).
#pragma once

#include <cstdint>
#include <ctime>

int64_t Time64();
// False when the time cannot be broken down.
bool LocalTime64(int64_t tTime, std::tm& local);
// -1 when the calendar time cannot be represented; local is normalised.
int64_t MakeTime64(std::tm& local);
