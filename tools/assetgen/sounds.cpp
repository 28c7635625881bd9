// The sounds: three ambient loops per scene, the owl calls of scenes 2 and
// 3, and the music. Loops are made on a circular timeline: an event that
// runs past the end continues at the start, filters run round the loop twice
// so their state at the end meets the start, and every slow modulation has a
// whole number of cycles per loop. So the loops join without a seam.
#include "catalogue.h"

#include <array>
#include <map>

namespace assetgen {

namespace {

constexpr int kRate = 44100;

struct Stereo {
    std::vector<float> l, r;
    explicit Stereo(std::size_t n) : l(n, 0.0f), r(n, 0.0f) {}
    std::size_t Size() const { return l.size(); }
    // Adds a mono event at `start` (wrapping round a loop when `wrap`), panned
    // -1 (left) .. 1 (right) with equal power.
    void Add(const std::vector<float>& mono, long start, double gain, double pan, bool wrap = true)
    {
        const double a = (pan + 1.0) * kPi / 4.0;
        const double gl = gain * std::cos(a), gr = gain * std::sin(a);
        const long n = static_cast<long>(Size());
        // The index moves on by one per sample; wrap it without a division.
        long k = wrap ? ((start % n) + n) % n : start;
        for (std::size_t i = 0; i < mono.size(); ++i, ++k) {
            if (wrap && k == n) {
                k = 0;
            }
            if (!wrap && (k < 0 || k >= n)) {
                continue;
            }
            l[static_cast<std::size_t>(k)] += static_cast<float>(mono[i] * gl);
            r[static_cast<std::size_t>(k)] += static_cast<float>(mono[i] * gr);
        }
    }
    // Scales each channel to the pair's mean power, so neither side leans.
    void Centre()
    {
        double el = 1e-12, er = 1e-12;
        for (std::size_t i = 0; i < Size(); ++i) {
            el += static_cast<double>(l[i]) * l[i];
            er += static_cast<double>(r[i]) * r[i];
        }
        const double mean = (el + er) / 2;
        const double kl = std::sqrt(mean / el), kr = std::sqrt(mean / er);
        for (std::size_t i = 0; i < Size(); ++i) {
            l[i] = static_cast<float>(l[i] * kl);
            r[i] = static_cast<float>(r[i] * kr);
        }
    }
    // Centres the loop stretch by stretch as well: each channel's power over
    // the `window` seconds around a moment is brought to the pair's mean
    // there, by a gain that moves slowly (block by block, linearly between
    // block centres, round the loop so that its join stays seamless).
    void CentreAlong(double window)
    {
        const std::size_t block = kRate;
        const std::size_t blocks = Size() / block;
        if (blocks < 2) {
            Centre();
            return;
        }
        std::vector<double> el(blocks, 0.0), er(blocks, 0.0);
        for (std::size_t i = 0; i < blocks * block; ++i) {
            el[i / block] += static_cast<double>(l[i]) * l[i];
            er[i / block] += static_cast<double>(r[i]) * r[i];
        }
        const long half = static_cast<long>(window / 2);
        std::vector<double> kl(blocks), kr(blocks);
        for (std::size_t b = 0; b < blocks; ++b) {
            double sl = 1e-12, sr = 1e-12;
            for (long d = -half; d <= half; ++d) {
                const std::size_t k = static_cast<std::size_t>(((static_cast<long>(b) + d) % static_cast<long>(blocks) +
                                                                static_cast<long>(blocks)) % static_cast<long>(blocks));
                sl += el[k];
                sr += er[k];
            }
            const double mean = (sl + sr) / 2;
            kl[b] = std::sqrt(mean / sl);
            kr[b] = std::sqrt(mean / sr);
        }
        const double span = static_cast<double>(blocks * block);
        for (std::size_t i = 0; i < Size(); ++i) {
            // The gain at a sample, between the centres of its blocks.
            const double pos = std::fmod(static_cast<double>(i) * span / static_cast<double>(Size()) / block - 0.5 +
                                             static_cast<double>(blocks), static_cast<double>(blocks));
            const auto b0 = static_cast<std::size_t>(pos) % blocks, b1 = (b0 + 1) % blocks;
            const double f = pos - std::floor(pos);
            l[i] = static_cast<float>(l[i] * (kl[b0] * (1 - f) + kl[b1] * f));
            r[i] = static_cast<float>(r[i] * (kr[b0] * (1 - f) + kr[b1] * f));
        }
    }
    std::vector<float> Interleaved(double peak) const
    {
        double m = 1e-9;
        for (std::size_t i = 0; i < Size(); ++i) {
            m = std::max({m, std::fabs(static_cast<double>(l[i])), std::fabs(static_cast<double>(r[i]))});
        }
        const double k = peak / m;
        std::vector<float> out(Size() * 2);
        for (std::size_t i = 0; i < Size(); ++i) {
            out[i * 2] = static_cast<float>(l[i] * k);
            out[i * 2 + 1] = static_cast<float>(r[i] * k);
        }
        return out;
    }
};

// A second-order section (the public "cookbook" forms), run sample by sample.
struct Biquad {
    double b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0;
    double z1 = 0, z2 = 0;
    static Biquad BandPass(double freq, double q)
    {
        const double w = 2 * kPi * freq / kRate, alpha = std::sin(w) / (2 * q), a0 = 1 + alpha;
        return {alpha / a0, 0, -alpha / a0, -2 * std::cos(w) / a0, (1 - alpha) / a0};
    }
    static Biquad LowPass(double freq, double q)
    {
        const double w = 2 * kPi * freq / kRate, alpha = std::sin(w) / (2 * q), c = std::cos(w), a0 = 1 + alpha;
        return {(1 - c) / 2 / a0, (1 - c) / a0, (1 - c) / 2 / a0, -2 * c / a0, (1 - alpha) / a0};
    }
    static Biquad HighPass(double freq, double q)
    {
        const double w = 2 * kPi * freq / kRate, alpha = std::sin(w) / (2 * q), c = std::cos(w), a0 = 1 + alpha;
        return {(1 + c) / 2 / a0, -(1 + c) / a0, (1 + c) / 2 / a0, -2 * c / a0, (1 - alpha) / a0};
    }
    double Run(double x)
    {
        const double y = b0 * x + z1;
        z1 = b1 * x - a1 * y + z2;
        z2 = b2 * x - a2 * y;
        return y;
    }
};

// Runs the filter round the loop twice and keeps the second lap, so the
// output at the end flows into the output at the start.
void CircularFilter(std::vector<float>& x, Biquad f)
{
    for (float v : x) {
        f.Run(v);
    }
    for (float& v : x) {
        v = static_cast<float>(f.Run(v));
    }
}

// A state-variable low/band-pass whose centre moves per sample; `centre`
// must repeat with the loop.
std::vector<float> SweptBand(const std::vector<float>& in, const std::function<double(double)>& centre, double q,
                             bool lowPass)
{
    const std::size_t n = in.size();
    std::vector<float> out(n);
    double low = 0, band = 0;
    for (int lap = 0; lap < 2; ++lap) {
        for (std::size_t i = 0; i < n; ++i) {
            const double fc = centre(static_cast<double>(i) / n);
            const double f = 2 * std::sin(kPi * std::min(fc, 8000.0) / kRate);
            low += f * band;
            const double high = in[i] - low - band / q;
            band += f * high;
            if (lap == 1) {
                out[i] = static_cast<float>(lowPass ? low : band);
            }
        }
    }
    return out;
}

std::vector<float> Noise(std::size_t n, Rng& rng)
{
    std::vector<float> v(n);
    for (float& s : v) {
        s = static_cast<float>(rng.Uniform() * 2 - 1);
    }
    return v;
}

// A smooth positive swell with whole cycles per loop: `cycles` lists them.
std::function<double(double)> Swell(Rng& rng, std::initializer_list<int> cycles, double depth)
{
    std::vector<std::pair<int, double>> parts;
    for (int c : cycles) {
        parts.push_back({c, rng.Range(0, 2 * kPi)});
    }
    return [parts, depth](double u) {
        double s = 0;
        for (const auto& [c, ph] : parts) {
            s += std::sin(2 * kPi * c * u + ph);
        }
        return 1.0 + depth * s / static_cast<double>(parts.size());
    };
}

std::vector<float> Tone(double seconds, const std::function<double(double, double)>& sample)
{
    std::vector<float> v(static_cast<std::size_t>(seconds * kRate));
    for (std::size_t i = 0; i < v.size(); ++i) {
        v[i] = static_cast<float>(sample(static_cast<double>(i) / kRate, static_cast<double>(i) / v.size()));
    }
    return v;
}

// ---------------------------------------------------------------- ambient sources

// Field crickets: chirps of a few pulses on a clear carrier, each singer at
// its own pitch, pace and place; a faint chorus of far ones beneath.
void Crickets(Stereo& out, Rng& rng, int singers, double level, double pitchLo, double pitchHi, double paceLo,
              double paceHi)
{
    const double loopSeconds = static_cast<double>(out.Size()) / kRate;
    for (int s = 0; s < singers; ++s) {
        const double f = rng.Range(pitchLo, pitchHi);
        const double pace = rng.Range(paceLo, paceHi);
        const int pulses = rng.Int(2, 4);
        const double pulseLen = rng.Range(0.011, 0.017), gap = rng.Range(0.008, 0.013);
        const double gain = level * rng.Range(0.35, 1.0) / std::sqrt(static_cast<double>(singers));
        const double pan = rng.Range(-0.9, 0.9);
        const std::vector<float> chirp = Tone(pulses * (pulseLen + gap) + 0.01, [&](double t, double) {
            const double cycle = pulseLen + gap;
            const double k = std::fmod(t, cycle);
            if (t > pulses * cycle || k > pulseLen) {
                return 0.0;
            }
            const double env = std::sin(kPi * k / pulseLen);
            return env * env * std::sin(2 * kPi * f * t + 0.6 * std::sin(2 * kPi * 180 * t));
        });
        // Singers pause now and then: a slow on/off with whole cycles per loop.
        const double restPhase = rng.Range(0, 1);
        const int restCycles = rng.Int(1, 3);
        for (double t = rng.Range(0, pace); t < loopSeconds; t += pace * rng.Range(0.93, 1.07)) {
            const double u = t / loopSeconds;
            if (std::sin(2 * kPi * (restCycles * u + restPhase)) < -0.55) {
                continue;
            }
            out.Add(chirp, static_cast<long>(t * kRate), gain * rng.Range(0.8, 1.0), pan);
        }
    }
}

// Small waves on the shore: soft bursts of filtered noise with a few bubbles,
// over a low, slowly breathing wash.
void Lapping(Stereo& out, Rng& rng, double level, double density)
{
    const std::size_t n = out.Size();
    const double loopSeconds = static_cast<double>(n) / kRate;
    for (int side = 0; side < 2; ++side) {
        std::vector<float> wash = Noise(n, rng);
        CircularFilter(wash, Biquad::LowPass(420, 0.7));
        CircularFilter(wash, Biquad::HighPass(60, 0.7));
        const auto swell = Swell(rng, {2, 3, 5, 7}, 0.8);
        for (std::size_t i = 0; i < n; ++i) {
            const double s = wash[i] * 0.35 * level * swell(static_cast<double>(i) / n);
            (side == 0 ? out.l : out.r)[i] += static_cast<float>(s);
        }
    }
    for (double t = rng.Range(0, 1); t < loopSeconds; t += rng.Range(0.5, 1.6) / density) {
        const double len = rng.Range(0.25, 0.6);
        std::vector<float> burst = Noise(static_cast<std::size_t>(len * kRate), rng);
        Biquad bp = Biquad::BandPass(rng.Range(350, 900), 1.2);
        Biquad lp = Biquad::LowPass(1800, 0.7);
        const double attack = rng.Range(0.02, 0.06);
        for (std::size_t i = 0; i < burst.size(); ++i) {
            const double tt = static_cast<double>(i) / kRate;
            const double env = (tt < attack ? tt / attack : std::exp(-(tt - attack) / (len * 0.3))) *
                               (1.0 - static_cast<double>(i) / burst.size());
            burst[i] = static_cast<float>(lp.Run(bp.Run(burst[i])) * env);
        }
        out.Add(burst, static_cast<long>(t * kRate), level * rng.Range(0.6, 1.3), rng.Range(-0.6, 0.6));
        // Now and then a soft gurgle as the wave draws back: low, short and
        // barely rising, heard under the wash rather than over it.
        for (int b = 0; b < rng.Int(0, 1); ++b) {
            const double f0 = rng.Range(280, 520);
            const std::vector<float> bubble = Tone(0.09, [&](double tt, double) {
                const double attack = std::min(1.0, tt / 0.008);
                return attack * std::exp(-tt / 0.02) * std::sin(2 * kPi * f0 * (tt + 1.5 * tt * tt));
            });
            out.Add(bubble, static_cast<long>((t + rng.Range(0.05, 0.3)) * kRate), level * 0.1, rng.Range(-0.5, 0.5));
        }
    }
}


// Wind: noise through a band that wanders with the gusts.
void Wind(Stereo& out, Rng& rng, double level, double centre, double spread, double q, bool rustle)
{
    const std::size_t n = out.Size();
    for (int side = 0; side < 2; ++side) {
        const std::vector<float> noise = Noise(n, rng);
        const auto gust = Swell(rng, {1, 2, 3, 5}, 0.9);
        const auto wander = Swell(rng, {1, 3, 4}, 1.0);
        const std::vector<float> band =
            SweptBand(noise, [&](double u) { return centre * (1.0 + spread * (wander(u) - 1.0) + 0.3 * (gust(u) - 1)); },
                      q, false);
        for (std::size_t i = 0; i < n; ++i) {
            const double u = static_cast<double>(i) / n;
            const double g = std::max(0.05, gust(u));
            (side == 0 ? out.l : out.r)[i] += static_cast<float>(band[i] * level * g * g);
        }
        if (rustle) {
            // Leaves: a hiss of tiny ticks that follows the gusts.
            std::vector<float> hiss = Noise(n, rng);
            CircularFilter(hiss, Biquad::HighPass(2500, 0.7));
            CircularFilter(hiss, Biquad::LowPass(7000, 0.7));
            const auto flutter = Swell(rng, {37, 53, 71}, 1.0);
            for (std::size_t i = 0; i < n; ++i) {
                const double u = static_cast<double>(i) / n;
                const double g = std::max(0.0, gust(u) - 0.6);
                (side == 0 ? out.l : out.r)[i] +=
                    static_cast<float>(hiss[i] * level * 0.55 * g * g * std::max(0.2, flutter(u)));
            }
        }
    }
}

// Frogs: croaks made of quick pulses through two formants.
void Frogs(Stereo& out, Rng& rng, int frogs, double level)
{
    const double loopSeconds = static_cast<double>(out.Size()) / kRate;
    for (int k = 0; k < frogs; ++k) {
        const double f1 = rng.Range(280, 520), f2 = f1 * rng.Range(2.1, 2.8);
        const double rate = rng.Range(14, 32);
        const double pan = rng.Range(-0.85, 0.85);
        const double gain = level * rng.Range(0.4, 1.0) / std::sqrt(static_cast<double>(frogs));
        const double pace = rng.Range(1.3, 3.5);
        for (double t = rng.Range(0, pace); t < loopSeconds; t += pace * rng.Range(0.7, 1.4)) {
            const double len = rng.Range(0.18, 0.5);
            std::vector<float> croak(static_cast<std::size_t>((len + 0.08) * kRate));
            Biquad a = Biquad::BandPass(f1, 9), b = Biquad::BandPass(f2, 7);
            const int period = static_cast<int>(kRate / rate);
            for (std::size_t i = 0; i < croak.size(); ++i) {
                const double tt = static_cast<double>(i) / kRate;
                const double env = tt < len ? std::sin(kPi * tt / len) : 0.0;
                const double pulse = (static_cast<int>(i) % period) < 40 ? env : 0.0;
                croak[i] = static_cast<float>(a.Run(pulse) * 1.0 + b.Run(pulse) * 0.5);
            }
            out.Add(croak, static_cast<long>(t * kRate), gain * 6.0, pan);
        }
    }
}

// The night itself under every loop: a faint, slowly breathing hush of low
// air and far water, so no stretch of a loop falls to digital silence
// between its chirps and croaks.
void NightBed(Stereo& out, Rng& rng, double level)
{
    const std::size_t n = out.Size();
    for (int side = 0; side < 2; ++side) {
        std::vector<float> hush = Noise(n, rng);
        CircularFilter(hush, Biquad::LowPass(2500, 0.6));
        CircularFilter(hush, Biquad::HighPass(80, 0.7));
        const auto breathe = Swell(rng, {1, 2, 3}, 0.35);
        std::vector<float>& ch = side == 0 ? out.l : out.r;
        for (std::size_t i = 0; i < n; ++i) {
            ch[i] += static_cast<float>(hush[i] * level * breathe(static_cast<double>(i) / n));
        }
    }
}

// ---------------------------------------------------------------- owls

struct Hoot {
    double start, length, f0, f1, level;
};

// A hoot: a rounded tone with a breath of noise, gliding from f0 to f1,
// with a short echo from the trees.
std::vector<float> OwlCall(const std::vector<Hoot>& hoots, double total, std::uint64_t seed)
{
    Rng rng(seed);
    std::vector<float> dry(static_cast<std::size_t>(total * kRate), 0.0f);
    Biquad breath = Biquad::BandPass(500, 2);
    for (const Hoot& h : hoots) {
        double phase = 0;
        breath = Biquad::BandPass((h.f0 + h.f1) * 0.5, 3);
        const auto first = static_cast<std::size_t>(h.start * kRate);
        const auto count = static_cast<std::size_t>(h.length * kRate);
        for (std::size_t i = 0; i < count && first + i < dry.size(); ++i) {
            const double u = static_cast<double>(i) / count, t = static_cast<double>(i) / kRate;
            const double f = Lerp(h.f0, h.f1, std::sqrt(u)) * (1 + 0.006 * std::sin(2 * kPi * 5.5 * t));
            phase += 2 * kPi * f / kRate;
            const double env = SmoothStep(0.0, 0.12, u) * (1.0 - SmoothStep(0.7, 1.0, u));
            const double tone = std::sin(phase) + 0.22 * std::sin(2 * phase + 0.5) + 0.06 * std::sin(3 * phase);
            const double air = breath.Run(rng.Uniform() * 2 - 1) * 0.9;
            dry[first + i] += static_cast<float>(h.level * env * (tone + air));
        }
    }
    // Far off across the water: the air takes the top off the call (two
    // gentle low-pass stages), and the trees of both shores send back more
    // echo than direct sound, ending inside the file.
    Biquad air = Biquad::LowPass(1100, 0.6), air2 = Biquad::LowPass(1400, 0.5);
    for (float& v : dry) {
        v = static_cast<float>(air2.Run(air.Run(v)));
    }
    std::vector<float> wet(dry.size());
    for (std::size_t i = 0; i < dry.size(); ++i) {
        wet[i] = dry[i] * 0.55f;
    }
    const double delays[] = {0.047, 0.061, 0.083, 0.101, 0.117, 0.131, 0.152, 0.173, 0.197, 0.219, 0.241, 0.263};
    for (int k = 0; k < 12; ++k) {
        const auto d = static_cast<std::size_t>(delays[k] * kRate);
        for (std::size_t i = d; i < wet.size(); ++i) {
            wet[i] += dry[i - d] * static_cast<float>(0.36 / (1 + k * 0.4));
        }
    }
    // Fade the very end so the file stops in silence.
    for (std::size_t i = 0; i < wet.size(); ++i) {
        const double u = static_cast<double>(i) / wet.size();
        wet[i] *= static_cast<float>(1.0 - SmoothStep(0.9, 1.0, u));
    }
    return wet;
}

Bytes EncodeMono(const std::vector<float>& mono, double pan, double peak)
{
    Stereo s(mono.size());
    s.Add(mono, 0, 1.0, pan, false);
    return EncodeOgg(s.Interleaved(peak), 0.4);
}

// ---------------------------------------------------------------- the boat

// One take of the moored boat bumping against its post: a hollow wooden
// knock (the hull's low mode and a few inharmonic ones over a short thud of
// noise) and, in some takes, the small rebound after it. The scene plays the
// takes at irregular times and levels.
Bytes MakeKnock(int take)
{
    struct Take {
        double f0;        // the hull's lowest mode
        double decay;     // seconds to 1/e
        double rebound;   // seconds to the second, softer bump; 0: none
        double reboundLevel;
    };
    const Take takes[3] = {{188, 0.038, 0.0, 0.0}, {214, 0.030, 0.17, 0.35}, {163, 0.046, 0.23, 0.22}};
    const Take& t = takes[take];
    Rng rng(2500 + static_cast<std::uint64_t>(take));
    const double total = 0.6;
    std::vector<float> dry(static_cast<std::size_t>(total * kRate), 0.0f);
    auto bump = [&](double at, double level, double pitch) {
        const double ratios[4] = {1.0, 2.31, 3.9, 5.4};
        const double gains[4] = {1.0, 0.45, 0.2, 0.08};
        double phase[4] = {rng.Uniform(), rng.Uniform(), rng.Uniform(), rng.Uniform()};
        Biquad thud = Biquad::LowPass(900, 0.7);
        const auto first = static_cast<std::size_t>(at * kRate);
        for (std::size_t i = 0; first + i < dry.size(); ++i) {
            const double tt = static_cast<double>(i) / kRate;
            const double attack = std::min(1.0, tt / 0.0015);
            double s = 0;
            for (int m = 0; m < 4; ++m) {
                s += gains[m] * std::exp(-tt * (1.0 + m * 0.8) / t.decay) *
                     std::sin(2 * kPi * (t.f0 * pitch * ratios[m] * tt + phase[m]));
            }
            s += 0.5 * thud.Run(rng.Uniform() * 2 - 1) * std::exp(-tt / 0.008);
            dry[first + i] += static_cast<float>(level * attack * s);
        }
    };
    bump(0.01, 1.0, 1.0);
    if (t.rebound > 0) {
        bump(0.01 + t.rebound, t.reboundLevel, 1.02);
    }
    // The water under the hull takes a little of the top off.
    Biquad soft = Biquad::LowPass(2400, 0.6);
    for (float& v : dry) {
        v = static_cast<float>(soft.Run(v));
    }
    for (std::size_t i = 0; i < dry.size(); ++i) {
        dry[i] *= static_cast<float>(1.0 - SmoothStep(0.85, 1.0, static_cast<double>(i) / dry.size()));
    }
    // The boat lies at the right bank; at full volume a knock stands a few
    // decibels over the loops' one-second peaks, and the scene plays most of
    // them softer.
    return EncodeMono(dry, 0.55, 0.45);
}

// ---------------------------------------------------------------- loops per scene

Bytes MakeLoop(int scene, int index)
{
    const double seconds[4][4] = {{}, {0, 30, 26, 34}, {0, 36, 28, 24}, {0, 32, 27, 38}};
    Stereo out(static_cast<std::size_t>(seconds[scene][index] * kRate));
    Rng rng(2000 + scene * 10 + index);
    double peak = 0.5;
    switch (scene * 10 + index) {
    case 11:   // a meadow of crickets at the wood's edge, behind the water
        Crickets(out, rng, 9, 0.5, 3900, 4800, 0.55, 1.1);
        Crickets(out, rng, 24, 0.08, 4200, 5200, 0.3, 0.7);
        peak = 0.25;
        break;
    case 12:   // water lapping at the bank (the boat's knocks are takes of their own)
        Lapping(out, rng, 0.5, 1.0);
        peak = 0.41;   // as loud as it was with the knocks in it (0.62)
        break;
    case 13:   // a faint wind in the leaves
        Wind(out, rng, 0.5, 500, 0.5, 0.8, true);
        peak = 0.3;
        break;
    case 21:   // cold air coming down from the mountains
        Wind(out, rng, 0.6, 320, 0.6, 1.6, false);
        peak = 0.276;
        break;
    case 22:   // small waves on the stones of the point
        Lapping(out, rng, 0.45, 0.7);
        peak = 0.397;
        break;
    case 23:   // a few crickets in the grass of the point
        Crickets(out, rng, 4, 0.5, 3500, 4300, 0.8, 1.6);
        peak = 0.134;
        break;
    case 31:   // frogs along the forest shore
        Frogs(out, rng, 7, 0.5);
        peak = 0.4;
        break;
    case 32:   // crickets under the trees
        Crickets(out, rng, 7, 0.5, 4400, 5400, 0.4, 0.9);
        peak = 0.178;
        break;
    default:   // 33: wind high in the spruces, the lake on the bank
        Wind(out, rng, 0.5, 900, 0.4, 0.7, true);
        Lapping(out, rng, 0.4, 0.6);
        peak = 0.356;
        break;
    }
    // The bed sits about 45 dB under the loop's peak, whatever its source.
    double loudest = 1e-9;
    for (std::size_t i = 0; i < out.Size(); ++i) {
        loudest = std::max({loudest, std::fabs(static_cast<double>(out.l[i])), std::fabs(static_cast<double>(out.r[i]))});
    }
    NightBed(out, rng, loudest * 0.05);
    // Each loop's sources stand where they stand, but the loop as a whole
    // sits in the middle, so that the three together do not lean.
    out.Centre();
    return EncodeOgg(out.Interleaved(peak), 0.5);
}

// The owls sit a little over the ambient bed at its loudest: heard as a
// call across the lake, not a voice beside the listener, and still above
// the night when the music plays under it. (The loops of the two owl scenes
// are one or two decibels under the others' so that their loudest moments
// meet the calls.)
constexpr double kOwlPeak = 0.31;

Bytes MakeOwl(int scene, int index)
{
    if (scene == 2) {
        if (index == 1) {
            // A tawny owl's hoot: a long note, a pause, then a quavering phrase.
            return EncodeMono(OwlCall({{0.05, 0.5, 470, 430, 0.8}, {1.05, 0.12, 420, 440, 0.5},
                                       {1.2, 0.55, 450, 410, 0.7}},
                                      1.95, 3021),
                              -0.4, kOwlPeak);
        }
        // Its mate's answer: a sharp, high "ke-wick", rising then falling.
        // Short and high, it comes out of the mix two decibels under a hoot
        // of the same peak, so it is made that much louder.
        return EncodeMono(OwlCall({{0.05, 0.26, 950, 1380, 0.8}, {0.36, 0.3, 1320, 880, 0.65}}, 1.2, 3022), 0.5,
                          kOwlPeak * 1.3);
    }
    if (index == 1) {
        // A deeper owl of the forest: a stuttered "hoo h-hoo, hoo, hoo".
        return EncodeMono(OwlCall({{0.05, 0.3, 330, 310, 0.8}, {0.45, 0.12, 320, 325, 0.6}, {0.62, 0.35, 335, 305, 0.8},
                                   {1.12, 0.28, 320, 300, 0.7}, {1.5, 0.3, 315, 295, 0.6}},
                                  2.0, 3031),
                          0.35, kOwlPeak);
    }
    // A small owl further along the shore: a quavering trill, high and
    // falling away.
    std::vector<Hoot> trill;
    for (int k = 0; k < 11; ++k) {
        const double f = 780 - k * 14;
        trill.push_back({0.05 + k * 0.105, 0.07, f, f - 10, 0.8 - k * 0.03});
    }
    return EncodeMono(OwlCall(trill, 1.6, 3032), -0.5, kOwlPeak);
}

// ---------------------------------------------------------------- music

// A slow piece in D minor for pad, bass and a bell-like voice whose upper
// partials give it air above 3 kHz, a little over six minutes in three sections (the opening theme, a
// wandering middle, the theme again higher), closing on the chord it opens
// from so it can loop. Chords cross-fade with equal power, so the sound does
// not dip at a change.
// The music's peak: 13 dB under where it once sat (0.6), so that it lies
// about 6 dB under the loops' bed instead of 7 dB over it, and an owl's
// call still stands above the night with the music on.
constexpr double kMusicPeak = 0.13;

Bytes MakeMusic()
{
    constexpr double kChord = 9.5;   // seconds per chord
    constexpr double kFade = 4.0;    // each chord fades in and out over this, overlapping its neighbours
    // Chords as MIDI notes (root first).
    const std::vector<std::vector<int>> theme = {
        {38, 53, 57, 60, 64}, {34, 50, 53, 57, 62}, {41, 53, 57, 60, 64}, {36, 52, 55, 60, 62},
        {43, 53, 58, 62, 65}, {45, 52, 57, 60, 64}, {34, 53, 57, 62, 65}, {45, 52, 55, 57, 61},
        {38, 50, 57, 62, 65}, {46, 53, 58, 62, 65}, {41, 48, 57, 60, 64}, {43, 50, 55, 58, 62},
        {40, 52, 55, 59, 62}, {41, 53, 57, 60, 65}, {43, 50, 55, 58, 64}, {45, 52, 57, 61, 64},
    };
    Rng rng(4000);
    // The middle wanders through the theme's chords in a fresh order, never
    // the same chord twice running, and comes home through A major.
    std::vector<std::vector<int>> chords = theme;
    std::size_t last = theme.size() - 1;
    for (int k = 0; k < 11; ++k) {
        std::size_t next = last;
        while (next == last || next == theme.size() - 1) {
            next = static_cast<std::size_t>(rng.Int(0, static_cast<int>(theme.size()) - 2));
        }
        chords.push_back(theme[next]);
        last = next;
    }
    chords.push_back(theme.back());
    // The theme again, its upper voices an octave higher where they sit low.
    for (std::vector<int> c : theme) {
        for (std::size_t k = 1; k < c.size(); ++k) {
            c[k] += c[k] < 55 ? 12 : 0;
        }
        chords.push_back(c);
    }
    const std::size_t middleEnd = theme.size() + 12;
    const double total = kChord * static_cast<double>(chords.size());
    const std::size_t n = static_cast<std::size_t>(total * kRate);
    Stereo dry(n);
    auto hz = [](double midi) { return 440.0 * std::pow(2.0, (midi - 69) / 12.0); };
    // Waves and envelopes are read from tables: the piece is long.
    constexpr std::size_t kTable = 4096;
    std::array<float, kTable> pad{}, quarter{};
    for (std::size_t i = 0; i < kTable; ++i) {
        double s = 0;
        for (int k = 1; k <= 12; ++k) {
            s += std::sin(2 * kPi * k * i / kTable) / std::pow(k, 1.35);
        }
        pad[i] = static_cast<float>(s * 0.5);
        quarter[i] = static_cast<float>(std::sin(0.5 * kPi * i / (kTable - 1)));
    }
    // Equal-power fade in over the first kFade seconds, out over the last.
    auto crossfade = [&](double t, double len) {
        const double edge = std::min(t, len - t) / kFade;
        return edge >= 1.0 ? 1.0 : (edge <= 0.0 ? 0.0 : quarter[static_cast<std::size_t>(edge * (kTable - 1))]);
    };
    auto oscillator = [&](std::vector<float>& v, double f, double phase, double len, const std::array<float, kTable>& wave) {
        for (std::size_t i = 0; i < v.size(); ++i) {
            phase += f / kRate;
            phase -= std::floor(phase);
            const double pos = phase * kTable;
            const auto i0 = static_cast<std::size_t>(pos) % kTable;
            const double fr = pos - std::floor(pos);
            const double s = wave[i0] * (1 - fr) + wave[(i0 + 1) % kTable] * fr;
            v[i] = static_cast<float>(crossfade(static_cast<double>(i) / kRate, len) * s);
        }
    };
    std::array<float, kTable> sine{};
    for (std::size_t i = 0; i < kTable; ++i) {
        sine[i] = static_cast<float>(std::sin(2 * kPi * i / kTable) + 0.2 * std::sin(4 * kPi * i / kTable));
    }
    // A soft, bright wave for the shimmer: its partials fall off quickly.
    std::array<float, kTable> shimmer{};
    for (std::size_t i = 0; i < kTable; ++i) {
        double s = 0;
        for (int k = 1; k <= 3; ++k) {
            s += std::sin(2 * kPi * k * i / kTable) / (k * k * k);
        }
        shimmer[i] = static_cast<float>(s * 0.85);
    }
    constexpr double kShimmer = 0.026;
    double shimmerSide = 1.0, bellSide = 1.0;
    Rng airRng(4001);   // its own numbers: the melody's stay as they were
    const double len = kChord + kFade;
    for (std::size_t c = 0; c < chords.size(); ++c) {
        const double start = c * kChord - kFade / 2;
        std::vector<float> voice(static_cast<std::size_t>(len * kRate));
        for (std::size_t k = 1; k < chords[c].size(); ++k) {
            for (int v = 0; v < 3; ++v) {
                const double f = hz(chords[c][k]) * (1.0 + (v - 1) * 0.0023);
                const double pan = (static_cast<double>(k) - 2.5) * 0.25 + (v - 1) * 0.2;
                oscillator(voice, f, rng.Uniform(), len, pad);
                dry.Add(voice, static_cast<long>(start * kRate), 0.035, pan);
            }
        }
        // Bass: the root, soft and round, an octave up where it would rumble.
        const int root = chords[c][0] + (chords[c][0] < 40 ? 12 : 0);
        oscillator(voice, hz(root), 0.0, len, sine);
        dry.Add(voice, static_cast<long>(start * kRate), 0.05, 0.0);
        // Shimmer: the chord's upper tones three and four octaves up, each
        // swelling slowly on its own, spread wide; their partials are the
        // piece's air above 3 kHz. They change with the chord, with its
        // equal-power fade.
        for (std::size_t k = 2; k < chords[c].size(); ++k) {
            for (int octave = 3; octave <= 4; ++octave) {
                const double f = hz(chords[c][k] + 12 * octave);
                if (f > 6000) {
                    continue;
                }
                oscillator(voice, f, airRng.Uniform(), len, shimmer);
                const double rate = airRng.Range(0.11, 0.27), ph = airRng.Uniform() * 2 * kPi;
                for (std::size_t i = 0; i < voice.size(); ++i) {
                    voice[i] *= static_cast<float>(0.55 + 0.45 * std::sin(2 * kPi * rate * i / kRate + ph));
                }
                // Spread wide, but taking the sides in turn, so that no
                // stretch of the piece leans to one of them.
                shimmerSide = -shimmerSide;
                const double pan = shimmerSide * std::fabs(airRng.Range(-0.8, 0.8));
                dry.Add(voice, static_cast<long>(start * kRate), (octave == 3 ? 0.45 : 0.8) * kShimmer, pan);
            }
        }
    }
    // Bell voice: a melody that wanders over the scale, leaning on the tones
    // of the chord under it, with rests; sparse and low in the middle,
    // denser and higher in the last section.
    const int scale[] = {62, 64, 65, 67, 69, 70, 72, 74, 76, 77, 79, 81, 82, 84};
    std::map<int, std::vector<float>> bells;
    auto bell = [&](int midi) -> const std::vector<float>& {
        auto it = bells.find(midi);
        if (it == bells.end()) {
            const double f = hz(midi);
            std::vector<float> v = Tone(4.0, [f](double t, double) {
                const double a = std::min(1.0, t / 0.004);
                return a * (std::exp(-t / 1.6) * std::sin(2 * kPi * f * t) +
                            0.35 * std::exp(-t / 0.7) * std::sin(2 * kPi * f * 2.0 * t) +
                            0.16 * std::exp(-t / 0.3) * std::sin(2 * kPi * f * 3.01 * t) +
                            0.08 * std::exp(-t / 0.15) * std::sin(2 * kPi * f * 4.2 * t) +
                            0.04 * std::exp(-t / 0.08) * std::sin(2 * kPi * f * 6.8 * t));
            });
            it = bells.emplace(midi, std::move(v)).first;
        }
        return it->second;
    };
    int degree = 4;
    for (double t = 3.0; t < total - 4.0;) {
        const std::size_t c = static_cast<std::size_t>(t / kChord);
        const int section = c < theme.size() ? 0 : (c < middleEnd ? 1 : 2);
        const int lo = section == 2 ? 5 : (section == 1 ? 0 : 0), hi = section == 2 ? 13 : (section == 1 ? 7 : 8);
        // Take a step or a small leap, prefer landing on a chord tone.
        int best = degree;
        double bestScore = -1e9;
        for (int tries = 0; tries < 6; ++tries) {
            const int step = rng.Int(-3, 3);
            const int d = std::clamp(degree + step, lo, hi);
            double score = rng.Uniform();
            for (std::size_t k = 0; k < chords[c].size(); ++k) {
                const int interval = ((scale[d] - chords[c][k]) % 12 + 12) % 12;
                if (interval == 0 && k > 0) {
                    score += 0.8;
                }
                // A semitone against a chord tone would grate in a calm piece.
                if (interval == 1 || interval == 11) {
                    score -= 3.0;
                }
            }
            score -= std::abs(step) * 0.15;
            if (score > bestScore) {
                bestScore = score;
                best = d;
            }
        }
        degree = best;
        const double velocity = rng.Range(0.5, 1.0);
        bellSide = -bellSide;   // the sides in turn, as the shimmer's
        dry.Add(bell(scale[degree]), static_cast<long>(t * kRate), 0.11 * velocity,
                bellSide * std::fabs(rng.Range(-0.35, 0.35)));
        // Rhythm: mostly long notes, sometimes a pair, sometimes a rest; the
        // middle breathes more, the last section moves more.
        const double r = rng.Uniform() + (section == 1 ? 0.15 : 0.0);
        t += r < 0.2 ? 0.6 : (r < 0.65 ? 1.2 : (r < 0.9 ? 2.4 : 4.8));
        if (section == 2 && rng.Uniform() < 0.25) {
            t -= 0.6;
        }
    }
    // No rumble below the bass.
    CircularFilter(dry.l, Biquad::HighPass(55, 0.7));
    CircularFilter(dry.r, Biquad::HighPass(55, 0.7));
    // Room: a circular Schroeder reverb (four combs, two all-passes per side),
    // run round the piece twice so its tail at the end rings into the start.
    Stereo out(n);
    for (int side = 0; side < 2; ++side) {
        const std::vector<float>& in = side == 0 ? dry.l : dry.r;
        std::vector<float>& wet = side == 0 ? out.l : out.r;
        const int combLen[4] = {1557 + side * 23, 1617 + side * 23, 1491 + side * 23, 1422 + side * 23};
        const int apLen[2] = {225 + side * 11, 556 + side * 11};
        std::vector<std::vector<float>> combs(4), aps(2);
        for (int k = 0; k < 4; ++k) {
            combs[k].assign(static_cast<std::size_t>(combLen[k]) * 3, 0.0f);
        }
        for (int k = 0; k < 2; ++k) {
            aps[k].assign(static_cast<std::size_t>(apLen[k]), 0.0f);
        }
        std::size_t ci[4] = {0, 0, 0, 0}, ai[2] = {0, 0};
        double damp[4] = {0, 0, 0, 0};
        for (int lap = 0; lap < 2; ++lap) {
            for (std::size_t i = 0; i < n; ++i) {
                double sum = 0;
                for (int k = 0; k < 4; ++k) {
                    std::vector<float>& buf = combs[k];
                    const std::size_t len = static_cast<std::size_t>(combLen[k]) * 3;
                    const double y = buf[ci[k]];
                    damp[k] = y * 0.6 + damp[k] * 0.4;
                    buf[ci[k]] = static_cast<float>(in[i] + damp[k] * 0.86);
                    ci[k] = ci[k] + 1 == len ? 0 : ci[k] + 1;
                    sum += y;
                }
                double y = sum * 0.25;
                for (int k = 0; k < 2; ++k) {
                    std::vector<float>& buf = aps[k];
                    const double b = buf[ai[k]];
                    const double v = y + b * 0.5;
                    buf[ai[k]] = static_cast<float>(v);
                    y = b - v * 0.5;
                    ai[k] = ai[k] + 1 == buf.size() ? 0 : ai[k] + 1;
                }
                if (lap == 1) {
                    wet[i] = static_cast<float>(in[i] * 0.75 + y * 0.6);
                }
            }
        }
    }
    // The voices' pans are drawn at random and leave one side a little
    // louder here and there; the piece is set back to the middle, each side
    // to the pair's mean power over the quarter minute around each moment.
    out.CentreAlong(16.0);
    out.Centre();
    // Well under the loops' peaks: the music lies under the night, not over
    // it, and the owls are heard through it.
    return EncodeOgg(out.Interleaved(kMusicPeak), 0.7);
}

} // namespace

void AddSounds(std::vector<AssetFile>& out)
{
    out.push_back({"music.ogg", MakeMusic});
    for (int scene = 1; scene <= 3; ++scene) {
        for (int i = 1; i <= 3; ++i) {
            out.push_back({"0" + std::to_string(scene) + "/loop0" + std::to_string(i) + ".ogg",
                           [scene, i] { return MakeLoop(scene, i); }});
        }
        if (scene > 1) {
            for (int i = 1; i <= 2; ++i) {
                out.push_back({"0" + std::to_string(scene) + "/owl0" + std::to_string(i) + ".ogg",
                               [scene, i] { return MakeOwl(scene, i); }});
            }
        }
    }
    for (int take = 0; take < 3; ++take) {
        out.push_back({"01/knock0" + std::to_string(take + 1) + ".ogg", [take] { return MakeKnock(take); }});
    }
}

} // namespace assetgen
