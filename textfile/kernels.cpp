#include "textfile/kernels.h"

#include <immintrin.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <string_view>

namespace zarn {

namespace {

// Lines copied out, the part that every variant shares. ------------------------------------------

// Each bit the parity of the set bits up to it.
inline std::uint64_t PrefixXor(std::uint64_t bits) {
    for (unsigned shift = 1; shift < 64; shift *= 2) bits ^= bits << shift;
    return bits;
}

std::size_t CopyLinesPlain(const char* in, std::size_t count, char* out, std::size_t room, std::string_view recordLineEnd,
                           TLineState& state, std::size_t& written) {
    std::size_t pos = 0, o = 0;
    while (pos < count) {
        if (state.skipLf) {
            state.skipLf = false;
            if (in[pos] == '\n') {
                ++pos;
                continue;
            }
        }
        // The line's bytes, as far as they fit.
        const std::size_t limit = pos + std::min(count - pos, room - o);
        std::size_t end = pos;
        for (; end < limit; ++end) {
            const auto byte = static_cast<unsigned char>(in[end]);
            if (byte > '"') continue;
            if (byte == '"') state.odd = !state.odd;
            else if (byte == '\r' || byte == '\n') break;
        }
        if (end > pos) {
            std::memcpy(out + o, in + pos, end - pos);
            o += end - pos;
            state.inLine = true;
            pos = end;
        }
        if (pos == limit) break;  // all taken, or no more room
        const std::string_view lineEnd = state.odd ? std::string_view("\r\n", 2) : recordLineEnd;
        if (room - o < lineEnd.size()) break;
        std::memcpy(out + o, lineEnd.data(), lineEnd.size());
        o += lineEnd.size();
        ++state.lineEnds;
        state.inLine = false;
        state.skipLf = in[pos] == '\r';
        ++pos;
    }
    written += o;
    return pos;
}

// The longest line end that CopyLinesBy64 writes by stores of its own.
constexpr std::size_t kStoredLineEnd = 64;

// Lines copied 64 bytes at a time, with TBlock's vector instructions: the quotes, CRs and LFs of
// a block as bit masks give every line end in it and, by the running parity of the quotes, whether
// it ends a record. A line and its end are copied by whole vectors, which may store past them
// while there is room (the next line overwrites that) and read past them within the bytes. The
// last bytes, and a line that does not fit with that room, the plain way. Inlined into each
// variant, so that it is compiled for that variant's instructions.
template <class TBlock>
inline __attribute__((always_inline)) std::size_t CopyLinesBy64(const char* in, std::size_t count, char* out,
                                                                std::size_t room, std::string_view recordLineEnd,
                                                                TLineState& state, std::size_t& written) {
    if (recordLineEnd.size() > kStoredLineEnd) return CopyLinesPlain(in, count, out, room, recordLineEnd, state, written);
    alignas(32) char lineEnds[2][kStoredLineEnd] = {};  // [odd]: the end of a line that ends a record, and of another
    std::memcpy(lineEnds[0], recordLineEnd.data(), recordLineEnd.size());
    std::memcpy(lineEnds[1], "\r\n", 2);
    const std::size_t lineEndSizes[2] = {recordLineEnd.size(), 2};
    std::size_t start = 0;  // where the line now being copied begins
    bool skipLf = state.skipLf;
    if (skipLf && count > 0) {
        skipLf = false;
        start = in[0] == '\n';
    }
    bool odd = state.odd;  // of the quotes before start
    bool inLine = state.inLine;
    std::uint64_t ended = state.lineEnds;
    std::size_t o = 0;
    std::uint64_t parity = odd ? ~std::uint64_t{0} : 0;  // of the quotes before the block, in every bit
    std::uint64_t lastCr = 0;  // the byte before the block is a CR
    // A line of up to 64 bytes is copied by 64 bytes, which may lie up to 64 bytes past the block.
    for (std::size_t block = start; block + 128 <= count; block += 64) {
        std::uint64_t quotes, crs, lfs;
        TBlock::Masks(in + block, quotes, crs, lfs);
        const std::uint64_t ends = (crs | lfs) & ~(lfs & (crs << 1 | lastCr));  // an LF after a CR is part of its end
        lastCr = crs >> 63;
        const std::uint64_t odds = PrefixXor(quotes) ^ parity;  // bit i: the quotes up to byte i are odd
        parity = odds >> 63 ? ~std::uint64_t{0} : 0;
        for (std::uint64_t each = ends; each != 0; each &= each - 1) {
            const unsigned bit = static_cast<unsigned>(__builtin_ctzll(each));
            const std::size_t end = block + bit;
            const std::size_t length = end - start;
            if (room - o < length + 64 + kStoredLineEnd) goto rest;
            TBlock::Copy(out + o, in + start, length);
            o += length;
            const unsigned lineOdd = static_cast<unsigned>(odds >> bit & 1);
            TBlock::Copy64(out + o, lineEnds[lineOdd]);
            o += lineEndSizes[lineOdd];
            start = end + 1 + (in[end] == '\r' && in[end + 1] == '\n');
            odd = lineOdd != 0;
            inLine = false;
            ++ended;
        }
    }
rest:
    // From the start of the line now being copied, the plain way.
    TLineState rest{odd, inLine, skipLf, ended};
    const std::size_t taken = start + CopyLinesPlain(in + start, count - start, out + o, room - o, recordLineEnd, rest, o);
    state = rest;
    written += o;
    return taken;
}

// Plain: one unit or byte at a time. -------------------------------------------------------------

// 8 units by the table, their entries checked at once: true, and in and out moved on, where all 8
// are ready; else false, and nothing moved (the words stored are overwritten later: a unit whose
// entry is not ready moves out on by 0, so every store stays within the room of the units before).
inline __attribute__((always_inline)) bool EncodeUnits8(const char16_t*& units, char*& out, const std::uint32_t* table) {
    char* o = out;
    std::uint32_t notReady = 0;
    for (unsigned k = 0; k < 8; ++k) {
        const std::uint32_t entry = table[units[k]];
        std::memcpy(o, &entry, 4);  // little-endian: the bytes first
        o += unit_bytes::Count(entry);
        notReady |= unit_bytes::NotReady(entry);
    }
    if (notReady >> 31) return false;
    units += 8;
    out = o;
    return true;
}

// Plain: 8 units at a time while they are ready, then one at a time up to the first that is not.
std::size_t EncodeUnitsPlain(const char16_t* units, std::size_t count, char* out, const std::uint32_t* table, bool,
                             std::size_t& written) {
    const char16_t* u = units;
    const char16_t* const end = units + count;
    char* o = out;
    while (end - u >= 8 && EncodeUnits8(u, o, table)) {
    }
    for (; u < end; ++u) {
        const std::uint32_t entry = table[*u];
        if (!unit_bytes::Ready(entry)) break;
        std::memcpy(o, &entry, 4);
        o += unit_bytes::Count(entry);
    }
    written += static_cast<std::size_t>(o - out);
    return static_cast<std::size_t>(u - units);
}

// UTF-16 16 units at a time: a block of ASCII at once with TBlock's vector instructions, any other
// by the table 8 units at a time; the rest as the plain variant. Inlined into each variant, so that
// it is compiled for that variant's instructions.
template <class TBlock>
inline __attribute__((always_inline)) std::size_t EncodeUnitsBy16(const char16_t* units, std::size_t count, char* out,
                                                                  const std::uint32_t* table, bool ascii,
                                                                  std::size_t& written) {
    const char16_t* u = units;
    const char16_t* const end = units + count;
    char* o = out;
    while (end - u >= 16) {
        if (ascii && TBlock::Narrow16(u, o)) {
            u += 16;
            o += 16;
            continue;
        }
        if (!EncodeUnits8(u, o, table) || !EncodeUnits8(u, o, table)) break;
    }
    written += static_cast<std::size_t>(o - out);
    const std::size_t taken = static_cast<std::size_t>(u - units);
    return taken + EncodeUnitsPlain(u, count - taken, o, table, ascii, written);
}

std::size_t AsciiRunPlain(const unsigned char* bytes, std::size_t count) {
    std::size_t run = 0;
    while (run < count && bytes[run] < 0x80) ++run;
    return run;
}

// One character at a time; a window of 64 bytes is written out and then kept or not, as the
// vector variants do.
std::size_t EncodeUtf8Plain(const unsigned char* in, std::size_t count, char* out, const std::uint32_t* table,
                            std::size_t& written) {
    std::size_t at = 0, o = 0;
    while (at + 128 <= count) {
        std::size_t p = at, to = o;
        while (p < at + 64) {
            const unsigned byte = in[p];
            if (byte < 0x80) {
                out[to++] = static_cast<char>(byte);
                ++p;
                continue;
            }
            const std::uint32_t word = in[p] | in[p + 1] << 8 | in[p + 2] << 16;
            const std::uint32_t unit = Utf8Unit3(word);
            const std::uint32_t entry = table[unit];
            if ((byte & 0xF0) != 0xE0 || (word & 0xC0C000) != 0x808000 || unit < 0x800 || !unit_bytes::Ready(entry)) break;
            for (std::size_t k = 0; k < unit_bytes::Count(entry); ++k) out[to++] = static_cast<char>(entry >> (8 * k));
            p += 3;
        }
        if (p < at + 64) break;  // a character that cannot be written this way
        at = p;
        o = to;
    }
    written += o;
    return at;
}

// Whether the 64 bytes at p, by the masks of their bytes of 0x80 and above, their lead bytes of
// three-byte characters and their continuation bytes, hold only ASCII and three-byte characters
// whose lead bytes are each followed by two continuation bytes (read past the 64 for a character
// begun in the last two); the characters' units are not checked.
inline bool HoldsThreeByteCharacters(const unsigned char* p, std::uint64_t high, std::uint64_t leads, std::uint64_t continuations) {
    return continuations == (leads << 1 | leads << 2) && high == (leads | continuations) &&
           ((leads >> 62) == 0 || (p[64] & 0xC0) == 0x80) && ((leads >> 63) == 0 || (p[65] & 0xC0) == 0x80);
}

// UTF-8 with TBlock's vector instructions: masks of the bytes of 0x80 and above, the lead bytes of
// three-byte characters and the continuation bytes show whether 64 bytes hold only ASCII and
// three-byte characters; then each character's entry is written after the ASCII before it,
// which is copied by whole vectors. A character not well-formed (overlong, or continued wrongly
// past the 64) or without a ready entry only marks the window bad. Inlined into each variant, so
// that it is compiled for that variant's instructions.
template <class TBlock>
inline __attribute__((always_inline)) std::size_t EncodeUtf8By64(const unsigned char* in, std::size_t count, char* out,
                                                                 const std::uint32_t* table, std::size_t& written) {
    std::size_t at = 0;
    char* o = out;
    while (at + 128 <= count) {
        const unsigned char* const p = in + at;
        std::uint64_t high, leads, continuations;
        TBlock::Utf8Masks(p, high, leads, continuations);
        if (high == 0) {  // ASCII
            TBlock::Copy64(o, reinterpret_cast<const char*>(p));
            at += 64;
            o += 64;
            continue;
        }
        if (!HoldsThreeByteCharacters(p, high, leads, continuations)) break;
        // The unit of a three-byte character beginning at each byte, by vectors. Of every character:
        // below U+0800 (overlong), or an entry not ready, sets bit 31 in badBits.
        std::uint16_t units[64];
        TBlock::Units3(p, units);
        std::uint32_t badBits = 0;
        const unsigned char* ascii = p;  // the ASCII not yet copied begins here
        char* to = o;
        for (std::uint64_t each = leads; each != 0; each &= each - 1) {
            const unsigned offset = static_cast<unsigned>(__builtin_ctzll(each));
            const unsigned char* const lead = p + offset;
            TBlock::CopyShort(to, reinterpret_cast<const char*>(ascii), static_cast<std::size_t>(lead - ascii));
            to += lead - ascii;
            const std::uint32_t unit = units[offset];
            const std::uint32_t entry = table[unit];
            badBits |= unit_bytes::NotReady(entry) | (unit - 0x800);
            std::memcpy(to, &entry, 4);  // little-endian: the bytes first
            to += unit_bytes::Count(entry);
            ascii = lead + 3;
        }
        if (badBits >> 31) break;
        const unsigned char* const end = std::max(p + 64, ascii);  // a character begun in the last bytes ends past them
        TBlock::CopyShort(to, reinterpret_cast<const char*>(ascii), static_cast<std::size_t>(end - ascii));
        to += end - ascii;
        at = static_cast<std::size_t>(end - in);
        o = to;
    }
    written += static_cast<std::size_t>(o - out);
    return at;
}

// SSE2: 16 bytes at a time. ----------------------------------------------------------------------

struct TBlockSse2 {
    // 16 units stored as 16 bytes where all are below 0x80; false, and nothing stored, else.
    static bool Narrow16(const char16_t* units, char* out) {
        const __m128i first = _mm_loadu_si128(reinterpret_cast<const __m128i*>(units));
        const __m128i second = _mm_loadu_si128(reinterpret_cast<const __m128i*>(units + 8));
        const __m128i high = _mm_and_si128(_mm_or_si128(first, second), _mm_set1_epi16(static_cast<short>(0xFF80)));
        if (_mm_movemask_epi8(_mm_cmpeq_epi8(high, _mm_setzero_si128())) != 0xFFFF) return false;
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_packus_epi16(first, second));
        return true;
    }
    static void Masks(const char* bytes, std::uint64_t& quotes, std::uint64_t& crs, std::uint64_t& lfs) {
        quotes = crs = lfs = 0;
        for (unsigned part = 0; part < 4; ++part) {
            const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + 16 * part));
            const auto mask = [&](char c) {
                return std::uint64_t{static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(x, _mm_set1_epi8(c))))} << (16 * part);
            };
            quotes |= mask('"');
            crs |= mask('\r');
            lfs |= mask('\n');
        }
    }
    // Copies count bytes by 16 at a time: up to 15 past them are read and written.
    static void Copy(char* out, const char* in, std::size_t count) {
        for (std::size_t i = 0; i < count; i += 16) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i)));
        }
    }
    static void Copy64(char* out, const char* in) { Copy(out, in, 64); }
    // Copies up to 64 bytes by 16 at a time: up to 15 past them are read and written.
    static void CopyShort(char* out, const char* in, std::size_t count) {
        Copy(out, in, 16);
        if (count > 16) Copy(out + 16, in + 16, count - 16);
    }
    // Of the 64 bytes, each byte's unit as the lead byte of a three-byte character, well-formed or
    // not: loads shifted by a byte give the 16-bit lanes of even and of odd bytes. 67 bytes are read.
    static void Units3(const unsigned char* bytes, std::uint16_t units[64]) {
        for (unsigned at = 0; at < 64; at += 16) {
            __m128i lanes[2];  // [odd]: of the bytes at even and at odd offsets
            for (unsigned odd = 0; odd < 2; ++odd) {
                const __m128i lead = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + at + odd));
                const __m128i last = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + at + odd + 2));
                lanes[odd] = _mm_or_si128(_mm_or_si128(_mm_slli_epi16(lead, 12), _mm_and_si128(_mm_srli_epi16(lead, 2), _mm_set1_epi16(0x0FC0))),
                                          _mm_and_si128(last, _mm_set1_epi16(0x3F)));
            }
            _mm_storeu_si128(reinterpret_cast<__m128i*>(units + at), _mm_unpacklo_epi16(lanes[0], lanes[1]));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(units + at + 8), _mm_unpackhi_epi16(lanes[0], lanes[1]));
        }
    }
    static void Utf8Masks(const unsigned char* bytes, std::uint64_t& high, std::uint64_t& leads, std::uint64_t& continuations) {
        high = leads = continuations = 0;
        for (unsigned part = 0; part < 4; ++part) {
            const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + 16 * part));
            const auto mask = [&](__m128i in) { return std::uint64_t{static_cast<unsigned>(_mm_movemask_epi8(in))} << (16 * part); };
            high |= mask(x);
            leads |= mask(_mm_cmpeq_epi8(_mm_and_si128(x, _mm_set1_epi8(-16)), _mm_set1_epi8(-32)));  // 0xF0, 0xE0
            continuations |= mask(_mm_cmpeq_epi8(_mm_and_si128(x, _mm_set1_epi8(-64)), _mm_set1_epi8(-128)));  // 0xC0, 0x80
        }
    }
};

