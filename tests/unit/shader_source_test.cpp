/*
 * Tests how Resources stores shader texts per profile key and derives missing ones. Front-end "V"
 * text is compiled once into SPIR-V kept under "SPV". SPIR-V is turned into text for a profile and
 * cached under "<profile>-<version>", where the version is the current device's shadingversion
 * property, or 0 with no device. Hand-written keys take precedence, GL2 text also serves ES2, and
 * failures are logged; a failed compile leaves an empty "SPV" entry. A fake back-end registered as
 * "SOURCE-TEST" lets each test pick the device name and version, and captured log lines show
 * whether work was redone. The last test loads the built-in pack and checks each shader's
 * parameters, profiles and generated texts.
 */
#include "v/v_BuiltinResourcePack.h"
#include "v/v_RenderDevice.h"
#include "v/v_Resource.h"
#include "v/v_ShaderParameters.h"
#include "xc/xc.h"

#include "render_fakes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace MQ_TEST_FILE {

namespace {

// A back-end, disabled unless a test turns it on, whose device has the name and shading version
// the test wants.
class SourceDeviceFactory : public v::FactoryBase<v::RenderDevice> {
public:
    // Gives a device only while enabled, so the back-end exists for a test only after Device turns
    // it on; a negative version leaves out the shadingversion property.
    v::RenderDevice* Create() override {
        if (!enabled) return nullptr;
        auto* device = new fakes::FakeDevice(name);
        if (version >= 0) device->properties["shadingversion"] = version;
        return device;
    }
    bool enabled = false;
    std::string name = "GL3";
    int version = 150;
};

// The factory is created and entered in the render device factory map on the first call only, then
// kept for the rest of the process.
SourceDeviceFactory& SourceFactory() {
    static SourceDeviceFactory* factory = [] {
        auto* f = new SourceDeviceFactory();
        v::GetRenderDeviceFactoryMap()["SOURCE-TEST"] = f;
        return f;
    }();
    return *factory;
}

// Compiles GLSL for the given stage and packs the SPIR-V words into a byte string, four bytes per
// word, which is the form stored under "SPV"; on failure the compile log is attached to the test
// failure.
std::string Spirv(int stage, const char* source) {
    xc::EnsureProcessInitialized();
    std::vector<uint32_t> words;
    std::string log;
    EXPECT_TRUE(xc::CompileToSPIRV(stage, source, words, log)) << log;
    return std::string(reinterpret_cast<const char*>(words.data()), words.size() * 4);
}

const char* const kFragmentA = R"(#version 410
layout(location = 0) out vec4 fragColor;
void main() { fragColor = vec4(0.25); }
)";
const char* const kFragmentB = R"(#version 410
layout(location = 0) out vec4 fragColor;
void main() { fragColor = vec4(0.75); }
)";

class ShaderSource : public ::testing::Test {
protected:
    // Take drains log lines left by earlier tests. The Resources logger is raised to debug so that
    // the "Generating" and "Compiling" lines are captured.
    void SetUp() override {
        fakes::ResetResources();
        fakes::ResetDevices();
        fakes::Capture().Take();
        v::GetLogger("v.Resources").setLevel(Poco::Message::PRIO_DEBUG);
        r.CreateShaderResource("s", v::ShaderType::Fragment);
    }
    void TearDown() override {
        // Restoring the level and disabling the factory keeps these settings out of later tests.
        v::GetLogger("v.Resources").setLevel(Poco::Message::PRIO_INFORMATION);
        SourceFactory().enabled = false;
        fakes::ResetResources();
        fakes::ResetDevices();
    }

    // Makes the current device with that name and version (-1: no version property).
    v::RenderDevice* Device(const std::string& name, int version) {
        // The old default device is released first, so the create call builds a new one with the
        // new name and version.
        v::RenderDevice::ReleaseDefaultRenderDevice();
        SourceFactory().enabled = true;
        SourceFactory().name = name;
        SourceFactory().version = version;
        v::RenderDevice* device = v::RenderDevice::CreateDefaultRenderDevice("SOURCE-TEST");
        EXPECT_NE(device, nullptr);
        return device;
    }

    // Take returns and clears the captured lines, so each call yields only what was logged since
    // the last one.
    std::vector<fakes::LogLine> Lines() { return fakes::Capture().Take(); }

    v::Resources& r = v::Resources::GetInstance();
};

