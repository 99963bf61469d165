/*
 * Tests how the shader resource pack loader and writer behave against fake devices and a captured
 * log. XML is read from text, memory or a file, raw or deflated once or twice, into the
 * `v::Resources` singleton. Each shader resource gets a parameter list, and a per-id map from
 * profile to source text sits beside it in `resources.sources`. Each test starts from reset
 * devices and resources with debug logging, then checks parsed shaders, the log lines and the
 * `Journal` of device calls. Other tests cover reloads, copies, removal and writing a shader back
 * to XML that reads in again unchanged.
 */
#include "render_fakes.h"

#include "v/v_Codec.h"
#include "v/v_Resource.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace MQ_TEST_FILE {

using fakes::Journal;

namespace {

// Every test works on the process-wide `Resources` singleton, so the fixture resets it and the
// fake devices on both sides of each test to keep one test's shaders out of the next.
class ResourcePack : public ::testing::Test {
protected:
    void SetUp() override {
        fakes::ResetDevices();
        fakes::ResetResources();
        // Debug level lets tests see the loader's messages; `Take()` then empties the capture so
        // each test reads only the lines it caused.
        v::GetLogger("v.Resources").setLevel(Poco::Message::PRIO_DEBUG);
        fakes::Capture().Take();
    }
    void TearDown() override {
        fakes::ResetResources();
        fakes::ResetDevices();
        // Puts the logger back to information level so later suites are not flooded with debug
        // output.
        v::GetLogger("v.Resources").setLevel(Poco::Message::PRIO_INFORMATION);
    }

    // `operator[]` inserts an empty map for an unknown id, so tests that must see an id absent use
    // `sources.count` instead of this helper.
    const v::ShaderSourceMap& Sources(const std::string& id) { return resources.sources[id]; }

    // The parameters of a shader as "id|name|type|count" lines.
    std::vector<std::string> Parameters(const std::string& id) {
        // Returns an empty list when the id has no shader resource, so a missing shader and a
        // shader without parameters look the same here. The type is printed as its numeric code,
        // e.g. FLOAT4 gives 8.
        std::vector<std::string> out;
        v::ShaderResource* s = resources.GetShaderResource(id);
        if (!s) return out;
        for (int i = 0; i < s->GetParameterCount(); ++i) {
            const v::ShaderParameterDescriptor* p = s->GetParameter(i);
            out.push_back(p->id + "|" + p->name + "|" + std::to_string(p->type) + "|" +
                          std::to_string(p->elementCount));
        }
        return out;
    }

    // Held as a reference, so the resets in `SetUp` and `TearDown` act on the same object the
    // tests read.
    v::Resources& resources = v::Resources::GetInstance();
    fakes::TempDir dir;
};

// The shared pack. Its vertex shader repeats the id `vs_pcs.mvp`, and the SPV text is split over
// two lines. The fragment shader has a lower-case type keyword and an MTL source with leading
// spaces inside the CDATA.
const char* const kPack = R"(<?xml version='1.0' encoding='UTF-8'?>
<root>
<shader id='v.Test.Vertex' type='VERTEX'>
<parameter id='vs_pcs.mvp' type='FLOAT_MAT44' name='ModelViewProjection Matrix'/>
<parameter id='vs_pcs.tint' type='FLOAT4' name='Tint'/>
<parameter id='vs_pcs.mvp' type='INT1' name='Repeated'/>
<source profile='GL3'><![CDATA[
#version 150
void main() {}
]]></source>
<source profile='SPV'><![CDATA[
AwIjBwAAAQAKAA0A
AQAAAA==
]]></source>
</shader>
<shader id='v.Test.Fragment' type='FRAGMENT'>
<parameter id='texture0' type='SAMPLER' name='Texture'/>
<parameter id='odd' type='float4' name='Lower-case keyword'/>
<source profile='MTL'><![CDATA[  TVRMaGVsbG8=]]></source>
<source profile='DX9'><![CDATA[ps_2_0]]></source>
</shader>
</root>
)";

} // namespace

