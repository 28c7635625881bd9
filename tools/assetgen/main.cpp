// assetgen OUT_DIR                         makes every file of the default archive
// assetgen --contact-sheet FILE.png [--from DIR]   lays out every picture for review
// assetgen --list                          prints the archive paths it makes
#include "catalogue.h"
#include "contact_sheet.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <thread>

#include <unistd.h>

namespace fs = std::filesystem;
using namespace assetgen;

namespace {

// Returns the exit status 2, so callers can write `return Usage()`; status 1 is kept for work that
// was started and failed.
int Usage()
{
    std::fprintf(stderr,
                 "usage: assetgen OUT_DIR [--only TEXT] [--jobs N]\n"
                 "       assetgen --contact-sheet FILE.png [--from DIR]\n"
                 "       assetgen --list\n"
                 "       assetgen --png PICTURE OUT.png\n"
                 "       assetgen --preview TREE SCENE MOONFRACTION OUT.png [WIDTH]\n");
    return 2;
}

// Makes the files whose path contains `only` (all when empty) below `outDir`.
// Each file is independent, so they are made in parallel; the bytes do not
// depend on which thread makes them.
bool Generate(const fs::path& outDir, const std::string& only, unsigned jobs)
{
    std::vector<AssetFile> files = Catalogue();
    if (!only.empty()) {
        // Matches `only` anywhere in the archive path, case included. A text that matches nothing
        // leaves an empty list, and the run then succeeds without writing a file.
        std::erase_if(files, [&](const AssetFile& f) { return f.path.find(only) == std::string::npos; });
    }
    std::error_code ec;
    // Folders are made here, before the threads start, so a folder that can't be made ends the run
    // before any file is computed. One that already exists is no error.
    for (const AssetFile& f : files) {
        fs::create_directories((outDir / f.path).parent_path(), ec);
        if (ec) {
            std::fprintf(stderr, "assetgen: cannot create folder for %s: %s\n", f.path.c_str(), ec.message().c_str());
            return false;
        }
    }
    // The slowest makers (music, long loops) come first in the catalogue's
    // sound part; start them early so the pool ends together.
    std::vector<std::size_t> order(files.size());
    for (std::size_t i = 0; i < order.size(); ++i) {
        order[i] = i;
    }
    // Sorts indices rather than files: sounds first, and stable, so each group keeps its catalogue
    // order. Paths a.dds, b.ogg, c.x, d.ogg give 1, 3, 0, 2.
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        const bool sa = files[a].path.ends_with(".ogg"), sb = files[b].path.ends_with(".ogg");
        return sa && !sb;
    });
    std::atomic<std::size_t> next{0};
    std::atomic<bool> ok{true};
    std::mutex report;
    auto worker = [&] {
        for (;;) {
            // The atomic step hands each position to exactly one thread. Every worker takes one
            // number past the end before it stops, so `next` finishes above the file count.
            const std::size_t k = next.fetch_add(1);
            if (k >= order.size()) {
                return;
            }
            const AssetFile& f = files[order[k]];
            const Bytes bytes = f.make();
            std::string error;
            if (bytes.empty()) {
                error = "nothing was made";
            }
            // Empty bytes skip the write altogether, so a file already at that path stays as it
            // was.
            if (error.empty() && WriteFile((outDir / f.path).string(), bytes, error)) {
                continue;
            }
            // A failure marks the whole run but doesn't stop it: this worker goes on to the next
            // file.
            ok = false;
            const std::lock_guard<std::mutex> lock(report);
            std::fprintf(stderr, "assetgen: %s: %s\n", f.path.c_str(), error.c_str());
        }
    };
    std::vector<std::thread> pool;
    // At least one worker must run: with none, nothing would be made and `ok` would still be true.
    for (unsigned i = 0; i < std::max(1u, jobs); ++i) {
        pool.emplace_back(worker);
    }
    // The workers use this function's locals by reference, so all must end before it returns; only
    // then is `ok` final.
    for (std::thread& t : pool) {
        t.join();
    }
    return ok;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        return Usage();
    }
    const std::string first = argv[1];
    // hardware_concurrency() may return 0 when the count is unknown.
    unsigned jobs = std::max(1u, std::thread::hardware_concurrency());
    if (first == "--list") {
        for (const AssetFile& f : Catalogue()) {
            std::printf("%s\n", f.path.c_str());
        }
        return 0;
    }
    if (first == "--png" && argc == 4) {
        // One picture as a PNG over a checkerboard, to look at it whole.
        std::string error;
        if (!WritePicturePng(argv[2], argv[3], error)) {
            std::fprintf(stderr, "assetgen: %s\n", error.c_str());
            return 1;
        }
        return 0;
    }
    if (first == "--preview" && (argc == 6 || argc == 7)) {
        // assetgen --preview TREE SCENE MOONFRACTION OUT.png [WIDTH]
        std::string error;
        const int width = argc == 7 ? std::atoi(argv[6]) : 1024;
        // Also catches a WIDTH that isn't a number, since atoi turns it into 0.
        if (width < 1024 || width > 4096) {
            std::fprintf(stderr, "assetgen: the preview is 1024 to 4096 layer units wide\n");
            return 2;
        }
        if (!WriteScenePreview(argv[2], std::atoi(argv[3]), std::atof(argv[4]), argv[5], error, width)) {
            std::fprintf(stderr, "assetgen: %s\n", error.c_str());
            return 1;
        }
        return 0;
    }
    if (first == "--contact-sheet") {
        if (argc != 3 && !(argc == 5 && std::strcmp(argv[3], "--from") == 0)) {
            return Usage();
        }
        fs::path from;
        fs::path temp;
        if (argc == 5) {
            from = argv[4];
        } else {
            // The process id keeps runs at the same time apart; the removal below clears what an
            // earlier process with the same id may have left.
            temp = fs::temp_directory_path() / ("assetgen-sheet-" + std::to_string(::getpid()));
            std::error_code ec;
            fs::remove_all(temp, ec);
            if (!Generate(temp, "", jobs)) {
                fs::remove_all(temp, ec);
                return 1;
            }
            from = temp;
        }
        std::string error;
        const bool made = WriteContactSheet(from, argv[2], error);
        // `temp` is set only when the pictures were generated here, so a folder given with --from
        // is never deleted.
        if (!temp.empty()) {
            std::error_code ec;
            fs::remove_all(temp, ec);
        }
        if (!made) {
            std::fprintf(stderr, "assetgen: %s\n", error.c_str());
            return 1;
        }
        return 0;
    }
    // Reached by unknown options and by --png or --preview with the wrong number of arguments, so
    // none is taken for an output folder.
    if (first.starts_with("--")) {
        return Usage();
    }
    std::string only;
    for (int i = 2; i < argc; ++i) {
        if (std::strcmp(argv[i], "--only") == 0 && i + 1 < argc) {
            only = argv[++i];
        } else if (std::strcmp(argv[i], "--jobs") == 0 && i + 1 < argc) {
            // Clamped while still signed: -1 cast straight to unsigned would ask for billions of
            // threads. Text that isn't a number gives 0, hence one job.
            jobs = static_cast<unsigned>(std::max(1, std::atoi(argv[++i])));
        } else {
            return Usage();
        }
    }
    return Generate(first, only, jobs) ? 0 : 1;
}
