#include "framework/dx6_app.h"

// Built when the tree has no graphics back end: every run stops at once, as
// a machine without a DirectDraw driver would.
DirectDrawFactory DefaultDirectDrawFactory()
{
    return [](GUID*, LPDIRECTDRAW* directDraw, IUnknown*) {
        if (directDraw != nullptr) {
            *directDraw = nullptr;
        }
        return DDERR_NOTINITIALIZED;
    };
}
