// Readable names for the graphics layer's numbers, for test messages,
// benchmarks and recorded call logs.
#pragma once

#include "platform/win_types.h"

// The DDERR_/D3DERR_ name of a status ("DD_OK" for 0), or null for a code
// this layer does not declare.
const char* DdResultName(HRESULT status);

// The name of the device operation at its interface position (0 to 41,
// see gfx/device3_operations.inc), or null outside that range.
const char* Device3OperationName(int position);
constexpr int kDevice3OperationCount = 42;
