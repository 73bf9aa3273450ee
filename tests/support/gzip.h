#pragma once
// Compressed bodies for the test servers, made in the test: zlib's own gzip
// and deflate forms, and a gzip "bomb" (a small body that unpacks to a huge one).

#include <cstddef>
#include <string>

namespace testsupport {

// The bytes in the gzip format ("Content-Encoding: gzip").
std::string gzipped(const std::string& bytes);
// The bytes in the zlib format, which HTTP calls "deflate".
std::string deflated(const std::string& bytes);
// `head` followed by `count` bytes `fill`, in the gzip format; compressed
// piece by piece, so the unpacked form is never held in memory.
std::string gzippedFill(const std::string& head, char fill, std::size_t count);

}  // namespace testsupport
