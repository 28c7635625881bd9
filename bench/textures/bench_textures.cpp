// Decoding and uploading the textures of one scene (scene 2, the one with
// the most files), against decoding the same files alone. The files come
// from the build's default `resources` archive (or one named on the command
// line); without it, from stand-ins of the same sizes generated here. The
// upload goes into the OpenGL implementation's textures on a headless
// device (scene_textures_ms), and, for comparison, into in-memory surfaces
// (the conversion and copy alone).
#include "archive/vfs_archive.h"
#include "gfx/d3d.h"
#include "gfx/ddraw.h"
#include "gfx/gl/gl_backend.h"
#include "platform/window.h"
#include "textures/fake_ddraw.h"
#include "textures/image_decoder.h"
#include "textures/tex_manager.h"

#include <SDL.h>
#include <squish.h>
#include <turbojpeg.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

// Chooses the encoder in MakeFile and also the format asked for on loading: Jpeg takes the
// display's format, the others SELECT_ALPHA_WIDEST.
enum class Kind { Jpeg, Argb, Dxt1, Dxt5 };

// The strings are borrowed and must outlive the table. Width and height serve MakeFile alone; a
// file from the archive brings its own size.
struct StandIn {
    const char* name;
    const char* file;   // in the archive
    int width;
    int height;
    Kind kind;
    int flags;
};

// Sizes of the scene's pictures: the layers span the 1024-unit-wide layer
// space at the heights of their rectangles.
const std::vector<StandIn>& SceneTable()
{
    // Built on the first call and kept for the life of the program, so the references handed out
    // stay valid. The order matters: the vectors of file contents are matched to it by index.
    static const std::vector<StandIn> table = [] {
        std::vector<StandIn> t;
        // Static because the table keeps bare pointers into these strings after the lambda has
        // returned.
        static std::vector<std::string> phaseNames;
        static std::vector<std::string> phaseFiles;
        for (int i = 1; i <= 15; ++i) {
            phaseNames.push_back("moon_phase" + std::string(i < 10 ? "0" : "") + std::to_string(i));
            phaseFiles.push_back(phaseNames.back() + ".dds");
        }
        // A loop of its own, run once both vectors are complete. Growing a vector moves its
        // strings, and a short one such as "moon_phase01" may be stored inside the string object
        // itself, so a pointer taken during the first loop could dangle.
        for (std::size_t i = 0; i < phaseNames.size(); ++i) {
            t.push_back({phaseNames[i].c_str(), phaseFiles[i].c_str(), 128, 128, Kind::Argb, 0});
        }
        const StandIn rest[] = {
            {"water_reflection_bg", "02/water_reflection.jpg", 512, 256, Kind::Jpeg, 0},
            {"water_stencil", "02/water_stencil.dds", 1024, 323, Kind::Dxt5, 0},
            {"bg", "02/bg.jpg", 1024, 768, Kind::Jpeg, 0},
            {"fg", "02/fg.dds", 1024, 768, Kind::Argb, 0},
            {"bg_mountains", "02/bg_mountains.dds", 1024, 362, Kind::Argb, 0},
            {"clouds", "02/clouds.dds", 1024, 256, Kind::Dxt5, 0},
            {"moon", "02/moon.dds", 128, 128, Kind::Argb, 0},
            {"moon_reflection", "02/moon_reflection.dds", 128, 512, Kind::Argb, 0},
            {"leaves01", "02/leaves01.dds", 213, 174, Kind::Argb, 0},
            {"leaves02", "02/leaves02.dds", 242, 102, Kind::Argb, 0},
            {"leaves03", "02/leaves03.dds", 210, 138, Kind::Argb, 0},
            {"leaves04", "02/leaves04.dds", 186, 192, Kind::Argb, 0},
            {"leaves05", "02/leaves05.dds", 195, 94, Kind::Argb, 0},
            {"stars", "02/stars.jpg", 1024, 306, Kind::Jpeg, 0},
            {"water_a", "water_a.dds", 256, 256, Kind::Dxt1, TEXFLAG_MIPMAP},
        };
        t.insert(t.end(), std::begin(rest), std::end(rest));
        return t;
    }();
    return table;
}

