// `velmora /s` with the build's default resources in a private X server:
// each run shows the scene settings.xml selects, the rotation advances
// 1, 2, 3, 1 over four runs, a key press ends a run with status 0, and the
// captured sound fades in over the first three seconds, the owls call at
// the level of the ambient bed and above the music, and the mix with the
// music is centred and stays under its ceiling.
#include "support/scratch_install.h"
#include "support/x_session.h"

#include "platform/png_file.h"

#include <gtest/gtest.h>
#include <tinyxml.h>
#include <vorbis/vorbisfile.h>

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// A coarse grey picture of the screen (32 x 24 cells of one pixel each),
// from one grab.
std::vector<double> ScreenThumbnail(const e2e::XServer& server)
{
    std::vector<double> cells;
    const std::vector<e2e::Rgb> screen = server.Screen();
    if (server.Width() != 1024 || screen.size() != 1024u * 768u) {
        return cells;
    }
    for (int y = 16; y < 768; y += 32) {
        for (int x = 16; x < 1024; x += 32) {
            const e2e::Rgb& c = screen[static_cast<std::size_t>(y) * 1024 + static_cast<std::size_t>(x)];
            cells.push_back(0.299 * c.r + 0.587 * c.g + 0.114 * c.b);
        }
    }
    return cells;
}

std::vector<double> PngThumbnail(const std::string& path)
{
    int w = 0, h = 0;
    std::vector<std::uint8_t> rgba;
    std::string error;
    std::vector<double> cells;
    if (!ReadPngRgba(path, &w, &h, &rgba, &error) || w != 1024 || h != 768) {
        return cells;
    }
    for (int y = 16; y < 768; y += 32) {
        for (int x = 16; x < 1024; x += 32) {
            const std::uint8_t* p = rgba.data() + (static_cast<std::size_t>(y) * w + x) * 4;
            cells.push_back(0.299 * p[0] + 0.587 * p[1] + 0.114 * p[2]);
        }
    }
    return cells;
}

double Distance(const std::vector<double>& a, const std::vector<double>& b)
{
    double sum = 0;
    for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) {
        sum += std::fabs(a[i] - b[i]);
    }
    return sum;
}

class SceneEndToEnd : public ::testing::Test {
protected:
    void SetUp() override
    {
        xdotool_ = e2e::FindProgram("xdotool");
        ASSERT_FALSE(xdotool_.empty()) << "xdotool is needed (scripts/debian-packages.txt)";
        ASSERT_TRUE(server_.Start(1024, 768)) << "Xvfb could not be started";
        const std::string problem = e2e::MakeScratchInstall(
            "velmora-scene-e2e", e2e::InstallContents::ProgramAndResources, e2e::InstallAccess::Private, &made_);
        ASSERT_TRUE(problem.empty()) << problem;
        root_ = made_.root;
        install_ = made_.install;
        env_ = e2e::ScratchEnvironment(made_, server_.Display());
    }

    void TearDown() override { e2e::RemoveScratchInstall(made_); }

    void WriteSettings(const std::string& text)
    {
        std::ofstream out(install_ / "settings.xml");
        out << text;
    }

    // The rotation's `last` as the run wrote it back.
    int LastScene()
    {
        TiXmlDocument document((install_ / "settings.xml").string().c_str());
        if (!document.LoadFile()) {
            return -1;
        }
        TiXmlElement* index = TiXmlHandle(&document).FirstChild("settings").FirstChild("scene").FirstChild("index").ToElement();
        int last = -1;
        if (index == nullptr || index->QueryIntAttribute("last", &last) != TIXML_SUCCESS) {
            return -1;
        }
        return last;
    }

    // A lake scene is on screen: its night sky is blue, not the black of
    // a window that shows nothing, and the whole screen is covered.
    bool ShowsScene() const { return e2e::ShowsLakeFrames(server_); }