TEST_F(ResourcePack, ReadsShadersParametersAndSources) {
    // The third vertex parameter reuses an id, so only the first definition is expected to remain
    // and the shader ends up with two parameters.
    resources.LoadResourcesFromText(kPack);

    v::ShaderResource* vs = resources.GetShaderResource("v.Test.Vertex");
    ASSERT_NE(vs, nullptr);
    EXPECT_EQ(vs->GetResourceType(), v::ResourceType::Shader);
    EXPECT_EQ(vs->GetShaderType(), v::ShaderType::Vertex);
    EXPECT_EQ(Parameters("v.Test.Vertex"), (std::vector<std::string>{"vs_pcs.mvp|ModelViewProjection Matrix|11|1",
                                                                       "vs_pcs.tint|Tint|8|1"}));
    // Indexes past the end or below zero give null instead of failing.
    EXPECT_EQ(vs->GetParameter(2), nullptr);
    EXPECT_EQ(vs->GetParameter(-1), nullptr);
    EXPECT_EQ(vs->FindParameter("vs_pcs.tint"), vs->GetParameter(1));
    EXPECT_EQ(vs->FindParameter("missing"), nullptr);

    // Leading white space goes, trailing stays.
    EXPECT_EQ(Sources("v.Test.Vertex").at("GL3"), "#version 150\nvoid main() {}\n");
    const std::string spv = Sources("v.Test.Vertex").at("SPV");
    // The two-line SPV text is expected to decode to 16 bytes, which shows that the line break
    // inside it does not stop the decoding.
    ASSERT_EQ(spv.size(), 16u);
    EXPECT_EQ(spv.substr(0, 4), std::string("\x03\x02\x23\x07", 4));

    ASSERT_NE(resources.GetShaderResource("v.Test.Fragment"), nullptr);
    EXPECT_EQ(resources.GetShaderResource("v.Test.Fragment")->GetShaderType(), v::ShaderType::Fragment);
    // The `float4` keyword does not match because the keywords are case-sensitive, so that
    // parameter gets type code 0 while keeping its id and name.
    EXPECT_EQ(Parameters("v.Test.Fragment"),
              (std::vector<std::string>{"texture0|Texture|12|1", "odd|Lower-case keyword|0|1"}));
    // The leading spaces before the encoded MTL text are dropped before it is decoded.
    EXPECT_EQ(Sources("v.Test.Fragment").at("MTL"), "MTLhello");
    EXPECT_EQ(Sources("v.Test.Fragment").at("DX9"), "ps_2_0");
}

TEST_F(ResourcePack, MetalTextIsDecodedOnlyWithItsMagic) {
    // Entities in ordinary text are resolved by the XML parser, so the MTL source arrives as plain
    // Metal code and is kept verbatim. A GL2 source that is not base64 is also left as written.
    resources.LoadResourcesFromText("<p><shader id='m' type='COMPUTE'>"
                                    "<source profile='MTL'>#include &lt;metal_stdlib&gt;</source>"
                                    "<source profile='GL2'>TVRMx</source></shader></p>");
    EXPECT_EQ(Sources("m").at("MTL"), "#include <metal_stdlib>");
    EXPECT_EQ(Sources("m").at("GL2"), "TVRMx");
}

TEST_F(ResourcePack, AnyRootAndAnyDepth) {
    // Shaders are found under any root name and at any nesting depth. Parameters are still picked
    // up when they sit inside a wrapper element of their shader.
    resources.LoadResourcesFromText("<anything><group><deeper>"
                                    "<shader id='a' type='GEOMETRY'><source profile='GL3'>A</source></shader>"
                                    "</deeper></group>"
                                    "<shader id='b' type='TESS_EVAL'><list><parameter id='p' type='INT2' "
                                    "name='P'/></list></shader></anything>");
    ASSERT_NE(resources.GetShaderResource("a"), nullptr);
    EXPECT_EQ(resources.GetShaderResource("a")->GetShaderType(), v::ShaderType::Geometry);
    EXPECT_EQ(Sources("a").at("GL3"), "A");
    ASSERT_NE(resources.GetShaderResource("b"), nullptr);
    EXPECT_EQ(resources.GetShaderResource("b")->GetShaderType(), v::ShaderType::TessEval);
    EXPECT_EQ(Parameters("b"), (std::vector<std::string>{"p|P|2|1"}));
}