// A night-sky-like picture: smooth gradients with fine grain, so the JPEG
// and the DXT blocks carry realistic detail.
Bytes MakePixels(int w, int h, unsigned seed)
{
    Bytes rgba(static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4);
    // The seed fixes the whole picture, so that repeated runs of the benchmark encode identical
    // pixels.
    std::uint32_t state = seed * 2654435761u + 1;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            // A linear congruential step that relies on unsigned wrap-around. The grain comes from
            // bits 16 to 19, as the low bits of such a generator repeat quickly, and lies between
            // -8 and 7.
            state = state * 214013u + 2531011u;
            const int grain = static_cast<int>((state >> 16) & 15) - 8;
            std::uint8_t* p = rgba.data() + (static_cast<std::size_t>(y) * static_cast<std::size_t>(w) +
                                             static_cast<std::size_t>(x)) * 4;
            // Halfway across a picture 1024 wide, red is 20 + 30 plus the grain, so 42 to 57. The
            // clamp matters most for alpha, which starts at 0 in the top row, where a negative
            // grain would otherwise wrap to a value near 255.
            p[0] = static_cast<std::uint8_t>(std::clamp(20 + 60 * x / w + grain, 0, 255));
            p[1] = static_cast<std::uint8_t>(std::clamp(30 + 80 * y / h + grain, 0, 255));
            p[2] = static_cast<std::uint8_t>(std::clamp(70 + 120 * (x + y) / (w + h) + grain, 0, 255));
            p[3] = static_cast<std::uint8_t>(std::clamp(255 * y / h + grain, 0, 255));
        }
    }
    return rgba;
}

// Writes the low byte first whatever the host's byte order: 0x1007 becomes 07 10 00 00. The four
// bytes from `at` must already exist in the vector.
void PutU32(Bytes& b, std::size_t at, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i) {
        b[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v >> (8 * i));
    }
}

// Builds the 4-byte magic and the 124-byte header of a DDS file; pixel data is appended by the
// caller. Fields not written stay zero, among them the mip count, so the file holds one level.
// `code` is read only when fourCc is true and may be null otherwise.
Bytes DdsHeader(int w, int h, bool fourCc, const char* code)
{
    Bytes b(128, 0);
    std::memcpy(b.data(), "DDS ", 4);
    PutU32(b, 4, 124);
    // The flags declare the caps, height, width and pixel format fields as valid. In the fields
    // that follow, height comes before width.
    PutU32(b, 8, 0x1007);
    PutU32(b, 12, static_cast<std::uint32_t>(h));
    PutU32(b, 16, static_cast<std::uint32_t>(w));
    PutU32(b, 76, 32);
    if (fourCc) {
        PutU32(b, 80, 0x4);
        std::memcpy(b.data() + 84, code, 4);
    } else {
        // Uncompressed colour with alpha. The masks put blue in the lowest byte, so the pixels lie
        // in memory as B, G, R, A, and MakeFile has to reorder them to match.
        PutU32(b, 80, 0x41);
        PutU32(b, 88, 32);
        PutU32(b, 92, 0x00FF0000);
        PutU32(b, 96, 0x0000FF00);
        PutU32(b, 100, 0x000000FF);
        PutU32(b, 104, 0xFF000000);
    }
    PutU32(b, 108, 0x1000);
    return b;
}

