// Surfaces: memory in the surface's own format with Lock and pitch, a GL
// texture behind every colour surface (uploaded on Unlock), framebuffers
// for drawing and copies, depth renderbuffers, Flip and Blt.
#include "gfx/gl/gl_objects.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <new>

namespace gfxgl {

namespace {

// Rows of RGBA an upload converts and sends at once: about 256 KiB.
DWORD BandRows(DWORD width)
{
    // The band is sized in converted pixels of 4 bytes, not in the surface's own format. A width
    // of 640 takes 2560 bytes a row and gives 102 rows; a row larger than the whole budget still
    // gives 1, so the upload loop advances. The inner maximum keeps a width of 0 from dividing by
    // zero.
    constexpr std::size_t kBandBytes = 256u << 10;
    return static_cast<DWORD>(std::max<std::size_t>(1, kBandBytes / (std::max<DWORD>(width, 1) * 4u)));
}

// Right and bottom are exclusive, so a rectangle equal to the surface size passes and an empty or
// inverted one is refused. Left and top are tested for sign first, which makes right and bottom
// positive before they are cast to unsigned. Callers get an error for a rectangle that sticks out;
// nothing is clipped.
bool ValidRect(const RECT& r, DWORD width, DWORD height)
{
    return r.left >= 0 && r.top >= 0 && r.left < r.right && r.top < r.bottom &&
           static_cast<DWORD>(r.right) <= width && static_cast<DWORD>(r.bottom) <= height;
}

RECT WholeRect(DWORD width, DWORD height)
{
    return RECT{0, 0, static_cast<LONG>(width), static_cast<LONG>(height)};
}

constexpr DWORD kSrcCopy = 0x00CC0020; // the SRCCOPY raster operation

} // namespace

SurfaceGl::SurfaceGl(ContextPtr context, SurfaceKind kind) : context_(std::move(context)), kind_(kind)
{
    // The context's list holds plain pointers that own nothing, so the destructor has to take this
    // entry out again.
    context_->surfaces.push_back(this);
}

SurfaceGl::~SurfaceGl()
{
    auto& list = context_->surfaces;
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
    // Each surface owns one reference to the next in its chain and one to its depth buffer, so
    // releasing the head can take the rest of the chain down with it.
    SafeRelease(next_);
    SafeRelease(depth_);
    // GL names can only be deleted with their context current, and the releases above may have run
    // other destructors. The texture is not deleted here because image_ is shared between
    // surfaces.
    context_->MakeCurrent();
    context_->shadow.DeleteFramebuffer(fbo_);
    context_->shadow.DeleteRenderbuffer(renderbuffer_);
}

// Sets up one level of a colour surface. Without an image it makes its own; with one it joins that
// image as the given level. Level 0 creates the texture and the storage of every level, so it must
// be initialised before the others, which only fill their part. The context must already be
// current, since the first GL calls come before any MakeCurrent here.
HRESULT SurfaceGl::InitColor(DWORD width, DWORD height, const DDPIXELFORMAT& format, DWORD caps, DWORD caps2,
                             std::shared_ptr<GlImage> image, int level)
{
    layout_ = LayoutOf(format);
    if (!layout_.valid()) return DDERR_INVALIDPIXELFORMAT;
    width_ = width;
    height_ = height;
    format_ = format;
    caps_ = caps;
    caps2_ = caps2;
    // Rows are padded to a multiple of 4 bytes: 3 pixels of 2 bytes are 6 bytes and give a pitch
    // of 8. Code that walks memory_ must step by pitch_, not by width times pixel size.
    pitch_ = static_cast<LONG>((width * layout_.bytes + 3u) & ~3u);
    if (image == nullptr) {
        image = std::make_shared<GlImage>(context_->shadow);
        image->width = static_cast<int>(width);
        image->height = static_cast<int>(height);
    }
    image_ = std::move(image);
    level_ = level;
    // Counts the levels from this one down, so level 1 of a 4-level image reports 3.
    mipCount_ = static_cast<DWORD>(image_->levels - level);
    if (level == 0) {
        // GL keeps errors until they are read. Old ones are drained here so that the check after
        // the allocation reports only what this block caused.
        while (glGetError() != GL_NO_ERROR) {
        }
        glGenTextures(1, &image_->texture);
        context_->shadow.BindTexture(0, image_->texture);
        int w = image_->width, h = image_->height;
        for (int l = 0; l < image_->levels; ++l) {
            glTexImage2D(GL_TEXTURE_2D, l, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
            // Each level halves the size and stops at 1, so 8 by 2 continues as 4 by 1, 2 by 1 and
            // 1 by 1.
            w = std::max(w / 2, 1);
            h = std::max(h / 2, 1);
        }
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_BASE_LEVEL, 0);
        // GL's default maximum level is far above what is allocated here. Without this limit a
        // texture with a short chain would count as incomplete for mipmapped filters.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, image_->levels - 1);
        // A format without alpha reads as opaque, whatever drawing left in
        // the GL texture's alpha.
        if (layout_.alpha == 0) glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_A, GL_ONE);
        if (glGetError() == GL_OUT_OF_MEMORY) return DDERR_OUTOFVIDEOMEMORY;
    }
    // Start from black.
    const HRESULT hr = UploadBlank();
    if (FAILED(hr)) return hr;
    if (kind_ == SurfaceKind::Texture) face_ = std::make_unique<TextureFace>(this);
    return DD_OK;
}

