/*
 * Keeps a single unowned pointer, null until set; the last setter call wins.
 */
#include "platform/gl_host.h"

namespace {
GlHost* g_host = nullptr;
}

void SetGlHost(GlHost* host) { g_host = host; }
GlHost* CurrentGlHost() { return g_host; }
