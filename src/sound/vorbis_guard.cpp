#include "sound/vorbis_guard.h"

#include <vorbis/codec.h>

#include <cstring>

bool VorbisDecoderIsSafe(OggVorbis_File* decoder)
{
    if (decoder == nullptr) {
        return false;
    }
    // The decoder is built from the very headers vorbisfile took for each
    // link, before its first read would build it. A successful build leaves
    // the codebooks built in the link's info, as vorbisfile's own build does.
    for (long link = 0; link < ov_streams(decoder); ++link) {
        vorbis_info* info = ov_info(decoder, static_cast<int>(link));
        if (info == nullptr) {
            return false;
        }
        vorbis_dsp_state dsp;
        std::memset(&dsp, 0, sizeof dsp);
        if (vorbis_synthesis_init(&dsp, info) != 0) {
            return false;
        }
        vorbis_dsp_clear(&dsp);
    }
    return true;
}
