#include "gfx/gl/gl_state.h"

namespace gfxgl {

namespace {
void SetCap(GLenum cap, bool on)
{
    if (on) {
        glEnable(cap);
    } else {
        glDisable(cap);
    }
}
} // namespace

void GlStateShadow::Invalidate() { valid_ = false; }

// Each setter: when the shadow is invalid, every tracked value is unknown;
// the first call after Invalidate() re-establishes all of them lazily by
// forcing the GL call (valid_ is set once the defaults are written below).
#define VELMORA_SHADOW_ENSURE_VALID()                                                                            \
    do {                                                                                                       \
        if (!valid_) {                                                                                         \
            const std::uint64_t calls = calls_ + 1;                                                            \
            *this = GlStateShadow{};                                                                           \
            calls_ = calls;                                                                                    \
            valid_ = true;                                                                                     \
            glBindFramebuffer(GL_FRAMEBUFFER, 0);                                                              \
            glViewport(0, 0, 0, 0);                                                                            \
            glDepthRange(0.0, 0.0);                                                                            \
            glDisable(GL_SCISSOR_TEST);                                                                        \
            glScissor(0, 0, 0, 0);                                                                             \
            glDisable(GL_DEPTH_TEST);                                                                          \
            glDepthFunc(GL_LESS);                                                                              \
            depthFunc_ = GL_LESS;                                                                              \
            glDepthMask(GL_FALSE);                                                                             \
            glDisable(GL_BLEND);                                                                               \
            glBlendFunc(GL_ONE, GL_ZERO);                                                                      \
            blendSrc_ = GL_ONE;                                                                                \
            blendDst_ = GL_ZERO;                                                                               \
            glDisable(GL_CULL_FACE);                                                                           \
            glCullFace(GL_BACK);                                                                               \
            cullFace_ = GL_BACK;                                                                               \
            glFrontFace(GL_CCW);                                                                               \
            glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);                                                         \
            polygonMode_ = GL_FILL;                                                                            \
            glDisable(GL_STENCIL_TEST);                                                                        \
            glStencilFunc(GL_ALWAYS, 0, 0xFFFFFFFFu);                                                          \
            stencilFunc_ = GL_ALWAYS;                                                                          \
            stencilValueMask_ = 0xFFFFFFFFu;                                                                   \
            glStencilOp(GL_KEEP, GL_KEEP, GL_KEEP);                                                            \
            stencilFail_ = stencilZFail_ = stencilZPass_ = GL_KEEP;                                            \
            glStencilMask(0xFFFFFFFFu);                                                                        \
            stencilWriteMask_ = 0xFFFFFFFFu;                                                                   \
            glProvokingVertex(GL_LAST_VERTEX_CONVENTION);                                                      \
            glUseProgram(0);                                                                                   \
            for (int u = 0; u < kUnits; ++u) {                                                                 \
                glActiveTexture(GL_TEXTURE0 + u);                                                              \
                glBindTexture(GL_TEXTURE_2D, 0);                                                               \
                glBindSampler(u, 0);                                                                           \
            }                                                                                                  \
            glActiveTexture(GL_TEXTURE0);                                                                      \
            activeUnit_ = 0;                                                                                   \
            glBindVertexArray(0);                                                                              \
            glBindBuffer(GL_ARRAY_BUFFER, 0);                                                                  \
        }                                                                                                      \
    } while (false)

void GlStateShadow::BindFramebuffer(GLuint fbo)
{
    VELMORA_SHADOW_ENSURE_VALID();
    if (framebuffer_ != fbo) {
        ++calls_;
        glBindFramebuffer(GL_FRAMEBUFFER, fbo);
        framebuffer_ = fbo;
    }
}

void GlStateShadow::Viewport(GLint x, GLint y, GLsizei w, GLsizei h)
{
    VELMORA_SHADOW_ENSURE_VALID();
    const std::array<GLint, 4> v{x, y, w, h};
    if (viewport_ != v) {
        ++calls_;
        glViewport(x, y, w, h);
        viewport_ = v;
    }
}

void GlStateShadow::DepthRange(float nearZ, float farZ)
{
    VELMORA_SHADOW_ENSURE_VALID();
    const std::array<float, 2> r{nearZ, farZ};
    if (depthRange_ != r) {
        ++calls_;
        glDepthRange(nearZ, farZ);
        depthRange_ = r;
    }
}

void GlStateShadow::Scissor(bool enabled, GLint x, GLint y, GLsizei w, GLsizei h)
{
    VELMORA_SHADOW_ENSURE_VALID();
    if (scissor_ != enabled) {
        ++calls_;
        SetCap(GL_SCISSOR_TEST, enabled);
        scissor_ = enabled;
    }
    if (enabled) {
        const std::array<GLint, 4> box{x, y, w, h};
        if (scissorBox_ != box) {
            ++calls_;
            glScissor(x, y, w, h);
            scissorBox_ = box;
        }
    }
}

void GlStateShadow::DepthTest(bool enabled)
{
    VELMORA_SHADOW_ENSURE_VALID();
    if (depthTest_ != enabled) {
        ++calls_;
        SetCap(GL_DEPTH_TEST, enabled);
        depthTest_ = enabled;
    }
}

void GlStateShadow::DepthFunc(GLenum func)
{
    VELMORA_SHADOW_ENSURE_VALID();
    if (depthFunc_ != func) {
        ++calls_;
        glDepthFunc(func);
        depthFunc_ = func;
    }
}

void GlStateShadow::DepthMask(bool write)
{
    VELMORA_SHADOW_ENSURE_VALID();
    if (depthMask_ != write) {
        ++calls_;
        glDepthMask(write ? GL_TRUE : GL_FALSE);
        depthMask_ = write;
    }
}