    // Runs the saver until it shows its scene, then ends it with a key.
    // `screen`, when given, receives a thumbnail of the screen while it runs.
    void RunOnce(const std::vector<std::string>& extra = {}, std::vector<double>* screen = nullptr,
                 int holdMs = 4500, int expectedStatus = 0)
    {
        std::vector<std::string> argv{(install_ / "velmora").string(), "/s"};
        argv.insert(argv.end(), extra.begin(), extra.end());
        e2e::Child saver;
        ASSERT_TRUE(saver.Start(argv, env_, (root_ / "velmora.log").string()));
        const bool shown = e2e::WaitFor(60000, [&] { return ShowsScene() || !saver.Running(); });
        ASSERT_TRUE(shown && saver.Running()) << "the scene did not appear";
        if (screen != nullptr) {
            *screen = ScreenThumbnail(server_);
        }
        if (!extra.empty()) {
            // Long enough for the fade-in and some time at full volume.
            std::this_thread::sleep_for(std::chrono::milliseconds(holdMs));
        }
        ASSERT_EQ(e2e::RunToEnd({xdotool_, "key", "space"}, env_, 20000), 0);
        const auto status = saver.WaitExit(20000);
        ASSERT_TRUE(status.has_value()) << "the saver did not end on a key press";
        EXPECT_EQ(*status, expectedStatus);
    }

    e2e::XServer server_;
    std::string xdotool_;
    e2e::ScratchInstall made_;
    fs::path root_;
    fs::path install_;
    std::map<std::string, std::string> env_;
};

TEST_F(SceneEndToEnd, RotationShowsTheScenesInTurn)
{
    WriteSettings("<settings><scene><index value=\"0\"/></scene></settings>\n");
    const int expected[] = {1, 2, 3, 1};
    for (int run = 0; run < 4; ++run) {
        RunOnce();
        if (HasFatalFailure()) {
            return;
        }
        EXPECT_EQ(LastScene(), expected[run]) << "run " << run + 1;
    }
}

TEST_F(SceneEndToEnd, RunShowsTheSceneTheSettingsSelect)
{
    // Each scene's own snapshot is the nearest to what the screen shows.
    std::vector<std::vector<double>> references;
    for (int scene = 1; scene <= 3; ++scene) {
        const std::string png = (root_ / ("scene" + std::to_string(scene) + ".png")).string();
        ASSERT_EQ(e2e::RunToEnd({(install_ / "velmora").string(), "--snapshot", png, "--scene", std::to_string(scene),
                                 "--frames", "3"},
                                env_, 60000),
                  0);
        references.push_back(PngThumbnail(png));
        ASSERT_EQ(references.back().size(), 32u * 24u);
    }
    for (int scene : {2, 3}) {
        WriteSettings("<settings><scene><index value=\"" + std::to_string(scene) + "\"/></scene></settings>\n");
        std::vector<double> screen;
        RunOnce({}, &screen);
        if (HasFatalFailure()) {
            return;
        }
        int nearest = 0;
        for (int i = 1; i < 3; ++i) {
            if (Distance(screen, references[i]) < Distance(screen, references[nearest])) {
                nearest = i;
            }
        }
        EXPECT_EQ(nearest + 1, scene) << "the screen looks like scene " << nearest + 1 << " (distances "
                                      << Distance(screen, references[0]) << ", " << Distance(screen, references[1])
                                      << ", " << Distance(screen, references[2]) << ")";
    }
}

// 16-bit stereo samples of a WAV file written by the capture output.
std::vector<std::int16_t> ReadWavSamples(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<std::int16_t> samples;
    for (std::size_t at = 12; at + 8 <= bytes.size();) {
        std::uint32_t size = 0;
        std::memcpy(&size, bytes.data() + at + 4, 4);
        if (std::memcmp(bytes.data() + at, "data", 4) == 0) {
            const std::size_t available = std::min<std::size_t>(size, bytes.size() - at - 8);
            samples.resize(available / 2);
            std::memcpy(samples.data(), bytes.data() + at + 8, samples.size() * 2);
            break;
        }
        at += 8 + size;
    }
    return samples;
}

double Rms(const std::vector<std::int16_t>& samples, double fromS, double toS)
{
    const std::size_t from = static_cast<std::size_t>(fromS * 44100) * 2;
    const std::size_t to = std::min(samples.size(), static_cast<std::size_t>(toS * 44100) * 2);
    double sum = 0;
    for (std::size_t i = from; i < to; ++i) {
        sum += static_cast<double>(samples[i]) * samples[i];
    }
    return to > from ? std::sqrt(sum / static_cast<double>(to - from)) : 0.0;
}

