// MD5, as dpkg records each installed file's sum in its .md5sums files: only to tell whether
// a file's bytes are the ones its package shipped, never for anything that needs a strong
// hash (the sums sit beside the files, where whoever may change one may change the other).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

class Md5 {
public:
    using Digest = std::array<std::uint8_t, 16>;

    void Update(const void* data, std::size_t size);
    Digest Final();

private:
    void Blocks(const std::uint8_t* data, std::size_t nBlocks);

    std::uint32_t m_state[4] = {0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476};
    std::uint64_t m_nBytes = 0;
    std::uint8_t m_buffer[64] = {};
    std::size_t m_nBuffered = 0;
};