// Depth lives only in a renderbuffer, with no texture and no image_, which is why the colour paths
// test isDepth() first. The contents are undefined until the first fill or draw, as nothing clears
// them here. The context must be current on entry.
HRESULT SurfaceGl::InitDepth(DWORD width, DWORD height, const DDPIXELFORMAT& format, DWORD caps)
{
    width_ = width;
    height_ = height;
    format_ = format;
    caps_ = caps;
    stencilBits_ = (format.dwFlags & DDPF_STENCILBUFFER) != 0 ? static_cast<int>(format.dwStencilBitDepth) : 0;
    // Any depth other than 16 bits is kept as 24 bits in GL, while format_ goes on reporting what
    // was asked for.
    depthBits_ = format.dwZBufferBitDepth == 16 ? 16 : 24;
    const DWORD bytes = format.dwZBufferBitDepth / 8;
    pitch_ = static_cast<LONG>((width * bytes + 3u) & ~3u);
    while (glGetError() != GL_NO_ERROR) {
    }
    glGenRenderbuffers(1, &renderbuffer_);
    context_->shadow.BindRenderbuffer(renderbuffer_);
    // A stencil request decides the format on its own, whatever the depth size, because stencil is
    // only offered here packed with 24-bit depth.
    const GLenum internal = stencilBits_ != 0 ? GL_DEPTH24_STENCIL8
                                              : (depthBits_ == 16 ? GL_DEPTH_COMPONENT16 : GL_DEPTH_COMPONENT24);
    glRenderbufferStorage(GL_RENDERBUFFER, internal, static_cast<GLsizei>(width), static_cast<GLsizei>(height));
    if (glGetError() != GL_NO_ERROR) return DDERR_OUTOFVIDEOMEMORY;
    return DD_OK;
}