TEST_F(SceneEndToEnd, SoundFadesInOverThreeSeconds)
{
    WriteSettings("<settings><scene><index value=\"1\"/></scene></settings>\n");
    const fs::path wav = root_ / "sound.wav";
    RunOnce({"--capture-sound", wav.string()});
    if (HasFatalFailure()) {
        return;
    }
    const auto samples = ReadWavSamples(wav);
    ASSERT_GT(samples.size(), 44100u * 2 * 4) << "expected more than four seconds of captured sound";
    // The loops start at volume 0 with the first frame; find where sound begins.
    std::size_t start = 0;
    while (start < samples.size() && std::abs(samples[start]) < 4) {
        ++start;
    }
    const double begin = static_cast<double>(start / 2) / 44100.0;
    const double early = Rms(samples, begin + 0.2, begin + 0.7);
    const double middle = Rms(samples, begin + 1.3, begin + 1.8);
    const double full = Rms(samples, begin + 3.3, begin + 4.0);
    EXPECT_GT(full, 200.0) << "the ambient loops should be clearly audible once faded in";
    EXPECT_LT(early, middle) << "the sound should grow during the fade";
    EXPECT_LT(middle, full) << "the sound should grow during the fade";
    EXPECT_LT(early, full * 0.5) << "the start of the fade should be quiet";
}

// Mono, 44100 Hz, decoded from one of the build's generated sounds.
std::vector<float> DecodeMono(const fs::path& path)
{
    std::vector<float> mono;
    OggVorbis_File vf;
    if (ov_fopen(path.c_str(), &vf) != 0) {
        return mono;
    }
    const int channels = ov_info(&vf, -1)->channels;
    int section = 0;
    for (;;) {
        float** buffer = nullptr;
        const long n = ov_read_float(&vf, &buffer, 4096, &section);
        if (n <= 0) {
            break;
        }
        for (long i = 0; i < n; ++i) {
            float sum = 0;
            for (int c = 0; c < channels; ++c) {
                sum += buffer[c][i];
            }
            mono.push_back(sum);
        }
    }
    ov_clear(&vf);
    return mono;
}

// Every `step`-th sample of the average over `step` samples.
std::vector<float> Decimate(const std::vector<float>& x, std::size_t step)
{
    std::vector<float> out;
    for (std::size_t i = 0; i + step <= x.size(); i += step) {
        float s = 0;
        for (std::size_t k = 0; k < step; ++k) {
            s += x[i + k];
        }
        out.push_back(s / static_cast<float>(step));
    }
    return out;
}

struct Match {
    std::size_t at = 0;        // decimated samples
    double correlation = 0;    // normalised, -1 .. 1
    double gain = 0;           // the call's scale in the mix
};

// Where `call` lies in `mix` (both decimated alike), by normalised
// correlation, and how loud it came out there.
Match FindCall(const std::vector<float>& mix, const std::vector<float>& call)
{
    Match best;
    double cc = 0;
    for (float v : call) {
        cc += static_cast<double>(v) * v;
    }
    for (std::size_t at = 0; at + call.size() <= mix.size(); ++at) {
        double cm = 0, mm = 0;
        for (std::size_t i = 0; i < call.size(); ++i) {
            cm += static_cast<double>(call[i]) * mix[at + i];
            mm += static_cast<double>(mix[at + i]) * mix[at + i];
        }
        const double r = cm / std::sqrt(cc * mm + 1e-12);
        if (r > best.correlation) {
            best = {at, r, cm / (cc + 1e-12)};
        }
    }
    return best;
}

// How one owl call of a captured run of scene 2 stands against the rest of
// the mix: the call that played is found by a matched filter, its peak in
// the mix taken from the gain at which it lies there, and the mix's level
// is the median of its one-second peaks away from the call.
struct CallInMix {
    bool found = false;
    std::string name;           // the call that played
    double atS = 0;             // from the start of the sound
    double correlation = 0;
    double db = 0;              // call peak against the mix's one-second peaks
    std::size_t callFrom = 0;   // captured frames
    std::size_t callTo = 0;
    std::size_t full = 0;       // the first frame after the fade-in
};

