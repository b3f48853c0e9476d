// A process's unit, as its cgroup tells it (/proc/<id>/cgroup).
#pragma once

#include "platform/ProcessUnit.h"

#include <string_view>

// The unit that a cgroup file's text names: the unified hierarchy's line ("0::/PATH") where its
// path names a unit, else the line of systemd's own hierarchy ("N:name=systemd:/PATH") on a
// machine that has both. Its kind stays None when neither names one.
void ParseCgroupUnit(std::string_view text, ProcessUnit& unit);
