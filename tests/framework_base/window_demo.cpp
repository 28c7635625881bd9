// A small program on CDx6App for the run in a real X server: it opens its
// window, clears and presents frames while active, and reports on standard
// output what happened, one line per event:
//   window <x11 id>      the device exists
//   frame <n>            frame n was drawn
//   active <0|1>         WM_ACTIVATEAPP
//   exit <presented> <stopped>
// It draws through the OpenGL back end.
#include "framework/dx6_app.h"

#include <cstdio>

namespace {

class DemoApp final : public CDx6App {
public:
    HRESULT OnCreateDeviceObjects() override
    {
        std::printf("window %llu\n", static_cast<unsigned long long>(NativeWindowIdOf(window)));
        std::fflush(stdout);
        return 0;
    }
    HRESULT OnFrame() override
    {
        ++frames_;
        device->BeginScene();
        D3DRECT all{0, 0, static_cast<LONG>(displayWidth), static_cast<LONG>(displayHeight)};
        const D3DCOLOR color = D3DRGBA_BYTES(static_cast<DWORD>(frames_ * 4), 40, 90, 255);
        viewport->Clear2(1, &all, D3DCLEAR_TARGET, color, 1.0f, 0);
        device->EndScene();
        std::printf("frame %d\n", frames_);
        std::fflush(stdout);
        return 0;
    }
    LRESULT OnMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) override
    {
        if (message == WM_ACTIVATEAPP) {
            std::printf("active %d\n", wParam != 0 ? 1 : 0);
            std::fflush(stdout);
        }
        return CDx6App::OnMessage(hwnd, message, wParam, lParam);
    }

private:
    int frames_ = 0;
};

} // namespace

int main()
{
    DemoApp app;
    app.displayWidth = 640;
    app.displayHeight = 480;
    app.Run(nullptr);
    std::printf("exit %u %d\n", app.presentCount, app.stopped ? 1 : 0);
    std::fflush(stdout);
    return app.stopped ? 1 : 0;
}