HRESULT SurfaceGl::QueryInterface(REFIID riid, void** object)
{
    if (object == nullptr) return E_POINTER;
    *object = nullptr;
    // The texture interface is a separate object owned by face_, and only surfaces of kind Texture
    // have one. Whichever pointer is handed out, the reference is counted on the surface.
    if (riid == IID_IUnknown || riid == IID_IDirectDrawSurface4) {
        *object = static_cast<IDirectDrawSurface4*>(this);
    } else if (riid == IID_IDirect3DTexture2 && face_ != nullptr) {
        *object = static_cast<IDirect3DTexture2*>(face_.get());
    } else {
        return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
}

void SurfaceGl::AttachNext(SurfaceGl* next)
{
    // The new reference is taken before the old one is dropped, so attaching the surface that is
    // already next cannot destroy it in between.
    next->AddRef();
    SafeRelease(next_);
    next_ = next;
}

HRESULT SurfaceGl::AddAttachedSurface(LPDIRECTDRAWSURFACE4 attached)
{
    // A null pointer also fails this cast, so null, foreign surfaces and the surface itself all
    // end in the same error.
    auto* other = dynamic_cast<SurfaceGl*>(attached);
    if (other == nullptr || other == this) return DDERR_INVALIDPARAMS;
    // Only depth buffers are attached by callers; back buffers and mip
    // levels come with their chain.
    if (!other->isDepth() || isDepth()) return DDERR_CANNOTATTACHSURFACE;
    if (other->width_ != width_ || other->height_ != height_) return DDERR_CANNOTATTACHSURFACE;
    if (depth_ == other) return DDERR_SURFACEALREADYATTACHED;
    // A second depth buffer is refused rather than swapped in; the old one has to be detached
    // first.
    if (depth_ != nullptr) return DDERR_SURFACEALREADYATTACHED;
    other->AddRef();
    depth_ = other;
    // The attachment itself changes later, when Framebuffer() next runs; this only forces the
    // completeness check to be repeated.
    fboComplete_ = false;
    return DD_OK;
}

HRESULT SurfaceGl::DeleteAttachedSurface(DWORD flags, LPDIRECTDRAWSURFACE4 attached)
{
    if (flags != 0) return DDERR_INVALIDPARAMS;
    // Null means the depth buffer, the only attachment a caller may remove. Chain members are
    // refused below with an error of their own.
    if (attached == nullptr || attached == static_cast<IDirectDrawSurface4*>(depth_)) {
        if (depth_ == nullptr) return DDERR_SURFACENOTATTACHED;
        SafeRelease(depth_);
        fboComplete_ = false;
        return DD_OK;
    }
    if (attached == static_cast<IDirectDrawSurface4*>(next_)) return DDERR_CANNOTDETACHSURFACE;
    return DDERR_SURFACENOTATTACHED;
}

HRESULT SurfaceGl::GetAttachedSurface(LPDDSCAPS2 caps, LPDIRECTDRAWSURFACE4* attached)
{
    if (caps == nullptr || attached == nullptr) return DDERR_INVALIDPARAMS;
    *attached = nullptr;
    // The next surface is tried before the depth buffer, and a candidate must have every
    // capability bit asked for. Only direct neighbours are searched, so a caller walks a chain by
    // asking each result in turn. The caller owns the reference returned.
    for (SurfaceGl* candidate : {next_, depth_}) {
        if (candidate != nullptr && (candidate->caps_ & caps->dwCaps) == caps->dwCaps) {
            candidate->AddRef();
            *attached = candidate;
            return DD_OK;
        }
    }
    return DDERR_NOTFOUND;
}

HRESULT SurfaceGl::GetCaps(LPDDSCAPS2 caps)
{
    if (caps == nullptr) return DDERR_INVALIDPARAMS;
    *caps = DDSCAPS2{caps_, caps2_, 0, 0};
    return DD_OK;
}

HRESULT SurfaceGl::GetPixelFormat(LPDDPIXELFORMAT format)
{
    if (format == nullptr) return DDERR_INVALIDPARAMS;
    *format = format_;
    return DD_OK;
}

HRESULT SurfaceGl::GetSurfaceDesc(LPDDSURFACEDESC2 desc)
{
    if (desc == nullptr || !IsSurfaceDescSize(desc->dwSize)) return DDERR_INVALIDPARAMS;
    // The caller's size has to survive the clearing of the structure, so it is saved and put back.
    const DWORD size = desc->dwSize;
    *desc = DDSURFACEDESC2{};
    desc->dwSize = size;
    desc->dwFlags = DDSD_CAPS | DDSD_HEIGHT | DDSD_WIDTH | DDSD_PITCH | DDSD_PIXELFORMAT;
    desc->dwWidth = width_;
    desc->dwHeight = height_;
    desc->lPitch = pitch_;
    desc->ddpfPixelFormat = format_;
    desc->ddsCaps = DDSCAPS2{caps_, caps2_, 0, 0};
    if ((caps_ & DDSCAPS_MIPMAP) != 0) {
        desc->dwFlags |= DDSD_MIPMAPCOUNT;
        desc->dwMipMapCount = mipCount_;
    }
    if (kind_ == SurfaceKind::Primary && next_ != nullptr) {
        desc->dwFlags |= DDSD_BACKBUFFERCOUNT;
        DWORD count = 0;
        // Counts links and not the front itself: a front with two back buffers reports 2.
        for (SurfaceGl* s = next_; s != nullptr; s = s->next_) ++count;
        desc->dwBackBufferCount = count;
    }
    if (isDepth()) {
        desc->dwFlags |= DDSD_ZBUFFERBITDEPTH;
        desc->dwMipMapCount = format_.dwZBufferBitDepth;
    }
    return DD_OK;
}

HRESULT SurfaceGl::IsLost() { return lost_ ? DDERR_SURFACELOST : DD_OK; }

// Only sets a flag; the GL objects stay. Lock, Blt, Flip and ReadRgba then refuse the surface
// until Restore clears it.
void SurfaceGl::Lose() { lost_ = true; }

HRESULT SurfaceGl::Restore()
{
    // Restoring a complex surface restores its whole chain.
    for (SurfaceGl* s = this; s != nullptr; s = s->next_) {
        if (!s->lost_) continue;
        s->lost_ = false;
        // The memory comes back, its contents do not.
        if (!s->isDepth()) {
            context_->MakeCurrent();
            s->UploadBlank();
        }
    }
    return DD_OK;
}

HRESULT SurfaceGl::UploadBlank()
{
    // What a zeroed surface reads as (opaque black where the format has no
    // alpha), from one zeroed row: a blank texture never costs a whole copy
    // of itself in memory.
    const std::vector<std::uint8_t> zeros(static_cast<std::size_t>(pitch_), 0);
    // Every row request gets the same zeroed row, so only one pitch of memory is needed whatever
    // the height.
    const HRESULT hr = SendRows(0, height_, [&](DWORD) { return zeros.data(); });
    ReleaseMemory();
    return hr;
}

void SurfaceGl::ReleaseMemory()
{
    // Outside a lock the GL texture is the only copy of the pixels: a second
    // one in memory would double what every texture costs.
    std::vector<std::uint8_t>().swap(memory_);
    gpuNewer_ = !isDepth();
}

HRESULT SurfaceGl::UploadRows(DWORD top, DWORD bottom)
{
    // Reads from memory_, so it must run before ReleaseMemory() empties it.
    return SendRows(top, bottom,
                    [this](DWORD y) { return memory_.data() + static_cast<std::size_t>(y) * pitch_; });
}

// Sends rows top up to but not including bottom, always at full width. rowAt supplies each row in
// the surface's own format. Surface row 0 goes to GL row 0, so rectangles and rows elsewhere in
// these methods need no vertical flip.
HRESULT SurfaceGl::SendRows(DWORD top, DWORD bottom, const std::function<const std::uint8_t*(DWORD)>& rowAt)
{
    if (isDepth() || bottom <= top) return DD_OK;
    if (!context_->MakeCurrent()) return DDERR_GENERIC;
    // Converted and sent a band at a time, so that the upload needs no
    // second copy of the surface beside the locked memory.
    const std::size_t rowBytes = static_cast<std::size_t>(width_) * 4;
    // For a width of 1024 a band is 64 rows, so 100 rows go as 64 and then 36. The buffer is sized
    // for the larger band and reused.
    const DWORD band = std::min(bottom - top, BandRows(width_));
    std::vector<std::uint8_t> rgba(rowBytes * band);
    context_->shadow.BindTextureToChange(image_->texture);
    context_->shadow.UnpackAlignment(1);
    for (DWORD first = top; first < bottom; first += band) {
        const DWORD rows = std::min(band, bottom - first);
        for (DWORD y = 0; y < rows; ++y) {
            DecodeRow(layout_, rowAt(first + y), rgba.data() + static_cast<std::size_t>(y) * rowBytes, width_);
        }
        glTexSubImage2D(GL_TEXTURE_2D, level_, 0, static_cast<GLint>(first), static_cast<GLsizei>(width_),
                        static_cast<GLsizei>(rows), GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    }
    return DD_OK;
}

// Brings the framebuffer in line with the current image and depth buffer, and leaves it bound. It
// compares the attached names with the wanted ones, so a Flip that exchanged images is noticed
// here without being announced. The context must be current.
GLuint SurfaceGl::Framebuffer()
{
    if (fbo_ == 0) {
        glGenFramebuffers(1, &fbo_);
        fboComplete_ = false;
    }
    context_->shadow.BindFramebuffer(fbo_);
    if (fboTexture_ != image_->texture) {
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, image_->texture, level_);
        fboTexture_ = image_->texture;
        fboComplete_ = false;
    }
    const GLuint depth = depth_ != nullptr ? depth_->renderbuffer_ : 0;
    if (fboDepth_ != depth) {
        // Depth and stencil are both cleared first. Otherwise going from a buffer with stencil to
        // one without would leave the old stencil attached.
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, 0);
        if (depth != 0) {
            const GLenum point = depth_->hasStencil() ? GL_DEPTH_STENCIL_ATTACHMENT : GL_DEPTH_ATTACHMENT;
            glFramebufferRenderbuffer(GL_FRAMEBUFFER, point, GL_RENDERBUFFER, depth);
        }
        fboDepth_ = depth;
        fboComplete_ = false;
    }
    return fbo_;
}

