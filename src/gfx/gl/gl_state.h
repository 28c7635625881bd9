// The one way this layer binds and deletes GL objects and sets GL state:
// every setter compares with the value last set and calls GL only when it
// differs, so that state changes between draws cost nothing when they change
// nothing; and every delete forgets the bindings GL drops with the object,
// so that a name the driver hands out again is never taken for one bound.
#pragma once

#include <epoxy/gl.h>

#include <array>
#include <cstdint>

namespace gfxgl {

class GlStateShadow {
public:
    static constexpr int kUnits = 8;
    static constexpr int kAttributes = 11;

    // Forget everything (after GL was used behind the shadow's back).
    void Invalidate();
    // GL state calls made through the shadow so far.
    std::uint64_t calls() const { return calls_; }

    // Forgets everything and writes the shadow's defaults to GL at once (when
    // GL was used behind the shadow's back and the caller hands it back).
    void Reset();

    // Draw and read framebuffers are apart in GL; this binds both.
    void BindFramebuffer(GLuint fbo);
    void BindDrawFramebuffer(GLuint fbo);
    void BindReadFramebuffer(GLuint fbo);
    void BindRenderbuffer(GLuint renderbuffer);
    void Viewport(GLint x, GLint y, GLsizei w, GLsizei h);
    void DepthRange(float nearZ, float farZ);
    void Scissor(bool enabled, GLint x = 0, GLint y = 0, GLsizei w = 0, GLsizei h = 0);
    void DepthTest(bool enabled);
    void DepthFunc(GLenum func);
    void DepthMask(bool write);
    void Blend(bool enabled);
    void BlendFunc(GLenum src, GLenum dst);
    void Cull(bool enabled, GLenum face = GL_BACK);
    void PolygonMode(GLenum mode);
    void Stencil(bool enabled);
    void StencilFunc(GLenum func, GLint ref, GLuint mask);
    void StencilOp(GLenum fail, GLenum zfail, GLenum zpass);
    void StencilMask(GLuint mask);
    void ProvokingFirst(bool first);
    void UseProgram(GLuint program);
    void BindTexture(int unit, GLuint texture);
    // Binds the texture on unit 0 and makes that unit the active one, for
    // calls that change the bound texture (an upload goes to the active
    // unit's, which a bind that changed nothing would not have made 0).
    void BindTextureToChange(GLuint texture);
    void BindSampler(int unit, GLuint sampler);
    void BindVertexArray(GLuint vao);
    void BindArrayBuffer(GLuint buffer);
    // The index buffer is the bound vertex array's: known only after it was
    // bound through here since the vertex array last changed.
    void BindElementBuffer(GLuint buffer);
    void EnableAttribute(int index, bool enabled);
    // Row alignment of pixel transfers from memory (uploads) and to it
    // (read-backs).
    void UnpackAlignment(GLint bytes);
    void PackAlignment(GLint bytes);

    // Deleting an object unbinds it where GL does (a texture from every
    // unit, a framebuffer from draw and read, a buffer from the array and
    // the bound vertex array's index binding); a program in use is first put
    // out of use, since GL would keep it alive under a name it may give out
    // again. Zero is ignored.
    void DeleteTexture(GLuint texture);
    void DeleteFramebuffer(GLuint fbo);
    void DeleteRenderbuffer(GLuint renderbuffer);
    void DeleteBuffer(GLuint buffer);
    void DeleteSampler(GLuint sampler);
    void DeleteVertexArray(GLuint vao);
    void DeleteProgram(GLuint program);

private:
    static constexpr GLuint kUnknown = 0xFFFFFFFFu;

    void EnsureValid();
    void ActiveUnit(int unit);

    bool valid_ = false;
    std::uint64_t calls_ = 0;
    GLuint drawFramebuffer_ = 0;
    GLuint readFramebuffer_ = 0;
    GLuint renderbuffer_ = 0;
    std::array<GLint, 4> viewport_{};
    std::array<float, 2> depthRange_{};
    bool scissor_ = false;
    std::array<GLint, 4> scissorBox_{};
    bool depthTest_ = false;
    GLenum depthFunc_ = 0;
    bool depthMask_ = false;
    bool blend_ = false;
    GLenum blendSrc_ = 0, blendDst_ = 0;
    bool cull_ = false;
    GLenum cullFace_ = 0;
    GLenum polygonMode_ = 0;
    bool stencil_ = false;
    GLenum stencilFunc_ = 0;
    GLint stencilRef_ = 0;
    GLuint stencilValueMask_ = 0;
    GLenum stencilFail_ = 0, stencilZFail_ = 0, stencilZPass_ = 0;
    GLuint stencilWriteMask_ = 0;
    bool provokingFirst_ = false;
    GLuint program_ = 0;
    int activeUnit_ = -1;
    std::array<GLuint, kUnits> textures_{};
    std::array<GLuint, kUnits> samplers_{};
    GLuint vao_ = 0;
    GLuint arrayBuffer_ = 0;
    GLuint elementBuffer_ = kUnknown;
    std::array<bool, kAttributes> attributes_{};
    GLint unpackAlignment_ = 4;
    GLint packAlignment_ = 4;
};

} // namespace gfxgl
