/*
 * Holds the process-wide settings, built on first use and shared by reference.
 */
#include "shell/ProcessSettings.h"

uint32_t dwStartTick = 0;
uint32_t dwUiThreadId = 0;

ProcessSettings& GetProcessSettings()
{
    static ProcessSettings settings;
    return settings;
}