bool SurfaceGl::BindForDrawing()
{
    if (isDepth()) return false;
    Framebuffer();
    // The status query runs only after an attachment has changed or an earlier check failed; a
    // complete framebuffer is remembered.
    if (!fboComplete_) fboComplete_ = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    return fboComplete_;
}

void SurfaceGl::BindDepthScratch()
{
    // A depth-only framebuffer, for fills and reads of a depth surface.
    context_->shadow.BindFramebuffer(context_->drawFbo);
    // This framebuffer is shared through the context and may still hold another surface's
    // attachments, so colour, depth and stencil are all detached before this renderbuffer goes on.
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, 0, 0);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, 0);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, hasStencil() ? GL_DEPTH_STENCIL_ATTACHMENT : GL_DEPTH_ATTACHMENT,
                              GL_RENDERBUFFER, renderbuffer_);
    // With no colour attachment, drawing and reading of colour are switched off so that the
    // framebuffer can be complete with depth alone.
    glDrawBuffer(GL_NONE);
    glReadBuffer(GL_NONE);
}

// Converts the GL pixels back into the surface's own format. memory_ must already have its full
// size, as Lock arranges before calling.
void SurfaceGl::ReadBackToMemory()
{
    if (!gpuNewer_ || isDepth()) return;
    std::vector<std::uint8_t> rgba;
    if (SUCCEEDED(ReadRgba(&rgba))) {
        for (DWORD y = 0; y < height_; ++y) {
            EncodeRow(layout_, rgba.data() + static_cast<std::size_t>(y) * width_ * 4,
                      memory_.data() + static_cast<std::size_t>(y) * pitch_, width_);
        }
    }
    gpuNewer_ = false;
}

