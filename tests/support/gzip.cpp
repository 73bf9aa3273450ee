/*
 * Compresses bytes with zlib's deflate, at the best compression and memLevel 9, into the gzip or
 * the zlib wrapper. A Compressor owns one z_stream. Each piece goes through write, with last set
 * only on the final piece, and take hands over all the output. gzippedFill feeds the fill in 1 MiB
 * pieces, so a large count is never held unpacked.
 */
#include "support/gzip.h"

#include <zlib.h>

#include <algorithm>
#include <stdexcept>
#include <vector>

namespace testsupport {

namespace {

// windowBits 15 + 16 writes the gzip wrapper, plain 15 the zlib one.
class Compressor {
public:
    explicit Compressor(int windowBits) {
        // Throwing here means the destructor never runs deflateEnd on a stream that was never set
        // up.
        if (deflateInit2(&stream_, Z_BEST_COMPRESSION, Z_DEFLATED, windowBits, 9, Z_DEFAULT_STRATEGY) != Z_OK)
            throw std::runtime_error("deflateInit2 failed");
    }
    ~Compressor() { deflateEnd(&stream_); }
    Compressor(const Compressor&) = delete;
    Compressor& operator=(const Compressor&) = delete;

    void write(const char* data, std::size_t size, bool last) {
        stream_.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data));
        stream_.avail_in = static_cast<uInt>(size);
        const int flush = last ? Z_FINISH : Z_NO_FLUSH;
        char buffer[64 * 1024];
        int result = Z_OK;
        do {
            stream_.next_out = reinterpret_cast<Bytef*>(buffer);
            stream_.avail_out = sizeof buffer;
            result = deflate(&stream_, flush);
            if (result == Z_STREAM_ERROR) throw std::runtime_error("deflate failed");
            out_.append(buffer, sizeof buffer - stream_.avail_out);
        } while (stream_.avail_out == 0 || (last && result != Z_STREAM_END));
    }
    std::string take() { return std::move(out_); }

private:
    z_stream stream_{};
    std::string out_;
};

std::string compress(const std::string& bytes, int windowBits) {
    Compressor compressor(windowBits);
    compressor.write(bytes.data(), bytes.size(), true);
    return compressor.take();
}

}  // namespace

std::string gzipped(const std::string& bytes) { return compress(bytes, 15 + 16); }

std::string deflated(const std::string& bytes) { return compress(bytes, 15); }

std::string gzippedFill(const std::string& head, char fill, std::size_t count) {
    Compressor compressor(15 + 16);
    // When count is 0 the head is the only piece, so it must finish the stream.
    compressor.write(head.data(), head.size(), count == 0);
    const std::vector<char> piece(1 << 20, fill);
    while (count > 0) {
        const std::size_t size = std::min(count, piece.size());
        count -= size;
        // For example, 2.5 MiB gives pieces of 1 MiB, 1 MiB and 0.5 MiB, and only the third is
        // flagged last.
        compressor.write(piece.data(), size, count == 0);
    }
    return compressor.take();
}

}  // namespace testsupport
