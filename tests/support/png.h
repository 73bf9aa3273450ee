#pragma once
// Pictures made in the test.

#include <string>

namespace testsupport {

// A black picture of the given size as a PNG of one bit a pixel: a file of
// a few kilobytes even when it has hundreds of millions of pixels.
std::string blackPng(int width, int height);

}  // namespace testsupport
