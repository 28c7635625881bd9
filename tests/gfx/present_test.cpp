// The present's copy of the flip chain onto the window: a chain smaller
// than the window is drawn scaled with its aspect kept, and a chain of the
// window's size texel for texel, each as a blit of the chain with the same
// filter puts it there: exactly when the GL draws it, within a level where
// the processor scales it (its weights round apart from the driver's).
#include "gl_fixture.h"

#include "gfx/gl/present_rect.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

namespace gfxtest {
namespace {

class PresentTest : public GlDevice {
protected:
    void SetUp() override {}

    // A window of its own size around a chain (and display mode) of another.
    void OpenIn(int windowWidth, int windowHeight, DWORD chainWidth, DWORD chainHeight)
    {
        Open(chainWidth, chainHeight, 32, windowWidth, windowHeight);
        SDL_GL_GetDrawableSize(sdl_, &drawW_, &drawH_);
    }

    // A picture with edges in every direction and every level of each channel.
    void PaintChain()
    {
        Fill32(back_, [](int x, int y) {
            const bool check = ((x / 3) + (y / 2)) % 2 == 0;
            return Argb(255, (x * 37 + y * 11) & 0xFF, check ? 250 : 5, (x * y) & 0xFF);
        });
    }

    // What the window holds now, bottom row first as GL reads it.
    std::vector<std::uint8_t> Window()
    {
        std::vector<std::uint8_t> pixels(static_cast<std::size_t>(drawW_) * drawH_ * 4);
        EXPECT_TRUE(gfxgl::BeginRawGl(dd_));
        glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
        glReadPixels(0, 0, drawW_, drawH_, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        gfxgl::EndRawGl(dd_);
        return pixels;
    }

    // The front of the chain blitted where the present puts it.
    std::vector<std::uint8_t> Blitted(DWORD chainWidth, DWORD chainHeight)
    {
        const gfxgl::PresentRect r = gfxgl::FitWithAspect(static_cast<int>(chainWidth),
                                                          static_cast<int>(chainHeight), drawW_, drawH_);
        const bool same = r.width == static_cast<int>(chainWidth) && r.height == static_cast<int>(chainHeight);
        EXPECT_TRUE(gfxgl::BeginRawGl(dd_));
        glBindFramebuffer(GL_READ_FRAMEBUFFER, gfxgl::SurfaceFramebuffer(primary_));
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
        glDisable(GL_SCISSOR_TEST);
        glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        const int y = drawH_ - (r.y + r.height);
        glBlitFramebuffer(0, 0, static_cast<GLint>(chainWidth), static_cast<GLint>(chainHeight), r.x, y + r.height,
                          r.x + r.width, y, GL_COLOR_BUFFER_BIT, same ? GL_NEAREST : GL_LINEAR);
        gfxgl::EndRawGl(dd_);
        return Window();
    }

    // The front of the chain blitted into each area as the present fits it.
    std::vector<std::uint8_t> BlittedInto(const std::vector<gfxgl::PresentRect>& areas, DWORD chainWidth,
                                          DWORD chainHeight)
    {
        EXPECT_TRUE(gfxgl::BeginRawGl(dd_));
        glBindFramebuffer(GL_READ_FRAMEBUFFER, gfxgl::SurfaceFramebuffer(primary_));
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
        glDisable(GL_SCISSOR_TEST);
        glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        for (const gfxgl::PresentRect& area : areas) {
            gfxgl::PresentRect r = gfxgl::FitWithAspect(static_cast<int>(chainWidth), static_cast<int>(chainHeight),
                                                        area.width, area.height);
            r.x += area.x;
            r.y += area.y;
            const bool same = r.width == static_cast<int>(chainWidth) && r.height == static_cast<int>(chainHeight);
            const int y = drawH_ - (r.y + r.height);
            glBlitFramebuffer(0, 0, static_cast<GLint>(chainWidth), static_cast<GLint>(chainHeight), r.x,
                              y + r.height, r.x + r.width, y, GL_COLOR_BUFFER_BIT, same ? GL_NEAREST : GL_LINEAR);
        }
        gfxgl::EndRawGl(dd_);
        return Window();
    }

    // Channels (alpha aside) further apart than `allowed`, and the worst.
    static std::pair<int, int> Apart(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b,
                                     int allowed)
    {
        int apart = 0;
        int worst = 0;
        for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) {
            if ((i & 3) == 3) continue;
            const int difference = std::abs(a[i] - b[i]);
            apart += difference > allowed ? 1 : 0;
            worst = std::max(worst, difference);
        }
        return {apart, worst};
    }

    // GL errors left since the last look (none is expected of the layer).
    GLenum PendingGlError()
    {
        EXPECT_TRUE(gfxgl::BeginRawGl(dd_));
        const GLenum error = glGetError();
        while (glGetError() != GL_NO_ERROR) {
        }
        gfxgl::EndRawGl(dd_);
        return error;
    }