TEST_F(ResourcePack, CompressedOnceOrTwiceFromEverySource) {
    // Compressing the output of `DeflateString` a second time gives a second layer, so the loader
    // is exercised with one and with two layers.
    const std::string once = v::DeflateString(kPack);
    const std::string twice = v::DeflateString(once);
    // A zlib stream with the default window begins with the byte 0x78, which is 'x'. That one
    // leading byte is what the loader has to tell apart from XML text.
    ASSERT_EQ(static_cast<unsigned char>(once[0]), 0x78);
    // The twice-deflated data also starts with 'x', because its outer layer is again a zlib
    // stream.
    ASSERT_EQ(twice[0], 'x');

    struct Case {
        const char* name;
        std::string bytes;
        // Selects which of the three entry points receives the bytes.
        int via; // 0 memory, 1 text, 2 file
    } cases[] = {
        {"plain memory", kPack, 0}, {"once memory", once, 0}, {"twice memory", twice, 0},
        {"once text", once, 1},     {"twice text", twice, 1}, {"plain file", kPack, 2},
        {"once file", once, 2},     {"twice file", twice, 2},
    };
    for (const Case& c : cases) {
        // Each case must start empty; otherwise shaders left by an earlier case would satisfy the
        // checks.
        fakes::ResetResources();
        if (c.via == 0) {
            resources.LoadResourcesFromMemory(c.bytes.data(), c.bytes.size());
        } else if (c.via == 1) {
            resources.LoadResourcesFromText(c.bytes);
        } else {
            const std::string path = dir.File("pack.bin");
            // Binary mode keeps the compressed bytes unchanged. The temporary stream is closed at
            // the end of this statement, so the file is complete before it is loaded.
            std::ofstream(path, std::ios::binary) << c.bytes;
            resources.LoadResourcesFromFile(path);
        }
        EXPECT_NE(resources.GetShaderResource("v.Test.Vertex"), nullptr) << c.name;
        EXPECT_NE(resources.GetShaderResource("v.Test.Fragment"), nullptr) << c.name;
        EXPECT_EQ(Sources("v.Test.Vertex").at("GL3"), "#version 150\nvoid main() {}\n") << c.name;
    }
}

TEST_F(ResourcePack, BrokenInputs) {
    // Not well-formed: nothing of the pack is read.
    resources.LoadResourcesFromText("<root><shader id='early' type='VERTEX'/><broken></root>");
    // The shader named `early` comes before the malformed part but is not registered. The document
    // is therefore parsed as a whole before any element is turned into a resource.
    EXPECT_FALSE(resources.HasResource("early"));
    auto lines = fakes::Capture().Take();
    ASSERT_TRUE(fakes::HasLineStartingWith(lines, "Error parsing XML: '"));
    EXPECT_EQ(lines.back().priority, Poco::Message::PRIO_ERROR);
    EXPECT_EQ(lines.back().source, "v.Resources");

    // An empty buffer is reported as an XML parse error in the log rather than thrown.
    resources.LoadResourcesFromMemory("", 0);
    EXPECT_TRUE(fakes::HasLineStartingWith(fakes::Capture().Take(), "Error parsing XML: '"));

    // A compressed-looking block that does not inflate reaches the caller.
    const std::string bad = "x\x01garbage";
    // Unlike malformed XML, a failed inflate is not caught and logged; the exception reaches the
    // caller from both text and memory loading.
    EXPECT_ANY_THROW(resources.LoadResourcesFromText(bad));
    EXPECT_ANY_THROW(resources.LoadResourcesFromMemory(bad.data(), bad.size()));

    // Elements lacking their key attribute are skipped.
    resources.LoadResourcesFromText("<r><shader type='VERTEX'><source profile='GL3'>x</source></shader>"
                                    "<shader id='s' type='VERTEX'><source>lost</source>"
                                    "<parameter type='INT1' name='no id'/><parameter id='q'/></shader></r>");
    // A shader without an id is not registered under the empty id, and a source without a profile
    // is dropped. A parameter without an id is skipped. A parameter with only an id is kept with
    // an empty name, type 0 and element count 1.
    EXPECT_FALSE(resources.HasResource(""));
    EXPECT_TRUE(Sources("s").empty());
    EXPECT_EQ(Parameters("s"), (std::vector<std::string>{"q||0|1"}));
}

