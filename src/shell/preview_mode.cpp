#include "shell/preview_mode.h"

#include "archive/vfs_archive.h"
#include "textures/image_decoder.h"
#include "textures/picture.h"

namespace {

// The picture while the preview window exists, and where its archive is.
CPicture* g_previewPicture = nullptr;
std::string g_previewInstallPath;

constexpr const char* kPreviewClass = "QUENSAVER";
constexpr const char* kSplashName = "splash_small.jpg";

void DestroyPicture()
{
    delete g_previewPicture;
    g_previewPicture = nullptr;
}

LRESULT OnCreate(HWND window, WPARAM wParam, LPARAM lParam)
{
    DestroyPicture();
    g_previewPicture = new CPicture();
    // A reader of its own; a failed open shows as a failed read.
    VfsArchive archive;
    archive.Open((g_previewInstallPath + "/resources").c_str());
    FileBuffer file;
    if (FAILED(archive.Read(kSplashName, file))) {
        // Freed here rather than left for the process's end: the window is
        // refused and nothing else would use it.
        DestroyPicture();
        return -1;
    }
    if (!g_previewPicture->Load(file.data, file.size)) {
        DestroyPicture();
        return -1;
    }
    return DefWindowProcA(window, WM_CREATE, wParam, lParam);
}

void OnPaint(HWND window)
{
    PAINTSTRUCT paint{};
    HDC dc = BeginPaint(window, &paint);
    RECT client{};
    if (dc != nullptr && GetClientRect(window, &client) && g_previewPicture != nullptr) {
        g_previewPicture->Render(dc, 0, 0, client.right - client.left, client.bottom - client.top, 0, 0);
    }
    EndPaint(window, &paint);
}

} // namespace

LRESULT PreviewWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_CREATE:
        return OnCreate(window, wParam, lParam);
    case WM_DESTROY:
        DestroyPicture();
        PostQuitMessage(0);
        return 0;
    case WM_PAINT:
        // Painted and validated here. The platform's default WM_PAINT would
        // paint the class brush over the picture again, so it is not called.
        OnPaint(window);
        return 0;
    default:
        return DefWindowProcA(window, message, wParam, lParam);
    }
}

int RunPreviewMode(SaverInfo& info, const std::string& installPath)
{
    g_previewInstallPath = installPath;
    InitImageDecoder();

    WNDCLASSA wc{};
    wc.style = CS_HREDRAW | CS_VREDRAW;
    wc.lpfnWndProc = PreviewWindowProc;
    wc.hInstance = info.module;
    wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(LTGRAY_BRUSH));
    wc.lpszClassName = kPreviewClass;
    RegisterClassA(&wc);

    // Without a parent window there is nothing whose end would end the
    // loop, so the preview ends at once.
    HWND parent = info.windowArgument != 0 ? ForeignWindow(info.windowArgument) : nullptr;
    RECT rect{};
    HWND child = nullptr;
    if (parent != nullptr && GetWindowRect(parent, &rect)) {
        child = CreateWindowExA(0, kPreviewClass, "", WS_CHILD, 0, 0, rect.right - rect.left, rect.bottom - rect.top,
                                parent, nullptr, info.module, nullptr);
    }
    if (child != nullptr) {
        ShowWindow(child, SW_SHOWNORMAL);
        MSG message{};
        // GetMessageA's -1 (a bad filter) ends the loop too rather than
        // spinning on it.
        while (GetMessageA(&message, nullptr, 0, 0) > 0) {
            DispatchMessageA(&message);
        }
    }
    DestroyPicture();
    UnregisterClassA(kPreviewClass, info.module);
    return 0;
}