// Encodes generated pixels into a complete file image in the format the table names, so that the
// same decoder can read it as it would a real one.
Bytes MakeFile(const StandIn& s, unsigned seed)
{
    const Bytes rgba = MakePixels(s.width, s.height, seed);
    switch (s.kind) {
    case Kind::Jpeg: {
        tjhandle handle = tjInitCompress();
        // A null pointer and a size of zero let TurboJPEG allocate the output, which is why it is
        // copied into the vector and then given back with tjFree.
        unsigned char* out = nullptr;
        unsigned long size = 0;
        // The pitch of 0 means tightly packed rows. JPEG has no alpha, so the fourth channel is
        // dropped.
        tjCompress2(handle, rgba.data(), s.width, 0, s.height, TJPF_RGBA, &out, &size, TJSAMP_420, 90, 0);
        Bytes file(out, out + size);
        tjFree(out);
        tjDestroy(handle);
        return file;
    }
    case Kind::Argb: {
        Bytes file = DdsHeader(s.width, s.height, false, nullptr);
        const std::size_t start = file.size();
        file.resize(start + rgba.size());
        // Swaps red and blue, from the R, G, B, A of MakePixels to the byte order the header's
        // masks declare.
        for (std::size_t i = 0; i < rgba.size(); i += 4) {
            file[start + i] = rgba[i + 2];
            file[start + i + 1] = rgba[i + 1];
            file[start + i + 2] = rgba[i];
            file[start + i + 3] = rgba[i + 3];
        }
        return file;
    }
    case Kind::Dxt1:
    case Kind::Dxt5: {
        const int flags = (s.kind == Kind::Dxt1 ? squish::kDxt1 : squish::kDxt5) | squish::kColourRangeFit;
        Bytes file = DdsHeader(s.width, s.height, true, s.kind == Kind::Dxt1 ? "DXT1" : "DXT5");
        const std::size_t start = file.size();
        // Both formats store blocks of 4 x 4 pixels, with partial blocks rounded up. A DXT5
        // picture of 1024 x 323 takes 256 x 81 blocks of 16 bytes, 331776 bytes in all.
        file.resize(start + static_cast<std::size_t>(squish::GetStorageRequirements(s.width, s.height, flags)));
        squish::CompressImage(rgba.data(), s.width, s.height, file.data() + start, flags);
        return file;
    }
    }
    return {};
}

// Elapsed time, not processor time, so waiting for the GL to finish counts too. The clock is
// steady, so setting the system time does not disturb a measurement.
double NowMs()
{
    using namespace std::chrono;
    return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
}

// Takes a copy, so the caller's samples keep their order. The vector must not be empty; an even
// count gives the upper of the two middle values.
double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// The alpha mask defaults to zero for formats without alpha.
DDPIXELFORMAT Rgb(DWORD bits, DWORD r, DWORD g, DWORD b, DWORD a = 0) { return fake::Rgb(bits, r, g, b, a); }

// One pass over the scene's table as LoadAssets does it: render targets,
// the pictures (JPEGs in the display's format, DDS with selector 200),
// the reflection target of the reflection picture's size.
double LoadSceneInto(IDirectDraw4* directDraw, IDirect3DDevice3* device, const std::vector<Bytes>& files,
                     int displayFormat, bool& ok)
{
    // A new manager for each pass, so that no texture from the pass before is found already
    // loaded. Its set-up stays outside the timed span.
    CTexManager6 manager;
    manager.Init(directDraw, device);
    const double start = NowMs();
    manager.CreateTexture("water_alpha", 256, 256, PF_A8R8G8B8, POOL_VIDEO, TEXFLAG_RENDERTARGET);
    manager.CreateTexture("scene_water", 512, 512, PF_A8R8G8B8, POOL_VIDEO, TEXFLAG_RENDERTARGET);
    manager.CreateTexture("moon_alpha", 128, 128, PF_A8R8G8B8, POOL_VIDEO, TEXFLAG_RENDERTARGET);
    const auto& table = SceneTable();
    for (std::size_t i = 0; i < table.size(); ++i) {
        const int format = table[i].kind == Kind::Jpeg ? displayFormat : SELECT_ALPHA_WIDEST;
        // A failure is noted and the pass goes on. The flag is only ever lowered here, so one
        // failure in any run survives to the exit status.
        if (manager.Load(table[i].name, files[i].data(), files[i].size(), format, POOL_MANAGED, table[i].flags) ==
            nullptr) {
            ok = false;
        }
    }
    // Has to follow the loop, because its size is read from a picture loaded there: 512 x 256 with
    // the generated one.
    manager.CreateTexture("water_reflection", manager.GetWidth("water_reflection_bg"),
                          manager.GetHeight("water_reflection_bg"), PF_X8R8G8B8, POOL_VIDEO, TEXFLAG_RENDERTARGET);
    // Uploads may still be queued in the GL; they belong to the load.
    gfxgl::FinishDrawing(directDraw);
    // Read before the textures are released, so that freeing them is not counted.
    const double elapsed = NowMs() - start;
    manager.ReleaseAll();
    return elapsed;
}