CallInMix FindOwlCall(const std::vector<std::int16_t>& samples, std::string* failure)
{
    CallInMix result;
    std::vector<float> mix(samples.size() / 2);
    for (std::size_t i = 0; i < mix.size(); ++i) {
        mix[i] = static_cast<float>((samples[2 * i] + samples[2 * i + 1]) / 32768.0);
    }
    std::size_t start = 0;
    while (start < mix.size() && std::fabs(mix[start]) < 1e-4f) {
        ++start;
    }
    const std::size_t full = start + static_cast<std::size_t>(3.5 * 44100);   // after the fade-in
    result.full = full;
    if (mix.size() <= full + 8 * 44100) {
        *failure = "expected a longer captured run";
        return result;
    }
    constexpr std::size_t kStep = 16;   // 2756 Hz keeps the calls' fundamentals
    const std::vector<float> coarse = Decimate(mix, kStep);
    // The call that played is the one that matches; find it after the fade.
    Match found;
    std::vector<float> call;
    std::string callName;
    for (const char* name : {"02/owl01.ogg", "02/owl02.ogg"}) {
        const std::vector<float> take = DecodeMono(fs::path(VELMORA_ASSET_TREE) / name);
        if (take.empty()) {
            *failure = std::string(name) + " could not be decoded";
            return result;
        }
        const std::vector<float> c = Decimate(take, kStep);
        const std::vector<float> tail(coarse.begin() + static_cast<long>(full / kStep), coarse.end());
        Match m = FindCall(tail, c);
        m.at += full / kStep;
        if (m.correlation > found.correlation) {
            found = m;
            call = take;
            callName = name;
        }
    }
    if (found.correlation <= 0.35) {
        *failure = "no owl call was found in the captured run";
        return result;
    }
    // The coarse match lies within one step of the call; at full rate, within
    // that step, the best alignment gives its true gain (a misaligned one
    // reads several dB low).
    const std::size_t from = found.at * kStep >= kStep ? found.at * kStep - kStep : 0;
    const std::size_t to = std::min(found.at * kStep + kStep, mix.size() - call.size());
    std::vector<float> window(mix.begin() + static_cast<long>(from), mix.begin() + static_cast<long>(to + call.size()));
    const Match fine = FindCall(window, call);
    if (fine.correlation <= 0.35) {
        *failure = "the owl call was not found again at full rate";
        return result;
    }
    result.callFrom = from + fine.at;
    result.callTo = result.callFrom + call.size();
    double callPeak = 0;
    for (float v : call) {
        callPeak = std::max(callPeak, static_cast<double>(std::fabs(v)));
    }
    callPeak *= fine.gain;
    // The mix's one-second peaks, away from the call.
    std::vector<double> peaks;
    for (std::size_t w = full; w + 44100 <= mix.size(); w += 44100) {
        if (w + 44100 > result.callFrom && w < result.callTo) {
            continue;
        }
        double p = 0;
        for (std::size_t i = w; i < w + 44100; ++i) {
            p = std::max(p, static_cast<double>(std::fabs(mix[i])));
        }
        peaks.push_back(p);
    }
    if (peaks.size() < 3) {
        *failure = "too little of the mix away from the call";
        return result;
    }
    std::sort(peaks.begin(), peaks.end());
    result.db = 20 * std::log10(callPeak / peaks[peaks.size() / 2]);
    result.correlation = fine.correlation;
    result.name = callName;
    result.atS = static_cast<double>(result.callFrom - start) / 44100;
    result.found = true;
    return result;
}

TEST_F(SceneEndToEnd, OwlCallsSitInTheAmbientBed)
{
    // Scene 2 without music: its three loops and, every five to ten seconds,
    // one of its two owl calls. A call comes from across the lake and is
    // heard there: its peak in the mix stands over the bed's peaks over one
    // second, but by no more than a voice far off would (6 dB).
    WriteSettings("<settings><scene><index value=\"2\"/></scene><settings><music value=\"0\"/></settings></settings>\n");
    const fs::path wav = root_ / "owls.wav";
    RunOnce({"--capture-sound", wav.string()}, nullptr, 13000);
    if (HasFatalFailure()) {
        return;
    }
    std::string failure;
    const CallInMix call = FindOwlCall(ReadWavSamples(wav), &failure);
    ASSERT_TRUE(call.found) << failure;
    std::printf("owl call %s at %.1f s (correlation %.2f): peak %.1f dB against the bed's one-second peaks\n",
                call.name.c_str(), call.atS, call.correlation, call.db);
    EXPECT_GT(call.db, 0.5) << "the call peaks " << call.db << " dB against the bed's one-second peaks";
    EXPECT_LT(call.db, 6.0) << "the call peaks " << call.db << " dB against the bed's one-second peaks";
}

