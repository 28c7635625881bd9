/*
 * Loads a small folder of JPEGs through the prefetcher and holds the results against the same
 * pictures read in place. The fixture writes the files into a temporary folder and opens it as the
 * archive; a test then hands a request list to a PicturePrefetch and takes pictures by file name.
 * The tests look at equal results whatever the workers, at bounded memory and at an early end. The
 * prefetcher is a local of the test body and the archive a fixture member, so the archive outlives
 * it.
 */
#include "framework/picture_prefetch.h"

#include <gtest/gtest.h>
#include <turbojpeg.h>

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

// The JPEG buffer starts as null, so TurboJPEG allocates it; it is copied into the vector before
// tjFree gives it back.
std::vector<unsigned char> GreyJpeg(int width, int height, unsigned char grey)
{
    std::vector<unsigned char> pixels(static_cast<std::size_t>(width) * height, grey);
    tjhandle handle = tjInitCompress();
    unsigned char* jpeg = nullptr;
    unsigned long size = 0;
    tjCompress2(handle, pixels.data(), width, 0, height, TJPF_GRAY, &jpeg, &size, TJSAMP_GRAY, 90, 0);
    std::vector<unsigned char> out(jpeg, jpeg + size);
    tjFree(jpeg);
    tjDestroy(handle);
    return out;
}

// A folder of loose pictures standing in for the archive.
class PicturePrefetchTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A writable array, because mkdtemp replaces the X characters in place.
        char pattern[] = "/tmp/velmora-prefetch-test-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root_ = pattern;
        std::filesystem::create_directories(root_ / "resources");
        for (int i = 0; i < kPictures; ++i) {
            // Greys of 0, 20 and so on up to 100 keep the pictures apart, so one delivered under
            // another's name fails the pixel comparison.
            Write("p" + std::to_string(i) + ".jpg", GreyJpeg(kSide, kSide, static_cast<unsigned char>(20 * i)));
        }
        Write("broken.jpg", {0xFF, 0xD8, 0xFF, 0x00, 0x01});
        ASSERT_EQ(archive_.Open((root_ / "resources").c_str()), S_OK);
    }
    void TearDown() override { std::filesystem::remove_all(root_); }

    void Write(const std::string& name, const std::vector<unsigned char>& bytes)
    {
        std::ofstream out(root_ / "resources" / name, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }

    static constexpr int kPictures = 6;
    static constexpr int kSide = 32;
    // The top level alone in RGBA: 32 * 32 * 4 = 4096 bytes. Smaller levels would come on top, so
    // the budget test asks for none.
    static constexpr std::size_t kPictureBytes = std::size_t{kSide} * kSide * 4;
    std::filesystem::path root_;
    VfsArchive archive_;
};

