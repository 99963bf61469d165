/*
 * Unit tests drive the shader tool chain end to end: GLSL source goes through xc::CompileToSPIRV
 * into SPIR-V words, and those words go through the SPIRVCross singleton's Compile to text for a
 * named profile. The fixture's SetUp calls xc::EnsureProcessInitialized before each fixture test.
 * Its Compile helper records a failed compile as a non-fatal expectation that carries the log. The
 * XcRewrite tests use plain TEST without the fixture and check RewritePushConstants on
 * hand-written text alone. Further tests cover ValidateShader, ValidateProgram and
 * ReflectParameters.
 */
#include "xc/xc.h"

#include <spirv_cross/spirv_common.hpp>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace MQ_TEST_FILE {

namespace {

// Version 410 vertex shader with a push-constant block of type PushConstants and instance vs_pcs.
// The ES2 rewrite test looks for exactly these two names in its output.
const char* const kVertex = R"(#version 410
layout(push_constant) uniform PushConstants { mat4 mvp; } vs_pcs;
layout(location = 0) in vec4 a_position;
layout(location = 1) in vec4 a_color;
layout(location = 2) in vec2 a_texcoord;
layout(location = 0) out vec4 v_color;
layout(location = 1) out vec2 v_texcoord;
void main() {
    v_color = a_color / 255.0;
    v_texcoord = a_texcoord;
    gl_Position = vs_pcs.mvp * a_position;
}
)";

// Version 420 fragment shader with texture0 at set 0, binding 0. The Metal test checks the index
// that this name gets, and the binding test expects binding = 0 to survive only on profile V.
const char* const kFragment = R"(#version 420
layout(set = 0, binding = 0) uniform sampler2D texture0;
layout(location = 0) in vec4 v_color;
layout(location = 1) in vec2 v_texcoord;
layout(location = 0) out vec4 fragColor;
void main() {
    fragColor = v_color * texture(texture0, v_texcoord);
}
)";

// Uses what only a fragment stage has.
const char* const kFragmentOnly = R"(#version 410
layout(location = 0) out vec4 fragColor;
void main() {
    fragColor = gl_FragCoord;
}
)";

// The first word of every SPIR-V module. Tests check it to tell a real module from empty output,
// and BrokenSpirvThrows puts it in front of junk words.
const uint32_t kSpirvMagic = 0x07230203u;

class Xc : public ::testing::Test {
protected:
    void SetUp() override { xc::EnsureProcessInitialized(); }

    // EXPECT_TRUE is used because ASSERT_* needs a void function. A failure is recorded together
    // with the log, and the test goes on with whatever words came back.
    static std::vector<uint32_t> Compile(int stage, const char* source) {
        std::vector<uint32_t> words;
        std::string log;
        EXPECT_TRUE(xc::CompileToSPIRV(stage, source, words, log)) << log;
        return words;
    }

    // Returns the text up to the first line feed; with no line feed, find gives npos and substr
    // returns the whole text. For example, "#version 150\nvoid" gives "#version 150".
    static std::string FirstLine(const std::string& text) { return text.substr(0, text.find('\n')); }
};

TEST_F(Xc, CompileToSPIRVGivesAModule) {
    std::vector<uint32_t> words;
    // The log starts as "stale" so that the check below proves a successful compile empties it
    // rather than leaving it as it was.
    std::string log = "stale";
    ASSERT_TRUE(xc::CompileToSPIRV(xc::kStageVertex, kVertex, words, log));
    ASSERT_GT(words.size(), 5u);
    EXPECT_EQ(words[0], kSpirvMagic);
    EXPECT_EQ(log, "");

    // The vector is cleared first, so words[0] cannot pass the check with the vertex module's
    // first word if the compile appends.
    words.clear();
    ASSERT_TRUE(xc::CompileToSPIRV(xc::kStageFragment, kFragment, words, log));
    EXPECT_EQ(words[0], kSpirvMagic);
}

