// Small Ogg Vorbis files made in memory with vorbisenc, and their decoding,
// for the sound tests, the benchmark and the fuzz seed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace fixture {

// Interleaved 16-bit samples of a test signal: two tones and a little
// noise, different per channel, at the given amplitude (0..1).
std::vector<std::int16_t> TestSignal(std::size_t frames, int channels, int rate, float amplitude = 0.5f);

// Encodes interleaved samples to an Ogg Vorbis file (quality -0.1..1).
std::vector<std::uint8_t> EncodeOgg(const std::vector<std::int16_t>& samples, int channels, int rate,
                                    float quality = 0.4f);

// A file of the test signal lasting the given seconds.
std::vector<std::uint8_t> MakeOgg(double seconds, int channels = 2, int rate = 44100, float amplitude = 0.5f);

// Decodes a whole file with libvorbisfile as 16-bit interleaved samples;
// empty when it does not open. channels/rate receive the stream's values.
std::vector<std::int16_t> DecodeOgg(const std::vector<std::uint8_t>& file, int* channels = nullptr,
                                    int* rate = nullptr);

// Recomputes the checksum of every Ogg page in the bytes (in place), so that
// edited pages reach the decoder instead of being dropped by libogg.
void FixOggChecksums(std::uint8_t* bytes, std::size_t size);

} // namespace fixture
