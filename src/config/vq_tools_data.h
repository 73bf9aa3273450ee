#pragma once
// Reading the QR code of a picture's encoded bytes (a download, say): the
// bytes are decoded and read in one job on a worker, so pictures asked for
// at once wait for the process's pixel budget undecoded, never decoded in
// the workers' queue. The answer (and the tip sound) comes later on the
// main queue as VQTools::extractQrCodeInBackground gives it; bytes that are
// no picture, or one refused, answer an empty text, as does a reading that
// fails.

#include "config/vq_tools.h"

#include <cstdint>
#include <vector>

void extractQrCodeFromDataInBackground(std::vector<std::uint8_t> bytes, VQTools::QrCallback callback);
