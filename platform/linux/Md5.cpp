/*
 * Computes an MD5 digest over data handed in by pieces of whatever size. Update counts the bytes
 * and passes whole 64-byte blocks to Blocks, which folds them into the four state words; what is
 * left over waits in the buffer for the next call. Final sends the padding and the length through
 * the same Update and then writes the state out as bytes. It does not put the state back to its
 * start, so one object serves for one digest.
 */
#include "platform/linux/Md5.h"

#include <cstring>

namespace {

// One addend per step, used in order from 0 to 63; a single changed value would change the
// digests.
constexpr std::uint32_t kSines[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391};

// n must lie between 1 and 31, since a shift by 32 is undefined; the steps use 4 to 23.
constexpr std::uint32_t Rotate(std::uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }

// Puts the word together byte by byte, so neither the host's byte order nor the alignment of p
// matters: 01 02 03 04 gives 0x04030201. The casts come before the shifts because a byte would
// otherwise be shifted as a signed int.
std::uint32_t LittleEndian(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

// Bit by bit, takes c where b is 1 and d where b is 0; this form of (b & c) | (~b & d) saves an
// operation.
constexpr std::uint32_t F(std::uint32_t b, std::uint32_t c, std::uint32_t d) {
    return d ^ (b & (c ^ d));
}
// The same choice with d as the selector: b where d is 1, c where d is 0.
constexpr std::uint32_t G(std::uint32_t b, std::uint32_t c, std::uint32_t d) {
    return c ^ (d & (b ^ c));
}
constexpr std::uint32_t H(std::uint32_t b, std::uint32_t c, std::uint32_t d) { return b ^ c ^ d; }
constexpr std::uint32_t I(std::uint32_t b, std::uint32_t c, std::uint32_t d) {
    return c ^ (b | ~d);
}

// Each step written out, as md5sum's own code has them: a loop over the 64 steps leaves the
// compiler shuffling the four words, a third slower.
template <std::uint32_t (*Mix)(std::uint32_t, std::uint32_t, std::uint32_t)>
inline void Step(std::uint32_t& a, std::uint32_t b, std::uint32_t c, std::uint32_t d,
                 std::uint32_t word, std::uint32_t sine, int shift) {
    // The sums wrap modulo 2^32, as MD5 requires. Only a changes; the callers shift the roles of
    // the four words instead of moving their values.
    a = Rotate(a + Mix(b, c, d) + word + sine, shift) + b;
}

} // namespace

// Reads nBlocks * 64 bytes from data, and leaves the state alone when nBlocks is 0. The state
// carries over from block to block, so blocks must come in the order of the message.
void Md5::Blocks(const std::uint8_t* data, std::size_t nBlocks) {
    for (; nBlocks > 0; --nBlocks, data += 64) {
        std::uint32_t x[16];
        for (std::size_t i = 0; i < 16; ++i)
            x[i] = LittleEndian(data + 4 * i);
        std::uint32_t a = m_state[0], b = m_state[1], c = m_state[2], d = m_state[3];
        // The first argument is the word being replaced, and runs a, d, c, b, so after four steps
        // the roles are back where they began. The first round takes the words in order.
        Step<F>(a, b, c, d, x[0], kSines[0], 7);
        Step<F>(d, a, b, c, x[1], kSines[1], 12);
        Step<F>(c, d, a, b, x[2], kSines[2], 17);
        Step<F>(b, c, d, a, x[3], kSines[3], 22);
        Step<F>(a, b, c, d, x[4], kSines[4], 7);
        Step<F>(d, a, b, c, x[5], kSines[5], 12);
        Step<F>(c, d, a, b, x[6], kSines[6], 17);
        Step<F>(b, c, d, a, x[7], kSines[7], 22);
        Step<F>(a, b, c, d, x[8], kSines[8], 7);
        Step<F>(d, a, b, c, x[9], kSines[9], 12);
        Step<F>(c, d, a, b, x[10], kSines[10], 17);
        Step<F>(b, c, d, a, x[11], kSines[11], 22);
        Step<F>(a, b, c, d, x[12], kSines[12], 7);
        Step<F>(d, a, b, c, x[13], kSines[13], 12);
        Step<F>(c, d, a, b, x[14], kSines[14], 17);
        Step<F>(b, c, d, a, x[15], kSines[15], 22);
        // From here the word for step i is (5 * i + 1) mod 16: step 16 takes x[1], step 17 takes
        // x[6].
        Step<G>(a, b, c, d, x[1], kSines[16], 5);
        Step<G>(d, a, b, c, x[6], kSines[17], 9);
        Step<G>(c, d, a, b, x[11], kSines[18], 14);
        Step<G>(b, c, d, a, x[0], kSines[19], 20);
        Step<G>(a, b, c, d, x[5], kSines[20], 5);
        Step<G>(d, a, b, c, x[10], kSines[21], 9);
        Step<G>(c, d, a, b, x[15], kSines[22], 14);
        Step<G>(b, c, d, a, x[4], kSines[23], 20);
        Step<G>(a, b, c, d, x[9], kSines[24], 5);
        Step<G>(d, a, b, c, x[14], kSines[25], 9);
        Step<G>(c, d, a, b, x[3], kSines[26], 14);
        Step<G>(b, c, d, a, x[8], kSines[27], 20);
        Step<G>(a, b, c, d, x[13], kSines[28], 5);
        Step<G>(d, a, b, c, x[2], kSines[29], 9);
        Step<G>(c, d, a, b, x[7], kSines[30], 14);
        Step<G>(b, c, d, a, x[12], kSines[31], 20);
        // The word is now (3 * i + 5) mod 16: step 32 gives 101 mod 16, which is x[5].
        Step<H>(a, b, c, d, x[5], kSines[32], 4);
        Step<H>(d, a, b, c, x[8], kSines[33], 11);
        Step<H>(c, d, a, b, x[11], kSines[34], 16);
        Step<H>(b, c, d, a, x[14], kSines[35], 23);
        Step<H>(a, b, c, d, x[1], kSines[36], 4);
        Step<H>(d, a, b, c, x[4], kSines[37], 11);
        Step<H>(c, d, a, b, x[7], kSines[38], 16);
        Step<H>(b, c, d, a, x[10], kSines[39], 23);
        Step<H>(a, b, c, d, x[13], kSines[40], 4);
        Step<H>(d, a, b, c, x[0], kSines[41], 11);
        Step<H>(c, d, a, b, x[3], kSines[42], 16);
        Step<H>(b, c, d, a, x[6], kSines[43], 23);
        Step<H>(a, b, c, d, x[9], kSines[44], 4);
        Step<H>(d, a, b, c, x[12], kSines[45], 11);
        Step<H>(c, d, a, b, x[15], kSines[46], 16);
        Step<H>(b, c, d, a, x[2], kSines[47], 23);
        // The word is now 7 * i mod 16: step 48 takes x[0], step 49 takes x[7].
        Step<I>(a, b, c, d, x[0], kSines[48], 6);
        Step<I>(d, a, b, c, x[7], kSines[49], 10);
        Step<I>(c, d, a, b, x[14], kSines[50], 15);
        Step<I>(b, c, d, a, x[5], kSines[51], 21);
        Step<I>(a, b, c, d, x[12], kSines[52], 6);
        Step<I>(d, a, b, c, x[3], kSines[53], 10);
        Step<I>(c, d, a, b, x[10], kSines[54], 15);
        Step<I>(b, c, d, a, x[1], kSines[55], 21);
        Step<I>(a, b, c, d, x[8], kSines[56], 6);
        Step<I>(d, a, b, c, x[15], kSines[57], 10);
        Step<I>(c, d, a, b, x[6], kSines[58], 15);
        Step<I>(b, c, d, a, x[13], kSines[59], 21);
        Step<I>(a, b, c, d, x[4], kSines[60], 6);
        Step<I>(d, a, b, c, x[11], kSines[61], 10);
        Step<I>(c, d, a, b, x[2], kSines[62], 15);
        Step<I>(b, c, d, a, x[9], kSines[63], 21);
        // Adds the result to the state the block began with, rather than replacing it; without
        // this the steps could be run backwards.
        m_state[0] += a;
        m_state[1] += b;
        m_state[2] += c;
        m_state[3] += d;
    }
}

// Between calls the buffer holds fewer than 64 bytes. With 10 buffered and 150 coming in, 54 fill
// the buffer, 64 are hashed straight from the caller's memory and 32 are kept.
void Md5::Update(const void* data, std::size_t size) {
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    m_nBytes += size;
    if (m_nBuffered > 0) {
        const std::size_t n = std::min(size, sizeof m_buffer - m_nBuffered);
        std::memcpy(m_buffer + m_nBuffered, bytes, n);
        m_nBuffered += n;
        bytes += n;
        size -= n;
        // Still short of a block: all of the input is in the buffer, and going on would overwrite
        // it from the start.
        if (m_nBuffered < sizeof m_buffer)
            return;
        Blocks(m_buffer, 1);
        m_nBuffered = 0;
    }
    Blocks(bytes, size / 64);
    bytes += size / 64 * 64;
    size %= 64;
    std::memcpy(m_buffer, bytes, size);
    m_nBuffered = size;
}

Md5::Digest Md5::Final() {
    // Taken before the padding, because Update adds the padding to m_nBytes too.
    const std::uint64_t nBits = m_nBytes * 8;
    static constexpr std::uint8_t kPadding[64] = {0x80};
    // Pads to 56 bytes in a block, leaving 8 for the length. With 3 bytes buffered it adds 53;
    // with 60 there is no room for the length, so it adds 60 and runs into another block. The most
    // it adds is 64, with 56 buffered, which is all of kPadding.
    Update(kPadding, m_nBuffered < 56 ? 56 - m_nBuffered : 120 - m_nBuffered);
    std::uint8_t length[8];
    for (int i = 0; i < 8; ++i)
        length[i] = static_cast<std::uint8_t>(nBits >> (8 * i));
    // These 8 bytes complete the block, so the state is final and the buffer is empty.
    Update(length, sizeof length);
    Digest digest{};
    // Each word goes out lowest byte first: 0x67452301 would give 01 23 45 67.
    for (std::size_t i = 0; i < 4; ++i)
        for (std::size_t j = 0; j < 4; ++j)
            digest[4 * i + j] = static_cast<std::uint8_t>(m_state[i] >> (8 * j));
    return digest;
}