HRESULT SurfaceGl::ReadRgba(std::vector<std::uint8_t>* rgba)
{
    if (isDepth()) return DDERR_INVALIDSURFACETYPE;
    if (lost_) return DDERR_SURFACELOST;
    rgba->resize(static_cast<std::size_t>(width_) * height_ * 4);
    // While a surface is locked, memory_ holds the current pixels and GL may be behind, so the
    // rows are decoded from memory. At other times they are read from GL.
    if (!gpuNewer_) {
        for (DWORD y = 0; y < height_; ++y) {
            DecodeRow(layout_, memory_.data() + static_cast<std::size_t>(y) * pitch_,
                      rgba->data() + static_cast<std::size_t>(y) * width_ * 4, width_);
        }
        return DD_OK;
    }
    if (!context_->MakeCurrent()) return DDERR_GENERIC;
    if (!BindForDrawing()) return DDERR_GENERIC;
    context_->shadow.PackAlignment(1);
    glReadPixels(0, 0, static_cast<GLsizei>(width_), static_cast<GLsizei>(height_), GL_RGBA, GL_UNSIGNED_BYTE,
                 rgba->data());
    // Formats without alpha read as opaque (GL keeps whatever alpha drawing left).
    if (layout_.alpha == 0) {
        for (std::size_t i = 3; i < rgba->size(); i += 4) (*rgba)[i] = 255;
    }
    return DD_OK;
}

