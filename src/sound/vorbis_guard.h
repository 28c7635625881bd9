// Checks of Ogg Vorbis files before libvorbis decodes them.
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

#include <vorbis/vorbisfile.h>

// Before the open: false when a Vorbis setup header in the bytes has a
// codebook of dimension 0; true otherwise (also for bytes that are not Ogg
// Vorbis at all, which the decoder refuses by itself).
bool VorbisSetupIsSafe(const void* bytes, DWORD size);

// After a successful ov_open_callbacks: false when the decoder of a link
// cannot be built from its headers. The decoder must then be cleared unread.
bool VorbisDecoderIsSafe(OggVorbis_File* decoder);
