/*
 * Draws a texture over a window rectangle with a small program that needs no vertex buffers. The
 * first Draw has Make build the program, an empty vertex array and two samplers, and later calls
 * reuse them until Release. The caller must have bound the window framebuffer. Draw sets the state
 * it needs through the shadow and puts none of it back.
 */
#include "gfx/gl/present_draw.h"

namespace gfxgl {

namespace {

// The rectangle from gl_VertexID, as a four-vertex strip; v runs downwards
// because the surface's rows are top first and the window's bottom first.
constexpr const char* kVertexShader = R"(#version 330 core
out vec2 uv;
void main()
{
    vec2 corner = vec2((gl_VertexID & 1) != 0 ? 1.0 : 0.0, (gl_VertexID & 2) != 0 ? 1.0 : 0.0);
    uv = vec2(corner.x, 1.0 - corner.y);
    gl_Position = vec4(corner * 2.0 - 1.0, 0.0, 1.0);
}
)";

constexpr const char* kFragmentShader = R"(#version 330 core
in vec2 uv;
uniform sampler2D picture;
out vec4 colour;
void main() { colour = texture(picture, uv); }
)";

// Returns 0 on a compile error, with the shader already deleted, so Make has just the other stage
// to clean up.
GLuint CompileStage(GLenum type, const char* source)
{
    const GLuint shader = glCreateShader(type);
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    GLint ok = 0;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        glDeleteShader(shader);
        return 0;
    }
    return shader;
}

// A sampler object overrides the texture's own parameters, so the surface's texture keeps its
// settings. Clamping keeps linear filtering from mixing in the opposite edge.
GLuint MakeSampler(GLint filter)
{
    GLuint sampler = 0;
    glGenSamplers(1, &sampler);
    glSamplerParameteri(sampler, GL_TEXTURE_MIN_FILTER, filter);
    glSamplerParameteri(sampler, GL_TEXTURE_MAG_FILTER, filter);
    glSamplerParameteri(sampler, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glSamplerParameteri(sampler, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    return sampler;
}

} // namespace

bool PresentDraw::Make(GlStateShadow& shadow)
{
    const GLuint vertex = CompileStage(GL_VERTEX_SHADER, kVertexShader);
    const GLuint fragment = CompileStage(GL_FRAGMENT_SHADER, kFragmentShader);
    if (vertex != 0 && fragment != 0) {
        program_ = glCreateProgram();
        glAttachShader(program_, vertex);
        glAttachShader(program_, fragment);
        glLinkProgram(program_);
        GLint linked = 0;
        glGetProgramiv(program_, GL_LINK_STATUS, &linked);
        if (!linked) {
            shadow.DeleteProgram(program_);
            program_ = 0;
        }
    }
    // While attached, the shaders are just marked for deletion and live as long as the program
    // does.
    if (vertex != 0) glDeleteShader(vertex);
    if (fragment != 0) glDeleteShader(fragment);
    if (program_ == 0) return false;
    // The sampler uniform stays on unit 0 for the program's life.
    shadow.UseProgram(program_);
    glUniform1i(glGetUniformLocation(program_, "picture"), 0);
    // The core profile refuses to draw without a vertex array bound, even when there are no
    // attributes.
    glGenVertexArrays(1, &vao_);
    nearest_ = MakeSampler(GL_NEAREST);
    linear_ = MakeSampler(GL_LINEAR);
    return true;
}

bool PresentDraw::Draw(GlStateShadow& shadow, GLuint texture, int width, int height, const PresentRect& area,
                       int windowHeight)
{
    if (program_ == 0) {
        // A failed build is remembered, so the shaders are not compiled again at each present.
        if (failed_) return false;
        failed_ = !Make(shadow);
        if (failed_) return false;
    }
    // GL counts y from the bottom: y 20 and height 400 in a window of 600 start at 180.
    shadow.Viewport(area.x, windowHeight - (area.y + area.height), area.width, area.height);
    shadow.Scissor(false);
    shadow.DepthTest(false);
    shadow.Stencil(false);
    shadow.Blend(false);
    shadow.Cull(false);
    shadow.PolygonMode(GL_FILL);
    shadow.UseProgram(program_);
    shadow.BindVertexArray(vao_);
    shadow.BindTexture(0, texture);
    shadow.BindSampler(0, (area.width == width && area.height == height) ? nearest_ : linear_);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    return true;
}

void PresentDraw::Release(GlStateShadow& shadow)
{
    shadow.DeleteProgram(program_);
    shadow.DeleteVertexArray(vao_);
    shadow.DeleteSampler(nearest_);
    shadow.DeleteSampler(linear_);
    // With program_ at 0, the next Draw builds everything again.
    program_ = vao_ = nearest_ = linear_ = 0;
}

} // namespace gfxgl