TEST_F(ResourcePack, FileFailures) {
    struct Case {
        std::string path;
        std::string line;
    } cases[] = {
        {dir.File("missing.xml"), "Can't find file: '" + dir.File("missing.xml") + "'"},
        {dir.path, "Can't find file: '" + dir.path + "'"},
    };
    for (const Case& c : cases) {
        resources.LoadResourcesFromFile(c.path);
        // Exactly one matching line per failure, so the message is neither missing nor repeated.
        EXPECT_EQ(fakes::CountLines(fakes::Capture().Take(), c.line), 1) << c.path;
    }
    // Root can read a file whatever its permission bits are, so the unreadable-file case is only
    // meaningful for other users.
    if (geteuid() != 0) {
        const std::string path = dir.File("locked.xml");
        std::ofstream(path) << "<r/>";
        ::chmod(path.c_str(), 0);
        // The file exists but mode 0 denies reading, which produces the separate "Can't read file"
        // message.
        resources.LoadResourcesFromFile(path);
        EXPECT_EQ(fakes::CountLines(fakes::Capture().Take(), "Can't read file: '" + path + "'"), 1);
    }
}

TEST_F(ResourcePack, ReloadReplacesInPlace) {
    fakes::MakeDevice();
    resources.LoadResourcesFromText(kPack);
    v::ShaderResource* before = resources.GetShaderResource("v.Test.Vertex");
    // Clears the device calls made by the first load so that only the reload's calls are counted.
    Journal().clear();

    resources.LoadResourcesFromText("<r><shader id='v.Test.Vertex' type='VERTEX'>"
                                    "<parameter id='other' type='FLOAT1' name='Other'/>"
                                    "<source profile='GL2'>void main() {}</source></shader></r>");
    // A reload of an existing id keeps the same object: the pointer is unchanged. Its parameters
    // and its whole source map are replaced, so GL3 and SPV are gone and only GL2 is left.
    EXPECT_EQ(resources.GetShaderResource("v.Test.Vertex"), before);
    EXPECT_EQ(Parameters("v.Test.Vertex"), (std::vector<std::string>{"other|Other|5|1"}));
    EXPECT_EQ(Sources("v.Test.Vertex").size(), 1u);
    EXPECT_EQ(Sources("v.Test.Vertex").at("GL2"), "void main() {}");
    // At least one release, because the device-side shader built from the old contents must not
    // outlive them.
    EXPECT_GE(fakes::CountJournal("ReleaseShader v.Test.Vertex"), 1);

    // Loading the same pack twice leaves one resource per id with the pack's contents.
    resources.LoadResourcesFromText(kPack);
    resources.LoadResourcesFromText(kPack);
    EXPECT_EQ(resources.GetShaderResource("v.Test.Vertex"), before);
    // Loading the same pack repeatedly never adds entries: there are still two resources, and the
    // duplicate parameter id is dropped again on each load.
    EXPECT_EQ(resources.resources.size(), 2u);
    EXPECT_EQ(Parameters("v.Test.Vertex").size(), 2u);
    // The GL2 source from the previous reload is gone, because a reload replaces the source map
    // rather than merging into it.
    EXPECT_EQ(Sources("v.Test.Vertex").count("GL2"), 0u);
}

