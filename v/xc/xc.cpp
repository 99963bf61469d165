/*
 * Shader tooling. glslang checks GLSL stages and programs and compiles a stage to SPIR-V, and
 * SPIRV-Cross turns SPIR-V into GLSL, GLSL ES, HLSL, MSL or C++ according to a profile string, or
 * reflects locations from it. glslang must be initialized for the process before any validate or
 * compile call. EnsureProcessInitialized does this once, and its static guard finalizes glslang at
 * exit.
 */
#include "xc/xc.h"

#include <glslang/Public/ResourceLimits.h>
#include <glslang/Public/ShaderLang.h>
#include <glslang/SPIRV/GlslangToSpv.h>
#include <glslang/SPIRV/Logger.h>

#include <spirv_cross/spirv_cpp.hpp>
#include <spirv_cross/spirv_cross.hpp>
#include <spirv_cross/spirv_glsl.hpp>
#include <spirv_cross/spirv_hlsl.hpp>
#include <spirv_cross/spirv_msl.hpp>

#include <Poco/NumberParser.h>
#include <Poco/RegularExpression.h>
#include <Poco/StringTokenizer.h>

#include <cctype>
#include <memory>

namespace xc {

namespace {

// Maps this library's stage codes to glslang languages. Any other code returns false and leaves
// lang unset.
bool ToLanguage(int stage, EShLanguage& lang) {
    switch (stage) {
    case kStageVertex: lang = EShLangVertex; return true;
    case kStageFragment: lang = EShLangFragment; return true;
    case kStageGeometry: lang = EShLangGeometry; return true;
    case kStageTessControl: lang = EShLangTessControl; return true;
    case kStageTessEvaluation: lang = EShLangTessEvaluation; return true;
    case kStageCompute: lang = EShLangCompute; return true;
    default: return false;
    }
}

// glslang indexes its tables by stage, so a code without a stage never reaches it.
std::string UnknownStageLog(int stage) {
    return "ERROR: unknown shader stage " + std::to_string(stage) + "\n";
}

// The version glslang assumes for a source without a #version line.
const int kDefaultVersion = 100;

// The number that ends name, or -1.
int TrailingNumber(const std::string& name) {
    // Scans back over trailing digits: "tex12" starts at 3 and gives 12, and "tex" gives -1.
    // Digits too large for an int fail to parse and also give -1.
    std::string::size_type start = name.size();
    while (start > 0 && std::isdigit(static_cast<unsigned char>(name[start - 1]))) {
        --start;
    }
    if (start == name.size()) {
        return -1;
    }
    int value = -1;
    if (!Poco::NumberParser::tryParse(name.substr(start), value)) {
        return -1;
    }
    return value;
}

std::string CompileGLSL(std::vector<uint32_t> spirv, int version, bool es, bool enable420pack) {
    spirv_cross::CompilerGLSL compiler(std::move(spirv));
    spirv_cross::CompilerGLSL::Options options = compiler.get_common_options();
    options.version = static_cast<uint32_t>(version);
    options.es = es;
    // This option is only ever switched off here; otherwise the SPIRV-Cross default stays.
    if (!enable420pack) {
        options.enable_420pack_extension = false;
    }
    compiler.set_common_options(options);
    return compiler.compile();
}

std::string CompileHLSL(std::vector<uint32_t> spirv, int shaderModel) {
    spirv_cross::CompilerHLSL compiler(std::move(spirv));
    spirv_cross::CompilerHLSL::Options options = compiler.get_hlsl_options();
    options.shader_model = static_cast<uint32_t>(shaderModel);
    // Lets a shader that writes point size still compile, with the write dropped, since HLSL has
    // no such output.
    options.point_size_compat = true;
    compiler.set_hlsl_options(options);
    return compiler.compile();
}

std::string CompileMSL(std::vector<uint32_t> spirv) {
    spirv_cross::CompilerMSL compiler(std::move(spirv));
    spirv_cross::ShaderResources resources = compiler.get_shader_resources();
    // A sampled image whose name ends in n moves to set 1, binding n+1, and gets Metal texture and
    // sampler slot n for the fragment stage, so "tex0" gets binding 1, texture 0 and sampler 0.
    // Images without a trailing number keep their own decorations.
    for (const spirv_cross::Resource& image : resources.sampled_images) {
        int n = TrailingNumber(image.name);
        if (n < 0) {
            continue;
        }
        compiler.set_decoration(image.id, spv::DecorationDescriptorSet, 1);
        compiler.set_decoration(image.id, spv::DecorationBinding, static_cast<uint32_t>(n + 1));
        spirv_cross::MSLResourceBinding binding;
        binding.stage = spv::ExecutionModelFragment;
        binding.desc_set = 1;
        binding.binding = static_cast<uint32_t>(n + 1);
        binding.msl_buffer = 0;
        binding.msl_texture = static_cast<uint32_t>(n);
        binding.msl_sampler = static_cast<uint32_t>(n);
        compiler.add_msl_resource_binding(binding);
    }
    for (const spirv_cross::Resource& block : resources.push_constant_buffers) {
        const spirv_cross::SPIRType& type = compiler.get_type(block.base_type_id);
        for (uint32_t i = 0; i < static_cast<uint32_t>(type.member_types.size()); ++i) {
            // Removes the Offset decoration from every member of each push constant block before
            // MSL output.
            compiler.unset_member_decoration(block.base_type_id, i, spv::DecorationOffset);
        }
    }
    return compiler.compile();
}

} // namespace

void InitializeProcess() {
    glslang::InitializeProcess();
}

void FinalizeProcess() {
    glslang::FinalizeProcess();
}

ProcessGuard::ProcessGuard() {
    InitializeProcess();
}

ProcessGuard::~ProcessGuard() {
    FinalizeProcess();
}

void EnsureProcessInitialized() {
    // This function-local static is constructed on the first call only and destroyed at program
    // exit, which is when glslang is finalized.
    static ProcessGuard guard;
    (void)guard;
}

bool ValidateShader(int stage, const std::string& source, std::string& log) {
    EShLanguage lang;
    if (!ToLanguage(stage, lang)) {
        log = UnknownStageLog(stage);
        return false;
    }
    glslang::TShader shader(lang);
    const char* text = source.c_str();
    shader.setStrings(&text, 1);
    // Parses only and does not link, so mismatches between stages are not found here. The info log
    // is returned whether or not parsing worked.
    bool ok = shader.parse(GetDefaultResources(), kDefaultVersion, false, EShMsgDefault);
    log = shader.getInfoLog();
    return ok;
}

// sources and logs are indexed in kStages order. An empty source skips its stage and leaves that
// stage's log untouched.
bool ValidateProgram(const std::string (&sources)[6], std::string (&logs)[6], std::string& programLog) {
    static const int kStages[6] = {kStageVertex, kStageFragment, kStageGeometry,
                                   kStageTessControl, kStageTessEvaluation, kStageCompute};
    // The shaders outlive the program that refers to them.
    std::unique_ptr<glslang::TShader> shaders[6];
    // Declared after the shaders, so it is destroyed before them.
    glslang::TProgram program;
    bool allParsed = true;
    for (int i = 0; i < 6; ++i) {
        if (sources[i].empty()) {
            continue;
        }
        EShLanguage lang = EShLangVertex;
        // The result is not needed, since every code in kStages has a language.
        ToLanguage(kStages[i], lang);
        shaders[i].reset(new glslang::TShader(lang));
        const char* text = sources[i].c_str();
        shaders[i]->setStrings(&text, 1);
        bool ok = shaders[i]->parse(GetDefaultResources(), kDefaultVersion, false, EShMsgDefault);
        if (ok) {
            program.addShader(shaders[i].get());
        } else {
            // A failed stage is left out of the program and linking is skipped below, so
            // programLog keeps its old contents.
            allParsed = false;
        }
        logs[i] = shaders[i]->getInfoLog();
    }
    if (!allParsed) {
        return false;
    }
    bool linked = program.link(EShMsgDefault);
    programLog = program.getInfoLog();
    return linked;
}

bool CompileToSPIRV(int stage, const std::string& source, std::vector<uint32_t>& spirv, std::string& log) {
    EShLanguage lang;
    if (!ToLanguage(stage, lang)) {
        log = UnknownStageLog(stage);
        return false;
    }
    // Generates SPIR-V with Vulkan semantics, and the same rules govern both parse and link.
    const EShMessages messages = static_cast<EShMessages>(EShMsgSpvRules | EShMsgVulkanRules);
    glslang::TShader shader(lang);
    const char* text = source.c_str();
    shader.setStrings(&text, 1);
    if (!shader.parse(GetDefaultResources(), kDefaultVersion, false, messages)) {
        log = shader.getInfoLog();
        return false;
    }
    glslang::TProgram program;
    program.addShader(&shader);
    if (!program.link(messages)) {
        log = program.getInfoLog();
        return false;
    }
    spv::SpvBuildLogger logger;
    std::vector<unsigned int> words;
    // Converts the linked stage's intermediate. On success the log holds the SPIR-V builder's
    // messages, which may be empty.
    glslang::GlslangToSpv(*program.getIntermediate(lang), words, &logger);
    // Copies the words across, converting unsigned int to uint32_t.
    spirv.assign(words.begin(), words.end());
    log = logger.getAllMessages();
    return true;
}

SPIRVCross& SPIRVCross::GetInstance() {
    // Created on the first call, and C++ makes that initialization thread-safe.
    static SPIRVCross instance;
    return instance;
}

std::string SPIRVCross::Compile(const std::vector<uint32_t>& spirv, const std::string& profile,
                                bool rewritePushConstants, int version) {
    // A version of 0 picks each profile's default: "GL3" gives GLSL 150 without 420pack, "ES3"
    // gives 300 es and "DX9" gives shader model 30. "CPP" and "MTL" ignore the version, and an
    // unknown profile returns an empty string.
    if (profile == "DX9") {
        return CompileHLSL(spirv, version != 0 ? version : 30);
    }
    if (profile == "V") {
        return CompileGLSL(spirv, version != 0 ? version : 420, false, true);
    }
    if (profile == "GL2") {
        return CompileGLSL(spirv, version != 0 ? version : 120, false, false);
    }
    if (profile == "GL3") {
        return CompileGLSL(spirv, version != 0 ? version : 150, false, false);
    }
    if (profile == "GL4") {
        return CompileGLSL(spirv, version != 0 ? version : 410, false, true);
    }
    if (profile == "ES2" || profile == "ES3") {
        const int defaultVersion = profile == "ES2" ? 100 : 300;
        std::string text = CompileGLSL(spirv, version != 0 ? version : defaultVersion, true, true);
        // Within Compile, only the ES profiles apply RewritePushConstants.
        return rewritePushConstants ? RewritePushConstants(text) : text;
    }
    if (profile == "CPP") {
        spirv_cross::CompilerCPP compiler(spirv);
        return compiler.compile();
    }
    if (profile == "MTL") {
        return CompileMSL(spirv);
    }
    return std::string();
}

// For "uniform PushConstants pc;" with struct member "highp vec4 color;", the instance name is pc
// and the declaration is erased. The member becomes "uniform highp vec4 pc_color;", and every
// "pc." becomes "pc_".
std::string RewritePushConstants(const std::string& source) {
    std::string text = source;

    Poco::RegularExpression declaration("uniform PushConstants (.+);");
    Poco::RegularExpression::MatchVec found;
    // Without a declaration the text comes back unchanged.
    if (declaration.match(text, 0, found) == 0 || found.size() < 2) {
        return text;
    }
    const std::string name = text.substr(found[1].offset, found[1].length);
    text.erase(found[0].offset, found[0].length);

    Poco::RegularExpression block("struct PushConstants.*{(.+)};", Poco::RegularExpression::RE_DOTALL);
    Poco::RegularExpression::MatchVec blockFound;
    if (block.match(text, 0, blockFound) > 0 && blockFound.size() >= 2) {
        const std::string members = text.substr(blockFound[1].offset, blockFound[1].length);
        Poco::StringTokenizer pieces(members, "\n",
                                     Poco::StringTokenizer::TOK_TRIM | Poco::StringTokenizer::TOK_IGNORE_EMPTY);
        // The greedy groups split at the last space, so qualifiers and type stay in $1 and the
        // member name lands in $2.
        Poco::RegularExpression member("(.+) (.+);");
        std::string uniforms;
        for (const std::string& piece : pieces) {
            std::string rewritten = piece;
            if (member.subst(rewritten, "uniform $1 " + name + "_$2;\n") > 0) {
                uniforms += rewritten;
            } else {
                uniforms += piece;
            }
        }
        // RE_NO_VARS keeps any $ in the built text from being read as a group reference.
        block.subst(text, uniforms, Poco::RegularExpression::RE_NO_VARS);
    }

    // The instance name followed by a literal dot.
    std::string quoted;
    for (char c : name) {
        // Backslash-escapes anything other than letters, digits and underscore so that the name
        // matches literally.
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_') {
            quoted += '\\';
        }
        quoted += c;
    }
    Poco::RegularExpression access(quoted + "\\.");
    // Every access through the instance name is rewritten, even when no struct block was found.
    access.subst(text, name + "_", Poco::RegularExpression::RE_GLOBAL | Poco::RegularExpression::RE_NO_VARS);
    return text;
}

std::map<std::string, int> ReflectParameters(const std::vector<uint32_t>& spirv) {
    spirv_cross::Compiler compiler(spirv);
    spirv_cross::ShaderResources resources = compiler.get_shader_resources();
    std::map<std::string, int> result;
    for (const spirv_cross::Resource& r : resources.stage_inputs) {
        // Inputs and outputs are keyed by their Location decoration; a name that is both an input
        // and an output keeps the output's location, which is written later.
        result[r.name] = static_cast<int>(compiler.get_decoration(r.id, spv::DecorationLocation));
    }
    for (const spirv_cross::Resource& r : resources.stage_outputs) {
        result[r.name] = static_cast<int>(compiler.get_decoration(r.id, spv::DecorationLocation));
    }
    for (const spirv_cross::Resource& r : resources.sampled_images) {
        // Sampled images are keyed by their trailing number, the same one CompileMSL uses for
        // slots, or -1 when the name has none.
        result[r.name] = TrailingNumber(r.name);
    }
    return result;
}

} // namespace xc