// The in-memory counterpart of LoadSceneInto. It creates no render targets, so its figure covers
// the pictures of the table alone.
double LoadScene(const std::vector<Bytes>& files, int displayFormat, const std::vector<DDPIXELFORMAT>& formats,
                 bool& ok)
{
    fake::Control control;
    control.rowPadding = 0;
    fake::Device device(formats);
    auto* directDraw = new fake::DirectDraw(control);
    CTexManager6 manager;
    manager.Init(directDraw, &device);
    const double start = NowMs();
    for (std::size_t i = 0; i < SceneTable().size(); ++i) {
        const StandIn& s = SceneTable()[i];
        const int format = s.kind == Kind::Jpeg ? displayFormat : SELECT_ALPHA_WIDEST;
        if (manager.Load(s.name, files[i].data(), files[i].size(), format, POOL_MANAGED, s.flags) == nullptr) {
            ok = false;
        }
    }
    const double elapsed = NowMs() - start;
    // The textures go before the DirectDraw object they were created through. The manager itself
    // is destroyed later, at the end of the function, and should hold nothing by then.
    manager.ReleaseAll();
    directDraw->Release();
    return elapsed;
}

// A headless OpenGL device at the display mode of the settings' default,
// as device creation makes it: flip chain, 16-bit depth, hardware device.
class GlDevice {
public:
    // Stops at the first step that fails and returns false. Whatever was made by then stays in the
    // members, and the destructor gives it back.
    bool Open()
    {
        gfxgl::SetFlipPacing(false);
        // Headless unless told otherwise: the benchmark needs no display.
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        // SDL picks its video driver here, so the environment variable has to be set before this
        // call. The zero passed to setenv keeps a value the user has already chosen.
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
            return false;
        }
        sdl_ = SDL_CreateWindow("bench", 0, 0, 1024, 768, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
        if (sdl_ == nullptr) {
            return false;
        }
        // The platform window borrows the SDL window; destroying it remains the task of this
        // class.
        window_.sdl = sdl_;
        // Each call uses what the one before it produced, and the || chain ends at the first
        // failure, so no later call sees a pointer that was not filled in.
        if (FAILED(DirectDrawCreate(nullptr, &dd1_, nullptr)) ||
            FAILED(dd1_->QueryInterface(IID_IDirectDraw4, reinterpret_cast<void**>(&dd_))) ||
            FAILED(dd_->SetCooperativeLevel(&window_, DDSCL_EXCLUSIVE | DDSCL_FULLSCREEN)) ||
            FAILED(dd_->SetDisplayMode(1024, 768, 32, 0, 0))) {
            return false;
        }
        DDSURFACEDESC2 desc{};
        desc.dwSize = DDSURFACEDESC2_SIZE;
        // The flags name the fields that are filled in; a field set without its flag would not
        // count.
        desc.dwFlags = DDSD_CAPS | DDSD_BACKBUFFERCOUNT;
        // One back buffer behind the primary surface. It is created along with the primary and
        // then fetched through GetAttachedSurface.
        desc.dwBackBufferCount = 1;
        desc.ddsCaps.dwCaps = DDSCAPS_PRIMARYSURFACE | DDSCAPS_FLIP | DDSCAPS_COMPLEX | DDSCAPS_3DDEVICE;
        DDSCAPS2 caps{DDSCAPS_BACKBUFFER, 0, 0, 0};
        if (FAILED(dd_->CreateSurface(&desc, &primary_, nullptr)) ||
            FAILED(primary_->GetAttachedSurface(&caps, &back_)) ||
            FAILED(dd_->QueryInterface(IID_IDirect3D3, reinterpret_cast<void**>(&d3d_)))) {
            return false;
        }
        DDSURFACEDESC2 z{};
        z.dwSize = DDSURFACEDESC2_SIZE;
        z.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | DDSD_PIXELFORMAT;
        // The same size as the display mode, since a depth buffer has to match the surface it is
        // attached to.
        z.dwWidth = 1024;
        z.dwHeight = 768;
        z.ddsCaps.dwCaps = DDSCAPS_ZBUFFER | DDSCAPS_VIDEOMEMORY;
        z.ddpfPixelFormat.dwSize = sizeof(DDPIXELFORMAT);
        z.ddpfPixelFormat.dwFlags = DDPF_ZBUFFER;
        z.ddpfPixelFormat.dwZBufferBitDepth = 16;
        z.ddpfPixelFormat.dwZBitMask = 0xFFFF;
        // The order counts: the depth surface is attached to the back buffer before the device is
        // created on that buffer, so that the device starts out with a depth buffer.
        return SUCCEEDED(dd_->CreateSurface(&z, &depth_, nullptr)) && SUCCEEDED(back_->AddAttachedSurface(depth_)) &&
               SUCCEEDED(d3d_->CreateDevice(IID_IDirect3DHALDevice, back_, &device_, nullptr));
    }
    ~GlDevice()
    {
        // Released from the most dependent object to the least: the device before the surfaces it
        // draws to, and the DirectDraw interfaces after all that came from them. The window goes
        // last, because the OpenGL drawing belongs to it.
        SafeRelease(device_);
        SafeRelease(depth_);
        SafeRelease(back_);
        SafeRelease(primary_);
        SafeRelease(d3d_);
        SafeRelease(dd_);
        SafeRelease(dd1_);
        if (sdl_ != nullptr) {
            SDL_DestroyWindow(sdl_);
        }
    }
    // The pointer is lent without an added reference: it is null before Open gets that far and
    // must not be used after this object is gone.
    IDirectDraw4* directDraw() const { return dd_; }
    IDirect3DDevice3* device() const { return device_; }

private:
    SDL_Window* sdl_ = nullptr;
    PlatformWindow window_;
    IDirectDraw* dd1_ = nullptr;
    IDirectDraw4* dd_ = nullptr;
    IDirect3D3* d3d_ = nullptr;
    IDirectDrawSurface4* primary_ = nullptr;
    IDirectDrawSurface4* back_ = nullptr;
    IDirectDrawSurface4* depth_ = nullptr;
    IDirect3DDevice3* device_ = nullptr;
};

