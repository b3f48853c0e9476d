// Reading files whole, for tests that compare what a command wrote.
#pragma once

#include <string>

// The bytes of the file at `path` (UTF-8 on every platform, at any length); empty when it
// cannot be read.
std::string ReadAll(const std::string& path);
