// The WAV file of a capture when the disk will not take it: every write is
// checked, the failure is kept with its reason, and what reached the file
// stays a WAV file whose header counts exactly those bytes.
#include "audio/audio_output.h"
#include "audio/mixer.h"

#include "support/test_files.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <filesystem>
#include <string>

#include <sys/resource.h>

namespace {

std::uint32_t U32At(const std::string& file, std::size_t at)
{
    std::uint32_t v = 0;
    std::memcpy(&v, file.data() + at, 4);
    return v;
}

CaptureOptions ToFile(const std::string& path)
{
    CaptureOptions options;
    options.wavPath = path;
    options.keepInMemory = false;
    options.waitForHandlers = false;
    return options;
}

// Files of this process may grow to `bytes` while it lives; a write past
// that fails with EFBIG, as one on a full disk fails with ENOSPC.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        getrlimit(RLIMIT_FSIZE, &previous_);
        previousHandler_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = previous_;
        limit.rlim_cur = bytes;
        active_ = setrlimit(RLIMIT_FSIZE, &limit) == 0;
    }
    ~FileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &previous_);
        std::signal(SIGXFSZ, previousHandler_);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;
    bool active() const { return active_; }

private:
    rlimit previous_{};
    void (*previousHandler_)(int) = SIG_DFL;
    bool active_ = false;
};

TEST(CaptureWav, AFullDeviceFailsTheOpenWithItsReason)
{
    CaptureOutput capture(ToFile("/dev/full"));
    audio::Mixer mixer;
    EXPECT_LT(capture.Open(&mixer), 0);
    EXPECT_FALSE(capture.IsOpen());
    EXPECT_NE(capture.WriteFailure().find("/dev/full"), std::string::npos) << capture.WriteFailure();
    EXPECT_NE(capture.WriteFailure().find(std::strerror(ENOSPC)), std::string::npos) << capture.WriteFailure();

    CaptureOutput missing(ToFile("/nonexistent-dir/x.wav"));
    EXPECT_LT(missing.Open(&mixer), 0);
    EXPECT_NE(missing.WriteFailure().find("cannot be created"), std::string::npos) << missing.WriteFailure();
}

TEST(CaptureWav, WritesThatStopMidRunLeaveAFileWhoseHeaderCountsWhatIsThere)
{
    struct Case {
        const char* name;
        rlim_t limit;  // bytes the file may take
        bool fails;
    } cases[] = {
        {"room for everything", 1 << 20, false},
        {"room for the header and part of the sound", 44 + 5000, true},
        {"room for the header only", 44, true},
    };
    const std::filesystem::path dir = test_files::TempDir();
    for (const Case& c : cases) {
        const std::string path = (dir / "run.wav").string();
        std::filesystem::remove(path);
        audio::Mixer mixer;
        CaptureOutput capture(ToFile(path));
        {
            FileSizeLimit limit(c.limit);
            ASSERT_TRUE(limit.active()) << c.name;
            ASSERT_EQ(capture.Open(&mixer), S_OK) << c.name;
            EXPECT_EQ(capture.AdvanceMilliseconds(100.0), 4410u) << c.name << ": the mix goes on regardless";
            capture.Close();
        }
        EXPECT_EQ(!capture.WriteFailure().empty(), c.fails) << c.name << ": " << capture.WriteFailure();
        const std::string file = test_files::ReadText(path);
        ASSERT_GE(file.size(), 44u) << c.name;
        EXPECT_EQ(U32At(file, 40), file.size() - 44) << c.name << ": data size in the header";
        EXPECT_EQ(U32At(file, 4), file.size() - 8) << c.name << ": RIFF size in the header";
        EXPECT_EQ(file.size(), c.fails ? static_cast<std::size_t>(c.limit) : 44u + 4410u * 4u) << c.name;
    }
}

} // namespace
