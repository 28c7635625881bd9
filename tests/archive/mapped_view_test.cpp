/*
 * Checks that a range of a file can be mapped and read, that a view stays readable after the file
 * object is gone, and that released pages leave memory and come back unchanged. A mapping test
 * writes a temporary file, opens it with ReadOnlyFile and passes that to MappedView::Map.
 * ResidentKb asks the kernel how much of a mapping is in memory, which gives the release test its
 * measure. The last test covers the file class by itself.
 */
#include "archive/mapped_view.h"
#include "archive_fixture.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <utility>

namespace {

using fixture::Bytes;

TEST(MappedView, RangesOfAFile)
{
    const auto dir = fixture::TempDir("MappedView.Ranges");
    const Bytes bytes = fixture::Pattern(10000, 3);
    const std::string path = fixture::WriteFile(dir / "f.bin", bytes);
    ReadOnlyFile file;
    ASSERT_EQ(file.Open(path.c_str()), S_OK);

    struct Case {
        const char* name;
        DWORD size;
        std::uint64_t offset;
        HRESULT status;
        DWORD mappedSize;
    };
    const HRESULT invalid = HRESULT_FROM_WIN32(ERROR_INVALID_PARAMETER);
    // A size of 0 means the rest of the file, so offset 4097 gives 5903 bytes and offset 10000 an
    // empty view with S_OK. One byte further, or a slice ending at 10005, is refused.
    const Case cases[] = {
        {"whole file", 0, 0, S_OK, 10000},
        {"rest from an unaligned offset", 0, 4097, S_OK, 10000 - 4097},
        {"a slice", 100, 5000, S_OK, 100},
        {"up to the last byte", 1, 9999, S_OK, 1},
        {"empty rest at the end", 0, 10000, S_OK, 0},
        {"longer than the file", 10001, 0, invalid, 0},
        {"past the end", 10, 9995, invalid, 0},
        {"offset past the end", 0, 10001, invalid, 0},
    };
    for (const Case& c : cases) {
        MappedView view;
        EXPECT_EQ(view.Map(file, c.size, c.offset, PAGE_READONLY, FILE_MAP_READ), c.status) << c.name;
        EXPECT_EQ(view.size(), c.mappedSize) << c.name;
        if (c.status == S_OK && c.mappedSize > 0) {
            // A mapping has to start on a page boundary, so view() must skip the bytes before the
            // requested offset; comparing with the source catches a shift.
            EXPECT_EQ(Bytes(view.view(), view.view() + view.size()),
                      Bytes(bytes.begin() + static_cast<long>(c.offset), bytes.begin() + static_cast<long>(c.offset + c.mappedSize)))
                << c.name;
            EXPECT_EQ(view.offsetLow(), static_cast<DWORD>(c.offset));
            EXPECT_EQ(view.access(), FILE_MAP_READ);
        }
        EXPECT_EQ(view.Unmap(), S_OK);
        EXPECT_EQ(view.view(), nullptr);
        EXPECT_EQ(view.Unmap(), S_OK) << "a second unmap has nothing to do";
    }
    MappedView writable;
    EXPECT_EQ(writable.Map(file, 0, 0, 0x04 /* PAGE_READWRITE */, FILE_MAP_READ), invalid);
}

TEST(MappedView, OutlivesItsFileAndMoves)
{
    const auto dir = fixture::TempDir("MappedView.Moves");
    const std::string path = fixture::WriteFile(dir / "f.bin", fixture::Text("mapped bytes"));
    MappedView view;
    {
        ReadOnlyFile file;
        ASSERT_EQ(file.Open(path.c_str()), S_OK);
        ASSERT_EQ(view.Map(file, 0, 0, PAGE_READONLY, FILE_MAP_READ), S_OK);
    }
    // Ownership moves: the source must give up the mapping without releasing it, or moved would
    // read memory that is gone.
    MappedView moved = std::move(view);
    EXPECT_FALSE(view.mapped());
    ASSERT_TRUE(moved.mapped());
    EXPECT_EQ(Bytes(moved.view(), moved.view() + moved.size()), fixture::Text("mapped bytes"));
}

// Resident kB of the mapping that holds `address`, from /proc/self/smaps.
long ResidentKb(const void* address)
{
    const auto at = reinterpret_cast<std::uintptr_t>(address);
    std::ifstream smaps("/proc/self/smaps");
    std::string line;
    bool inside = false;
    while (std::getline(smaps, line)) {
        unsigned long start = 0;
        unsigned long end = 0;
        // A mapping's first line: "start-end perms ..."; field lines start with a name.
        if (std::sscanf(line.c_str(), "%lx-%lx", &start, &end) == 2) {
            inside = at >= start && at < end;
            continue;
        }
        long kb = 0;
        // inside stays set until the next address line, so the first Rss line met belongs to the
        // wanted mapping.
        if (inside && std::sscanf(line.c_str(), "Rss: %ld kB", &kb) == 1) {
            return kb;
        }
    }
    return -1;
}

TEST(MappedView, ReleasedPagesLeaveTheResidentSetAndReadTheSame)
{
    const auto dir = fixture::TempDir("MappedView.Release");
    const long page = sysconf(_SC_PAGESIZE);
    // The 123 extra bytes start a seventeenth page. With 4096-byte pages that is 65659 bytes, and
    // 68 kB in memory once touched.
    const auto size = static_cast<std::size_t>(page) * 16 + 123;
    const Bytes bytes = fixture::Pattern(size, 5);
    const std::string path = fixture::WriteFile(dir / "f.bin", bytes);
    ReadOnlyFile file;
    ASSERT_EQ(file.Open(path.c_str()), S_OK);
    MappedView view;
    ASSERT_EQ(view.Map(file, 0, 0, PAGE_READONLY, FILE_MAP_READ), S_OK);
    auto readAll = [&] { return Bytes(view.view(), view.view() + view.size()); };
    ASSERT_EQ(readAll(), bytes);
    const long touched = ResidentKb(view.view());
    ASSERT_GE(touched, 16 * page / 1024);

    // Ranges outside the view, or empty, change nothing.
    view.ReleasePages(view.view() + view.size(), 4096);
    view.ReleasePages(view.view(), 0);
    view.ReleasePages(nullptr, 4096);
    EXPECT_EQ(ResidentKb(view.view()), touched);
    // A range that covers no whole page keeps its pages (they hold bytes outside it).
    view.ReleasePages(view.view() + 1, static_cast<std::size_t>(page));
    EXPECT_EQ(ResidentKb(view.view()), touched);

    // Eight whole pages from one byte past the first page's start: pages 1 to 8 go.
    view.ReleasePages(view.view() + 1, static_cast<std::size_t>(page) * 9);
    // The range ends one byte into page 9, so pages 0 and 9 stay; with 4096-byte pages the figure
    // drops by 32 kB, from 68 to 36.
    EXPECT_EQ(ResidentKb(view.view()), touched - 8 * page / 1024);
    // The whole view: all but its last page, which its bytes do not fill.
    view.ReleasePages(view.view(), view.size());
    EXPECT_EQ(ResidentKb(view.view()), page / 1024);
    EXPECT_EQ(readAll(), bytes) << "released pages read back from the file";
}

TEST(ReadOnlyFile, OnlyRegularFilesOpen)
{
    const auto dir = fixture::TempDir("ReadOnlyFile.Regular");
    ReadOnlyFile file;
    EXPECT_EQ(file.Open(dir.c_str()), HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED));
    EXPECT_EQ(file.Open((dir / "missing").c_str()), HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND));
    EXPECT_EQ(file.Open((dir / "missing" / "x").c_str()), HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND));
    // Opening the device would work, so the refusal has to come from a check of the file type.
    EXPECT_EQ(file.Open("/dev/null"), HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED));
    const std::string path = fixture::WriteFile(dir / "f", fixture::Text("abc"));
    ASSERT_EQ(file.Open(path.c_str()), S_OK);
    BYTE out[4];
    EXPECT_EQ(file.ReadExact(out, 2), S_OK);
    // One byte of abc is left after the first read, so asking for two is an end-of-file error and
    // not a short read.
    EXPECT_EQ(file.ReadExact(out, 2), HRESULT_FROM_WIN32(ERROR_HANDLE_EOF));
}

}  // namespace
