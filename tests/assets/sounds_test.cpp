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

// A second-order section (the common "cookbook" forms) for measuring bands.
struct Biquad {
    double b0, b1, b2, a1, a2, z1 = 0, z2 = 0;
    static Biquad LowPass(double f) { return Make(f, true); }
    static Biquad HighPass(double f) { return Make(f, false); }
    static Biquad Make(double f, bool low)
    {
        const double w = 2 * 3.14159265358979 * f / 44100, alpha = std::sin(w) / (2 * 0.7071), c = std::cos(w);
        const double a0 = 1 + alpha, k = low ? (1 - c) / 2 : (1 + c) / 2;
        return {k / a0, (low ? 2 * k : -2 * k) / a0, k / a0, -2 * c / a0, (1 - alpha) / a0};
    }
    double Run(double x)
    {
        const double y = b0 * x + z1;
        z1 = b1 * x - a1 * y + z2;
        z2 = b2 * x - a2 * y;
        return y;
    }
};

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
            // A faint bed of night air lies under every chirp and croak: no
            // 100 ms stretch falls to (digital) silence.
            double quietest = 1.0;
            for (std::size_t w = 0; w + 4410 <= pcm.Frames(); w += 4410) {
                double sum = 0;
                for (int c = 0; c < 2; ++c) {
                    for (std::size_t i = w; i < w + 4410; ++i) {
                        sum += static_cast<double>(pcm.ch[c][i]) * pcm.ch[c][i];
                    }
                }
                quietest = std::min(quietest, std::sqrt(sum / (2 * 4410)));
            }
            EXPECT_GT(20 * std::log10(quietest + 1e-12), -70.0) << "a 100 ms window below -70 dBFS";
        }
    }
}

