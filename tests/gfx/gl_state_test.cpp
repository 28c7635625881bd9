// The state shadow under a driver that gives a deleted object's name out
// again at once: after each delete through the shadow, an object made anew
// under the same name and bound the same way is bound in GL, not taken for
// the one the shadow last bound. (Mesa gives vertex arrays new names even
// so; theirs is the same rule as the buffers'.)
#include "gl_fixture.h"

#include "gfx/gl/gl_state.h"

#include <epoxy/gl.h>

#include <functional>
#include <string>

namespace gfxtest {
namespace {

using Shadow = gfxgl::GlStateShadow;

// One row of the table. `make`, `bind` and `remove` take an object through its life, the last two
// through the shadow, while `bound` asks GL itself, so the shadow's belief is checked against the
// real binding and not against itself.
struct Kind {
    const char* name;
    std::function<GLuint()> make;
    std::function<void(Shadow&, GLuint)> bind;
    std::function<void(Shadow&, GLuint)> remove;
    std::function<GLint()> bound;
};

GLint Query(GLenum what)
{
    // Stays 0 should the query fail; 0 is also GL's name for nothing bound, so it cannot pass for
    // an object just made.
    GLint value = 0;
    glGetIntegerv(what, &value);
    return value;
}

// GL keeps texture and sampler bindings per unit and reports those of the active one, so the unit
// is chosen first. This goes past the shadow and leaves that unit active.
GLint OnUnit(int unit, GLenum what)
{
    glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(unit));
    return Query(what);
}

GLuint MakeTexture()
{
    GLuint t = 0;
    glGenTextures(1, &t);
    return t;
}
GLuint MakeFramebuffer()
{
    GLuint f = 0;
    glGenFramebuffers(1, &f);
    return f;
}
GLuint MakeBuffer()
{
    GLuint b = 0;
    glGenBuffers(1, &b);
    return b;
}

GLuint CompiledShader(GLenum type, const char* source)
{
    const GLuint shader = glCreateShader(type);
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    return shader;
}

class ShadowNameReuse : public GlDevice {};

TEST_F(ShadowNameReuse, AnObjectMadeUnderADeletedOnesNameIsBoundAnew)
{
    ASSERT_TRUE(gfxgl::BeginRawGl(dd_));
    // Made first, so that the programs' names below are the ones reused.
    const GLuint vertex = CompiledShader(GL_VERTEX_SHADER, "#version 330 core\nvoid main() { gl_Position = vec4(0.0); }\n");
    const GLuint fragment =
        CompiledShader(GL_FRAGMENT_SHADER, "#version 330 core\nout vec4 c;\nvoid main() { c = vec4(1.0); }\n");
    GLuint vao = 0;
    glGenVertexArrays(1, &vao);

    // "A texture bound to be changed" is looked for on unit 0, and the framebuffer bound for both
    // uses is checked through its read binding alone.
    const Kind kinds[] = {
        {"a texture on unit 3", MakeTexture, [](Shadow& s, GLuint t) { s.BindTexture(3, t); },
         [](Shadow& s, GLuint t) { s.DeleteTexture(t); }, [] { return OnUnit(3, GL_TEXTURE_BINDING_2D); }},
        {"a texture bound to be changed", MakeTexture, [](Shadow& s, GLuint t) { s.BindTextureToChange(t); },
         [](Shadow& s, GLuint t) { s.DeleteTexture(t); }, [] { return OnUnit(0, GL_TEXTURE_BINDING_2D); }},
        {"a draw framebuffer", MakeFramebuffer, [](Shadow& s, GLuint f) { s.BindDrawFramebuffer(f); },
         [](Shadow& s, GLuint f) { s.DeleteFramebuffer(f); }, [] { return Query(GL_DRAW_FRAMEBUFFER_BINDING); }},
        {"a read framebuffer", MakeFramebuffer, [](Shadow& s, GLuint f) { s.BindReadFramebuffer(f); },
         [](Shadow& s, GLuint f) { s.DeleteFramebuffer(f); }, [] { return Query(GL_READ_FRAMEBUFFER_BINDING); }},
        {"a framebuffer for both, read back", MakeFramebuffer, [](Shadow& s, GLuint f) { s.BindFramebuffer(f); },
         [](Shadow& s, GLuint f) { s.DeleteFramebuffer(f); }, [] { return Query(GL_READ_FRAMEBUFFER_BINDING); }},
        {"a renderbuffer",
         [] {
             GLuint r = 0;
             glGenRenderbuffers(1, &r);
             return r;
         },
         [](Shadow& s, GLuint r) { s.BindRenderbuffer(r); }, [](Shadow& s, GLuint r) { s.DeleteRenderbuffer(r); },
         [] { return Query(GL_RENDERBUFFER_BINDING); }},
        {"an array buffer", MakeBuffer, [](Shadow& s, GLuint b) { s.BindArrayBuffer(b); },
         [](Shadow& s, GLuint b) { s.DeleteBuffer(b); }, [] { return Query(GL_ARRAY_BUFFER_BINDING); }},
        {"the vertex array's index buffer", MakeBuffer,
         [vao](Shadow& s, GLuint b) {
             // The index buffer binding is part of the vertex array's state, so `vao` is bound
             // first each time; otherwise the buffer would go to whichever vertex array is
             // current.
             s.BindVertexArray(vao);
             s.BindElementBuffer(b);
         },
         [](Shadow& s, GLuint b) { s.DeleteBuffer(b); }, [] { return Query(GL_ELEMENT_ARRAY_BUFFER_BINDING); }},
        {"a sampler on unit 2",
         [] {
             GLuint sampler = 0;
             glGenSamplers(1, &sampler);
             return sampler;
         },
         [](Shadow& s, GLuint sampler) { s.BindSampler(2, sampler); },
         [](Shadow& s, GLuint sampler) { s.DeleteSampler(sampler); }, [] { return OnUnit(2, GL_SAMPLER_BINDING); }},
        {"a program in use",
         [vertex, fragment] {
             // A program must be linked before it can be used. GL also keeps a deleted program,
             // and its name, until it is no longer current, so the name comes back only if the
             // removal takes it out of use.
             const GLuint p = glCreateProgram();
             glAttachShader(p, vertex);
             glAttachShader(p, fragment);
             glLinkProgram(p);
             return p;
         },
         [](Shadow& s, GLuint p) { s.UseProgram(p); }, [](Shadow& s, GLuint p) { s.DeleteProgram(p); },
         [] { return Query(GL_CURRENT_PROGRAM); }},
    };
    for (const Kind& kind : kinds) {
        SCOPED_TRACE(kind.name);
        // A fresh shadow for each kind, so no belief carries over from the row before.
        Shadow shadow;
        const GLuint first = kind.make();
        kind.bind(shadow, first);
        ASSERT_EQ(kind.bound(), static_cast<GLint>(first));
        // `bound` may have changed the active unit directly. The record is dropped and the bind
        // repeated, so the shadow believes `first` is bound at the very moment it is deleted.
        shadow.Invalidate();
        kind.bind(shadow, first);
        kind.remove(shadow, first);
        const GLuint second = kind.make();
        // Without the name given out again this proves nothing.
        ASSERT_EQ(second, first) << "the driver did not reuse the name";
        // Deleting a bound object sets its binding back to 0. A shadow still believing this name
        // bound would skip the GL call, and the query below would give 0 instead of `second`.
        kind.bind(shadow, second);
        EXPECT_EQ(kind.bound(), static_cast<GLint>(second));
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
        kind.remove(shadow, second);
    }
    glDeleteVertexArrays(1, &vao);
    // The programs these were attached to are gone by now, so the shaders are freed at once.
    glDeleteShader(vertex);
    glDeleteShader(fragment);
    gfxgl::EndRawGl(dd_);
}

} // namespace
} // namespace gfxtest