std::size_t CopyLinesSse2(const char* in, std::size_t count, char* out, std::size_t room, std::string_view recordLineEnd,
                          TLineState& state, std::size_t& written) {
    return CopyLinesBy64<TBlockSse2>(in, count, out, room, recordLineEnd, state, written);
}

std::size_t EncodeUnitsSse2(const char16_t* units, std::size_t count, char* out, const std::uint32_t* table, bool ascii,
                            std::size_t& written) {
    return EncodeUnitsBy16<TBlockSse2>(units, count, out, table, ascii, written);
}

std::size_t EncodeUtf8Sse2(const unsigned char* in, std::size_t count, char* out, const std::uint32_t* table,
                           std::size_t& written) {
    return EncodeUtf8By64<TBlockSse2>(in, count, out, table, written);
}

std::size_t AsciiRunSse2(const unsigned char* bytes, std::size_t count) {
    std::size_t run = 0;
    for (; run + 16 <= count; run += 16) {
        const unsigned high = static_cast<unsigned>(_mm_movemask_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + run))));
        if (high != 0) return run + static_cast<unsigned>(__builtin_ctz(high));
    }
    return run + AsciiRunPlain(bytes + run, count - run);
}

// AVX2: 32 bytes at a time. ----------------------------------------------------------------------