TEST_F(Xc, CompileToSPIRVWithWrongOrUnknownStageFails) {
    // Vertex is a real stage that rejects gl_FragCoord, and 0, 7 and -1 are not stages at all.
    // Every case must fail, leave words empty and put ERROR in the log.
    for (int stage : {static_cast<int>(xc::kStageVertex), 0, 7, -1}) {
        std::vector<uint32_t> words;
        std::string log;
        EXPECT_FALSE(xc::CompileToSPIRV(stage, kFragmentOnly, words, log)) << stage;
        EXPECT_TRUE(words.empty()) << stage;
        EXPECT_NE(log.find("ERROR"), std::string::npos) << stage << ": " << log;
    }
    // glslang names the variable the vertex stage does not have.
    std::vector<uint32_t> words;
    std::string log;
    EXPECT_FALSE(xc::CompileToSPIRV(xc::kStageVertex, kFragmentOnly, words, log));
    EXPECT_NE(log.find("gl_FragCoord"), std::string::npos) << log;
}

TEST_F(Xc, ProfileTableSelectsTargetAndVersion) {
    const std::vector<uint32_t> vs = Compile(xc::kStageVertex, kVertex);
    const std::vector<uint32_t> fs = Compile(xc::kStageFragment, kFragment);
    // A version of 0 picks the profile's default GLSL version, and a non-zero one overrides it:
    // GL3 with 330 gives "#version 330". ES profiles end in " es".
    struct Case {
        const char* profile;
        int version;
        const char* firstLine;
    } cases[] = {
        {"GL3", 0, "#version 150"}, {"GL3", 330, "#version 330"}, {"GL2", 0, "#version 120"},
        {"GL4", 0, "#version 410"}, {"V", 0, "#version 420"},     {"ES2", 0, "#version 100"},
        {"ES3", 0, "#version 300 es"}, {"ES3", 310, "#version 310 es"},
    };
    for (const Case& c : cases) {
        // The same expected first line must hold for the vertex module and for the fragment
        // module.
        for (const auto* words : {&vs, &fs}) {
            std::string text = xc::SPIRVCross::GetInstance().Compile(*words, c.profile, false, c.version);
            EXPECT_EQ(FirstLine(text), c.firstLine) << c.profile << " " << c.version;
        }
    }
}

TEST_F(Xc, ProfilesOutsideTheTableGiveNothing) {
    const std::vector<uint32_t> vs = Compile(xc::kStageVertex, kVertex);
    // Profile names match exactly. Lower-case gl3, unknown names and the empty string all give an
    // empty string rather than an exception.
    for (const char* profile : {"", "gl3", "GL5", "SPV", "ES31", "DX11"}) {
        EXPECT_EQ(xc::SPIRVCross::GetInstance().Compile(vs, profile, false, 0), "") << profile;
    }
}

TEST_F(Xc, OtherTargetsProduceTheirLanguage) {
    const std::vector<uint32_t> fs = Compile(xc::kStageFragment, kFragment);
    xc::SPIRVCross& cross = xc::SPIRVCross::GetInstance();

    const std::string hlsl = cross.Compile(fs, "DX9", false, 0);
    EXPECT_NE(hlsl.find("COLOR0"), std::string::npos) << hlsl;  // shader model 3 output semantic

    const std::string msl = cross.Compile(fs, "MTL", false, 0);
    EXPECT_NE(msl.find("#include <metal_stdlib>"), std::string::npos) << msl;
    // texture0 ends in 0: Metal texture and sampler index 0.
    EXPECT_NE(msl.find("texture0 [[texture(0)]]"), std::string::npos) << msl;
    // The sampler takes the texture's name with Smplr appended, and gets the same index as the
    // texture.
    EXPECT_NE(msl.find("texture0Smplr [[sampler(0)]]"), std::string::npos) << msl;

    // This only checks that the CPP target produces some text; what that text says is not pinned.
    EXPECT_FALSE(cross.Compile(fs, "CPP", false, 0).empty());
}

