/*
 * Sends bindings and state changes to GL only when they differ from the copy kept in the object. A
 * setter first has EnsureValid() make that copy usable, then compares, and on a difference counts
 * the change, calls GL and stores the new value. The deletes go through EnsureValid() too and drop
 * matching bindings from the copy. Skipped calls rely on the copy, so code that changes this state
 * by calling GL directly has to be followed by Invalidate() or Reset(). GL state belongs to a
 * context, so one object can describe only one context, which must be current during the calls.
 */
#include "gfx/gl/gl_state.h"

namespace gfxgl {

namespace {
// Neither compares nor counts; the setters do both around it.
void SetCap(GLenum cap, bool on)
{
    if (on) {
        glEnable(cap);
    } else {
        glDisable(cap);
    }
}
} // namespace

// Makes no GL call itself: the next setter finds valid_ false and rewrites the state. Until then
// the fields keep their old values, so nothing may rely on them before EnsureValid() has run.
void GlStateShadow::Invalidate() { valid_ = false; }

void GlStateShadow::Reset()
{
    // EnsureValid() returns at once on a valid shadow, so the flag is cleared first to force the
    // rewrite.
    valid_ = false;
    EnsureValid();
}

// When the shadow is invalid every tracked value is unknown: the first call
// after Invalidate() writes GL's defaults for all of them (and the shadow's
// own choices where it has them) and tracks those.
void GlStateShadow::EnsureValid()
{
    if (valid_) return;
    // The assignment below resets every field, the counter included, so the count is carried
    // across it. The whole rewrite counts as one call, however many GL calls it makes.
    const std::uint64_t calls = calls_ + 1;
    *this = GlStateShadow{};
    calls_ = calls;
    valid_ = true;
    // Where no field is set after a GL call below, the field's initialiser in the class already
    // equals the value written. Changing one of those initialisers means changing the matching
    // call here too, or later setters would compare with a value GL does not have.
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glBindRenderbuffer(GL_RENDERBUFFER, 0);
    glViewport(0, 0, 0, 0);
    glDepthRange(0.0, 0.0);
    glDisable(GL_SCISSOR_TEST);
    glScissor(0, 0, 0, 0);
    glDisable(GL_DEPTH_TEST);
    glDepthFunc(GL_LESS);
    depthFunc_ = GL_LESS;
    // Depth writes start out off. A depth clear obeys this mask as well, so it changes nothing
    // until DepthMask(true) is called.
    glDepthMask(GL_FALSE);
    glDisable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ZERO);
    blendSrc_ = GL_ONE;
    blendDst_ = GL_ZERO;
    glDisable(GL_CULL_FACE);
    glCullFace(GL_BACK);
    cullFace_ = GL_BACK;
    // The winding has no field and no setter; this is the one place that writes it.
    glFrontFace(GL_CCW);
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    polygonMode_ = GL_FILL;
    glDisable(GL_STENCIL_TEST);
    glStencilFunc(GL_ALWAYS, 0, 0xFFFFFFFFu);
    stencilFunc_ = GL_ALWAYS;
    stencilValueMask_ = 0xFFFFFFFFu;
    glStencilOp(GL_KEEP, GL_KEEP, GL_KEEP);
    stencilFail_ = stencilZFail_ = stencilZPass_ = GL_KEEP;
    glStencilMask(0xFFFFFFFFu);
    stencilWriteMask_ = 0xFFFFFFFFu;
    glProvokingVertex(GL_LAST_VERTEX_CONVENTION);
    glUseProgram(0);
    for (int u = 0; u < kUnits; ++u) {
        glActiveTexture(GL_TEXTURE0 + u);
        glBindTexture(GL_TEXTURE_2D, 0);
        glBindSampler(u, 0);
    }
    // The loop leaves the last unit active, so unit 0 is selected again to match activeUnit_.
    glActiveTexture(GL_TEXTURE0);
    activeUnit_ = 0;
    glBindVertexArray(0);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
}