struct TBlockAvx2 {
    // As TBlockSse2::Narrow16, the 16 units in one vector.
    __attribute__((target("avx2"))) static bool Narrow16(const char16_t* units, char* out) {
        const __m256i both = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(units));
        if (!_mm256_testz_si256(both, _mm256_set1_epi16(static_cast<short>(0xFF80)))) return false;
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out),
                         _mm_packus_epi16(_mm256_castsi256_si128(both), _mm256_extracti128_si256(both, 1)));
        return true;
    }
    __attribute__((target("avx2"))) static void Masks(const char* bytes, std::uint64_t& quotes, std::uint64_t& crs,
                                                      std::uint64_t& lfs) {
        quotes = crs = lfs = 0;
        for (unsigned part = 0; part < 2; ++part) {
            const __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bytes + 32 * part));
            const unsigned shift = 32 * part;
            quotes |= std::uint64_t{static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(x, _mm256_set1_epi8('"'))))} << shift;
            crs |= std::uint64_t{static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(x, _mm256_set1_epi8('\r'))))} << shift;
            lfs |= std::uint64_t{static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(x, _mm256_set1_epi8('\n'))))} << shift;
        }
    }
    // Copies count bytes: up to 64 by two stores of 32, more by 32 at a time; up to 63 past them
    // are read and written.
    __attribute__((target("avx2"))) static void Copy(char* out, const char* in, std::size_t count) {
        if (count <= 64) {
            Copy32(out, in);
            Copy32(out + 32, in + 32);
            return;
        }
        for (std::size_t i = 0; i < count; i += 32) Copy32(out + i, in + i);
    }
    __attribute__((target("avx2"))) static void Copy32(char* out, const char* in) {
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in)));
    }
    __attribute__((target("avx2"))) static void Copy64(char* out, const char* in) { Copy(out, in, 64); }
    // Copies up to 64 bytes by 32 at a time: up to 31 past them are read and written.
    __attribute__((target("avx2"))) static void CopyShort(char* out, const char* in, std::size_t count) {
        Copy32(out, in);
        if (count > 32) Copy32(out + 32, in + 32);
    }
    // The top bits of the 32 bytes as bits of the 64, of the part-th 32.
    __attribute__((target("avx2"))) static std::uint64_t Mask(__m256i bytes, unsigned part) {
        return std::uint64_t{static_cast<std::uint32_t>(_mm256_movemask_epi8(bytes))} << (32 * part);
    }
    // As TBlockSse2::Units3, by 32 bytes: the lanes interleave within each half of the vectors.
    __attribute__((target("avx2"))) static void Units3(const unsigned char* bytes, std::uint16_t units[64]) {
        for (unsigned at = 0; at < 64; at += 32) {
            __m256i lanes[2];
            for (unsigned odd = 0; odd < 2; ++odd) {
                const __m256i lead = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bytes + at + odd));
                const __m256i last = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bytes + at + odd + 2));
                lanes[odd] = _mm256_or_si256(_mm256_or_si256(_mm256_slli_epi16(lead, 12),
                                                             _mm256_and_si256(_mm256_srli_epi16(lead, 2), _mm256_set1_epi16(0x0FC0))),
                                             _mm256_and_si256(last, _mm256_set1_epi16(0x3F)));
            }
            const __m256i low = _mm256_unpacklo_epi16(lanes[0], lanes[1]);   // bytes 0-7 and 16-23
            const __m256i high = _mm256_unpackhi_epi16(lanes[0], lanes[1]);  // bytes 8-15 and 24-31
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(units + at), _mm256_permute2x128_si256(low, high, 0x20));
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(units + at + 16), _mm256_permute2x128_si256(low, high, 0x31));
        }
    }
    __attribute__((target("avx2"))) static void Utf8Masks(const unsigned char* bytes, std::uint64_t& high,
                                                          std::uint64_t& leads, std::uint64_t& continuations) {
        high = leads = continuations = 0;
        for (unsigned part = 0; part < 2; ++part) {
            const __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bytes + 32 * part));
            high |= Mask(x, part);
            leads |= Mask(_mm256_cmpeq_epi8(_mm256_and_si256(x, _mm256_set1_epi8(-16)), _mm256_set1_epi8(-32)), part);  // 0xF0, 0xE0
            continuations |= Mask(_mm256_cmpeq_epi8(_mm256_and_si256(x, _mm256_set1_epi8(-64)), _mm256_set1_epi8(-128)), part);
        }
    }
};

