/*
 * Turns a colour text into a 24-bit RGB value and tells whether it was written exactly as
 * "#RRGGBB".
 */
#include "config/vq_color.h"

#include <cctype>

VQColor VQColor::read(const std::string& text) {
    auto isHex = [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; };
    std::uint64_t value = 0;
    // Index 0 is skipped whatever it holds, so "1A2B3C" loses its '1' and reads 0x0A2B3C.
    std::size_t i = text.empty() ? 0 : 1;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
    // "0x" is skipped only when a hex digit follows it, so "#0x" reads the single digit 0 and
    // stops at 'x'.
    if (i + 2 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X') && isHex(text[i + 2]))
        i += 2;
    const std::size_t firstDigit = i;
    for (; i < text.size() && isHex(text[i]); ++i) {
        int c = std::tolower(static_cast<unsigned char>(text[i]));
        value = value * 16 + static_cast<std::uint64_t>(std::isdigit(c) ? c - '0' : c - 'a' + 10);
        // The scanner stops growing at the largest 32-bit value.
        if (value > 0xFFFFFFFFull) value = 0xFFFFFFFFull;
    }
    VQColor colour;
    colour.rgb = static_cast<std::uint32_t>(value & 0xFFFFFF);
    // The digits must start right after "#" and run to the end, so "#0x1234" has its first digit
    // at 3 and fails even though it is seven characters long.
    colour.asWritten = text.size() == 7 && text[0] == '#' && firstDigit == 1 && i == 7;
    return colour;
}