TEST_F(SceneEndToEnd, WithMusicTheOwlsStandAboveTheMix)
{
    // Scene 2 as it runs by default, with the music under the loops: an owl
    // call still stands above the mix's one-second peaks.
    WriteSettings("<settings><scene><index value=\"2\"/></scene></settings>\n");
    const fs::path wav = root_ / "music.wav";
    RunOnce({"--capture-sound", wav.string()}, nullptr, 13000);
    if (HasFatalFailure()) {
        return;
    }
    std::string failure;
    const CallInMix call = FindOwlCall(ReadWavSamples(wav), &failure);
    ASSERT_TRUE(call.found) << failure;
    std::printf("with music: owl call %s at %.1f s (correlation %.2f) peaks %.1f dB against the mix\n",
                call.name.c_str(), call.atS, call.correlation, call.db);
    EXPECT_GT(call.db, 0.5) << "the call should stand above the mix with the music on";
}

TEST_F(SceneEndToEnd, WithMusicTheMixIsCentredAndStaysUnderItsCeiling)
{
    // Scene 1 with the music (it has no owl calls, which come from one side
    // or the other): no sample passes 3 dB under full scale, and left and
    // right are within a decibel of each other. The music itself is centred
    // to half a decibel (see the asset's test); here the loops' sources and
    // the boat's knocks stand left and right of the middle, so the balance is
    // taken over more than the longest loop (34 s) and allowed their lean.
    WriteSettings("<settings><scene><index value=\"1\"/></scene></settings>\n");
    const fs::path wav = root_ / "mix.wav";
    RunOnce({"--capture-sound", wav.string()}, nullptr, 42000);
    if (HasFatalFailure()) {
        return;
    }
    const auto samples = ReadWavSamples(wav);
    std::size_t start = 0;
    while (start < samples.size() && std::abs(samples[start]) < 4) {
        ++start;
    }
    const std::size_t full = start / 2 * 2 + static_cast<std::size_t>(3.5 * 44100) * 2;   // after the fade-in
    ASSERT_GT(samples.size(), full + 36u * 44100 * 2) << "expected a longer captured run";
    int peak = 0;
    double left = 0, right = 0;
    for (std::size_t i = 0; i + 1 < samples.size(); i += 2) {
        peak = std::max({peak, std::abs(static_cast<int>(samples[i])), std::abs(static_cast<int>(samples[i + 1]))});
        if (i >= full) {
            left += static_cast<double>(samples[i]) * samples[i];
            right += static_cast<double>(samples[i + 1]) * samples[i + 1];
        }
    }
    const double peakDb = 20 * std::log10(peak / 32768.0);
    const double balanceDb = 10 * std::log10((left + 1e-9) / (right + 1e-9));
    std::printf("with music: %.1f s, peak %.2f dBFS, left against right %.2f dB, level %.1f dBFS\n",
                static_cast<double>(samples.size() - full) / 88200, peakDb, balanceDb,
                10 * std::log10((left + right) / static_cast<double>(samples.size() - full) / (32768.0 * 32768.0)));
    EXPECT_LE(peakDb, -3.0) << "a sample over the ceiling of 3 dB under full scale";
    EXPECT_LT(std::fabs(balanceDb), 1.0) << "the mix leans to one side";
}

TEST_F(SceneEndToEnd, SoundCaptureOntoAFullDiskEndsTheRunWithAFailure)
{
    WriteSettings("<settings><scene><index value=\"1\"/></scene></settings>\n");
    RunOnce({"--capture-sound", "/dev/full"}, nullptr, 500, 1);
    if (HasFatalFailure()) {
        return;
    }
    std::ifstream log(root_ / "velmora.log");
    const std::string text((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("--capture-sound: /dev/full"), std::string::npos) << text;
}

} // namespace