__attribute__((target("avx2"))) std::size_t CopyLinesAvx2(const char* in, std::size_t count, char* out, std::size_t room,
                                                          std::string_view recordLineEnd, TLineState& state,
                                                          std::size_t& written) {
    return CopyLinesBy64<TBlockAvx2>(in, count, out, room, recordLineEnd, state, written);
}

__attribute__((target("avx2"))) std::size_t EncodeUnitsAvx2(const char16_t* units, std::size_t count, char* out,
                                                            const std::uint32_t* table, bool ascii, std::size_t& written) {
    return EncodeUnitsBy16<TBlockAvx2>(units, count, out, table, ascii, written);
}

__attribute__((target("avx2"))) std::size_t EncodeUtf8Avx2(const unsigned char* in, std::size_t count, char* out,
                                                           const std::uint32_t* table, std::size_t& written) {
    return EncodeUtf8By64<TBlockAvx2>(in, count, out, table, written);
}

__attribute__((target("avx2"))) std::size_t AsciiRunAvx2(const unsigned char* bytes, std::size_t count) {
    std::size_t run = 0;
    for (; run + 32 <= count; run += 32) {
        const std::uint32_t high = static_cast<std::uint32_t>(
            _mm256_movemask_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(bytes + run))));
        if (high != 0) return run + static_cast<unsigned>(__builtin_ctz(high));
    }
    return run + AsciiRunSse2(bytes + run, count - run);
}

