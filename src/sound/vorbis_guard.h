// A check of Ogg Vorbis setup headers before libvorbis sees them.
//
// libvorbis 1.3.7 (Debian 12) divides by a codebook's dimension while it
// decodes residues without checking it (upstream xiph/vorbis issue 124). A
// dimension of 0 reaches that division from a setup header that says 0, or
// from codebooks that libvorbis accepts in the header but then fails to build
// (an over- or under-full Huffman tree): vorbisfile retries with the zeroed
// books, and the first ov_read ends the process with SIGFPE. Such files are
// refused as damaged; no encoder writes them.
#pragma once

#include "platform/win_types.h"

// false when a Vorbis stream in the bytes has headers that libvorbis would
// accept but cannot decode safely; true otherwise (also for bytes that are
// not Ogg Vorbis at all, which the decoder refuses by itself).
bool VorbisSetupIsSafe(const void* bytes, DWORD size);