TEST_F(ResourcePack, ReloadWithAnotherTypeIsRefused) {
    resources.LoadResourcesFromText(kPack);
    v::ShaderResource* before = resources.GetShaderResource("v.Test.Vertex");
    fakes::Capture().Take();
    resources.LoadResourcesFromText("<r><shader id='v.Test.Vertex' type='FRAGMENT'>"
                                    "<parameter id='x' type='FLOAT1' name='X'/>"
                                    "<source profile='GL3'>new</source></shader>"
                                    "<shader id='after' type='VERTEX'/></r>");
    auto lines = fakes::Capture().Take();
    // A reload whose shader type differs is refused with one log line. The existing resource keeps
    // its type, parameters and sources, and the parse carries on with the next shader.
    EXPECT_EQ(fakes::CountLines(lines, "ReadShaderNode: Shader type differs from existing resource! Bailing reload!"), 1);
    EXPECT_EQ(resources.GetShaderResource("v.Test.Vertex"), before);
    EXPECT_EQ(before->GetShaderType(), v::ShaderType::Vertex);
    EXPECT_EQ(Parameters("v.Test.Vertex").size(), 2u);
    EXPECT_EQ(Sources("v.Test.Vertex").at("GL3"), "#version 150\nvoid main() {}\n");
    // Later shaders of the pack are still read.
    EXPECT_NE(resources.GetShaderResource("after"), nullptr);
}

TEST_F(ResourcePack, SourcesOutliveReleaseAllButNotRemoval) {
    fakes::MakeDevice();
    resources.LoadResourcesFromText(kPack);
    Journal().clear();
    // `ReleaseAll` is a single device call, and it empties the resource map while keeping the
    // source map.
    resources.ReleaseAll();
    EXPECT_EQ(Journal(), (std::vector<std::string>{"ReleaseAll"}));
    EXPECT_TRUE(resources.resources.empty());
    EXPECT_EQ(Sources("v.Test.Vertex").count("SPV"), 1u);

    // A new resource for a known id keeps the other profiles' sources.
    resources.LoadResourcesFromText("<r><shader id='v.Test.Vertex' type='VERTEX'>"
                                    "<source profile='GL3'>replaced</source></shader></r>");
    // With no resource left for the id, the new load merges into the kept sources: GL3 is
    // overwritten and SPV stays. Compare the in-place reload above, which clears the map.
    EXPECT_EQ(Sources("v.Test.Vertex").at("GL3"), "replaced");
    EXPECT_EQ(Sources("v.Test.Vertex").count("SPV"), 1u);

    Journal().clear();
    resources.RemoveResource("v.Test.Vertex");
    // Removal drops the id's sources as well, unlike `ReleaseAll`.
    EXPECT_EQ(resources.sources.count("v.Test.Vertex"), 0u);
    EXPECT_FALSE(resources.HasResource("v.Test.Vertex"));
    EXPECT_EQ(Journal(), (std::vector<std::string>{"ReleaseShader v.Test.Vertex"}));
    resources.RemoveResource("v.Test.Vertex");
    // Removing an id that is already gone makes no further device call.
    EXPECT_EQ(Journal().size(), 1u);
}

TEST_F(ResourcePack, ShaderTakesOverATextureId) {
    fakes::MakeDevice();
    resources.CreateTextureResource("shared", v::PixelFormat::RGBA8, 2, 2, 4, false, 0);
    resources.LoadResourcesFromText("<r><shader id='shared' type='VERTEX'/></r>");
    ASSERT_NE(resources.GetShaderResource("shared"), nullptr);
    // A shader loaded under an id held by a texture takes that id and releases the texture once.
    EXPECT_EQ(fakes::CountJournal("ReleaseTexture shared"), 1);
}

