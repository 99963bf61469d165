// Runs the built-in shaders, as the build compiled them, on a real GL context and checks what
// they compute.

// Declarations only: every entry point is looked up through GLFW.
#define GL_GLEXT_PROTOTYPES 1

#include "xc/xc.h"

#include <GLFW/glfw3.h>
#include <GL/gl.h>
#include <GL/glext.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

// X-macro naming every GL entry point the tests call; GL expands it once to declare one pointer
// member per name and once in Load to resolve them, so calling a GL function not listed here fails
// to compile because the member does not exist.
#define MQ_GL_FUNCTIONS(X)                                                                           \
    X(glViewport) X(glClearColor) X(glClear) X(glReadPixels) X(glDrawArrays) X(glGenTextures)     \
    X(glDeleteTextures) X(glBindTexture) X(glTexImage2D) X(glTexParameteri) X(glPixelStorei)     \
    X(glDisable) X(glCreateShader) X(glShaderSource) X(glCompileShader) X(glGetShaderiv)          \
    X(glGetShaderInfoLog) X(glDeleteShader) X(glCreateProgram) X(glAttachShader)                  \
    X(glLinkProgram) X(glGetProgramiv) X(glGetProgramInfoLog) X(glDeleteProgram) X(glUseProgram)  \
    X(glGetUniformLocation) X(glGetAttribLocation) X(glUniform1i) X(glUniform2fv) X(glUniform3fv) \
    X(glUniform4fv) X(glUniformMatrix4fv) X(glVertexAttribPointer)                                \
    X(glEnableVertexAttribArray) X(glDisableVertexAttribArray) X(glActiveTexture)                 \
    X(glVertexAttrib4f) X(glFinish) X(glBindAttribLocation)

struct GL {
// Each member takes the exact pointer type of the prototype that glext.h declares under
// GL_GLEXT_PROTOTYPES, so every call through gl.name is checked against the real signature.
#define MQ_GL_MEMBER(name) decltype(&::name) name = nullptr;
    MQ_GL_FUNCTIONS(MQ_GL_MEMBER)
#undef MQ_GL_MEMBER