// Fills memory_ with the surface's pixels and returns a pointer into it. The buffer covers the
// whole surface even for a small rectangle, so pitch and offsets stay the same. It is valid until
// Unlock, and a second lock is refused meanwhile.
HRESULT SurfaceGl::Lock(LPRECT rect, LPDDSURFACEDESC2 desc, DWORD flags, void* event)
{
    (void)event;
    if (desc == nullptr || !IsSurfaceDescSize(desc->dwSize)) return DDERR_INVALIDPARAMS;
    if (lost_) return DDERR_SURFACELOST;
    if (locked_) return DDERR_SURFACEBUSY;
    const RECT r = rect != nullptr ? *rect : WholeRect(width_, height_);
    if (!ValidRect(r, width_, height_)) return DDERR_INVALIDRECT;
    if (!context_->MakeCurrent()) return DDERR_GENERIC;
    const bool whole = r.left == 0 && r.top == 0 && static_cast<DWORD>(r.right) == width_ &&
                       static_cast<DWORD>(r.bottom) == height_;
    try {
        memory_.assign(static_cast<std::size_t>(pitch_) * height_, 0);
    } catch (const std::bad_alloc&) {
        return DDERR_OUTOFMEMORY;
    }
    if (isDepth()) {
        // Depth reads back from GL; what is written is not sent back.
        BindDepthScratch();
        context_->shadow.PackAlignment(1);
        std::vector<GLuint> values(static_cast<std::size_t>(width_) * height_);
        glReadPixels(0, 0, static_cast<GLsizei>(width_), static_cast<GLsizei>(height_), GL_DEPTH_COMPONENT,
                     GL_UNSIGNED_INT, values.data());
        const DWORD bytes = format_.dwZBufferBitDepth / 8;
        for (DWORD y = 0; y < height_; ++y) {
            std::uint8_t* row = memory_.data() + static_cast<std::size_t>(y) * pitch_;
            for (DWORD x = 0; x < width_; ++x) {
                const GLuint v = values[static_cast<std::size_t>(y) * width_ + x];
                if (bytes == 2) {
                    // GL scales depth to the full 32-bit range, so the upper half is the 16-bit
                    // value: 0x80000000 becomes 0x8000. The wider format keeps the upper 24 bits
                    // and zeroes the low byte.
                    const WORD d = static_cast<WORD>(v >> 16);
                    std::memcpy(row + x * 2, &d, 2);
                } else {
                    const DWORD d = v & 0xFFFFFF00u;
                    std::memcpy(row + x * 4, &d, 4);
                }
            }
        }
    } else if (!(whole && (flags & DDLOCK_WRITEONLY) != 0)) {
        // Skipped only when the whole surface is to be overwritten. A write-only lock of a part
        // still needs the old pixels, because Unlock sends full rows and would otherwise send
        // zeros to the left and right of the rectangle.
        ReadBackToMemory();
    }
    // From here until Unlock the memory is the copy that counts.
    gpuNewer_ = false;
    const DWORD bytes = isDepth() ? format_.dwZBufferBitDepth / 8 : layout_.bytes;
    const DWORD size = desc->dwSize;
    *desc = DDSURFACEDESC2{};
    desc->dwSize = size;
    desc->dwFlags = DDSD_CAPS | DDSD_HEIGHT | DDSD_WIDTH | DDSD_PITCH | DDSD_PIXELFORMAT | DDSD_LPSURFACE;
    desc->dwWidth = static_cast<DWORD>(r.right - r.left);
    desc->dwHeight = static_cast<DWORD>(r.bottom - r.top);
    desc->lPitch = pitch_;
    // With a pitch of 1280 and 2-byte pixels, a rectangle starting at left 10, top 2 begins 2580
    // bytes in.
    desc->lpSurface = memory_.data() + static_cast<std::size_t>(r.top) * pitch_ + static_cast<std::size_t>(r.left) * bytes;
    desc->ddpfPixelFormat = format_;
    desc->ddsCaps = DDSCAPS2{caps_, caps2_, 0, 0};
    locked_ = true;
    // Unlock ignores its own argument and uploads the rows recorded here.
    lockRect_ = r;
    lockWrite_ = (flags & DDLOCK_READONLY) == 0;
    return DD_OK;
}

HRESULT SurfaceGl::Unlock(LPRECT rect)
{
    (void)rect;
    if (!locked_) return DDERR_NOTLOCKED;
    // The lock ends even if the upload fails, and the memory is released on every path below.
    locked_ = false;
    HRESULT hr = DD_OK;
    if (lockWrite_ && !isDepth()) {
        hr = UploadRows(static_cast<DWORD>(lockRect_.top), static_cast<DWORD>(lockRect_.bottom));
    }
    ReleaseMemory();
    return hr;
}

// Exchanges the pictures while both surface objects keep their identity, so callers' pointers
// still mean front and back. The framebuffers are not swapped; each reattaches to its new texture
// when next used.
void SurfaceGl::SwapImageWith(SurfaceGl* other)
{
    std::swap(image_, other->image_);
    std::swap(memory_, other->memory_);
    std::swap(gpuNewer_, other->gpuNewer_);
}

HRESULT SurfaceGl::Flip(LPDIRECTDRAWSURFACE4 targetOverride, DWORD flags)
{
    if (kind_ != SurfaceKind::Primary || next_ == nullptr) return DDERR_NOTFLIPPABLE;
    if (targetOverride != nullptr && targetOverride != static_cast<IDirectDrawSurface4*>(next_)) {
        return DDERR_INVALIDPARAMS;
    }
    // The whole chain is checked before anything moves, so a lost or locked member leaves every
    // picture where it was. The refresh wait also comes before the swaps for that reason.
    for (SurfaceGl* s = this; s != nullptr; s = s->next_) {
        if (s->lost_) return DDERR_SURFACELOST;
        if (s->locked_) return DDERR_SURFACEBUSY;
    }
    if ((flags & DDFLIP_NOVSYNC) == 0) {
        const HRESULT hr = context_->WaitForRefresh((flags & DDFLIP_WAIT) != 0);
        if (FAILED(hr)) return hr;
    }
    // The front takes the first back buffer's picture and each back buffer
    // the next one's; the last gets the old front.
    for (SurfaceGl* s = this; s->next_ != nullptr; s = s->next_) s->SwapImageWith(s->next_);
    return context_->Show(this);
}

