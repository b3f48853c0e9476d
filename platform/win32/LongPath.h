// Paths as the W functions take them at any length.
#pragma once

#include <string>
#include <string_view>

// The path in UTF-16, made absolute, in the \\?\ form (\\?\UNC\ for a share) that the W
// functions take past MAX_PATH; '/' becomes '\', as that form has no other separator. A path
// already in that form is only converted.
std::wstring AfxLongPath(std::string_view path);
