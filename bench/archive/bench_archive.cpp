// Reading every entry of a 50 MB archive, raw and LZMA, against reading
// the same bytes with plain file reads in the same run.
//   bench_archive [MEGABYTES]
// Prints `key: value` lines; the ratios are our time over the plain reads'.
#include "archive/vfs_archive.h"
#include "archive/vfs_writer.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// At the default 50 MB this gives 50 * 1024 * 1024 / 262144 = 200 files.
constexpr std::size_t kFileSize = 256 * 1024;
// An odd count, so Median lands on a true middle value: index 2 of 5.
constexpr int kRounds = 5;

// Bytes that compress about as well as the scenes' pictures: runs, noise
// and repeats.
std::vector<BYTE> AssetBytes(std::size_t size, unsigned seed)
{
    std::vector<BYTE> out(size);
    // The seed sets where the generator starts, so files get different noise. Unsigned arithmetic
    // wraps modulo 2^32, which makes the bytes the same in every run.
    std::uint32_t state = seed * 2654435761u + 7;
    for (std::size_t i = 0; i < size; ++i) {
        state = state * 214013u + 2531011u;
        const std::uint32_t r = state >> 16;
        // In each group of 64 bytes the first 24 are noise and the other 40 repeat one value below
        // 64. With seed 0, byte 100 has 100 % 64 = 36, so it takes 100 / 64 = 1.
        out[i] = (i % 64) < 24 ? static_cast<BYTE>(r) : static_cast<BYTE>((i / 64 + seed) & 0x3F);
    }
    return out;
}

// Adds one byte in 64 plus the last one, so a 256 KB file costs 4097 additions and the timing
// stays mostly reading. Empty data gives 0 without touching the pointer.
std::uint64_t Checksum(const BYTE* data, std::size_t size)
{
    std::uint64_t sum = 0;
    for (std::size_t i = 0; i < size; i += 64) {
        sum += data[i];
    }
    return sum + (size > 0 ? data[size - 1] : 0);
}

// Takes a copy, so sorting leaves the caller's vector in its order. The vector must not be empty;
// an even count gives the upper of the two middle values.
double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

double Ms(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double, std::milli>(b - a).count(); }

// Opens the archive and reads every file by name, touching its bytes.
double ReadArchive(const std::string& path, const std::vector<std::string>& names, std::uint64_t& sum, double& openMs)
{
    const auto start = Clock::now();
    VfsArchive archive;
    // Success from Open is not enough: the object must also report archive mode, or the run ends
    // without printing a figure.
    if (FAILED(archive.Open(path.c_str())) || !archive.IsArchiveMode()) {
        std::fprintf(stderr, "bench_archive: %s does not open\n", path.c_str());
        std::exit(1);
    }
    // Opening is part of the total returned below, not an addition to it.
    openMs = Ms(start, Clock::now());
    for (const std::string& name : names) {
        FileBuffer buffer;
        if (FAILED(archive.Read(name.c_str(), buffer))) {
            std::fprintf(stderr, "bench_archive: %s does not read\n", name.c_str());
            std::exit(1);
        }
        // Adds to the caller's sum and does not reset it; main zeroes the sums before each round.
        sum += Checksum(buffer.data, buffer.size);
    }
    return Ms(start, Clock::now());
}

// The same bytes as plain files: open, read whole into memory, close.
double ReadPlain(const fs::path& dir, const std::vector<std::string>& names, std::uint64_t& sum)
{
    const auto start = Clock::now();
    // One buffer serves all files. They have equal sizes, so after the first resize no further
    // allocation is needed.
    std::vector<BYTE> buffer;
    for (const std::string& name : names) {
        const int fd = ::open((dir / name).c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) {
            std::exit(1);
        }
        const off_t size = ::lseek(fd, 0, SEEK_END);
        ::lseek(fd, 0, SEEK_SET);
        buffer.resize(static_cast<std::size_t>(size));
        std::size_t done = 0;
        // read may return fewer bytes than asked for, so the loop continues until the size found
        // by lseek is reached. An error or an early end of file ends the run.
        while (done < buffer.size()) {
            const ssize_t got = ::read(fd, buffer.data() + done, buffer.size() - done);
            if (got <= 0) {
                std::exit(1);
            }
            done += static_cast<std::size_t>(got);
        }
        ::close(fd);
        sum += Checksum(buffer.data(), buffer.size());
    }
    return Ms(start, Clock::now());
}

}  // namespace