HRESULT SurfaceGl::ColorFill(const RECT& r, DWORD color)
{
    std::uint8_t rgba[4];
    // The fill colour is a raw pixel in this surface's format, so it is decoded before GL can use
    // it.
    DecodePixel(layout_, color, rgba);
    if (!BindForDrawing()) return DDERR_GENERIC;
    GlStateShadow& gl = context_->shadow;
    const bool whole = r.left == 0 && r.top == 0 && static_cast<DWORD>(r.right) == width_ &&
                       static_cast<DWORD>(r.bottom) == height_;
    // glClear obeys the scissor, which is what limits the fill to the rectangle. It is turned off
    // for a full fill so that an older scissor cannot cut it short.
    gl.Scissor(!whole, r.left, r.top, r.right - r.left, r.bottom - r.top);
    glClearColor(rgba[0] / 255.0f, rgba[1] / 255.0f, rgba[2] / 255.0f, rgba[3] / 255.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    gpuNewer_ = true;
    return DD_OK;
}

HRESULT SurfaceGl::DepthFill(const RECT& r, DWORD value)
{
    GlStateShadow& gl = context_->shadow;
    BindDepthScratch();
    const bool whole = r.left == 0 && r.top == 0 && static_cast<DWORD>(r.right) == width_ &&
                       static_cast<DWORD>(r.bottom) == height_;
    gl.Scissor(!whole, r.left, r.top, r.right - r.left, r.bottom - r.top);
    // glClear leaves depth untouched while depth writes are masked, as earlier drawing may have
    // left them.
    gl.DepthMask(true);
    const double max = depthBits_ == 16 ? 65535.0 : 4294967295.0;
    // The value is read in the same layout that Lock returns, with the low byte ignored in the
    // wider format. For 16 bits, 0xFFFF divides to exactly 1.0, the far end. Stencil is not
    // cleared.
    const DWORD bits = depthBits_ == 16 ? (value & 0xFFFFu) : (value & 0xFFFFFF00u);
    glClearDepth(bits / max);
    glClear(GL_DEPTH_BUFFER_BIT);
    return DD_OK;
}

HRESULT SurfaceGl::CopyFrom(SurfaceGl* source, const RECT& s, const RECT& d)
{
    GlStateShadow& gl = context_->shadow;
    const bool stretched = (s.right - s.left) != (d.right - d.left) || (s.bottom - s.top) != (d.bottom - d.top);
    // Equal sizes copy pixel for pixel; filtering is used only when either dimension changes.
    const GLenum filter = stretched ? GL_LINEAR : GL_NEAREST;
    GLuint temp = 0;
    // Each surface's framebuffer is brought up to date (which binds it for
    // both) before the copy binds them apart for reading and drawing.
    const GLuint drawFbo = Framebuffer();
    GLuint readFbo = source == this ? drawFbo : source->Framebuffer();
    RECT from = s;
    // The scissor also clips blits, so one left from drawing would cut the copy.
    gl.Scissor(false);
    if (source == this) {
        // A copy within one surface goes through a temporary texture, since
        // GL leaves overlapping copies undefined.
        glGenTextures(1, &temp);
        gl.BindTexture(0, temp);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, s.right - s.left, s.bottom - s.top, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                     nullptr);
        gl.BindDrawFramebuffer(context_->readFbo);
        glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, temp, 0);
        gl.BindReadFramebuffer(drawFbo);
        glBlitFramebuffer(s.left, s.top, s.right, s.bottom, 0, 0, s.right - s.left, s.bottom - s.top,
                          GL_COLOR_BUFFER_BIT, GL_NEAREST);
        // The second blit reads from the temporary's origin. A source of 100, 50 to 300, 150
        // becomes 0, 0 to 200, 100.
        from = RECT{0, 0, s.right - s.left, s.bottom - s.top};
        readFbo = context_->readFbo;
    }
    gl.BindReadFramebuffer(readFbo);
    gl.BindDrawFramebuffer(drawFbo);
    glBlitFramebuffer(from.left, from.top, from.right, from.bottom, d.left, d.top, d.right, d.bottom,
                      GL_COLOR_BUFFER_BIT, filter);
    if (temp != 0) {
        // The shared framebuffer must let go of the temporary before it is deleted; GL detaches a
        // deleted texture only from bound framebuffers.
        gl.BindReadFramebuffer(context_->readFbo);
        glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, 0, 0);
        gl.DeleteTexture(temp);
    }
    gpuNewer_ = true;
    return DD_OK;
}