TEST_F(ShaderSource, SpirvIsGeneratedOnceAndCached) {
    Device("GL3", 150);
    r.SetShaderSourceById("s", Spirv(xc::kStageFragment, kFragmentA), "SPV");
    // Drops the lines logged so far, so the count below covers only the generation.
    Lines();
    const std::string first = r.GetShaderSourceForProfile("s", "GL3");
    EXPECT_EQ(first.compare(0, 12, "#version 150"), 0) << first;
    std::vector<fakes::LogLine> lines = Lines();
    EXPECT_EQ(fakes::CountLines(lines, "Generating source for [s]: SPV -> GL3 (150)"), 1);
    // The cache key joins the profile and the device version: GL3 at 150 gives "GL3-150".
    EXPECT_EQ(r.sources["s"]["GL3-150"], first);

    // The second lookup is served from the cache and logs nothing.
    EXPECT_EQ(r.GetShaderSourceForProfile("s", "GL3"), first);
    EXPECT_TRUE(Lines().empty());

    // An empty profile is the device's name.
    EXPECT_EQ(r.GetShaderSource(r.GetShaderResource("s"), ""), first);
}

TEST_F(ShaderSource, HandWrittenCacheKeyWinsOnItsVersionOnly) {
    r.SetShaderSourceById("s", Spirv(xc::kStageFragment, kFragmentA), "SPV");
    // A hand-written "GL3-150" is used only while the device reports 150; at 330 the key "GL3-330"
    // is missing, so text is generated from the SPIR-V.
    r.SetShaderSourceById("s", "hand-written", "GL3-150");
    Device("GL3", 150);
    EXPECT_EQ(r.GetShaderSourceForProfile("s", "GL3"), "hand-written");
    Device("GL3", 330);
    const std::string generated = r.GetShaderSourceForProfile("s", "GL3");
    EXPECT_EQ(generated.compare(0, 12, "#version 330"), 0) << generated;
}

TEST_F(ShaderSource, Gl2DoublesForEs2) {
    Device("GL3", 150);
    // Text set for ES2 is stored under GL2, the only profile listed, and both names return it.
    r.SetShaderSourceById("s", "gl2 text", "ES2");
    EXPECT_EQ(r.GetShaderSourceProfiles("s"), std::vector<std::string>{"GL2"});
    EXPECT_EQ(r.GetShaderSourceForProfile("s", "ES2"), "gl2 text");
    EXPECT_EQ(r.GetShaderSourceForProfile("s", "GL2"), "gl2 text");
    Lines();
    // With no GL3 text and no SPIR-V to generate from, the result is empty and one "No source
    // found" line is logged.
    EXPECT_EQ(r.GetShaderSourceForProfile("s", "GL3"), "");
    EXPECT_EQ(fakes::CountLines(Lines(), "No source found for Profile/Shader: ['GL3'/'s']"), 1);
    EXPECT_TRUE(r.GetShaderSourceProfiles("absent").empty());
}

TEST_F(ShaderSource, FrontEndSourceIsCompiledOnce) {
    Device("GL3", 150);
    r.SetShaderSourceById("s", kFragmentA, "V");
    Lines();
    // The first request for "SPV" compiles the "V" text and caches the result.
    const std::string spv = r.GetShaderSourceForProfile("s", "SPV");
    ASSERT_GE(spv.size(), 20u);
    // The first word is the SPIR-V magic number.
    EXPECT_EQ(*reinterpret_cast<const uint32_t*>(spv.data()), 0x07230203u);
    EXPECT_EQ(fakes::CountLines(Lines(), "Compiling [s]: V -> SPV"), 1);
    EXPECT_EQ(r.sources["s"]["SPV"], spv);

    const std::string gl3 = r.GetShaderSourceForProfile("s", "GL3");
    EXPECT_NE(gl3.find("0.25"), std::string::npos) << gl3;
    // Generating GL3 text reuses the cached SPIR-V without compiling again.
    EXPECT_EQ(fakes::CountLines(Lines(), "Compiling [s]: V -> SPV"), 0);
}