int main(int argc, char** argv)
{
    const std::size_t megabytes = argc > 1 ? static_cast<std::size_t>(std::atoi(argv[1])) : 50;
    // At least one file is made, so an argument that atoi turns into 0 still gives the medians and
    // ratios something to work on.
    const std::size_t files = std::max<std::size_t>(1, megabytes * 1024 * 1024 / kFileSize);
    // mkdtemp writes the chosen name over the X's, so this must be a writable array and not a
    // pointer to a literal.
    char pattern[] = "/tmp/bench_archive.XXXXXX";
    if (::mkdtemp(pattern) == nullptr) {
        return 1;
    }
    const fs::path dir = pattern;
    const fs::path loose = dir / "loose";

    std::vector<std::string> names;
    VfsWriter raw({VfsWriterCodec::None, {}, false, 6});
    VfsWriter lzma({VfsWriterCodec::Lzma, {}, false, 1});
    std::string error;
    for (std::size_t i = 0; i < files; ++i) {
        const std::string name = "scene" + std::to_string(i % 3 + 1) + "/asset" + std::to_string(i) + ".dds";
        std::vector<BYTE> bytes = AssetBytes(kFileSize, static_cast<unsigned>(i));
        fs::create_directories((loose / name).parent_path());
        std::FILE* out = std::fopen((loose / name).c_str(), "wb");
        std::fwrite(bytes.data(), 1, bytes.size(), out);
        std::fclose(out);
        // The || runs left to right, so the raw writer has used the bytes before they are moved
        // into the LZMA writer.
        if (!raw.AddFile(name, bytes, error) || !lzma.AddFile(name, std::move(bytes), error)) {
            std::fprintf(stderr, "bench_archive: %s\n", error.c_str());
            return 1;
        }
        names.push_back(name);
    }
    const std::string rawPath = (dir / "raw.vfs").string();
    const std::string lzmaPath = (dir / "lzma.vfs").string();
    if (!raw.Write(rawPath, error) || !lzma.Write(lzmaPath, error)) {
        std::fprintf(stderr, "bench_archive: %s\n", error.c_str());
        return 1;
    }

    std::vector<double> rawMs, lzmaMs, plainMs, rawOpen, lzmaOpen;
    std::uint64_t sumRaw = 0, sumLzma = 0, sumPlain = 0;
    double openMs = 0;
    // One pass each first, so every round reads from the page cache.
    ReadArchive(rawPath, names, sumRaw, openMs);
    ReadArchive(lzmaPath, names, sumLzma, openMs);
    ReadPlain(loose, names, sumPlain);
    for (int round = 0; round < kRounds; ++round) {
        // Drops the warm-up's sums, so the check after the loop compares exactly one pass of each
        // kind.
        sumRaw = sumLzma = sumPlain = 0;
        // The three ways take turns within a round, so a slow spell of the machine does not fall
        // on one of them alone.
        plainMs.push_back(ReadPlain(loose, names, sumPlain));
        rawMs.push_back(ReadArchive(rawPath, names, sumRaw, openMs));
        // The next ReadArchive overwrites openMs, so it is stored at once.
        rawOpen.push_back(openMs);
        lzmaMs.push_back(ReadArchive(lzmaPath, names, sumLzma, openMs));
        lzmaOpen.push_back(openMs);
    }
    if (sumRaw != sumPlain || sumLzma != sumPlain) {
        std::fprintf(stderr, "bench_archive: the archives read back other bytes\n");
        return 1;
    }
    const double bytes = static_cast<double>(files * kFileSize);
    const double plain = Median(plainMs);
    std::printf("archive_megabytes: %.1f\n", bytes / (1024.0 * 1024.0));
    std::printf("entries: %zu\n", files);
    std::printf("lzma_archive_megabytes: %.1f\n", static_cast<double>(fs::file_size(lzmaPath)) / (1024.0 * 1024.0));
    std::printf("plain_read_all_ms: %.2f\n", plain);
    std::printf("raw_open_ms: %.3f\n", Median(rawOpen));
    std::printf("raw_read_all_ms: %.2f\n", Median(rawMs));
    std::printf("lzma_open_ms: %.3f\n", Median(lzmaOpen));
    std::printf("lzma_read_all_ms: %.2f\n", Median(lzmaMs));
    // Megabytes over seconds: 50 MB in a median of 100 ms prints 500.0.
    std::printf("lzma_read_all_mb_per_s: %.1f\n", bytes / (1024.0 * 1024.0) / (Median(lzmaMs) / 1000.0));
    // Above 1 the archive is slower than plain files: 30 ms against 20 ms prints 1.500.
    std::printf("read_all_ratio_raw: %.3f\n", Median(rawMs) / plain);
    std::printf("read_all_ratio_lzma: %.3f\n", Median(lzmaMs) / plain);
    fs::remove_all(dir);
    return 0;
}