// Checks everything first, then fills or copies. If both fill flags are given, the colour fill is
// chosen.
HRESULT SurfaceGl::Blt(LPRECT destRect, LPDIRECTDRAWSURFACE4 source, LPRECT sourceRect, DWORD flags, LPDDBLTFX fx)
{
    if (lost_) return DDERR_SURFACELOST;
    if (locked_) return DDERR_SURFACEBUSY;
    const RECT d = destRect != nullptr ? *destRect : WholeRect(width_, height_);
    if (!ValidRect(d, width_, height_)) return DDERR_INVALIDRECT;
    constexpr DWORD kKnown = DDBLT_WAIT | DDBLT_ASYNC | DDBLT_COLORFILL | DDBLT_DEPTHFILL | DDBLT_ROP;
    // Options this method does not carry out, such as colour keys, are refused instead of ignored,
    // so a caller never gets a plain copy by mistake.
    if ((flags & ~kKnown) != 0) return DDERR_UNSUPPORTED;
    if (!context_->MakeCurrent()) return DDERR_GENERIC;
    HRESULT hr = DD_OK;
    if (flags & (DDBLT_COLORFILL | DDBLT_DEPTHFILL)) {
        if (fx == nullptr) return DDERR_INVALIDPARAMS;
        if (flags & DDBLT_COLORFILL) {
            if (isDepth()) return DDERR_INVALIDPARAMS;
            hr = ColorFill(d, fx->dwFillColor);
        } else {
            if (!isDepth()) return DDERR_INVALIDPARAMS;
            hr = DepthFill(d, fx->dwFillDepth);
        }
    } else {
        // A raster operation is accepted only if it is the plain copy; without the flag, fx may be
        // null.
        if ((flags & DDBLT_ROP) != 0 && (fx == nullptr || fx->dwROP != kSrcCopy)) return DDERR_UNSUPPORTED;
        auto* src = dynamic_cast<SurfaceGl*>(source);
        if (src == nullptr) return DDERR_INVALIDPARAMS;
        if (src->lost_) return DDERR_SURFACELOST;
        if (src->locked_) return DDERR_SURFACEBUSY;
        if (isDepth() || src->isDepth()) return DDERR_UNSUPPORTED;
        const RECT s = sourceRect != nullptr ? *sourceRect : WholeRect(src->width_, src->height_);
        if (!ValidRect(s, src->width_, src->height_)) return DDERR_INVALIDRECT;
        hr = CopyFrom(src, s, d);
    }
    if (SUCCEEDED(hr) && kind_ == SurfaceKind::Primary) {
        // What is copied onto the primary surface is visible at once.
        hr = context_->Show(this);
    }
    return hr;
}

HRESULT SurfaceGl::BltFast(DWORD x, DWORD y, LPDIRECTDRAWSURFACE4 source, LPRECT sourceRect, DWORD flags)
{
    if ((flags & ~DDBLTFAST_WAIT) != 0) return DDERR_UNSUPPORTED;
    auto* src = dynamic_cast<SurfaceGl*>(source);
    if (src == nullptr) return DDERR_INVALIDPARAMS;
    const RECT s = sourceRect != nullptr ? *sourceRect : WholeRect(src->width_, src->height_);
    // The destination takes the source's size, so this path never stretches. Blt does the bounds
    // and state checks; an x of 0xFFFFFFFF turns into -1 and is refused there.
    RECT d{static_cast<LONG>(x), static_cast<LONG>(y), static_cast<LONG>(x) + (s.right - s.left),
           static_cast<LONG>(y) + (s.bottom - s.top)};
    RECT sc = s;
    return Blt(&d, source, &sc, DDBLT_WAIT, nullptr);
}

// Copies a texture and its smaller levels by walking both chains together and ending at the
// shorter one. Only the top levels are compared for size and format. A failure part way leaves the
// levels already copied in place.
HRESULT TextureFace::Load(LPDIRECT3DTEXTURE2 source)
{
    auto* face = dynamic_cast<TextureFace*>(source);
    if (face == nullptr) return DDERR_INVALIDPARAMS;
    SurfaceGl* from = face->surface();
    SurfaceGl* to = owner_;
    if (from == to) return DD_OK;
    if (from->width() != to->width() || from->height() != to->height() || !SameFormat(from->format(), to->format())) {
        return DDERR_INVALIDPARAMS;
    }
    for (; from != nullptr && to != nullptr; from = from->next(), to = to->next()) {
        if (from->lost() || to->lost()) return DDERR_SURFACELOST;
        if (from->locked() || to->locked()) return DDERR_SURFACEBUSY;
        RECT whole = WholeRect(from->width(), from->height());
        const HRESULT hr = to->Blt(&whole, from, &whole, DDBLT_WAIT, nullptr);
        if (FAILED(hr)) return hr;
    }
    return DD_OK;
}

} // namespace gfxgl