// AVX-512 with its byte instructions (BW, VL, VBMI, VBMI2): UTF-8 a window at a time, without a
// loop over its characters. ------------------------------------------------------------------------

#define ZARN_AVX512 __attribute__((target("avx512f,avx512bw,avx512vl,avx512vbmi,avx512vbmi2,bmi2,popcnt")))

// Indexes for the permutes of EncodeUtf8Avx512.
struct TAvx512Indexes {
    std::array<unsigned char, 64> halves;      // k / 2 at byte k: the first 32 bytes widened to 16-bit lanes
    std::array<std::uint16_t, 32> wordHalves;  // k / 2 at lane k: the first 16 lanes widened to 32 bits
    std::array<unsigned char, 64> entryBytes;  // 4 k at byte k: byte 0 of the k-th of 32 entries in two vectors
};
constexpr TAvx512Indexes kAvx512Indexes = [] {
    TAvx512Indexes indexes{};
    for (unsigned k = 0; k < 64; ++k) {
        indexes.halves[k] = static_cast<unsigned char>(k / 2);
        indexes.entryBytes[k] = static_cast<unsigned char>(4 * k % 128);
    }
    for (unsigned k = 0; k < 32; ++k) {
        indexes.wordHalves[k] = static_cast<std::uint16_t>(k / 2);
    }
    return indexes;
}();