TEST_F(PicturePrefetchTest, EveryPictureComesOnceAsReadInPlaceWhateverTheWorkersAndTheOrder)
{
    std::vector<PictureRequest> requests;
    for (int i = 0; i < kPictures; ++i) {
        // Only p2 asks for the smaller levels, so both kinds of request pass through the same
        // comparison.
        requests.push_back({"p" + std::to_string(i) + ".jpg", i == 2});
    }
    requests.push_back({"broken.jpg", false});
    requests.push_back({"missing.dds", false});
    // Taken in order, backwards, and by a caller with no workers at all.
    struct Case {
        const char* name;
        int threads;
        bool backwards;
    } cases[] = {{"three workers", 3, false}, {"one worker, taken backwards", 1, true}, {"no workers", 0, false}};
    for (const Case& c : cases) {
        // The budget of 1 MiB is far above six pictures of about 4 KiB, so it holds no worker back
        // here.
        PicturePrefetch prefetch(archive_, requests, c.threads, 1u << 20);
        std::vector<std::size_t> order;
        for (std::size_t i = 0; i < requests.size(); ++i) {
            order.push_back(c.backwards ? requests.size() - 1 - i : i);
        }
        for (std::size_t i : order) {
            const PictureRequest& request = requests[i];
            std::optional<PrefetchedPicture> got = prefetch.Take(request.file);
            ASSERT_TRUE(got.has_value()) << c.name << ": " << request.file;
            const PrefetchedPicture serial = PicturePrefetch::ReadPicture(archive_, request);
            EXPECT_EQ(got->status, serial.status) << c.name << ": " << request.file;
            EXPECT_EQ(got->error, serial.error) << c.name << ": " << request.file;
            // Must stop on a difference: the loop below reads the levels of got by the count of
            // serial.
            ASSERT_EQ(got->image.LevelCount(), serial.image.LevelCount()) << c.name << ": " << request.file;
            for (int level = 0; level < serial.image.LevelCount(); ++level) {
                EXPECT_EQ(got->image.Level(level)->rgba, serial.image.Level(level)->rgba) << c.name;
            }
            // A taken picture is gone, also when its result was a failure.
            EXPECT_FALSE(prefetch.Take(request.file).has_value()) << c.name << ": taken twice";
        }
        EXPECT_EQ(prefetch.HeldBytes(), 0u) << c.name;
        EXPECT_FALSE(prefetch.Take("p9.jpg").has_value()) << c.name << ": never asked for";
    }
    // What each status means, once.
    EXPECT_EQ(PicturePrefetch::ReadPicture(archive_, requests[0]).status, PrefetchedPicture::Status::Decoded);
    EXPECT_EQ(PicturePrefetch::ReadPicture(archive_, requests[2]).image.LevelCount(), 6) << "32 x 32 down to 1 x 1";
    // The two bad files follow the six pictures in the list, at indices 6 and 7.
    const PrefetchedPicture broken = PicturePrefetch::ReadPicture(archive_, requests[kPictures]);
    EXPECT_EQ(broken.status, PrefetchedPicture::Status::Undecodable);
    EXPECT_FALSE(broken.error.empty());
    EXPECT_EQ(PicturePrefetch::ReadPicture(archive_, requests[kPictures + 1]).status,
              PrefetchedPicture::Status::Unreadable);
}

TEST_F(PicturePrefetchTest, PicturesWaitingAreHeldToTheBudgetAndOneEachWorker)
{
    std::vector<PictureRequest> requests;
    for (int i = 0; i < kPictures; ++i) {
        requests.push_back({"p" + std::to_string(i) + ".jpg", false});
    }
    constexpr int kThreads = 2;
    // A budget below one picture: a worker begins one only while none
    // waits, so at most one picture per worker is ever held.
    PicturePrefetch prefetch(archive_, requests, kThreads, 1);
    // The last is waited for or read here; either way the others stay bounded.
    ASSERT_TRUE(prefetch.Take(requests.back().file).has_value());
    // Two workers with one picture each: at most 2 * 4096 = 8192 bytes.
    EXPECT_LE(prefetch.HeldBytes(), kThreads * kPictureBytes);
    // Stops before the last picture, which is already taken and would come back empty.
    for (int i = 0; i + 1 < kPictures; ++i) {
        ASSERT_TRUE(prefetch.Take(requests[static_cast<std::size_t>(i)].file).has_value());
        EXPECT_LE(prefetch.HeldBytes(), kThreads * kPictureBytes);
    }
    EXPECT_EQ(prefetch.HeldBytes(), 0u);
}

TEST_F(PicturePrefetchTest, PicturesNotTakenAreDroppedWhenItEnds)
{
    std::vector<PictureRequest> requests;
    for (int i = 0; i < kPictures; ++i) {
        requests.push_back({"p" + std::to_string(i) + ".jpg", true});
    }
    // Ends with workers busy and pictures waiting; the sanitiser builds
    // catch a worker left running or a picture leaked.
    PicturePrefetch prefetch(archive_, requests, 3, 1u << 20);
    // Five pictures are still untaken when prefetch goes out of scope.
    ASSERT_TRUE(prefetch.Take(requests[0].file).has_value());
}

} // namespace