// Binding layout qualifiers arrive with GLSL 420, so the GL2 (120) and GL3 (150) outputs must drop
// binding, while V (420) keeps binding = 0.
TEST_F(Xc, DesktopProfilesBelow420EmitNoBindings) {
    const std::vector<uint32_t> fs = Compile(xc::kStageFragment, kFragment);
    xc::SPIRVCross& cross = xc::SPIRVCross::GetInstance();
    EXPECT_EQ(cross.Compile(fs, "GL2", false, 0).find("binding"), std::string::npos);
    EXPECT_EQ(cross.Compile(fs, "GL3", false, 0).find("binding"), std::string::npos);
    EXPECT_NE(cross.Compile(fs, "V", false, 0).find("binding = 0"), std::string::npos);
}

// The test only requires that cross-compiling a vertex shader that writes gl_PointSize to DX9 does
// not throw; the output text is not checked.
TEST_F(Xc, HlslAcceptsPointSize) {
    const char* source = R"(#version 410
layout(location = 0) in vec4 a_position;
void main() { gl_PointSize = 3.0; gl_Position = a_position; }
)";
    const std::vector<uint32_t> vs = Compile(xc::kStageVertex, source);
    EXPECT_NO_THROW(xc::SPIRVCross::GetInstance().Compile(vs, "DX9", false, 0));
}

TEST_F(Xc, BrokenSpirvThrows) {
    // These four words are shorter than a SPIR-V header. SPIRV-Cross reports that by throwing
    // CompilerError rather than by returning empty text.
    const std::vector<uint32_t> junk = {kSpirvMagic, 1, 2, 3};
    EXPECT_THROW(xc::SPIRVCross::GetInstance().Compile(junk, "GL3", false, 0), spirv_cross::CompilerError);
}

// With the flag false, ES2 output keeps the struct-typed uniform. With the flag true, the block
// goes away and each member becomes its own uniform named instance_member, with every access
// rewritten to match.
TEST_F(Xc, Es2RewriteFlagTurnsPushConstantsIntoUniforms) {
    const std::vector<uint32_t> vs = Compile(xc::kStageVertex, kVertex);
    xc::SPIRVCross& cross = xc::SPIRVCross::GetInstance();
    const std::string plain = cross.Compile(vs, "ES2", false, 0);
    EXPECT_NE(plain.find("uniform PushConstants vs_pcs;"), std::string::npos) << plain;
    EXPECT_NE(plain.find("vs_pcs.mvp"), std::string::npos) << plain;

    const std::string rewritten = cross.Compile(vs, "ES2", true, 0);
    EXPECT_EQ(rewritten.find("PushConstants"), std::string::npos) << rewritten;
    EXPECT_NE(rewritten.find("uniform mat4 vs_pcs_mvp;"), std::string::npos) << rewritten;
    EXPECT_NE(rewritten.find("vs_pcs_mvp * "), std::string::npos) << rewritten;
}

// Without a uniform declaration of a PushConstants instance, the struct alone is left as it is,
// and empty input gives empty output.
TEST(XcRewrite, TextWithoutBlockIsUnchanged) {
    const std::string text = "struct PushConstants\n{\n    mat4 mvp;\n};\nvoid main() { pc.mvp; }\n";
    EXPECT_EQ(xc::RewritePushConstants(text), text);
    EXPECT_EQ(xc::RewritePushConstants(""), "");
}

TEST(XcRewrite, BlockBecomesUniforms) {
    const std::string text =
        "#version 100\n"
        "struct PushConstants\n{\n    mat4 mvp;\n    vec4 tint;\n};\n\n"
        "uniform PushConstants pc;\n\n"
        "void main()\n{\n    gl_Position = pc.mvp * pc.tint;\n}\n";
    const std::string out = xc::RewritePushConstants(text);
    // The struct and the instance declaration are removed, and the members become uniform lines in
    // their order. Blank lines are left where the removed text was.
    EXPECT_EQ(out,
              "#version 100\n"
              "uniform mat4 pc_mvp;\nuniform vec4 pc_tint;\n\n\n\n\n"
              "void main()\n{\n    gl_Position = pc_mvp * pc_tint;\n}\n");
}