    int drawW_ = 0;
    int drawH_ = 0;
};

TEST_F(PresentTest, FlipDrawsTheChainAsABlitWithTheSameFilterWould)
{
    struct Case {
        const char* name;
        int windowWidth, windowHeight;
        DWORD chainWidth, chainHeight;
    } cases[] = {
        {"scaled up, bars left and right", 100, 60, 64, 48},
        {"scaled up to the whole window", 80, 60, 64, 48},
        {"scaled up, taller than a band of rows", 200, 150, 64, 48},
        {"scaled up, bars above and below, taller than a band", 120, 200, 64, 48},
        {"texel for texel", 64, 48, 64, 48},
    };
    for (const bool onProcessor : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (onProcessor ? ", scaled on the processor" : ", drawn by the GL"));
            OpenIn(c.windowWidth, c.windowHeight, c.chainWidth, c.chainHeight);
            ASSERT_EQ(drawW_, c.windowWidth);
            ASSERT_EQ(drawH_, c.windowHeight);
            GFX_OK(gfxgl::SetProcessorPresent(dd_, onProcessor));
            PaintChain();
            GFX_OK(primary_->Flip(nullptr, DDFLIP_WAIT));
            EXPECT_EQ(gfxgl::PresentPathOf(dd_),
                      onProcessor ? gfxgl::PresentPath::Processor : gfxgl::PresentPath::Draw);
            const std::vector<std::uint8_t> presented = Window();
            const std::vector<std::uint8_t> blitted = Blitted(c.chainWidth, c.chainHeight);
            ASSERT_EQ(presented.size(), blitted.size());
            const bool texelForTexel = c.windowWidth == static_cast<int>(c.chainWidth);
            const int allowed = onProcessor && !texelForTexel ? 1 : 0;
            int apart = 0;
            int worst = 0;
            for (std::size_t i = 0; i < presented.size(); ++i) {
                if ((i & 3) == 3) continue;
                const int difference = std::abs(presented[i] - blitted[i]);
                apart += difference > allowed ? 1 : 0;
                worst = std::max(worst, difference);
            }
            EXPECT_EQ(apart, 0) << apart << " channels differ from the blit by more than " << allowed << " (worst "
                                << worst << ")";
            Close();
        }
    }
}

} // namespace
} // namespace gfxtest

namespace gfxtest {
namespace {

// A window across monitors of other sizes: the picture fitted into each, one
// after the other, every frame. A present that remakes its objects for each
// area must not lose track of what is bound when the driver hands the same
// names out again (the name-reuse run of this test sets Mesa's option).
TEST_F(PresentTest, EachMonitorOfAnotherSizeGetsTheWholePictureEveryFrame)
{
    struct Case {
        const char* name;
        int windowWidth, windowHeight;
        std::vector<gfxgl::PresentRect> areas;
    } cases[] = {
        {"a wide monitor, then a narrow one", 180, 60, {{0, 0, 120, 60}, {120, 0, 60, 60}}},
        {"a narrow monitor, then a wide one", 180, 60, {{0, 0, 60, 60}, {60, 0, 120, 60}}},
        {"a short monitor beside one taller than a band", 300, 200, {{0, 0, 100, 60}, {100, 0, 200, 200}}},
    };
    constexpr DWORD kChainWidth = 64, kChainHeight = 48;
    for (const bool onProcessor : {true, false}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (onProcessor ? ", scaled on the processor" : ", drawn by the GL"));
            OpenIn(c.windowWidth, c.windowHeight, kChainWidth, kChainHeight);
            ASSERT_EQ(drawW_, c.windowWidth);
            GFX_OK(gfxgl::SetProcessorPresent(dd_, onProcessor));
            GFX_OK(gfxgl::SetMonitorAreas(dd_, c.areas));
            for (int frame = 0; frame < 3; ++frame) {
                SCOPED_TRACE("frame " + std::to_string(frame));
                PaintChain();
                GFX_OK(primary_->Flip(nullptr, DDFLIP_WAIT));
                EXPECT_EQ(PendingGlError(), static_cast<GLenum>(GL_NO_ERROR));
                // The way asked for was kept, not given up after the first monitor.
                EXPECT_EQ(gfxgl::PresentPathOf(dd_),
                          onProcessor ? gfxgl::PresentPath::Processor : gfxgl::PresentPath::Draw);
                const std::vector<std::uint8_t> presented = Window();
                const auto [apart, worst] =
                    Apart(presented, BlittedInto(c.areas, kChainWidth, kChainHeight), onProcessor ? 1 : 0);
                EXPECT_EQ(apart, 0) << apart << " channels differ from the blit (worst " << worst << ")";
            }
            Close();
        }
    }
}

} // namespace
} // namespace gfxtest