void GlStateShadow::BindFramebuffer(GLuint fbo)
{
    EnsureValid();
    // One call does for both targets only when both differ. With draw at 3 and read at 0, binding
    // 3 falls through to the single binds below, and only the read one reaches GL.
    if (drawFramebuffer_ != fbo && readFramebuffer_ != fbo) {
        ++calls_;
        glBindFramebuffer(GL_FRAMEBUFFER, fbo);
        drawFramebuffer_ = readFramebuffer_ = fbo;
        return;
    }
    BindDrawFramebuffer(fbo);
    BindReadFramebuffer(fbo);
}

void GlStateShadow::BindDrawFramebuffer(GLuint fbo)
{
    EnsureValid();
    if (drawFramebuffer_ != fbo) {
        ++calls_;
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, fbo);
        drawFramebuffer_ = fbo;
    }
}

void GlStateShadow::BindReadFramebuffer(GLuint fbo)
{
    EnsureValid();
    if (readFramebuffer_ != fbo) {
        ++calls_;
        glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo);
        readFramebuffer_ = fbo;
    }
}

void GlStateShadow::BindRenderbuffer(GLuint renderbuffer)
{
    EnsureValid();
    if (renderbuffer_ != renderbuffer) {
        ++calls_;
        glBindRenderbuffer(GL_RENDERBUFFER, renderbuffer);
        renderbuffer_ = renderbuffer;
    }
}

void GlStateShadow::Viewport(GLint x, GLint y, GLsizei w, GLsizei h)
{
    EnsureValid();
    const std::array<GLint, 4> v{x, y, w, h};
    if (viewport_ != v) {
        ++calls_;
        glViewport(x, y, w, h);
        viewport_ = v;
    }
}

void GlStateShadow::DepthRange(float nearZ, float farZ)
{
    EnsureValid();
    const std::array<float, 2> r{nearZ, farZ};
    // The floats are compared exactly, so the smallest change in either end is sent on.
    if (depthRange_ != r) {
        ++calls_;
        glDepthRange(nearZ, farZ);
        depthRange_ = r;
    }
}

void GlStateShadow::Scissor(bool enabled, GLint x, GLint y, GLsizei w, GLsizei h)
{
    EnsureValid();
    if (scissor_ != enabled) {
        ++calls_;
        SetCap(GL_SCISSOR_TEST, enabled);
        scissor_ = enabled;
    }
    // While the test is off the box is ignored and not stored. Turning the test on again with the
    // box last set therefore costs one call, not two.
    if (enabled) {
        const std::array<GLint, 4> box{x, y, w, h};
        if (scissorBox_ != box) {
            ++calls_;
            glScissor(x, y, w, h);
            scissorBox_ = box;
        }
    }
}

// GL neither tests nor writes depth while this is off, whatever DepthMask() was given.
void GlStateShadow::DepthTest(bool enabled)
{
    EnsureValid();
    if (depthTest_ != enabled) {
        ++calls_;
        SetCap(GL_DEPTH_TEST, enabled);
        depthTest_ = enabled;
    }
}

void GlStateShadow::DepthFunc(GLenum func)
{
    EnsureValid();
    if (depthFunc_ != func) {
        ++calls_;
        glDepthFunc(func);
        depthFunc_ = func;
    }
}

void GlStateShadow::DepthMask(bool write)
{
    EnsureValid();
    if (depthMask_ != write) {
        ++calls_;
        glDepthMask(write ? GL_TRUE : GL_FALSE);
        depthMask_ = write;
    }
}

void GlStateShadow::Blend(bool enabled)
{
    EnsureValid();
    if (blend_ != enabled) {
        ++calls_;
        SetCap(GL_BLEND, enabled);
        blend_ = enabled;
    }
}

// One GL call sets both factors, so a change in either sends both. They are tracked apart from
// Blend() and may be set while blending is off.
void GlStateShadow::BlendFunc(GLenum src, GLenum dst)
{
    EnsureValid();
    if (blendSrc_ != src || blendDst_ != dst) {
        ++calls_;
        glBlendFunc(src, dst);
        blendSrc_ = src;
        blendDst_ = dst;
    }
}