TEST_F(ResourcePack, ParameterChangesReleaseTheGPUShader) {
    fakes::MakeDevice();
    resources.CreateShaderResource("s", v::ShaderType::Vertex);
    // Creating an existing id again is ignored, so the first type, Vertex, remains.
    resources.CreateShaderResource("s", v::ShaderType::Fragment);
    v::ShaderResource* s = resources.GetShaderResource("s");
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->GetShaderType(), v::ShaderType::Vertex);
    EXPECT_EQ(s->GetParameterCount(), 0);

    // Each step records how many `ReleaseShader` calls its change must cause.
    struct Step {
        const char* what;
        std::function<void()> run;
        int releases;
    } steps[] = {
        {"add", [&] { s->AddParameter("a", "A", v::ShaderParameterType::Float1, 1); }, 1},
        {"add again", [&] { s->AddParameter("a", "Other", v::ShaderParameterType::Int1, 3); }, 0},
        {"add second", [&] { s->AddParameter("b", "B", v::ShaderParameterType::Float2, 4); }, 1},
        {"remove missing", [&] { s->RemoveParameter("zz"); }, 0},
        {"remove", [&] { s->RemoveParameter("a"); }, 1},
        {"clear", [&] { s->ClearParameters(); }, 1},
        {"clear empty", [&] { s->ClearParameters(); }, 1},
    };
    // Adding a new id, removing a present id and clearing each release the device shader once;
    // clearing an empty list still releases it. Adding an id that already exists and removing a
    // missing one release nothing.
    for (const Step& step : steps) {
        Journal().clear();
        step.run();
        EXPECT_EQ(fakes::CountJournal("ReleaseShader s"), step.releases) << step.what;
    }

    // Without a device nothing is called.
    fakes::ResetDevices();
    // With no device there is nothing to release, yet the parameter is still added.
    s->AddParameter("c", "C", v::ShaderParameterType::Float3, 1);
    EXPECT_TRUE(Journal().empty());
    EXPECT_EQ(s->FindParameter("c")->elementCount, 1);
}

TEST_F(ResourcePack, CopyShaderResource) {
    fakes::MakeDevice();
    resources.LoadResourcesFromText(kPack);
    Journal().clear();

    // Copying to a new id creates a separate resource with the same type, parameters and sources,
    // and makes no device calls.
    resources.CopyShaderResource("v.Test.Vertex", "copy");
    v::ShaderResource* copy = resources.GetShaderResource("copy");
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy, resources.GetShaderResource("v.Test.Vertex"));
    EXPECT_EQ(copy->GetShaderType(), v::ShaderType::Vertex);
    EXPECT_EQ(Parameters("copy"), Parameters("v.Test.Vertex"));
    EXPECT_EQ(Sources("copy"), Sources("v.Test.Vertex"));
    EXPECT_TRUE(Journal().empty());

    // Into an existing shader: its own type stays, its parameters and sources are replaced.
    resources.CreateShaderResource("frag", v::ShaderType::Fragment);
    // Gives the target a profile that the copy source lacks, so the equality check below proves
    // the target's old sources were replaced, not merged.
    resources.sources["frag"]["ES3"] = "old";
    resources.CopyShaderResource("v.Test.Vertex", "frag");
    // Copying onto an existing shader keeps the target's own type, Fragment.
    EXPECT_EQ(resources.GetShaderResource("frag")->GetShaderType(), v::ShaderType::Fragment);
    EXPECT_EQ(Parameters("frag"), Parameters("v.Test.Vertex"));
    EXPECT_EQ(Sources("frag"), Sources("v.Test.Vertex"));

    // Onto itself nothing is lost.
    const auto before = Sources("v.Test.Vertex");
    // Copying a shader onto itself must not clear its data before reading it.
    resources.CopyShaderResource("v.Test.Vertex", "v.Test.Vertex");
    EXPECT_EQ(Sources("v.Test.Vertex"), before);
    EXPECT_EQ(Parameters("v.Test.Vertex").size(), 2u);

    // Absent source, or a texture in the way: nothing happens.
    resources.CopyShaderResource("absent", "x");
    // A missing copy source creates nothing under the target id.
    EXPECT_FALSE(resources.HasResource("x"));
    resources.CreateTextureResource("tex", v::PixelFormat::RGBA8, 1, 1, 4, false, 0);
    // A texture under the target id blocks the copy: no shader and no sources are created for it,
    // and no device call is made.
    resources.CopyShaderResource("v.Test.Vertex", "tex");
    EXPECT_EQ(resources.GetShaderResource("tex"), nullptr);
    EXPECT_EQ(resources.sources.count("tex"), 0u);
    EXPECT_TRUE(Journal().empty());
}