TEST(AssetSounds, MusicIsLongCalmAndLoops)
{
    const Pcm pcm = Decode("music.ogg");
    ASSERT_EQ(pcm.rate, 44100);
    ASSERT_EQ(pcm.channels, 2);
    EXPECT_GE(pcm.Seconds(), 360.0) << "at least six minutes before it comes round again";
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

// The share of a signal's energy that a filter (a chain of sections run
// one after the other) lets through.
double EnergyShare(const std::vector<float>& x, std::vector<Biquad> chain)
{
    double all = 0, kept = 0;
    for (float v : x) {
        double y = v;
        for (Biquad& f : chain) {
            y = f.Run(y);
        }
        all += static_cast<double>(v) * v;
        kept += y * y;
    }
    return kept / (all + 1e-12);
}

TEST(AssetSounds, MusicIsBalancedAndChangesChordsSmoothly)
{
    const Pcm pcm = Decode("music.ogg");
    ASSERT_GT(pcm.Frames(), 60u * 44100);
    // In the middle: neither side more than half a decibel the louder.
    double left = 0, right = 0;
    for (std::size_t i = 0; i < pcm.Frames(); ++i) {
        left += static_cast<double>(pcm.ch[0][i]) * pcm.ch[0][i];
        right += static_cast<double>(pcm.ch[1][i]) * pcm.ch[1][i];
    }
    EXPECT_LT(std::fabs(10 * std::log10((left + 1e-12) / (right + 1e-12))), 0.5) << "the music leans to one side";
    // And so is every stretch of it a listener hears for a while (40 s).
    constexpr std::size_t kStretch = 40 * 44100;
    for (std::size_t from = 0; from + kStretch <= pcm.Frames(); from += kStretch / 2) {
        double l = 0, r = 0;
        for (std::size_t i = from; i < from + kStretch; ++i) {
            l += static_cast<double>(pcm.ch[0][i]) * pcm.ch[0][i];
            r += static_cast<double>(pcm.ch[1][i]) * pcm.ch[1][i];
        }
        EXPECT_LT(std::fabs(10 * std::log10((l + 1e-12) / (r + 1e-12))), 0.5)
            << "the music leans to one side from " << from / 44100 << " s";
    }
    // Not dominated by the bass, and with some air at the top.
    EXPECT_LT(EnergyShare(pcm.ch[0], {Biquad::LowPass(100)}), 0.15) << "too much below 100 Hz";
    EXPECT_GT(EnergyShare(pcm.ch[0], {Biquad::HighPass(3000)}), 0.003) << "nothing above 3 kHz";
    // The air is the shimmer's own tones, not the skirt of the pad below:
    // four sections (48 dB an octave, which also take a share of what lies
    // just above 3 kHz) still leave more than one per cent (the bare pad and
    // bells left under a tenth of that), and not so much that it turns to hiss.
    const std::vector<Biquad> above3k(4, Biquad::HighPass(3000));
    const double air = EnergyShare(pcm.ch[0], above3k) + EnergyShare(pcm.ch[1], above3k);
    EXPECT_GT(air / 2, 0.01) << "too little air above 3 kHz";
    EXPECT_LT(air / 2, 0.08) << "too bright above 3 kHz";
    // No dips: the level over a quarter second seldom falls far below the
    // usual level of the eight seconds around it (a chord change that lets one
    // chord die before the next sounds would).
    constexpr std::size_t kQuarter = 44100 / 4;
    std::vector<double> level;
    for (std::size_t w = 0; w + kQuarter <= pcm.Frames(); w += kQuarter) {
        double sum = 0;
        for (std::size_t i = w; i < w + kQuarter; ++i) {
            sum += static_cast<double>(pcm.ch[0][i]) * pcm.ch[0][i] + static_cast<double>(pcm.ch[1][i]) * pcm.ch[1][i];
        }
        level.push_back(sum);
    }
    int dips = 0;
    for (std::size_t k = 16; k + 16 < level.size(); ++k) {
        // The median, so a bell's attack nearby does not count as the norm.
        std::vector<double> near(level.begin() + static_cast<long>(k - 16), level.begin() + static_cast<long>(k + 17));
        std::nth_element(near.begin(), near.begin() + 16, near.end());
        const double around = near[16];
        dips += 10 * std::log10(level[k] / around) < -4.0 ? 1 : 0;
    }
    EXPECT_LE(dips, static_cast<int>(level.size() / 200)) << dips << " quarter seconds dip 4 dB under their surroundings";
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
            EXPECT_GT(Peak(pcm), 0.05) << "a call, not a whisper (its level against the loops is checked in a captured run)";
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

TEST(AssetSounds, TheBoatsKnocksAreShortDifferentTakes)
{
    // Each take: a short knock that begins and ends in silence, louder on
    // the right where the boat lies; the takes differ in pitch or in a
    // rebound, so that one repeated knock does not show.
    std::vector<std::vector<float>> takes;
    for (int i = 1; i <= 3; ++i) {
        const std::string name = "01/knock0" + std::to_string(i) + ".ogg";
        SCOPED_TRACE(name);
        const Pcm pcm = Decode(name);
        ASSERT_EQ(pcm.rate, 44100);
        ASSERT_EQ(pcm.channels, 2);
        EXPECT_GE(pcm.Seconds(), 0.2);
        EXPECT_LE(pcm.Seconds(), 1.0);
        const double peak = Peak(pcm);
        EXPECT_GT(peak, 0.05);
        EXPECT_LT(peak, 0.5) << "a knock is a small sound under the night, not a bang";
        double left = 0, right = 0, head = 0, tail = 0;
        for (std::size_t k = 0; k < pcm.Frames(); ++k) {
            left += static_cast<double>(pcm.ch[0][k]) * pcm.ch[0][k];
            right += static_cast<double>(pcm.ch[1][k]) * pcm.ch[1][k];
        }
        for (std::size_t k = 0; k < 200; ++k) {
            head = std::max({head, static_cast<double>(std::fabs(pcm.ch[0][k])), static_cast<double>(std::fabs(pcm.ch[1][k]))});
            const std::size_t e = pcm.Frames() - 1 - k;
            tail = std::max({tail, static_cast<double>(std::fabs(pcm.ch[0][e])), static_cast<double>(std::fabs(pcm.ch[1][e]))});
        }
        EXPECT_GT(right, left * 1.5) << "the boat lies at the right bank";
        EXPECT_LT(head, 0.02);
        EXPECT_LT(tail, 0.01);
        takes.push_back(pcm.ch[1]);
    }
    // No two takes alike: their normalised correlation stays well under 1.
    for (std::size_t a = 0; a < takes.size(); ++a) {
        for (std::size_t b = a + 1; b < takes.size(); ++b) {
            const std::size_t n = std::min(takes[a].size(), takes[b].size());
            double ab = 0, aa = 0, bb = 0;
            for (std::size_t k = 0; k < n; ++k) {
                ab += static_cast<double>(takes[a][k]) * takes[b][k];
                aa += static_cast<double>(takes[a][k]) * takes[a][k];
                bb += static_cast<double>(takes[b][k]) * takes[b][k];
            }
            EXPECT_LT(std::fabs(ab) / std::sqrt(aa * bb + 1e-12), 0.8) << "takes " << a + 1 << " and " << b + 1;
        }
    }
}

TEST(AssetSounds, EachScenesTwoOwlCallsAreDifferentCalls)
{
    // Two takes of one call would be heard as the same bird repeating
    // itself: the takes differ in pitch by more than a fifth or in their
    // number of notes.
    struct Shape {
        double pitch;   // from zero crossings where the call sounds
        int notes;      // onsets of its envelope
    };
    auto shape = [](const Pcm& pcm) {
        const std::vector<float>& x = pcm.ch[0];
        std::vector<double> env;
        for (std::size_t w = 0; w + 441 <= x.size(); w += 441) {
            double s = 0;
            for (std::size_t i = w; i < w + 441; ++i) {
                s += static_cast<double>(x[i]) * x[i];
            }
            env.push_back(std::sqrt(s / 441));
        }
        const double top = *std::max_element(env.begin(), env.end());
        Shape out{0, 0};
        bool on = false;
        std::size_t crossings = 0, sounding = 0;
        for (std::size_t k = 0; k < env.size(); ++k) {
            const bool loud = env[k] > top * 0.35;
            out.notes += loud && !on ? 1 : 0;
            on = loud ? true : (env[k] < top * 0.2 ? false : on);
            if (loud) {
                for (std::size_t i = k * 441 + 1; i < (k + 1) * 441; ++i) {
                    crossings += (x[i - 1] < 0) != (x[i] < 0) ? 1 : 0;
                }
                sounding += 441;
            }
        }
        out.pitch = crossings * 44100.0 / (2.0 * static_cast<double>(sounding));
        return out;
    };
    for (int s = 2; s <= 3; ++s) {
        SCOPED_TRACE(s);
        const std::string d = "0" + std::to_string(s) + "/";
        const Shape a = shape(Decode(d + "owl01.ogg")), b = shape(Decode(d + "owl02.ogg"));
        const double ratio = std::max(a.pitch, b.pitch) / std::min(a.pitch, b.pitch);
        EXPECT_TRUE(ratio > 1.5 || a.notes != b.notes)
            << "pitches " << a.pitch << " and " << b.pitch << " Hz, " << a.notes << " and " << b.notes << " notes";
    }
}
