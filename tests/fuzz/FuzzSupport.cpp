#include "FuzzSupport.h"

#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace velodar::fuzz {

void WriteSeedsIfAsked(const std::vector<CSeed>& seeds) {
    const char* folder = std::getenv("VELODAR_FUZZ_WRITE_SEEDS");
    if (!folder || !*folder)
        return;
    std::filesystem::create_directories(folder);
    for (const CSeed& seed : seeds) {
        std::ofstream out(std::filesystem::path(folder) / seed.name, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(seed.bytes.data()), static_cast<std::streamsize>(seed.bytes.size()));
        if (!out) {
            std::fprintf(stderr, "cannot write seed %s\n", seed.name.c_str());
            std::exit(1);
        }
    }
    std::printf("%zu seeds in %s\n", seeds.size(), folder);
    std::exit(0);
}

void Fail(const char* what, const char* file, int line) {
    std::fprintf(stderr, "invariant broken at %s:%d: %s\n", file, line, what);
    std::abort();
}

Bytes ToBytes(std::string_view text) {
    return Bytes(text.begin(), text.end());
}

std::string ToText(Input input) {
    return std::string(reinterpret_cast<const char*>(input.data()), input.size());
}

const std::string& ScratchFolder() {
    // Kept until the very end of the process: the clean-up at exit reads it.
    static const std::string* folder = [] {
        // A folder in memory when there is one: the targets write a file
        // for every input.
        std::error_code error;
        const bool inMemory = !std::getenv("TMPDIR") && std::filesystem::is_directory("/dev/shm", error) &&
                              access("/dev/shm", W_OK) == 0;
        const std::filesystem::path base = inMemory ? "/dev/shm" : std::filesystem::temp_directory_path();
        std::string pattern = (base / "velodar-fuzz-XXXXXX").string();
        if (!mkdtemp(pattern.data())) {
            std::perror("mkdtemp");
            std::abort();
        }
        std::atexit([] {
            std::error_code ignored;
            std::filesystem::remove_all(*folder, ignored);
        });
        return new std::string(pattern + "/");
    }();
    return *folder;
}

int StreamHolding(Input bytes) {
    int ends[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0)
        return -1;
    // Room for the whole input, so writing it never waits for the reader.
    int room = static_cast<int>(bytes.size()) * 2 + 4096;
    setsockopt(ends[1], SOL_SOCKET, SO_SNDBUF, &room, sizeof room);
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = send(ends[1], bytes.data() + done, bytes.size() - done, MSG_DONTWAIT | MSG_NOSIGNAL);
        if (n <= 0)
            break; // what did not fit is left out: the stream just ends earlier
        done += static_cast<std::size_t>(n);
    }
    close(ends[1]);
    return ends[0];
}

} // namespace velodar::fuzz
