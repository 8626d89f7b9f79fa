// Names the system's local time zone in TZ once at start-up. Without TZ the C
// runtime looks at /etc/localtime again on every local-time conversion (a
// stat per log line); with TZ naming the same zone it reads the zone once.
// Only a /etc/localtime that links into a zoneinfo folder is named (its zone
// name, such as "Europe/Berlin", means the same to the C runtime and to the
// engine's children that inherit it), and only when the C runtime finds the
// very same file under that name; a TZ or TZDIR already set, or a copied
// file, leaves everything as it was. The price: a change of the system's zone
// while the process runs is not followed.
#pragma once

#include <optional>
#include <string>

// The zone name a /etc/localtime link target names ("…/zoneinfo/<name>"), if any.
std::optional<std::string> ZoneNameOfLink(const std::string& linkTarget);

// Sets TZ from /etc/localtime when TZ is unset. Call before any thread starts
// (the environment is not thread-safe).
void PinLocalTimeZone();