// UTF-8 64 bytes at a time, the windows of EncodeUtf8By64: the lead bytes of the characters and the
// two bytes after each, taken out together (compress), give their units, whose entries are gathered
// 8 at a time; each entry's bytes are put in the place of its character's bytes (expand), and what
// is written (ASCII, each character's first byte, its second and third where its count has them)
// is taken out together into out. A character not well-formed or without a ready entry only marks
// the window bad.
ZARN_AVX512 std::size_t EncodeUtf8Avx512(const unsigned char* in, std::size_t count, char* out, const std::uint32_t* table,
                                         std::size_t& written) {
    constexpr __mmask64 kEvenBytes = 0x5555555555555555;
    constexpr __mmask32 kEvenWords = 0x55555555;
    const __m512i halves = _mm512_loadu_si512(kAvx512Indexes.halves.data());
    const __m512i wordHalves = _mm512_loadu_si512(kAvx512Indexes.wordHalves.data());
    const __m512i entryByte0 = _mm512_loadu_si512(kAvx512Indexes.entryBytes.data());
    const __m512i entryByte1 = _mm512_add_epi8(entryByte0, _mm512_set1_epi8(1));
    const __m512i entryByte2 = _mm512_add_epi8(entryByte0, _mm512_set1_epi8(2));
    const __m512i entryByte3 = _mm512_add_epi8(entryByte0, _mm512_set1_epi8(3));
    const auto* const entries = reinterpret_cast<const int*>(table);
    std::size_t at = 0;
    char* o = out;
    while (at + 128 <= count) {
        const unsigned char* const p = in + at;
        const __m512i x = _mm512_loadu_si512(p);
        const std::uint64_t high = _mm512_movepi8_mask(x);
        if (high == 0) {  // ASCII
            _mm512_storeu_si512(o, x);
            at += 64;
            o += 64;
            continue;
        }
        const std::uint64_t leads = _mm512_cmpeq_epi8_mask(_mm512_and_si512(x, _mm512_set1_epi8(-16)), _mm512_set1_epi8(-32));
        const std::uint64_t continuations = _mm512_cmpeq_epi8_mask(_mm512_and_si512(x, _mm512_set1_epi8(-64)), _mm512_set1_epi8(-128));
        bool bad = !HoldsThreeByteCharacters(p, high, leads, continuations);
        const unsigned characters = static_cast<unsigned>(__builtin_popcountll(leads));  // up to 22
        const __mmask32 each = _bzhi_u32(~0u, characters);
        // Of each character, its bytes in 16-bit lanes, and its unit; an overlong one's is below U+0800.
        const auto nth = [&](unsigned n) ZARN_AVX512 {
            return _mm512_maskz_permutexvar_epi8(kEvenBytes, halves, _mm512_maskz_compress_epi8(leads, _mm512_loadu_si512(p + n)));
        };
        const __m512i units = _mm512_or_si512(_mm512_or_si512(_mm512_slli_epi16(_mm512_and_si512(nth(0), _mm512_set1_epi16(0x0F)), 12),
                                                              _mm512_slli_epi16(_mm512_and_si512(nth(1), _mm512_set1_epi16(0x3F)), 6)),
                                              _mm512_and_si512(nth(2), _mm512_set1_epi16(0x3F)));
        bad |= _mm512_mask_cmplt_epu16_mask(each, units, _mm512_set1_epi16(0x800)) != 0;
        // The entries, 8 at a time for as many characters as there are (a gather's time grows with
        // its lanes, asked for or not); the lanes past the characters 0.
        const auto gather8 = [&](__m256i units8, unsigned from) ZARN_AVX512 {
            return _mm256_mmask_i32gather_epi32(_mm256_setzero_si256(), static_cast<__mmask8>(each >> from), units8, entries, 4);
        };
        const __m512i units32 = _mm512_maskz_permutexvar_epi16(kEvenWords, wordHalves, units);
        __m256i entries8[3] = {gather8(_mm512_maskz_extracti64x4_epi64(__mmask8(0xF), units32, 0), 0), _mm256_setzero_si256(),
                               _mm256_setzero_si256()};
        if (characters > 8) entries8[1] = gather8(_mm512_maskz_extracti64x4_epi64(__mmask8(0xF), units32, 1), 8);
        if (characters > 16) {
            const __m512i nextWordHalves = _mm512_add_epi16(wordHalves, _mm512_set1_epi16(16));  // the next 16 lanes
            const __m512i next32 = _mm512_maskz_permutexvar_epi16(kEvenWords, nextWordHalves, units);
            entries8[2] = gather8(_mm512_maskz_extracti64x4_epi64(__mmask8(0xF), next32, 0), 16);
        }
        const __m512i first16 = _mm512_maskz_inserti64x4(
            __mmask8(0xFF), _mm512_maskz_inserti64x4(__mmask8(0xFF), _mm512_setzero_si512(), entries8[0], 0), entries8[1], 1);
        const __m512i next16 = _mm512_maskz_inserti64x4(__mmask8(0xFF), _mm512_setzero_si512(), entries8[2], 0);
        // Byte k: byte j of the k-th character's entry; the top byte is its count, 0 where not ready.
        const auto entryBytes = [&](__m512i j) ZARN_AVX512 { return _mm512_permutex2var_epi8(first16, j, next16); };
        const __m512i counts = entryBytes(entryByte3);
        bad |= (_mm512_test_epi8_mask(counts, counts) & each) != each;
        if (bad) break;
        // The 64 bytes, each character's bytes in place of its own, and those that are written: of
        // a character begun in the last two, those past the 64 are written after them.
        __m512i bytes = _mm512_mask_expand_epi8(x, leads, entryBytes(entryByte0));
        bytes = _mm512_mask_expand_epi8(bytes, leads << 1, entryBytes(entryByte1));
        bytes = _mm512_mask_expand_epi8(bytes, leads << 2, entryBytes(entryByte2));
        const std::uint64_t kept = ~high | leads | _pdep_u64(_mm512_cmpge_epu8_mask(counts, _mm512_set1_epi8(2)), leads) << 1 |
                                   _pdep_u64(_mm512_cmpeq_epi8_mask(counts, _mm512_set1_epi8(3)), leads) << 2;
        _mm512_storeu_si512(o, _mm512_maskz_compress_epi8(kept, bytes));
        o += __builtin_popcountll(kept);
        const unsigned last = 63 - static_cast<unsigned>(__builtin_clzll(leads));  // the last character's lead byte
        const std::uint32_t lastEntry = table[Utf8Unit3(p[last] | p[last + 1] << 8 | p[last + 2] << 16)];
        const unsigned placed = std::min(64 - last, 4u);  // of its entry's bytes, those in the 64
        const std::uint32_t past = static_cast<std::uint32_t>(std::uint64_t{lastEntry} >> (8 * placed));
        std::memcpy(o, &past, 4);
        o += std::max(static_cast<unsigned>(unit_bytes::Count(lastEntry)), placed) - placed;
        at += std::max(64u, last + 3);
    }
    written += static_cast<std::size_t>(o - out);
    return at;
}

