#pragma once
// How the application reads a colour text of the configuration ("cbg",
// "cft", "csb") and of a page's display options: the one reading the bars
// use and the sealing tool checks configurations against.

#include <cstdint>
#include <string>

struct VQColor {
    std::uint32_t rgb = 0;   // red, green and blue, 8 bits each
    bool asWritten = false;  // "#" and exactly six hexadecimal digits

    // The first character is taken for the "#" whatever it is; white space
    // and a "0x" are passed over, then hexadecimal digits are read up to the
    // first other character, and the lowest 24 bits of that number are the
    // colour. Only "#RRGGBB" shows the colour its text names ("#FFF" shows
    // blue, "green" black).
    static VQColor read(const std::string& text);
};
