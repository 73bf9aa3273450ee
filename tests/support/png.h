#pragma once
// Pictures made in the test.

#include <string>

namespace testsupport {

// A black picture of the given size as a PNG of one bit a pixel: a file of
// a few kilobytes even when it has hundreds of millions of pixels.
std::string blackPng(int width, int height);
// An opaque picture of one colour as a still (lossy) WebP; empty when this
// desktop cannot write WebP.
std::string solidWebp(int width, int height, unsigned char r, unsigned char g, unsigned char b);

}  // namespace testsupport