void GlStateShadow::Cull(bool enabled, GLenum face)
{
    EnsureValid();
    if (cull_ != enabled) {
        ++calls_;
        SetCap(GL_CULL_FACE, enabled);
        cull_ = enabled;
    }
    // The face counts only while culling is on; with enabled false the argument is dropped and the
    // earlier face stays tracked.
    if (enabled && cullFace_ != face) {
        ++calls_;
        glCullFace(face);
        cullFace_ = face;
    }
}

void GlStateShadow::PolygonMode(GLenum mode)
{
    EnsureValid();
    if (polygonMode_ != mode) {
        ++calls_;
        glPolygonMode(GL_FRONT_AND_BACK, mode);
        polygonMode_ = mode;
    }
}

void GlStateShadow::Stencil(bool enabled)
{
    EnsureValid();
    if (stencil_ != enabled) {
        ++calls_;
        SetCap(GL_STENCIL_TEST, enabled);
        stencil_ = enabled;
    }
}

void GlStateShadow::StencilFunc(GLenum func, GLint ref, GLuint mask)
{
    EnsureValid();
    // The reference and mask go to GL with the function, so a new reference alone resends all
    // three.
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
    EnsureValid();
    if (stencilFail_ != fail || stencilZFail_ != zfail || stencilZPass_ != zpass) {
        ++calls_;
        glStencilOp(fail, zfail, zpass);
        stencilFail_ = fail;
        stencilZFail_ = zfail;
        stencilZPass_ = zpass;
    }
}

// Stencil clears obey this mask too: bits that are 0 in it keep their old value.
void GlStateShadow::StencilMask(GLuint mask)
{
    EnsureValid();
    if (stencilWriteMask_ != mask) {
        ++calls_;
        glStencilMask(mask);
        stencilWriteMask_ = mask;
    }
}

void GlStateShadow::ProvokingFirst(bool first)
{
    EnsureValid();
    if (provokingFirst_ != first) {
        ++calls_;
        glProvokingVertex(first ? GL_FIRST_VERTEX_CONVENTION : GL_LAST_VERTEX_CONVENTION);
        provokingFirst_ = first;
    }
}

void GlStateShadow::UseProgram(GLuint program)
{
    EnsureValid();
    if (program_ != program) {
        ++calls_;
        glUseProgram(program);
        program_ = program;
    }
}

// Does not call EnsureValid() itself, so callers must have done so; otherwise activeUnit_ could be
// out of date and a needed switch skipped.
void GlStateShadow::ActiveUnit(int unit)
{
    if (activeUnit_ != unit) {
        ++calls_;
        glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(unit));
        activeUnit_ = unit;
    }
}

// The unit indexes textures_ unchecked and must lie in 0 to kUnits - 1. A texture already on its
// unit returns without making that unit active.
void GlStateShadow::BindTexture(int unit, GLuint texture)
{
    EnsureValid();
    if (textures_[unit] != texture) {
        ++calls_;
        // glBindTexture acts on the active unit, so the switch has to come first. It counts by
        // itself, so one bind can add two to calls_.
        ActiveUnit(unit);
        glBindTexture(GL_TEXTURE_2D, texture);
        textures_[unit] = texture;
    }
}

void GlStateShadow::BindTextureToChange(GLuint texture)
{
    EnsureValid();
    // With unit 3 active and texture 7 already on unit 0, BindTexture(0, 7) alone would do nothing
    // and leave unit 3 active.
    ActiveUnit(0);
    BindTexture(0, texture);
}

// Samplers are bound by plain unit number, so the active unit plays no part and is left alone.
void GlStateShadow::BindSampler(int unit, GLuint sampler)
{
    EnsureValid();
    if (samplers_[unit] != sampler) {
        ++calls_;
        glBindSampler(static_cast<GLuint>(unit), sampler);
        samplers_[unit] = sampler;
    }
}

void GlStateShadow::BindVertexArray(GLuint vao)
{
    EnsureValid();
    if (vao_ != vao) {
        ++calls_;
        glBindVertexArray(vao);
        vao_ = vao;
        attributes_ = {};
        // The index binding is stored in the vertex array, and what the new one holds is not
        // tracked. kUnknown stands for that, so the next BindElementBuffer() reaches GL even for
        // buffer 0.
        elementBuffer_ = kUnknown;
    }
}