// Bytes and pairs counted. -----------------------------------------------------------------------

std::size_t CountBytePlain(const char* bytes, std::size_t count, char byte) {
    std::size_t found = 0;
    for (std::size_t i = 0; i < count; ++i) found += bytes[i] == byte;
    return found;
}

std::size_t CountPairPlain(const char* bytes, std::size_t count, std::uint16_t pair) {
    std::size_t found = 0;
    for (std::size_t i = 0; i < count; ++i) {
        std::uint16_t each;
        std::memcpy(&each, bytes + 2 * i, 2);
        found += each == pair;
    }
    return found;
}

// Counts of matches by vectors: each compare gives all ones in every byte of a match, which is
// subtracted from a count per byte for up to 255 vectors at a time; those counts are then summed.
// A pair that matches counts twice.

std::size_t SumSse2(__m128i counts) {
    const __m128i sums = _mm_sad_epu8(counts, _mm_setzero_si128());
    return static_cast<std::size_t>(_mm_cvtsi128_si64(sums) + _mm_cvtsi128_si64(_mm_unpackhi_epi64(sums, sums)));
}

// Of count bytes, those matching wanted by compare (8 or 16 bits a lane), counted while 16 are left;
// at: where the rest begins.
template <__m128i (*Compare)(__m128i, __m128i)>
std::size_t CountSse2(const char* bytes, std::size_t count, __m128i wanted, std::size_t& at) {
    std::size_t found = 0;
    while (at + 16 <= count) {
        __m128i counts = _mm_setzero_si128();
        for (unsigned round = 0; round < 255 && at + 16 <= count; ++round, at += 16) {
            counts = _mm_sub_epi8(counts, Compare(_mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + at)), wanted));
        }
        found += SumSse2(counts);
    }
    return found;
}

__m128i CompareBytesSse2(__m128i a, __m128i b) { return _mm_cmpeq_epi8(a, b); }
__m128i ComparePairsSse2(__m128i a, __m128i b) { return _mm_cmpeq_epi16(a, b); }