    bool Load() {
        // Every name is looked up even after one fails, because the assignment is outside the
        // short-circuit; ok ends false if any pointer is null, and the lookup needs the context
        // made current first.
        bool ok = true;
#define MQ_GL_LOAD(name)                                                                  \
    name = reinterpret_cast<decltype(&::name)>(glfwGetProcAddress(#name));             \
    ok = ok && name != nullptr;
        MQ_GL_FUNCTIONS(MQ_GL_LOAD)
#undef MQ_GL_LOAD
        return ok;
    }
};

// Width and height of the window in pixels, also used for the viewport, the readback and U and V,
// so pixel column x has texture coordinate (x + 0.5) / 100.
const int kSize = 100;

// Components in 0..1 for expected and read-back colours; Draw reuses the type for a vertex colour
// given in 0..255.
struct Rgba {
    float r, g, b, a;
};

std::vector<uint32_t> ReadModule(const std::string& name) {
    std::ifstream in(std::string(MQ_BINARY_DIR) + "/generated/shaders/" + name + ".spv", std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The word count is the byte count divided by 4; the bytes are copied rather than
    // reinterpreted because a string's buffer has no uint32_t alignment guarantee.
    std::vector<uint32_t> words(bytes.size() / 4);
    std::memcpy(words.data(), bytes.data(), words.size() * 4);
    return words;
}

std::string ReadText(const std::string& name) {
    // Hand-written GLSL from the source tree, compiled as it stands with no translation step.
    std::ifstream in(std::string(MQ_SOURCE_DIR) + "/v/v/shaders/" + name);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::string Generate(const std::string& module, const std::string& profile) {
    // Translates a SPIR-V module from the build into GLSL source for the named profile, such as
    // "GL2" or "GL3".
    return xc::SPIRVCross::GetInstance().Compile(ReadModule(module), profile, false, 0);
}

// The documented arithmetic of the shaders, in single precision.
float Mod(float a, float b) {
    // Floored modulo like GLSL mod: the result takes the sign of b, so Mod(-1, 6) is 5 where
    // std::fmod gives -1.
    return a - b * std::floor(a / b);
}

Rgba ColorSpace(float u, float v) {
    // u is scaled to a hue by 3/pi, so u = 1 gives h of about 0.955 and 6h of about 5.7296; v is
    // used as the lightness.
    const float h = u * 3.0f / 3.1415927f;
    const float l = v;
    const float offsets[3] = {0.0f, 4.0f, 2.0f};
    float c[3];
    for (int i = 0; i < 3; ++i) {
        // Each channel is clamp(|mod(6h + offset, 6) - 3| - 1, 0, 1); at u = 1 blue gets
        // mod(7.7296, 6) = 1.7296, then |1.7296 - 3| - 1 = 0.2704, the value the arithmetic test
        // expects.
        float rgb = std::min(std::max(std::fabs(Mod(6.0f * h + offsets[i], 6.0f) - 3.0f) - 1.0f, 0.0f), 1.0f);
        // With l = 0.5 the factor 1 - |2l - 1| is 1 and the channel equals rgb; as l nears 0 or 1
        // the factor nears 0 and every channel tends to l.
        c[i] = l + (rgb - 0.5f) * 1.0f * (1.0f - std::fabs(2.0f * l - 1.0f));
    }
    return {c[0], c[1], c[2], 1.0f};
}

float CheckerBoard(float u, float v, const float resSize[3]) {
    // resSize holds the width and height, then the cell size in [2]; y is flipped by 1 - v, so
    // cells count up from the bottom, and u = 0.05, v = 0.995 gives x = 0.5, y = 0.05, cell (0,
    // 0), an even sum and 0.5.
    const float x = u * (resSize[0] / resSize[2]);
    const float y = (1.0f - v) * (resSize[1] / resSize[2]);
    return Mod(std::floor(x) + std::floor(y), 2.0f) == 0.0f ? 0.5f : 0.4f;
}

class BuiltinShaders : public ::testing::Test {
protected:
    // Runs once for the suite: every test shares one hidden window, its context and the gl
    // pointers, and an ASSERT failure here stops the set-up at that point.
    static void SetUpTestSuite() {
        xc::EnsureProcessInitialized();
        ASSERT_EQ(glfwInit(), GLFW_TRUE);
        // A compatibility context whatever the tests before this one in the process asked for:
        // the draws use client-side arrays.
        glfwDefaultWindowHints();
        glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);
        window = glfwCreateWindow(kSize, kSize, "shaders", nullptr, nullptr);
        ASSERT_NE(window, nullptr);
        glfwMakeContextCurrent(window);
        ASSERT_TRUE(gl.Load());
    }

    // Only the window is destroyed here; the programs and textures were already released by each
    // test's TearDown.
    static void TearDownTestSuite() {
        if (window) {
            glfwDestroyWindow(window);
            window = nullptr;
        }
        // GLFW stays initialised: unloading the driver would hide its own leaks from the
        // sanitizer's suppressions.
    }

    // Also called by hand between the cases of one test, so each Build starts with no program or
    // texture; zeroing program and clearing textures turns the later call from gtest into a no-op.
    void TearDown() override {
        if (program) {
            gl.glUseProgram(0);
            gl.glDeleteProgram(program);
            program = 0;
        }
        if (!textures.empty()) {
            gl.glDeleteTextures(static_cast<GLsizei>(textures.size()), textures.data());
            textures.clear();
        }
    }

    // A failed compile adds a non-fatal failure with the log and the source but still returns the
    // shader, so the link that follows fails and is reported as well.
    static GLuint CompileStage(GLenum type, const std::string& source) {
        GLuint shader = gl.glCreateShader(type);
        const char* text = source.c_str();
        gl.glShaderSource(shader, 1, &text, nullptr);
        gl.glCompileShader(shader);
        GLint ok = 0;
        gl.glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
        if (!ok) {
            char log[4096] = {};
            gl.glGetShaderInfoLog(shader, sizeof(log), nullptr, log);
            ADD_FAILURE() << log << "\n" << source;
        }
        return shader;
    }

    // Leaves the program current with its mvp set; the shaders are deleted right after linking,
    // which GL defers while they stay attached to the program.
    void Build(const std::string& vertexSource, const std::string& fragmentSource) {
        GLuint vs = CompileStage(GL_VERTEX_SHADER, vertexSource);
        GLuint fs = CompileStage(GL_FRAGMENT_SHADER, fragmentSource);
        program = gl.glCreateProgram();
        gl.glAttachShader(program, vs);
        gl.glAttachShader(program, fs);
        // Drawing needs an array on attribute 0.
        gl.glBindAttribLocation(program, 0, "a_position");
        gl.glLinkProgram(program);
        gl.glDeleteShader(vs);
        gl.glDeleteShader(fs);
        GLint ok = 0;
        gl.glGetProgramiv(program, GL_LINK_STATUS, &ok);
        if (!ok) {
            char log[4096] = {};
            gl.glGetProgramInfoLog(program, sizeof(log), nullptr, log);
            ADD_FAILURE() << log;
        }
        gl.glUseProgram(program);
        const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
        // The vertex shader must expose the matrix as mvp inside a uniform struct vs_pcs; with the
        // identity matrix, Draw's positions reach the rasteriser as clip coordinates.
        GLint mvp = gl.glGetUniformLocation(program, "vs_pcs.mvp");
        // ASSERT in a void method returns only from Build, and the test goes on to draw.
        ASSERT_GE(mvp, 0) << "vs_pcs.mvp";
        gl.glUniformMatrix4fv(mvp, 1, GL_FALSE, identity);
    }

    // Looks the name up in the current program; a missing name adds a non-fatal failure and
    // returns -1, which glUniform calls ignore, so the mismatch then shows in the pixel checks.
    GLint Uniform(const char* name) {
        GLint location = gl.glGetUniformLocation(program, name);
        EXPECT_GE(location, 0) << name;
        return location;
    }

    // A texture of RGBA bytes on the given unit, bound to the sampler of that name.
    void Texture(const char* sampler, int unit, GLenum target, int width, int height, const uint8_t* rgba) {
        // Recorded in textures so TearDown deletes it; the active unit stays set to unit after
        // return.
        GLuint texture = 0;
        gl.glGenTextures(1, &texture);
        textures.push_back(texture);
        gl.glActiveTexture(GL_TEXTURE0 + unit);
        gl.glBindTexture(target, texture);
        gl.glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        gl.glTexImage2D(target, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
        // Nearest filtering and edge clamping make each pixel take exactly one texel, so in a 2x2
        // texture every pixel of a window quadrant gets that quadrant's texel unblended.
        gl.glTexParameteri(target, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        gl.glTexParameteri(target, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        gl.glTexParameteri(target, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        gl.glTexParameteri(target, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        gl.glUniform1i(Uniform(sampler), unit);
    }

    // Draws a quad over the window: texture coordinates (0, 0) at the top left, (1, 1) at the
    // bottom right; the vertex colour (0..255 per component) where the shader has one.
    // Returns the pixels, row 0 at the top.
    std::vector<uint8_t> Draw(const Rgba& color255 = {255, 255, 255, 255}) {
        // Four vertices as x, y, z, w, ordered bottom-left, bottom-right, top-left, top-right so
        // the strip covers the whole clip square.
        const float positions[] = {-1, -1, 0, 1, 1, -1, 0, 1, -1, 1, 0, 1, 1, 1, 0, 1};
        // The bottom vertices get v = 1 and the top vertices v = 0, so v grows down the window as
        // the comment above says.
        const float texcoords[] = {0, 1, 1, 1, 0, 0, 1, 0};
        GLint position = gl.glGetAttribLocation(program, "a_position");
        GLint texcoord = gl.glGetAttribLocation(program, "a_texcoord");
        GLint colorAttr = gl.glGetAttribLocation(program, "a_color");
        EXPECT_GE(position, 0);
        gl.glVertexAttribPointer(position, 4, GL_FLOAT, GL_FALSE, 0, positions);
        gl.glEnableVertexAttribArray(position);
        if (texcoord >= 0) {
            gl.glVertexAttribPointer(texcoord, 2, GL_FLOAT, GL_FALSE, 0, texcoords);
            gl.glEnableVertexAttribArray(texcoord);
        }
        if (colorAttr >= 0) {
            // No array is enabled for the colour, so this constant value applies to every vertex,
            // passed unscaled in 0..255.
            gl.glVertexAttrib4f(colorAttr, color255.r, color255.g, color255.b, color255.a);
        }
        // With blending off the shader's alpha is written as it is, so the read-back alpha can be
        // checked; the 0.25 clear shows wherever the quad does not draw.
        gl.glDisable(GL_BLEND);
        gl.glViewport(0, 0, kSize, kSize);
        gl.glClearColor(0.25f, 0.25f, 0.25f, 0.25f);
        gl.glClear(GL_COLOR_BUFFER_BIT);
        gl.glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
        // The draw must have finished before glReadPixels copies the framebuffer.
        gl.glFinish();
        std::vector<uint8_t> bottomUp(kSize * kSize * 4);
        gl.glReadPixels(0, 0, kSize, kSize, GL_RGBA, GL_UNSIGNED_BYTE, bottomUp.data());
        gl.glDisableVertexAttribArray(position);
        if (texcoord >= 0) {
            gl.glDisableVertexAttribArray(texcoord);
        }
        std::vector<uint8_t> pixels(bottomUp.size());
        for (int row = 0; row < kSize; ++row) {
            // GL returns row 0 at the bottom, so output row r is taken from read-back row 99 - r,
            // which puts row 0 at the top to match v.
            std::memcpy(&pixels[row * kSize * 4], &bottomUp[(kSize - 1 - row) * kSize * 4], kSize * 4);
        }
        return pixels;
    }

    // The pixel at column x, row y (from the top); its texture coordinates are the centre's.
    static Rgba At(const std::vector<uint8_t>& pixels, int x, int y) {
        // Pixels are packed as 4 bytes per pixel, rows of 100 pixels; each byte is divided by 255
        // to give 0..1.
        const uint8_t* p = &pixels[(y * kSize + x) * 4];
        return {p[0] / 255.0f, p[1] / 255.0f, p[2] / 255.0f, p[3] / 255.0f};
    }
    // The texture coordinate at a pixel's centre: U(50) is 0.505 and V(99) is 0.995.
    static float U(int x) { return (x + 0.5f) / kSize; }
    static float V(int y) { return (y + 0.5f) / kSize; }

    static void ExpectNear(const Rgba& got, const Rgba& want, const std::string& where) {
        // About one and a half steps of the 8-bit framebuffer, which absorbs the rounding of each
        // channel to a byte.
        const float tolerance = 1.5f / 255.0f;
        EXPECT_NEAR(got.r, want.r, tolerance) << where;
        EXPECT_NEAR(got.g, want.g, tolerance) << where;
        EXPECT_NEAR(got.b, want.b, tolerance) << where;
        EXPECT_NEAR(got.a, want.a, tolerance) << where;
    }

    static GLFWwindow* window;
    static GL gl;
    GLuint program = 0;
    std::vector<GLuint> textures;
};

GLFWwindow* BuiltinShaders::window = nullptr;
GL BuiltinShaders::gl;

TEST(BuiltinShaderArithmetic, DocumentedColorSpaceValues) {
    // Checks the reference arithmetic without GL: hue 0 at lightness 0.5 must be pure red.
    const Rgba red = ColorSpace(0.0f, 0.5f);
    EXPECT_FLOAT_EQ(red.r, 1.0f);
    EXPECT_FLOAT_EQ(red.g, 0.0f);
    EXPECT_FLOAT_EQ(red.b, 0.0f);
    const Rgba end = ColorSpace(1.0f, 0.5f);
    EXPECT_FLOAT_EQ(end.r, 1.0f);
    EXPECT_FLOAT_EQ(end.g, 0.0f);
    EXPECT_NEAR(end.b, 0.2704f, 1e-4f);
}

TEST_F(BuiltinShaders, FragmentUsesTextureAlphaAsCoverage) {
    const std::string vs = Generate("g2d.vert", "GL2");
    struct Case {
        const char* name;
        std::string fragment;
        std::string vertex;
        uint8_t texel[4];
        float coverage;  // the texel component the shader reads, 0..1
    } cases[] = {
        {"SPV", Generate("g2d.frag", "GL2"), vs, {10, 20, 30, 128}, 128 / 255.0f},
        {"SPV alpha 0", Generate("g2d.frag", "GL2"), vs, {255, 255, 255, 0}, 0.0f},
        {"GL3-150 reads red", ReadText("g2d.gl3-150.glsl"), Generate("g2d.vert", "GL3"), {64, 0, 0, 255}, 64 / 255.0f},
    };
    for (const Case& c : cases) {
        Build(c.vertex, c.fragment);
        Texture("texture0", 0, GL_TEXTURE_2D, 1, 1, c.texel);
        const std::vector<uint8_t> pixels = Draw({51, 102, 153, 204});
        ExpectNear(At(pixels, 50, 50), {0.2f, 0.4f, 0.6f, 0.8f * c.coverage}, c.name);
        TearDown();
    }
}

TEST_F(BuiltinShaders, ImageShaders) {
    const uint8_t texel[4] = {252, 128, 64, 32};
    const float r = 252 / 255.0f, g = 128 / 255.0f, b = 64 / 255.0f, a = 32 / 255.0f;
    // The depth shader is expected to raise the texel's red to the power 70 and write it to three
    // channels.
    const float depth = std::pow(r, 70.0f);
    struct Case {
        const char* module;
        Rgba want;
    } cases[] = {
        {"g2d_image.frag", {r * 0.2f, g * 0.4f, b * 0.6f, a * 0.8f}},
        {"g2d_image_depth.frag", {depth, depth, depth, 1.0f}},
        {"g2d_image_alpha.frag", {a, a, a, 1.0f}},
    };
    for (const Case& c : cases) {
        Build(Generate("g2d.vert", "GL2"), Generate(c.module, "GL2"));
        Texture("texture0", 0, GL_TEXTURE_2D, 1, 1, texel);
        // The texture is 1x1, so every pixel samples the same texel and the pixel's position only
        // has to lie inside the quad.
        ExpectNear(At(Draw({51, 102, 153, 204}), 10, 90), c.want, c.module);
        TearDown();
    }
    // 0.99 to the power 70.
    EXPECT_NEAR(std::pow(0.99f, 70.0f), 0.4948f, 1e-4f);
}

TEST_F(BuiltinShaders, ColorSpace) {
    Build(Generate("g2d.vert", "GL2"), Generate("g2d_colorspace.frag", "GL2"));
    const std::vector<uint8_t> pixels = Draw();
    // Steps of 7 sample columns and rows 0, 7 and so on up to 98, 15 each, 225 pixels compared
    // with the reference at their centres.
    for (int y = 0; y < kSize; y += 7) {
        for (int x = 0; x < kSize; x += 7) {
            ExpectNear(At(pixels, x, y), ColorSpace(U(x), V(y)), std::to_string(x) + "," + std::to_string(y));
        }
    }
    // The bottom row is almost white, the top row almost black.
    EXPECT_GT(At(pixels, 30, 99).g, 0.98f);
    EXPECT_LT(At(pixels, 30, 0).g, 0.02f);
}

TEST_F(BuiltinShaders, CheckerBoard) {
    Build(Generate("g2d.vert", "GL2"), Generate("g2d_checkerboard.frag", "GL2"));
    // A cell of 10 in a resolution of 100 gives cells of 10 pixels; sampling from 3 in steps of 10
    // keeps each sample 3 pixels inside a cell, clear of edges.
    const float resSize[3] = {100, 100, 10};
    gl.glUniform3fv(Uniform("fs_pcs.res_size"), 1, resSize);
    const std::vector<uint8_t> pixels = Draw();
    // (0.05, 0.99) lies in cell (0, 0); (0.15, 0.99) in cell (1, 0).
    ExpectNear(At(pixels, 5, 99), {0.5f, 0.5f, 0.5f, 0.5f}, "cell 0,0");
    ExpectNear(At(pixels, 15, 99), {0.4f, 0.4f, 0.4f, 0.4f}, "cell 1,0");
    for (int y = 3; y < kSize; y += 10) {
        for (int x = 3; x < kSize; x += 10) {
            float c = CheckerBoard(U(x), V(y), resSize);
            ExpectNear(At(pixels, x, y), {c, c, c, c}, std::to_string(x) + "," + std::to_string(y));
        }
    }
}

TEST_F(BuiltinShaders, Grid) {
    Build(Generate("g2d.vert", "GL2"), Generate("g2d_grid.frag", "GL2"));
    // Only the major uniforms are expected to mark the window; the test expects every other pixel
    // to stay transparent black with these minor settings.
    const float resOffset[4] = {100, 100, 0, 0};
    const float minorSizeSpace[4] = {0, 0, 5, 5};
    const float minorColor[4] = {0, 1, 0, 1};
    const float majorSizeSpace[4] = {1, 1, 10, 10};
    const float majorColor[4] = {1, 0, 0, 1};
    gl.glUniform4fv(Uniform("fs_pcs.res_offset"), 1, resOffset);
    gl.glUniform4fv(Uniform("fs_pcs.minor_size_space"), 1, minorSizeSpace);
    gl.glUniform4fv(Uniform("fs_pcs.minor_color"), 1, minorColor);
    gl.glUniform4fv(Uniform("fs_pcs.major_size_space"), 1, majorSizeSpace);
    gl.glUniform4fv(Uniform("fs_pcs.major_color"), 1, majorColor);
    const std::vector<uint8_t> pixels = Draw();
    // p = pixel centre (x + 0.5, 99 - y + 0.5): ceil is x + 1 and 100 - y.
    for (int y = 0; y < kSize; y += 3) {
        for (int x = 0; x < kSize; ++x) {
            // Column 9 has centre 9.5 and ceil 10, a multiple of 10, so it is red; row 0 has
            // centre 99.5 and ceil 100, so the top row is red too.
            const bool major = (x + 1) % 10 == 0 || (100 - y) % 10 == 0;
            const Rgba want = major ? Rgba{1, 0, 0, 1} : Rgba{0, 0, 0, 0};
            ExpectNear(At(pixels, x, y), want, std::to_string(x) + "," + std::to_string(y));
        }
    }
}

TEST_F(BuiltinShaders, TextureCopy) {
    Build(Generate("texture_copy.vert", "GL2"), Generate("texture_copy.frag", "GL2"));
    // Row-major 2x2 RGBA: row 0 red then green, row 1 blue then white with alpha 128, so each
    // quadrant of the window shows one texel.
    const uint8_t texels[16] = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 128};
    Texture("texture0", 0, GL_TEXTURE_2D, 2, 2, texels);
    const std::vector<uint8_t> pixels = Draw();
    // Texture row 0 is at v = 0, the top.
    ExpectNear(At(pixels, 10, 10), {1, 0, 0, 1}, "top left");
    ExpectNear(At(pixels, 90, 10), {0, 1, 0, 1}, "top right");
    ExpectNear(At(pixels, 10, 90), {0, 0, 1, 1}, "bottom left");
    ExpectNear(At(pixels, 90, 90), {1, 1, 1, 128 / 255.0f}, "bottom right");
}

TEST_F(BuiltinShaders, TextureCopyRect) {
    // The white texel is opaque here, unlike in TextureCopy, so the bottom-right check expects
    // alpha 1.
    const uint8_t texels[16] = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255};
    const float size[2] = {2, 2};
    struct Case {
        const char* name;
        std::string vertex;
        std::string fragment;
    } cases[] = {
        {"GL2", Generate("texture_copy.vert", "GL2"), ReadText("texture_copy_rect.gl2.glsl")},
        {"GL3", Generate("texture_copy.vert", "GL3"), ReadText("texture_copy_rect.gl3.glsl")},
    };
    for (const Case& c : cases) {
        Build(c.vertex, c.fragment);
        // Rectangle textures take coordinates in texels rather than 0..1; the hand-written shaders
        // receive the texture size through the size uniform.
        Texture("texture0", 0, GL_TEXTURE_RECTANGLE, 2, 2, texels);
        gl.glUniform2fv(Uniform("size"), 1, size);
        const std::vector<uint8_t> pixels = Draw();
        ExpectNear(At(pixels, 10, 10), {1, 0, 0, 1}, std::string(c.name) + " top left");
        ExpectNear(At(pixels, 90, 90), {1, 1, 1, 1}, std::string(c.name) + " bottom right");
        TearDown();
    }
}

TEST_F(BuiltinShaders, Yuv2Rgb) {
    // Luma and the two chroma values come from 8-bit texels; chroma is centred by subtracting 0.5,
    // giving cu of about -0.108 and cv of about 0.284.
    const float y = 150 / 255.0f, cu = 100 / 255.0f - 0.5f, cv = 200 / 255.0f - 0.5f;
    // These inputs give about r 0.912, g 0.466 and b 0.369, so the clamps against 1 in the check
    // change nothing for them.
    const Rgba want = {y + 1.13983f * cv, y - 0.39465f * cu - 0.58060f * cv, y + 2.03211f * cu, 1.0f};
    struct Case {
        const char* name;
        std::string fragment;
        uint8_t luma[4];
        uint8_t chroma[4];
    } cases[] = {
        {"SPV", Generate("yuv2rgb.frag", "GL2"), {150, 0, 0, 0}, {100, 200, 0, 0}},
        {"GL2", ReadText("yuv2rgb.gl2.glsl"), {0, 0, 0, 150}, {100, 0, 0, 200}},
    };
    for (const Case& c : cases) {
        Build(Generate("texture_copy.vert", "GL2"), c.fragment);
        Texture("texture0", 0, GL_TEXTURE_2D, 1, 1, c.luma);
        Texture("texture1", 1, GL_TEXTURE_2D, 1, 1, c.chroma);
        ExpectNear(At(Draw(), 50, 50), {std::min(want.r, 1.0f), want.g, std::min(want.b, 1.0f), 1.0f}, c.name);
        TearDown();
    }
}

} // namespace