TEST_F(ResourcePack, KeywordTables) {
    const char* shaderNames[] = {"UNKNOWN", "VERTEX", "TESS_CONTROL", "TESS_EVAL", "GEOMETRY", "FRAGMENT", "COMPUTE"};
    // Starts at 1 because UNKNOWN maps to code 0, the same result as an unrecognised name.
    for (int i = 1; i < 7; ++i) EXPECT_EQ(v::ShaderTypeFromName(shaderNames[i]), i);
    const char* parameterNames[] = {"INT1", "INT2", "INT3", "INT4", "FLOAT1", "FLOAT2", "FLOAT3",
                                    "FLOAT4", "FLOAT_MAT22", "FLOAT_MAT33", "FLOAT_MAT44", "SAMPLER", "IMAGE"};
    // Byte sizes that the test expects for codes 1 to 13: 4 bytes per scalar component (int or
    // float), so 16, 36 and 64 for the 2x2, 3x3 and 4x4 float matrices, and 4 each for sampler and
    // image.
    const int sizes[] = {4, 8, 12, 16, 4, 8, 12, 16, 16, 36, 64, 4, 4};
    for (int i = 0; i < 13; ++i) {
        EXPECT_EQ(v::ShaderParameterTypeFromName(parameterNames[i]), i + 1);
        EXPECT_EQ(v::GetShaderParameterTypeSize(i + 1), sizes[i]);
    }
    // Matching is exact: lower case, a trailing space and the literal UNKNOWN all give 0.
    for (const char* other : {"", "vertex", "VERTEX ", "UNKNOWN"}) EXPECT_EQ(v::ShaderTypeFromName(other), 0) << other;
    for (const char* other : {"", "int1", "FLOAT"}) EXPECT_EQ(v::ShaderParameterTypeFromName(other), 0) << other;
    // Codes outside 1 to 13 give size 0.
    EXPECT_EQ(v::GetShaderParameterTypeSize(0), 0);
    EXPECT_EQ(v::GetShaderParameterTypeSize(14), 0);
}

TEST_F(ResourcePack, WriteShaderXMLForm) {
    resources.CreateTextureResource("tex", v::PixelFormat::RGBA8, 1, 1, 4, false, 0);
    // An id that is not a shader, or is absent, gives an empty string.
    EXPECT_EQ(resources.WriteShaderXML("tex"), "");
    EXPECT_EQ(resources.WriteShaderXML("absent"), "");

    resources.CreateShaderResource("empty", v::ShaderType::Compute);
    // The output is a fragment starting with a newline, with one element per line and no root
    // element.
    EXPECT_EQ(resources.WriteShaderXML("empty"), "\n<shader id='empty' type='COMPUTE'>\n</shader>\n");

    resources.CreateShaderResource("full", v::ShaderType::Fragment);
    v::ShaderResource* full = resources.GetShaderResource("full");
    // The element count 4 is not written, since parameter elements carry only id, type and name.
    full->AddParameter("texture0", "Texture", v::ShaderParameterType::Sampler, 4);
    full->AddParameter("fs.color", "Color", v::ShaderParameterType::Float4, 1);
    resources.sources["full"]["GL3"] = "void main() {}\n";
    EXPECT_EQ(resources.WriteShaderXML("full"),
              "\n<shader id='full' type='FRAGMENT'>\n"
              "<parameter id='texture0' type='SAMPLER' name='Texture'/>\n"
              "<parameter id='fs.color' type='FLOAT4' name='Color'/>\n"
              "<source profile='GL3'><![CDATA[void main() {}\n]]></source>\n"
              "</shader>\n");

    resources.sources["full"].clear();
    // Binary bytes are written as base64 inside CDATA. The expected text is the encoding of these
    // six bytes, zero bytes included.
    resources.sources["full"]["SPV"] = std::string("\x03\x02\x23\x07\x00\x01", 6);
    const std::string spv = resources.WriteShaderXML("full");
    EXPECT_NE(spv.find("<source profile='SPV'><![CDATA[AwIjBwAB]]></source>\n"), std::string::npos) << spv;
}