std::size_t CountByteSse2(const char* bytes, std::size_t count, char byte) {
    std::size_t at = 0;
    const std::size_t found = CountSse2<CompareBytesSse2>(bytes, count, _mm_set1_epi8(byte), at);
    return found + CountBytePlain(bytes + at, count - at, byte);
}

std::size_t CountPairSse2(const char* bytes, std::size_t count, std::uint16_t pair) {
    std::size_t at = 0;
    const std::size_t found = CountSse2<ComparePairsSse2>(bytes, 2 * count, _mm_set1_epi16(static_cast<short>(pair)), at);
    return found / 2 + CountPairPlain(bytes + at, count - at / 2, pair);
}

template <__m256i (*Compare)(__m256i, __m256i)>
__attribute__((target("avx2"))) std::size_t CountAvx2(const char* bytes, std::size_t count, __m256i wanted, std::size_t& at) {
    std::size_t found = 0;
    while (at + 32 <= count) {
        __m256i counts = _mm256_setzero_si256();
        for (unsigned round = 0; round < 255 && at + 32 <= count; ++round, at += 32) {
            counts = _mm256_sub_epi8(counts, Compare(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(bytes + at)), wanted));
        }
        const __m256i sums = _mm256_sad_epu8(counts, _mm256_setzero_si256());
        const __m128i half = _mm_add_epi64(_mm256_castsi256_si128(sums), _mm256_extracti128_si256(sums, 1));
        found += static_cast<std::size_t>(_mm_cvtsi128_si64(half) + _mm_cvtsi128_si64(_mm_unpackhi_epi64(half, half)));
    }
    return found;
}

__attribute__((target("avx2"))) __m256i CompareBytesAvx2(__m256i a, __m256i b) { return _mm256_cmpeq_epi8(a, b); }
__attribute__((target("avx2"))) __m256i ComparePairsAvx2(__m256i a, __m256i b) { return _mm256_cmpeq_epi16(a, b); }

__attribute__((target("avx2"))) std::size_t CountByteAvx2(const char* bytes, std::size_t count, char byte) {
    std::size_t at = 0;
    const std::size_t found = CountAvx2<CompareBytesAvx2>(bytes, count, _mm256_set1_epi8(byte), at);
    return found + CountByteSse2(bytes + at, count - at, byte);
}

__attribute__((target("avx2"))) std::size_t CountPairAvx2(const char* bytes, std::size_t count, std::uint16_t pair) {
    std::size_t at = 0;
    const std::size_t found = CountAvx2<ComparePairsAvx2>(bytes, 2 * count, _mm256_set1_epi16(static_cast<short>(pair)), at);
    return found / 2 + CountPairSse2(bytes + at, count - at / 2, pair);
}

constexpr TKernels kPlain{TKernelLevel::Plain, CopyLinesPlain, EncodeUnitsPlain, AsciiRunPlain,
                          EncodeUtf8Plain,      CountBytePlain, CountPairPlain};
constexpr TKernels kSse2{TKernelLevel::Sse2, CopyLinesSse2, EncodeUnitsSse2, AsciiRunSse2,
                         EncodeUtf8Sse2,     CountByteSse2, CountPairSse2};
constexpr TKernels kAvx2{TKernelLevel::Avx2, CopyLinesAvx2, EncodeUnitsAvx2, AsciiRunAvx2,
                         EncodeUtf8Avx2,     CountByteAvx2, CountPairAvx2};
constexpr TKernels kAvx512{TKernelLevel::Avx512, CopyLinesAvx2, EncodeUnitsAvx2, AsciiRunAvx2,
                           EncodeUtf8Avx512,     CountByteAvx2, CountPairAvx2};

bool RunsAvx2() {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2");
}

bool RunsAvx512() {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512vl") &&
           __builtin_cpu_supports("avx512vbmi") && __builtin_cpu_supports("avx512vbmi2") &&
           __builtin_cpu_supports("bmi2") && __builtin_cpu_supports("popcnt");
}

}  // namespace

const TKernels& Kernels() {
    static const TKernels& best = RunsAvx512() ? kAvx512 : RunsAvx2() ? kAvx2 : kSse2;
    return best;
}

std::vector<TKernelLevel> KernelLevels() {
    std::vector<TKernelLevel> levels{TKernelLevel::Plain, TKernelLevel::Sse2};
    if (RunsAvx2()) levels.push_back(TKernelLevel::Avx2);
    if (RunsAvx512()) levels.push_back(TKernelLevel::Avx512);
    return levels;
}

const TKernels& KernelsOf(TKernelLevel level) {
    switch (level) {
    case TKernelLevel::Plain: return kPlain;
    case TKernelLevel::Sse2: return kSse2;
    case TKernelLevel::Avx2: return kAvx2;
    case TKernelLevel::Avx512: return kAvx512;
    }
    return kPlain;
}

}  // namespace zarn
