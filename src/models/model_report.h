// A readable account of what a load put into a model, for people who make
// models (modeltool) and for tests: the frame tree in the order the loader
// built it, each mesh with its counts and batches, the bones and the frames
// they bind to, and the animation sets with their animated frames and keys.
#pragma once

#include "platform/win_types.h"

#include <ostream>

class CModel;

// The reader's name for a load status ("DXFILEERR_PARSEERROR"), or null.
const char* XFileStatusName(HRESULT status);
// The same in plain words for a person ("not a .x file"); null for a status
// it does not know.
const char* XFileStatusWords(HRESULT status);

void WriteModelReport(CModel& model, std::ostream& out);