// The scene's files from an archive; false when any is missing.
bool ReadArchive(const std::string& path, std::vector<Bytes>& files)
{
    VfsArchive archive;
    // A successful Open is not enough; the archive mode is required as well, otherwise the caller
    // falls back to generated files.
    if (FAILED(archive.Open(path.c_str())) || !archive.IsArchiveMode()) {
        return false;
    }
    for (const StandIn& s : SceneTable()) {
        FileBuffer buffer;
        if (FAILED(archive.Read(s.file, buffer))) {
            return false;
        }
        // The bytes are copied, because the buffer ends with this iteration. They are appended in
        // table order. When a later file is missing, those read so far stay in the vector.
        files.emplace_back(buffer.data, buffer.data + buffer.size);
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    InitImageDecoder();
    const auto& table = SceneTable();
    std::vector<Bytes> files;
    const std::string archivePath = argc > 1 ? argv[1] : std::string(VELMORA_BINARY_DIR) + "/resources";
    const bool fromArchive = ReadArchive(archivePath, files);
    if (!fromArchive) {
        // ReadArchive may have stopped halfway, and leftovers would shift the files against the
        // table's indices.
        files.clear();
        for (std::size_t i = 0; i < table.size(); ++i) {
            // A different seed for each entry, so that pictures of equal size still differ.
            files.push_back(MakeFile(table[i], static_cast<unsigned>(i + 1)));
        }
    }
    std::size_t totalBytes = 0;
    std::size_t totalPixels = 0;
    for (std::size_t i = 0; i < table.size(); ++i) {
        totalBytes += files[i].size();
        DecodedImage image;
        // An untimed pass for the totals. Pixels are counted from the decoded size, so the number
        // is right for archive files whose size differs from the table. A file that does not
        // decode adds its bytes but no pixels.
        if (image.Decode(files[i].data(), files[i].size())) {
            totalPixels += static_cast<std::size_t>(image.Width()) * static_cast<std::size_t>(image.Height());
        }
    }
    // A driver's texture list of the time, and a 32-bit display.
    const std::vector<DDPIXELFORMAT> formats = {
        Rgb(16, 0x7C00, 0x03E0, 0x001F),          Rgb(16, 0xF800, 0x07E0, 0x001F),
        Rgb(16, 0x7C00, 0x03E0, 0x001F, 0x8000),  Rgb(16, 0x0F00, 0x00F0, 0x000F, 0xF000),
        Rgb(32, 0xFF0000, 0xFF00, 0xFF),          Rgb(32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000)};
    const std::vector<DDPIXELFORMAT> sixteenBit = {Rgb(16, 0xF800, 0x07E0, 0x001F),
                                                   Rgb(16, 0x0F00, 0x00F0, 0x000F, 0xF000)};

    GlDevice gl;
    // Failure is not fatal: the GL passes are left out and the in-memory figures are reported in
    // their place.
    const bool haveGl = gl.Open();

    // Odd, so that the median is a time really measured: index 4 of the 9 sorted values.
    constexpr int kRuns = 9;
    std::vector<double> decode, scene, memory, scene16;
    bool ok = true;
    for (int run = 0; run < kRuns; ++run) {
        const double start = NowMs();
        for (std::size_t i = 0; i < table.size(); ++i) {
            DecodedImage image;
            // Decode stands to the left of && so that it runs even after an earlier failure. The
            // other way round, a single failure would skip the remaining decoding and make the
            // time too short.
            ok = image.Decode(files[i].data(), files[i].size()) && ok;
            if ((table[i].flags & TEXFLAG_MIPMAP) != 0) {
                image.BuildMipLevels();
            }
        }
        decode.push_back(NowMs() - start);
        // The variants take turns within a run, so that a slow phase of the machine touches all of
        // them instead of just one.
        memory.push_back(LoadScene(files, PF_X8R8G8B8, formats, ok));
        // The display format and the texture list are both 16-bit here, so the pictures have to be
        // reduced from 8 bits a channel.
        scene16.push_back(LoadScene(files, PF_R5G6B5, sixteenBit, ok));
        if (haveGl) {
            scene.push_back(LoadSceneInto(gl.directDraw(), gl.device(), files, PF_X8R8G8B8, ok));
        }
    }
    const double decodeMs = Median(decode);
    // Without a GL device the scene vector is empty, and Median must not be given an empty one.
    const double sceneMs = haveGl ? Median(scene) : Median(memory);
    std::printf("source: %s\n", fromArchive ? archivePath.c_str() : "generated stand-ins");
    std::printf("textures: %zu\n", table.size());
    std::printf("file_bytes: %zu\n", totalBytes);
    std::printf("pixels: %zu\n", totalPixels);
    std::printf("runs: %d\n", kRuns);
    std::printf("all_loaded: %s\n", ok ? "yes" : "no");
    std::printf("scene_textures_ms: %.2f\n", sceneMs);
    std::printf("decode_only_ms: %.2f\n", decodeMs);
    // Whole loading time over decoding time: 30 ms against 20 ms prints 1.50, meaning that half as
    // much again went on everything besides decoding.
    std::printf("upload_ratio: %.2f\n", sceneMs / decodeMs);
    std::printf("upload_target: %s\n", haveGl ? gfxgl::RendererName(gl.directDraw()).c_str() : "memory (no GL)");
    std::printf("scene_textures_memory_ms: %.2f\n", Median(memory));
    std::printf("scene_textures_memory_16bit_ms: %.2f\n", Median(scene16));
    // A picture that failed to decode or load makes the exit status 1, though the figures are
    // still printed.
    return ok ? 0 : 1;
}
