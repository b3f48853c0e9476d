/*
 * Reads in binary mode through stream iterators, so bytes arrive unconverted.
 */
#include "tests/support/Files.h"

#include <fstream>
#include <iterator>

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}
