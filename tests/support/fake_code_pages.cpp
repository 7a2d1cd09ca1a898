/*
 * Turns bytes into UTF-16 units and back for four test code pages, each writing through the
 * caller's pointer and returning how many units or bytes it wrote. The yen page wraps a private
 * Latin-1 page and swaps two bytes around it. The double-byte page pairs lead bytes with trail
 * bytes. The UTF-8 page checks every sequence and either throws or writes U+FFFD. The Latin-1 and
 * double-byte encoders convert through EncodeKeepingRecords with "?" as the replacement.
 */
#include "tests/support/fake_code_pages.h"

#include "win/failure.h"

namespace zarn::testing {

std::size_t TLatin1CodePage::Decode(std::string_view bytes, char16_t* out) {
    // Iterating as unsigned char keeps bytes from 0x80 up from sign-extending, so 0xE9 gives
    // U+00E9 rather than U+FFE9.
    for (unsigned char byte : bytes) *out++ = byte;
    return bytes.size();
}

std::size_t TLatin1CodePage::Encode(std::u16string_view text, char* out) {
    // The lambda writes one byte per unit of each part it is handed, so it returns part.size() as
    // its byte count.
    return EncodeKeepingRecords(text, out, "?", [](std::u16string_view part, char* to) {
        for (char16_t unit : part) {
            if (unit < 0x100) *to++ = static_cast<char>(unit);
            else if (unit == 0x2018 || unit == 0x2019) *to++ = '\'';
            else if (unit == 0xFF02 || unit == 0x02BA || unit == 0x030E) *to++ = '"';  // not quotes, fitted to one
            else if (unit == 0xFF0C) *to++ = ',';                                     // not a comma, fitted to one
            else *to++ = '?';
        }
        return part.size();
    });
}

std::size_t TYenCodePage::Decode(std::string_view bytes, char16_t* out) {
    for (const char byte : bytes) {
        const char traded = Traded(byte);
        latin1_.Decode(std::string_view(&traded, 1), out++);
    }
    return bytes.size();
}

std::size_t TYenCodePage::Encode(std::u16string_view text, char* out) {
    const std::size_t count = latin1_.Encode(text, out);
    // Latin-1 writes U+005C as 0x5C and U+00A5 as 0xA5, and the trade then swaps those two bytes.
    // The "?" substitutes are left as they are.
    for (std::size_t i = 0; i < count; ++i) out[i] = Traded(out[i]);
    return count;
}

std::size_t TDoubleByteCodePage::Decode(std::string_view bytes, char16_t* out) {
    char16_t* start = out;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const auto byte = static_cast<unsigned char>(bytes[i]);
        // A byte that is not a lead stands alone, and from 0x80 up it is moved by 0xFF00, so 0xA0
        // gives U+FFA0. A lead followed by a non-zero byte consumes it: 0x82 then 0x41 gives
        // 0x4E00 + 256 + 0x41 = U+4F41. A lead at the end or before a zero byte gives U+30FB, and
        // the zero byte then decodes as U+0000.
        if (!IsLead(byte)) {
            *out++ = byte < 0x80 ? byte : static_cast<char16_t>(0xFF00 + byte);
        } else if (i + 1 < bytes.size() && bytes[i + 1] != 0) {
            *out++ = static_cast<char16_t>(0x4E00 + (byte - 0x81) * 256 + static_cast<unsigned char>(bytes[++i]));
        } else {
            *out++ = 0x30FB;
        }
    }
    return static_cast<std::size_t>(out - start);
}

std::size_t TDoubleByteCodePage::Encode(std::u16string_view text, char* out) {
    return EncodeKeepingRecords(text, out, "?", [](std::u16string_view part, char* to) {
        char* start = to;
        for (char16_t unit : part) {
            // Inverse of Decode: U+4F41 less 0x4E00 is 0x141, giving lead 0x82 and trail 0x41. The
            // range ends at 0x4E00 + 0x7C00, so the lead stays at or below 0xFC. Units from U+FF80
            // whose low byte is not a lead return to that byte.
            if (unit < 0x80) {
                *to++ = static_cast<char>(unit);
            } else if (unit >= 0x4E00 && unit < 0x4E00 + 0x7C * 256) {
                *to++ = static_cast<char>(0x81 + (unit - 0x4E00) / 256);
                *to++ = static_cast<char>((unit - 0x4E00) % 256);
            } else if (unit >= 0xFF80 && !IsLead(unit - 0xFF00u)) {
                *to++ = static_cast<char>(unit - 0xFF00);
            } else {
                *to++ = '?';
            }
        }
        return static_cast<std::size_t>(to - start);
    });
}