TEST_F(ShaderSource, FailedFrontEndCompileIsNotRetried) {
    Device("GL3", 150);
    r.SetShaderSourceById("s", "this is not GLSL", "V");
    Lines();
    EXPECT_EQ(r.GetShaderSourceForProfile("s", "GL3"), "");
    std::vector<fakes::LogLine> lines = Lines();
    EXPECT_EQ(fakes::CountLines(lines, "Compiling [s]: V -> SPV"), 1);
    EXPECT_EQ(fakes::CountLines(lines, "No source found for Profile/Shader: ['GL3'/'s']"), 1);
    // The failed compile leaves an empty "SPV" entry, which is what stops the second lookup below
    // from compiling again.
    EXPECT_EQ(r.sources["s"].count("SPV"), 1u);
    EXPECT_EQ(r.sources["s"]["SPV"], "");

    EXPECT_EQ(r.GetShaderSourceForProfile("s", "GL3"), "");
    lines = Lines();
    EXPECT_EQ(fakes::CountLines(lines, "Compiling [s]: V -> SPV"), 0);
    EXPECT_EQ(fakes::CountLines(lines, "No source found for Profile/Shader: ['GL3'/'s']"), 1);

    // A "V" source without a shader resource of that id is not compiled.
    r.SetShaderSourceById("orphan", kFragmentA, "V");
    // An id with no shader resource keeps its "V" text, but it is never compiled and no "SPV"
    // entry appears.
    EXPECT_EQ(r.GetShaderSourceForProfile("orphan", "GL3"), "");
    EXPECT_EQ(r.sources["orphan"].count("SPV"), 0u);
}

TEST_F(ShaderSource, GeneratorErrorsAreLoggedAndNotCached) {
    Device("GL3", 150);
    // Four words that begin like a SPIR-V header but are not a usable module make the generator
    // fail.
    const uint32_t junk[4] = {0x07230203u, 0x00010000u, 0, 5};
    r.SetShaderSourceById("s", std::string(reinterpret_cast<const char*>(junk), sizeof(junk)), "SPV");
    Lines();
    EXPECT_EQ(r.GetShaderSourceForProfile("s", "GL3"), "");
    std::vector<fakes::LogLine> lines = Lines();
    EXPECT_TRUE(fakes::HasLineStartingWith(lines, "Error in xc::SPIRVCross::Compile: '"));
    EXPECT_EQ(fakes::CountLines(lines, "No source found for Profile/Shader: ['GL3'/'s']"), 1);
    // The failure leaves no "GL3-150" entry, so a later lookup will try again.
    EXPECT_EQ(r.sources["s"].count("GL3-150"), 0u);

    // A profile the generator does not know gives no source and caches nothing.
    r.SetShaderSourceById("s", Spirv(xc::kStageFragment, kFragmentA), "SPV");
    // A profile the generator does not know gives empty text, and nothing is cached under
    // "XYZ-150".
    EXPECT_EQ(r.GetShaderSourceForProfile("s", "XYZ"), "");
    EXPECT_EQ(r.sources["s"].count("XYZ-150"), 0u);
}

TEST_F(ShaderSource, NewInputDropsGeneratedSourcesOnly) {
    Device("GL3", 150);
    r.SetShaderSourceById("s", Spirv(xc::kStageFragment, kFragmentA), "SPV");
    r.SetShaderSourceById("s", "hand-written es3", "ES3-300");
    EXPECT_NE(r.GetShaderSourceForProfile("s", "GL3").find("0.25"), std::string::npos);

    // New SPIR-V drops the generated "GL3-150", so the next lookup regenerates with 0.75, while
    // the hand-written "ES3-300" survives.
    r.SetShaderSourceById("s", Spirv(xc::kStageFragment, kFragmentB), "SPV");
    EXPECT_NE(r.GetShaderSourceForProfile("s", "GL3").find("0.75"), std::string::npos);
    EXPECT_EQ(r.sources["s"]["ES3-300"], "hand-written es3");

    // The same through "V": the SPIR-V compiled from the old text goes too.
    r.CreateShaderResource("w", v::ShaderType::Fragment);
    r.SetShaderSourceById("w", kFragmentA, "V");
    EXPECT_NE(r.GetShaderSourceForProfile("w", "GL3").find("0.25"), std::string::npos);
    r.SetShaderSourceById("w", kFragmentB, "V");
    // New "V" text also drops the SPIR-V compiled from the old text.
    EXPECT_EQ(r.sources["w"].count("SPV"), 0u);
    EXPECT_NE(r.GetShaderSourceForProfile("w", "GL3").find("0.75"), std::string::npos);

    // A cache key written by hand after generation is kept.
    r.SetShaderSourceById("w", "by hand", "GL3-150");
    // "GL3-150" was set by hand after the last generation, so new "V" input keeps it.
    r.SetShaderSourceById("w", kFragmentA, "V");
    EXPECT_EQ(r.GetShaderSourceForProfile("w", "GL3"), "by hand");
}

