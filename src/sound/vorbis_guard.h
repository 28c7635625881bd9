// A check of Ogg Vorbis files before libvorbis decodes them.
//
// libvorbis 1.3.7 (Debian 12) divides by codebook dimensions in its residue
// decoders without checking them (upstream xiph/vorbis issue 124). Every
// damaged file found to reach that division opens without error, but its
// decoder cannot be built from the link's headers (the codebooks fail to
// build for decoding); vorbisfile decodes it anyway with codebooks of
// dimension 0, and the first ov_read ends the process with SIGFPE. Such
// files are refused as damaged: no encoder writes them.
#pragma once

#include <vorbis/vorbisfile.h>

// After a successful ov_open_callbacks: false when the decoder of a link
// cannot be built from its headers. The decoder must then be cleared unread.
bool VorbisDecoderIsSafe(OggVorbis_File* decoder);