// Unlike the index buffer, this binding is not part of the vertex array, so it stays tracked when
// another one is bound.
void GlStateShadow::BindArrayBuffer(GLuint buffer)
{
    EnsureValid();
    if (arrayBuffer_ != buffer) {
        ++calls_;
        glBindBuffer(GL_ARRAY_BUFFER, buffer);
        arrayBuffer_ = buffer;
    }
}

// Changes the vertex array bound at the time, so BindVertexArray() has to come first.
void GlStateShadow::BindElementBuffer(GLuint buffer)
{
    EnsureValid();
    if (elementBuffer_ != buffer) {
        ++calls_;
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffer);
        elementBuffer_ = buffer;
    }
}

// Acts on the bound vertex array. The index is used unchecked and must lie in 0 to kAttributes -
// 1.
void GlStateShadow::EnableAttribute(int index, bool enabled)
{
    EnsureValid();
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

// GL takes 1, 2, 4 or 8. At 4, a row of five three-byte pixels, 15 bytes, is read as taking 16.
void GlStateShadow::UnpackAlignment(GLint bytes)
{
    EnsureValid();
    if (unpackAlignment_ != bytes) {
        ++calls_;
        glPixelStorei(GL_UNPACK_ALIGNMENT, bytes);
        unpackAlignment_ = bytes;
    }
}

void GlStateShadow::PackAlignment(GLint bytes)
{
    EnsureValid();
    if (packAlignment_ != bytes) {
        ++calls_;
        glPixelStorei(GL_PACK_ALIGNMENT, bytes);
        packAlignment_ = bytes;
    }
}

void GlStateShadow::DeleteTexture(GLuint texture)
{
    if (texture == 0) return;
    EnsureValid();
    // A texture may sit on several units at once, so the search does not stop at the first match.
    // If unit 2 still showed a deleted 5, binding a new texture named 5 there would be skipped.
    for (GLuint& bound : textures_) {
        if (bound == texture) bound = 0;
    }
    glDeleteTextures(1, &texture);
}

void GlStateShadow::DeleteFramebuffer(GLuint fbo)
{
    if (fbo == 0) return;
    EnsureValid();
    // Either target may hold the framebuffer without the other, so each is checked by itself.
    if (drawFramebuffer_ == fbo) drawFramebuffer_ = 0;
    if (readFramebuffer_ == fbo) readFramebuffer_ = 0;
    glDeleteFramebuffers(1, &fbo);
}

void GlStateShadow::DeleteRenderbuffer(GLuint renderbuffer)
{
    if (renderbuffer == 0) return;
    EnsureValid();
    if (renderbuffer_ == renderbuffer) renderbuffer_ = 0;
    glDeleteRenderbuffers(1, &renderbuffer);
}

void GlStateShadow::DeleteBuffer(GLuint buffer)
{
    if (buffer == 0) return;
    EnsureValid();
    if (arrayBuffer_ == buffer) arrayBuffer_ = 0;
    // Covers just the bound vertex array; the index bindings of others are not tracked.
    if (elementBuffer_ == buffer) elementBuffer_ = 0;
    glDeleteBuffers(1, &buffer);
}

void GlStateShadow::DeleteSampler(GLuint sampler)
{
    if (sampler == 0) return;
    EnsureValid();
    for (GLuint& bound : samplers_) {
        if (bound == sampler) bound = 0;
    }
    glDeleteSamplers(1, &sampler);
}

void GlStateShadow::DeleteVertexArray(GLuint vao)
{
    if (vao == 0) return;
    EnsureValid();
    if (vao_ == vao) {
        vao_ = 0;
        attributes_ = {};
        // Vertex array 0 takes over, and its index binding is not known here.
        elementBuffer_ = kUnknown;
    }
    glDeleteVertexArrays(1, &vao);
}

void GlStateShadow::DeleteProgram(GLuint program)
{
    if (program == 0) return;
    EnsureValid();
    // Has to come before the delete, while the name is still valid. If the shadow was invalid,
    // EnsureValid() has already put program 0 in use.
    if (program_ == program) UseProgram(0);
    glDeleteProgram(program);
}

} // namespace gfxgl