TEST_F(ShaderSource, SetShaderSourceReleasesTheGpuShader) {
    v::ShaderResource* shader = r.GetShaderResource("s");
    // Without a device the text is stored under the given profile, and there is no device to
    // notify.
    v::Resources::SetShaderSource(shader, "text", "GL3");  // no device: nothing to tell
    EXPECT_EQ(r.sources["s"]["GL3"], "text");

    Device("GL2", 120);
    fakes::Journal().clear();
    // An empty profile becomes the device name GL2, and the device is told once to release its
    // compiled shader "s".
    v::Resources::SetShaderSource(shader, "gl2", "");
    EXPECT_EQ(r.sources["s"]["GL2"], "gl2");
    EXPECT_EQ(fakes::CountJournal("ReleaseShader s"), 1);
}

TEST_F(ShaderSource, WithoutDeviceTheVersionIsZero) {
    r.SetShaderSourceById("s", Spirv(xc::kStageFragment, kFragmentA), "SPV");
    // With no device the version is 0, so the text is generated for ES3 and cached as "ES3-0".
    const std::string text = r.GetShaderSourceForProfile("s", "ES3");
    EXPECT_EQ(text.compare(0, 15, "#version 300 es"), 0) << text;
    EXPECT_EQ(r.sources["s"]["ES3-0"], text);
    // A device without a shadingversion property also gives version 0, so the same text comes
    // back.
    Device("ES3", -1);
    EXPECT_EQ(r.GetShaderSourceForProfile("s", "ES3"), text);
}

