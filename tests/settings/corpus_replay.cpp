// Runs the settings fuzz target's checks over the files named on the
// command line (a seed folder's), without libFuzzer: built without the
// sanitizers, so that valgrind sees every read TinyXML makes of the text,
// the system's TinyXML library included.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

int main(int argc, char** argv)
{
    int replayed = 0;
    for (int i = 1; i < argc; ++i) {
        std::ifstream in(argv[i], std::ios::binary);
        if (!in) {
            std::fprintf(stderr, "corpus_replay: cannot read %s\n", argv[i]);
            return 2;
        }
        // Exactly the file's bytes in a block of their own size, as the
        // fuzzer hands them over: a read past them leaves the block.
        const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::vector<std::uint8_t> exact(bytes.begin(), bytes.end());
        exact.shrink_to_fit();
        LLVMFuzzerTestOneInput(exact.data(), exact.size());
        ++replayed;
    }
    std::printf("corpus_replay: %d files\n", replayed);
    return replayed > 0 ? 0 : 2;
}
