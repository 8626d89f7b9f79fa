// The web process's command line: the arguments kept from main, and the
// parser that reads them into ProcessSettings. Every argument is cut to 259
// characters, lower-cased and tested against the rules in order; the first
// rule that matches handles it and anything else is ignored.
#pragma once

#include "shell/ProcessSettings.h"

#include <string>
#include <vector>

// Keeps the arguments after the program path (UTF-8, converted to UTF-16).
void SetProcessArguments(int argc, char** argv);
const std::vector<std::u16string>& ProcessArguments();

// Parses ProcessArguments() into GetProcessSettings(); false when the main
// client's process id or thread id is missing or zero (start-up ends then).
bool ParseCommandLine();

// The same on given arguments and settings.
bool ParseArguments(const std::vector<std::u16string>& arguments, ProcessSettings& settings);

// Applies only the two switches ("-NeiBuRenYuan", "-NeiWangDiZhi"), with the
// same rule order, so that they reach the log set-up, which runs before the
// command line is parsed.
void ScanLogSwitches(const std::vector<std::u16string>& arguments, ProcessSettings& settings);