TEST(BuiltinPack, LoadsTwelveShadersWithTheirParameters) {
    fakes::ResetResources();
    fakes::ResetDevices();
    ASSERT_GT(v::GetBuiltinResourcePackSize(), 0u);
    EXPECT_EQ(v::GetBuiltinResourcePack()[0], 0x78);
    v::Resources& r = v::Resources::GetInstance();
    // Loads the built-in pack into an emptied resource set.
    r.LoadResourcesFromMemory(v::GetBuiltinResourcePack(), v::GetBuiltinResourcePackSize());

    using T = v::ShaderParameterType;
    struct Param {
        const char* id;
        int32_t type;
        const char* name;
    };
    struct Shader {
        const char* id;
        int32_t type;
        std::vector<Param> params;
        std::vector<std::string> profiles;
    };
    // Descriptors shared by several shaders: the vertex shaders' matrix and the fragment shaders'
    // first sampler.
    const Param mvp = {"vs_pcs.mvp", T::FloatMat44, "ModelViewProjection Matrix"};
    const Param tex = {"texture0", T::Sampler, "Texture"};
    const std::vector<Shader> shaders = {
        {"v.Internal.G2D.Shader.Vertex", v::ShaderType::Vertex, {mvp}, {"SPV"}},
        {"v.Internal.G2D.Shader.Fragment", v::ShaderType::Fragment, {tex}, {"GL3-150", "SPV"}},
        {"v.Internal.G2D.Shader.Fragment.Image", v::ShaderType::Fragment, {tex}, {"SPV"}},
        {"v.Internal.G2D.Shader.Fragment.Image.Depth", v::ShaderType::Fragment, {tex}, {"SPV"}},
        {"v.Internal.G2D.Shader.Fragment.Image.Alpha", v::ShaderType::Fragment, {tex}, {"SPV"}},
        {"v.Internal.G2D.Shader.Fragment.ColorSpace", v::ShaderType::Fragment, {}, {"SPV"}},
        {"v.Internal.G2D.Shader.Fragment.CheckerBoard", v::ShaderType::Fragment,
         {{"fs_pcs.res_size", T::Float3, "Resolution (x,y) and square size (z)"}}, {"SPV"}},
        {"v.Internal.G2D.Shader.Fragment.Grid", v::ShaderType::Fragment,
         {{"fs_pcs.res_offset", T::Float4, "Resolution (x,y) and top-left grid offset (z,w)"},
          {"fs_pcs.minor_size_space", T::Float4, "Minor grid line size (x,y) and spacing (z,w)"},
          {"fs_pcs.minor_color", T::Float4, "Minor grid line color"},
          {"fs_pcs.major_size_space", T::Float4, "Grid line size (x,y) and spacing (z,w)"},
          {"fs_pcs.major_color", T::Float4, "Major grid line color"}},
         {"SPV"}},
        {"v.Internal.TextureUtil.Shader.Vertex.Copy", v::ShaderType::Vertex, {mvp}, {"SPV"}},
        {"v.Internal.TextureUtil.Shader.Fragment.Copy", v::ShaderType::Fragment, {tex}, {"SPV"}},
        {"v.Internal.TextureUtil.Shader.Fragment.CopyRect", v::ShaderType::Fragment,
         {tex, {"size", T::Float2, ""}}, {"GL2", "GL3"}},
        {"v.Internal.AVPlayer.Shader.Fragment.YUV2RGB", v::ShaderType::Fragment,
         {tex, {"texture1", T::Sampler, "Texture"}}, {"GL2", "SPV"}},
    };
    // The resource count matching the list means the pack holds these twelve shaders and nothing
    // else.
    EXPECT_EQ(r.resources.size(), shaders.size());
    for (const Shader& expected : shaders) {
        SCOPED_TRACE(expected.id);
        v::ShaderResource* shader = r.GetShaderResource(expected.id);
        ASSERT_NE(shader, nullptr);
        EXPECT_EQ(shader->GetShaderType(), expected.type);
        // Parameters are compared by index, so their order must also match.
        ASSERT_EQ(shader->GetParameterCount(), static_cast<int>(expected.params.size()));
        for (size_t i = 0; i < expected.params.size(); ++i) {
            const v::ShaderParameterDescriptor* d = shader->GetParameter(static_cast<int>(i));
            EXPECT_EQ(d->id, expected.params[i].id);
            EXPECT_EQ(d->type, expected.params[i].type);
            EXPECT_EQ(d->name, expected.params[i].name);
            EXPECT_EQ(d->elementCount, 1);
        }
        std::vector<std::string> profiles = r.GetShaderSourceProfiles(expected.id);
        // Sorted, so the comparison does not depend on the order in which profiles are listed.
        std::sort(profiles.begin(), profiles.end());
        EXPECT_EQ(profiles, expected.profiles);

        // Shaders with no SPIR-V, such as CopyRect with only GL2 and GL3 texts, skip the
        // generation checks.
        if (r.sources[expected.id].count("SPV") == 0) continue;
        const std::string& spv = r.sources[expected.id]["SPV"];
        ASSERT_GE(spv.size(), 20u);
        EXPECT_EQ(*reinterpret_cast<const uint32_t*>(spv.data()), 0x07230203u);
        EXPECT_EQ(*reinterpret_cast<const uint32_t*>(spv.data() + 4), 0x00010000u);  // SPIR-V 1.0
        const struct {
            const char* profile;
            const char* version;
        } targets[] = {{"ES2", "#version 100"}, {"ES3", "#version 300 es"}, {"GL2", "#version 120"},
                       {"GL3", "#version 150"}};
        for (const auto& target : targets) {
            const std::string text = r.GetShaderSourceForProfile(expected.id, target.profile);
            // Hand-written ES2 text is stored under GL2, so that is the key to look for.
            const std::string hand = std::string(target.profile) == "ES2" ? "GL2" : target.profile;
            if (r.sources[expected.id].count(hand) != 0) {
                // A hand-written text for this back-end wins.
                EXPECT_EQ(text, r.sources[expected.id][hand]);
                continue;
            }
            // Generated text must begin with the target's version line, for example "#version 300
            // es" for ES3.
            EXPECT_EQ(text.compare(0, std::strlen(target.version), target.version), 0)
                << target.profile << "\n" << text;
            // Parameters keep their names in the generated text.
            for (const Param& p : expected.params) {
                const std::string member = p.id;
                // Keeps the part after the first dot: "fs_pcs.minor_color" gives "minor_color". An
                // id with no dot, such as "texture0", has find return npos, and npos + 1 wraps to
                // 0, so the whole id is used.
                const std::string field = member.substr(member.find('.') + 1);
                EXPECT_NE(text.find(field), std::string::npos) << target.profile << " " << p.id;
            }
        }
    }
    // Clears the pack's resources so they do not leak into later tests.
    fakes::ResetResources();
}

} // namespace

}  // namespace MQ_TEST_FILE