// Only pc followed by a dot is replaced. pcx, which shares the prefix, and a bare pc passed to
// vec4 stay as they are.
TEST(XcRewrite, OnlyNameFollowedByDotIsRewritten) {
    const std::string text =
        "struct PushConstants\n{\n    vec4 tint;\n};\n"
        "uniform PushConstants pc;\n"
        "uniform vec4 pcx;\n"
        "void main()\n{\n    gl_FragColor = pc.tint + pcx + vec4(pc);\n}\n";
    const std::string out = xc::RewritePushConstants(text);
    EXPECT_NE(out.find("uniform vec4 pcx;"), std::string::npos) << out;
    EXPECT_NE(out.find("pc_tint + pcx + vec4(pc)"), std::string::npos) << out;
}

TEST(XcRewrite, PieceWithoutDeclarationIsKeptWithoutLineFeed) {
    const std::string text = "struct PushConstants\n{\n    mat4 mvp;\n  // note\n};\nuniform PushConstants pc;\n";
    // A struct body line that declares no member, here a comment, is kept among the uniforms with
    // its leading spaces trimmed.
    EXPECT_EQ(xc::RewritePushConstants(text), "uniform mat4 pc_mvp;\n// note\n\n");
}

// An unknown identifier fails with its name in the log, and stage 0 fails with a non-empty log.
TEST_F(Xc, ValidateShader) {
    std::string log;
    EXPECT_TRUE(xc::ValidateShader(xc::kStageFragment, "void main() { gl_FragColor = vec4(1.0); }", log)) << log;
    EXPECT_FALSE(xc::ValidateShader(xc::kStageFragment, "void main() { gl_FragColor = nope; }", log));
    EXPECT_NE(log.find("nope"), std::string::npos) << log;
    EXPECT_FALSE(xc::ValidateShader(0, "void main() {}", log));
    EXPECT_FALSE(log.empty());
}

TEST_F(Xc, ValidateProgram) {
    const std::string vs = "attribute vec4 p; varying vec4 c; void main() { c = p; gl_Position = p; }";
    const std::string fs = "precision mediump float; varying vec4 c; void main() { gl_FragColor = c; }";
    {
        // The vertex and fragment sources fill the first two of six slots. The test shows that
        // empty slots leave their log entries as they were, for example logs[2] stays "g", and
        // that a successful link writes programLog.
        std::string sources[6] = {vs, fs, "", "", "", ""};
        std::string logs[6] = {"", "", "g", "tc", "te", "c"};
        std::string programLog = "untouched";
        EXPECT_TRUE(xc::ValidateProgram(sources, logs, programLog)) << programLog;
        EXPECT_NE(programLog, "untouched");
        EXPECT_EQ(logs[2], "g");
        EXPECT_EQ(logs[5], "c");
    }
    {
        // When a stage fails to compile, its own log names the error and programLog stays
        // untouched, so nothing is reported from a link.
        std::string sources[6] = {vs, "void main() { gl_FragColor = broken; }", "", "", "", ""};
        std::string logs[6];
        std::string programLog = "untouched";
        EXPECT_FALSE(xc::ValidateProgram(sources, logs, programLog));
        EXPECT_NE(logs[1].find("broken"), std::string::npos) << logs[1];
        EXPECT_EQ(programLog, "untouched");
    }
}

TEST_F(Xc, ReflectParameters) {
    const char* source = R"(#version 420
layout(set = 0, binding = 0) uniform sampler2D texture0;
layout(set = 0, binding = 1) uniform sampler2D texture12;
layout(set = 0, binding = 2) uniform sampler2D lut;
layout(location = 1) in vec2 v_texcoord;
layout(location = 0) out vec4 fragColor;
void main() {
    fragColor = texture(texture0, v_texcoord) + texture(texture12, v_texcoord) + texture(lut, v_texcoord);
}
)";
    // A sampler whose name ends in digits maps to that number (texture12 gives 12, although its
    // binding is 1). A sampler without digits maps to -1, and stage inputs and outputs map to
    // their location.
    const std::map<std::string, int> params = xc::ReflectParameters(Compile(xc::kStageFragment, source));
    const std::map<std::string, int> expected = {
        {"texture0", 0}, {"texture12", 12}, {"lut", -1}, {"v_texcoord", 1}, {"fragColor", 0}};
    EXPECT_EQ(params, expected);
}

} // namespace

}  // namespace MQ_TEST_FILE