void GlStateShadow::Blend(bool enabled)
{
    VELMORA_SHADOW_ENSURE_VALID();
    if (blend_ != enabled) {
        ++calls_;
        SetCap(GL_BLEND, enabled);
        blend_ = enabled;
    }
}

void GlStateShadow::BlendFunc(GLenum src, GLenum dst)
{
    VELMORA_SHADOW_ENSURE_VALID();
    if (blendSrc_ != src || blendDst_ != dst) {
        ++calls_;
        glBlendFunc(src, dst);
        blendSrc_ = src;
        blendDst_ = dst;
    }
}

void GlStateShadow::Cull(bool enabled, GLenum face)
{
    VELMORA_SHADOW_ENSURE_VALID();
    if (cull_ != enabled) {
        ++calls_;
        SetCap(GL_CULL_FACE, enabled);
        cull_ = enabled;
    }
    if (enabled && cullFace_ != face) {
        ++calls_;
        glCullFace(face);
        cullFace_ = face;
    }
}

void GlStateShadow::PolygonMode(GLenum mode)
{
    VELMORA_SHADOW_ENSURE_VALID();
    if (polygonMode_ != mode) {
        ++calls_;
        glPolygonMode(GL_FRONT_AND_BACK, mode);
        polygonMode_ = mode;
    }
}

void GlStateShadow::Stencil(bool enabled)
{
    VELMORA_SHADOW_ENSURE_VALID();
    if (stencil_ != enabled) {
        ++calls_;
        SetCap(GL_STENCIL_TEST, enabled);
        stencil_ = enabled;
    }
}

void GlStateShadow::StencilFunc(GLenum func, GLint ref, GLuint mask)
{
    VELMORA_SHADOW_ENSURE_VALID();
    if (stencilFunc_ != func || stencilRef_ != ref || stencilValueMask_ != mask) {
        ++calls_;
        glStencilFunc(func, ref, mask);
        stencilFunc_ = func;
        stencilRef_ = ref;
        stencilValueMask_ = mask;
    }
}

void GlStateShadow::StencilOp(GLenum fail, GLenum zfail, GLenum zpass)
{
    VELMORA_SHADOW_ENSURE_VALID();
    if (stencilFail_ != fail || stencilZFail_ != zfail || stencilZPass_ != zpass) {
        ++calls_;
        glStencilOp(fail, zfail, zpass);
        stencilFail_ = fail;
        stencilZFail_ = zfail;
        stencilZPass_ = zpass;
    }
}

void GlStateShadow::StencilMask(GLuint mask)
{
    VELMORA_SHADOW_ENSURE_VALID();
    if (stencilWriteMask_ != mask) {
        ++calls_;
        glStencilMask(mask);
        stencilWriteMask_ = mask;
    }
}

void GlStateShadow::ProvokingFirst(bool first)
{
    VELMORA_SHADOW_ENSURE_VALID();
    if (provokingFirst_ != first) {
        ++calls_;
        glProvokingVertex(first ? GL_FIRST_VERTEX_CONVENTION : GL_LAST_VERTEX_CONVENTION);
        provokingFirst_ = first;
    }
}

void GlStateShadow::UseProgram(GLuint program)
{
    VELMORA_SHADOW_ENSURE_VALID();
    if (program_ != program) {
        ++calls_;
        glUseProgram(program);
        program_ = program;
    }
}

void GlStateShadow::ActiveUnit(int unit)
{
    if (activeUnit_ != unit) {
        ++calls_;
        glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(unit));
        activeUnit_ = unit;
    }
}

void GlStateShadow::BindTexture(int unit, GLuint texture)
{
    VELMORA_SHADOW_ENSURE_VALID();
    if (textures_[unit] != texture) {
        ++calls_;
        ActiveUnit(unit);
        glBindTexture(GL_TEXTURE_2D, texture);
        textures_[unit] = texture;
    }
}

void GlStateShadow::BindTextureToChange(GLuint texture)
{
    VELMORA_SHADOW_ENSURE_VALID();
    ActiveUnit(0);
    BindTexture(0, texture);
}

void GlStateShadow::BindSampler(int unit, GLuint sampler)
{
    VELMORA_SHADOW_ENSURE_VALID();
    if (samplers_[unit] != sampler) {
        ++calls_;
        glBindSampler(static_cast<GLuint>(unit), sampler);
        samplers_[unit] = sampler;
    }
}

void GlStateShadow::BindVertexArray(GLuint vao)
{
    VELMORA_SHADOW_ENSURE_VALID();
    if (vao_ != vao) {
        ++calls_;
        glBindVertexArray(vao);
        vao_ = vao;
        attributes_ = {};
    }
}

void GlStateShadow::BindArrayBuffer(GLuint buffer)
{
    VELMORA_SHADOW_ENSURE_VALID();
    if (arrayBuffer_ != buffer) {
        ++calls_;
        glBindBuffer(GL_ARRAY_BUFFER, buffer);
        arrayBuffer_ = buffer;
    }
}

void GlStateShadow::EnableAttribute(int index, bool enabled)
{
    VELMORA_SHADOW_ENSURE_VALID();
    if (attributes_[index] != enabled) {
        ++calls_;
        if (enabled) {
            glEnableVertexAttribArray(static_cast<GLuint>(index));
        } else {
            glDisableVertexAttribArray(static_cast<GLuint>(index));
        }
        attributes_[index] = enabled;
    }
}

#undef VELMORA_SHADOW_ENSURE_VALID

} // namespace gfxgl
