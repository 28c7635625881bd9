// The sounds, decoded with libvorbisfile as the sound system decodes them.
#include "asset_tree.h"

#include <gtest/gtest.h>

#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cmath>

namespace {

struct Pcm {
    long rate = 0;
    int channels = 0;
    std::vector<float> ch[2];
    std::size_t Frames() const { return ch[0].size(); }
    double Seconds() const { return static_cast<double>(Frames()) / rate; }
};

Pcm Decode(const std::string& name)
{
    Pcm pcm;
    OggVorbis_File vf;
    const std::string path = asset_test::TreePath(name);
    if (ov_fopen(path.c_str(), &vf) != 0) {
        ADD_FAILURE() << name << " is not an Ogg Vorbis file";
        return pcm;
    }
    const vorbis_info* info = ov_info(&vf, -1);
    pcm.rate = info->rate;
    pcm.channels = info->channels;
    int section = 0;
    for (;;) {
        float** buffer = nullptr;
        const long n = ov_read_float(&vf, &buffer, 4096, &section);
        if (n <= 0) {
            EXPECT_EQ(n, 0) << name << ": decoding error";
            break;
        }
        for (int c = 0; c < std::min(pcm.channels, 2); ++c) {
            pcm.ch[c].insert(pcm.ch[c].end(), buffer[c], buffer[c] + n);
        }
    }
    ov_clear(&vf);
    return pcm;
}

constexpr std::size_t kWindow = 441;   // 10 ms

// Where the loop ends and starts again, the join must look like any other
// moment of the loop's last and first 10 ms: no bigger step between
// neighbouring samples, and no jump in level.
void ExpectSeamless(const Pcm& pcm, const std::string& name)
{
    const std::size_t n = pcm.Frames();
    ASSERT_GT(n, 4 * kWindow);
    for (int c = 0; c < 2; ++c) {
        SCOPED_TRACE(name + (c == 0 ? " left" : " right"));
        const std::vector<float>& x = pcm.ch[c];
        double step = 0;
        auto look = [&](std::size_t from, std::size_t to) {
            for (std::size_t i = from; i + 1 < to; ++i) {
                step = std::max(step, static_cast<double>(std::fabs(x[i + 1] - x[i])));
            }
        };
        look(n - kWindow, n);
        look(0, kWindow);
        const double seamStep = std::fabs(x[0] - x[n - 1]);
        EXPECT_LE(seamStep, step) << "a step at the loop's seam";
        // The level across the seam changes no more than between any two
        // neighbouring 10 ms stretches of the loop.
        std::vector<double> rms;
        for (std::size_t w = 0; w + kWindow <= n; w += kWindow) {
            double s = 0;
            for (std::size_t i = w; i < w + kWindow; ++i) {
                s += static_cast<double>(x[i]) * x[i];
            }
            rms.push_back(std::sqrt(s / kWindow));
        }
        double tail = 0;
        for (std::size_t i = n - kWindow; i < n; ++i) {
            tail += static_cast<double>(x[i]) * x[i];
        }
        tail = std::sqrt(tail / kWindow);
        double ordinary = 0;
        for (std::size_t k = 0; k + 1 < rms.size(); ++k) {
            ordinary = std::max(ordinary, std::fabs(rms[k + 1] - rms[k]));
        }
        EXPECT_LE(std::fabs(rms[0] - tail), ordinary) << "the level jumps at the seam";
    }
}

double Peak(const Pcm& pcm)
{
    double p = 0;
    for (const auto& c : pcm.ch) {
        for (float v : c) {
            p = std::max(p, static_cast<double>(std::fabs(v)));
        }
    }
    return p;
}

} // namespace

TEST(AssetSounds, AmbientLoopsAreStereoAndJoinWithoutASeam)
{
    for (int s = 1; s <= 3; ++s) {
        for (int i = 1; i <= 3; ++i) {
            const std::string name = "0" + std::to_string(s) + "/loop0" + std::to_string(i) + ".ogg";
            SCOPED_TRACE(name);
            const Pcm pcm = Decode(name);
            ASSERT_EQ(pcm.rate, 44100);
            ASSERT_EQ(pcm.channels, 2);
            EXPECT_GE(pcm.Seconds(), 20.0);
            EXPECT_LE(pcm.Seconds(), 40.0);
            const double peak = Peak(pcm);
            EXPECT_GT(peak, 0.05) << "audible";
            EXPECT_LT(peak, 0.98) << "no clipping";
            ExpectSeamless(pcm, name);
        }
    }
}

TEST(AssetSounds, MusicIsLongCalmAndLoops)
{
    const Pcm pcm = Decode("music.ogg");
    ASSERT_EQ(pcm.rate, 44100);
    ASSERT_EQ(pcm.channels, 2);
    EXPECT_GE(pcm.Seconds(), 120.0);
    EXPECT_LT(Peak(pcm), 0.98);
    ExpectSeamless(pcm, "music.ogg");
    // Not a phrase played over and over: a stretch of the first half does not
    // come back unchanged in the second.
    const std::size_t half = pcm.Frames() / 2, len = 5 * 44100;
    for (std::size_t at : {std::size_t{10 * 44100}, std::size_t{30 * 44100}}) {
        double ab = 0, aa = 0, bb = 0;
        for (std::size_t i = 0; i < len; ++i) {
            const double a = pcm.ch[0][at + i], b = pcm.ch[0][at + half + i];
            ab += a * b;
            aa += a * a;
            bb += b * b;
        }
        EXPECT_LT(ab / std::sqrt(aa * bb + 1e-12), 0.9) << "the second half repeats the first at " << at / 44100 << " s";
    }
}

TEST(AssetSounds, OwlCallsAreShortAndBeginAndEndInSilence)
{
    for (int s = 2; s <= 3; ++s) {
        for (int i = 1; i <= 2; ++i) {
            const std::string name = "0" + std::to_string(s) + "/owl0" + std::to_string(i) + ".ogg";
            SCOPED_TRACE(name);
            const Pcm pcm = Decode(name);
            ASSERT_EQ(pcm.rate, 44100);
            ASSERT_EQ(pcm.channels, 2);
            EXPECT_GE(pcm.Seconds(), 1.0);
            EXPECT_LE(pcm.Seconds(), 2.0);
            EXPECT_GT(Peak(pcm), 0.2) << "a call is heard over the loops";
            for (int c = 0; c < 2; ++c) {
                double head = 0, tail = 0;
                for (std::size_t k = 0; k < kWindow; ++k) {
                    head = std::max(head, static_cast<double>(std::fabs(pcm.ch[c][k])));
                    tail = std::max(tail, static_cast<double>(std::fabs(pcm.ch[c][pcm.Frames() - 1 - k])));
                }
                EXPECT_LT(head, 0.02);
                EXPECT_LT(tail, 0.02);
            }
        }
    }
}
