// Reading a large vCard file whose values are quoted-printable text folded
// over many lines (the form older phones export notes and names in).
//
//   BM_ReadFoldedQuotedPrintable/N   N cards, each with a 4 KB note folded
//                                    into 76-character soft-broken lines
//   BM_ReadOneHugeFoldedValue/N      one note of N soft-broken lines
//   BM_ReadBrokenHead/N              N lines ending in "=" after a head that
//                                    names quoted-printable but has no colon
//                                    (880 KB at 16000: once 67 s)
//
// The time per byte should stay flat as N grows: the reader is linear in
// the size of the file. Compare the bytes_per_second of the sizes.

#include "platform/device/address_book.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

namespace {

std::string foldedFile(int cards) {
    std::string text;
    for (int i = 0; i < cards; ++i) {
        text += "BEGIN:VCARD\r\nVERSION:2.1\r\nN;CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE:=E5=BC=A0;=E4=B8=89\r\n";
        text += "NOTE;CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE:";
        std::string line;
        for (int k = 0; k < 4096 / 9; ++k) {
            line += "=E4=B8=AD";
            if (line.size() >= 72) {
                text += line + "=\r\n";
                line.clear();
            }
        }
        text += line + "\r\nTEL:1380000" + std::to_string(i) + "\r\nEND:VCARD\r\n";
    }
    return text;
}

void BM_ReadFoldedQuotedPrintable(benchmark::State& state) {
    const std::string text = foldedFile(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        auto cards = platform::AddressBook::parseVCards(text);
        if (cards.size() != static_cast<std::size_t>(state.range(0))) {
            state.SkipWithError("cards were lost");
            break;
        }
        benchmark::DoNotOptimize(cards);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(text.size()));
    state.counters["file_KB"] = static_cast<double>(text.size()) / 1024;
}
BENCHMARK(BM_ReadFoldedQuotedPrintable)->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);

// One card whose single value is folded over all its lines: the case that
// used to grow with the square of the value's length.
void BM_ReadOneHugeFoldedValue(benchmark::State& state) {
    std::string text = "BEGIN:VCARD\r\nVERSION:2.1\r\nNOTE;ENCODING=QUOTED-PRINTABLE:";
    for (std::int64_t k = 0; k < state.range(0); ++k)
        text += "=E4=B8=AD=E6=96=87=E5=86=85=E5=AE=B9=E5=86=85=E5=AE=B9=\r\n";
    text += "\r\nN:Huge;Note;;;\r\nEND:VCARD\r\n";
    for (auto _ : state) benchmark::DoNotOptimize(platform::AddressBook::parseVCards(text));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(text.size()));
    state.counters["file_KB"] = static_cast<double>(text.size()) / 1024;
}
BENCHMARK(BM_ReadOneHugeFoldedValue)->Arg(1000)->Arg(16000)->Unit(benchmark::kMillisecond);

void BM_ReadBrokenHead(benchmark::State& state) {
    std::string text = "BEGIN:VCARD\r\nVERSION:2.1\r\nNOTE;ENCODING=QUOTED-PRINTABLE=\r\n";
    for (std::int64_t k = 0; k < state.range(0); ++k)
        text += "=E4=B8=AD=E6=96=87=E5=86=85=E5=AE=B9=E5=86=85=E5=AE=B9=\r\n";
    text += "N:Kept;Name;;;\r\nEND:VCARD\r\n";
    for (auto _ : state) benchmark::DoNotOptimize(platform::AddressBook::parseVCards(text));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(text.size()));
    state.counters["file_KB"] = static_cast<double>(text.size()) / 1024;
}
BENCHMARK(BM_ReadBrokenHead)->Arg(1000)->Arg(16000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