TEST_F(ResourcePack, WriteShaderXMLRoundTrip) {
    std::string binary;
    // 300 bytes stepping by 7 and wrapping cover zero bytes and values that are not valid text.
    for (int i = 0; i < 300; ++i) binary += static_cast<char>(i * 7);
    struct Case {
        const char* name;
        std::string id;
        std::string parameterName;
        std::string profile;
        std::string text;
    } cases[] = {
        {"plain", "v.Plain", "Matrix", "GL3", "#version 150\nvoid main() {}\n"},
        {"cdata end", "v.Cdata", "N", "GL2", "a]]>b ]]]]> ]]>]]>end]]>"},
        {"quote and ampersand", "v.Q'&\"<>", "Tom's & Jerry's <\"name\">", "ES3", "x < y && z > 0"},
        {"carriage returns", "v.CR", "line\tone\nline two\r", "GL3", "line one\r\nline two\r"},
        {"binary", "v.Spv", "S", "SPV", binary},
    };
    // Each case writes one shader, wraps it in a root element, resets and parses it again, then
    // expects the same type, parameters and source.
    for (const Case& c : cases) {
        fakes::ResetResources();
        resources.CreateShaderResource(c.id, v::ShaderType::Vertex);
        resources.GetShaderResource(c.id)->AddParameter("p.one", c.parameterName, v::ShaderParameterType::FloatMat33, 1);
        // The parameter id carries an ampersand and quotes, so attribute escaping is checked on
        // ids as well as on names.
        resources.GetShaderResource(c.id)->AddParameter("p&'two'", "Two", v::ShaderParameterType::Image, 1);
        resources.sources[c.id][c.profile] = c.text;
        // `WriteShaderXML` returns only the shader element, so a declaration and a root element
        // are added around it before parsing.
        const std::string xml = "<?xml version='1.0' encoding='UTF-8'?>\n<root>" + resources.WriteShaderXML(c.id) + "</root>";

        fakes::ResetResources();
        fakes::Capture().Take();
        resources.LoadResourcesFromText(xml);
        EXPECT_FALSE(fakes::HasLineStartingWith(fakes::Capture().Take(), "Error parsing XML")) << c.name << "\n" << xml;
        v::ShaderResource* s = resources.GetShaderResource(c.id);
        ASSERT_NE(s, nullptr) << c.name << "\n" << xml;
        EXPECT_EQ(s->GetShaderType(), v::ShaderType::Vertex) << c.name;
        // FLOAT_MAT33 reads back as 10 and IMAGE as 13. The count comes back as 1 from the XML,
        // the same value both parameters were added with.
        EXPECT_EQ(Parameters(c.id), (std::vector<std::string>{"p.one|" + c.parameterName + "|10|1", "p&'two'|Two|13|1"}))
            << c.name;
        ASSERT_EQ(Sources(c.id).size(), 1u) << c.name;
        // XML parsers turn CR LF into LF in text and replace tabs and line breaks in attribute
        // values with spaces. An exact match therefore shows the writer escapes these, and it
        // likewise splits any "]]>" inside CDATA.
        EXPECT_EQ(Sources(c.id).at(c.profile), c.text) << c.name << "\n" << xml;
    }
}

}  // namespace MQ_TEST_FILE
