/*
 * Wraps the C library's time calls; localtime_r fills the caller's struct, so threads share no
 * result buffer.
 */
#include "common/TimeUtil.h"

int64_t Time64()
{
    return static_cast<int64_t>(std::time(nullptr));
}

bool LocalTime64(int64_t tTime, std::tm& local)
{
    const auto t = static_cast<time_t>(tTime);
    return localtime_r(&t, &local) != nullptr;
}

int64_t MakeTime64(std::tm& local)
{
    return static_cast<int64_t>(std::mktime(&local));
}
