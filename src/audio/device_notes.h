// What the SDL output says about the sound device, kept out of its way.
// Private to audio/.
#pragma once

// Gives ALSA's library a silent error printer before SDL loads it: without a
// sound card it writes eight lines of its configuration's failures to
// standard error at every start, which land in a host's log as noise.
void QuietAlsaErrors();

// Says once per process, on standard error, that no sound device could be
// opened and the run goes on silent, with SDL's reason.
void SaySilentRun(const char* reason);