std::size_t TUtf8CodePage::Decode(std::string_view bytes, char16_t* out) {
    char16_t* start = out;
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const std::size_t n = bytes.size();
    for (std::size_t i = 0; i < n;) {
        const unsigned char byte = p[i];
        // Length 0 marks bytes that cannot start a sequence: continuation bytes, 0xC0 and 0xC1,
        // and 0xF5 up.
        std::size_t length = byte < 0x80 ? 1 : byte < 0xC2 ? 0 : byte < 0xE0 ? 2 : byte < 0xF0 ? 3 : byte < 0xF5 ? 4 : 0;
        char32_t code = length == 1 ? byte : length == 2 ? byte & 0x1F : length == 3 ? byte & 0x0F : byte & 0x07;
        bool good = length != 0 && i + length <= n;
        for (std::size_t k = 1; good && k < length; ++k) {
            good = (p[i + k] & 0xC0) == 0x80;
            code = code << 6 | (p[i + k] & 0x3F);
        }
        // Overlong and surrogate three-byte forms fail. For example, ED A0 80 builds 0xD800 and
        // yields three U+FFFD, one per byte, since A0 and 80 then have length 0.
        if (good && length == 3) good = code >= 0x800 && (code < 0xD800 || code > 0xDFFF);
        if (good && length == 4) good = code >= 0x10000 && code <= 0x10FFFF;
        if (!good) {
            if (strict_) throw TFailure(u"bad UTF-8");
            *out++ = 0xFFFD;
            // As the platform's converter: a sequence of three or four bytes cut by the end of the
            // bytes takes everything up to the end into its one replacement character.
            i = length >= 3 && i + length > n ? n : i + 1;
            continue;
        }
        // 0x1F600 less 0x10000 is 0xF600, which splits into 0xD800 + 0x3D and 0xDC00 + 0x200, that
        // is D83D DE00.
        if (code >= 0x10000) {
            *out++ = static_cast<char16_t>(0xD800 + ((code - 0x10000) >> 10));
            *out++ = static_cast<char16_t>(0xDC00 + ((code - 0x10000) & 0x3FF));
        } else {
            *out++ = static_cast<char16_t>(code);
        }
        i += length;
    }
    return static_cast<std::size_t>(out - start);
}

std::size_t TUtf8CodePage::Encode(std::u16string_view text, char* out) {
    char* start = out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char32_t code = text[i];
        // Only a high surrogate followed by a low one forms a code point, and any other surrogate
        // becomes U+FFFD. So a four-byte sequence always consumes two units, and no unit costs
        // more than three bytes.
        if (IsHighSurrogate(text[i]) && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
            code = 0x10000 + ((code - 0xD800) << 10) + (text[++i] - 0xDC00);
        } else if (code >= 0xD800 && code <= 0xDFFF) {
            code = 0xFFFD;
        }
        if (code < 0x80) {
            *out++ = static_cast<char>(code);
        } else if (code < 0x800) {
            *out++ = static_cast<char>(0xC0 | code >> 6);
            *out++ = static_cast<char>(0x80 | (code & 0x3F));
        } else if (code < 0x10000) {
            *out++ = static_cast<char>(0xE0 | code >> 12);
            *out++ = static_cast<char>(0x80 | (code >> 6 & 0x3F));
            *out++ = static_cast<char>(0x80 | (code & 0x3F));
        } else {
            *out++ = static_cast<char>(0xF0 | code >> 18);
            *out++ = static_cast<char>(0x80 | (code >> 12 & 0x3F));
            *out++ = static_cast<char>(0x80 | (code >> 6 & 0x3F));
            *out++ = static_cast<char>(0x80 | (code & 0x3F));
        }
    }
    return static_cast<std::size_t>(out - start);
}

}  // namespace zarn::testing
