#pragma once
// What every fuzz target shares: the seed corpus each target writes from
// its own valid samples, an invariant check that ends the run the way a
// sanitizer report does (so the fuzzer keeps the input), and a feed that
// hands the fuzzer's bytes to a session through a real socket.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace velodar::fuzz {

using Bytes = std::vector<std::uint8_t>;
using Input = std::span<const std::uint8_t>;

struct CSeed {
    std::string name; // file name inside the target's corpus folder
    Bytes bytes;
};

// From LLVMFuzzerInitialize: with VELODAR_FUZZ_WRITE_SEEDS naming a folder,
// writes every seed into it and ends the process; otherwise nothing.
void WriteSeedsIfAsked(const std::vector<CSeed>& seeds);

[[noreturn]] void Fail(const char* what, const char* file, int line);

#define FUZZ_CHECK(condition)                                              \
    do {                                                                   \
        if (!(condition))                                                  \
            ::velodar::fuzz::Fail(#condition, __FILE__, __LINE__);         \
    } while (0)

Bytes ToBytes(std::string_view text);
std::string ToText(Input input);

// A fresh folder of the process for what a target must keep in files (the
// program folder of VELODAR_HOME, a file the parser reads); made once.
const std::string& ScratchFolder();

// One end of a connected stream socket pair that already holds the bytes
// and is closed for writing behind them, so a reader gets all of them and
// then the end of the stream, without ever waiting. The caller owns the
// descriptor (a socket object takes it with Attach). -1 on failure.
int StreamHolding(Input bytes);

} // namespace velodar::fuzz
