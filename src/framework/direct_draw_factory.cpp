#include "framework/dx6_app.h"

// The graphics layer's DirectDraw, on OpenGL.
DirectDrawFactory DefaultDirectDrawFactory()
{
    return [](GUID* driver, LPDIRECTDRAW* directDraw, IUnknown* outer) {
        return DirectDrawCreate(driver, directDraw, outer);
    };
}
