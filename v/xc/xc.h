#pragma once

// Shader cross-compiler: GLSL (Vulkan style) to SPIR-V with glslang, and SPIR-V to the shading
// language of a target profile with SPIRV-Cross.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace xc {

// Stage codes of the functions below.
enum Stage {
    kStageVertex = 1,
    kStageFragment = 2,
    kStageGeometry = 3,
    kStageTessControl = 4,
    kStageTessEvaluation = 5,
    kStageCompute = 6,
};

// Sets up and releases glslang's process state.
void InitializeProcess();
void FinalizeProcess();

// Calls InitializeProcess on construction and FinalizeProcess on destruction.
class ProcessGuard {
public:
    ProcessGuard();
    ~ProcessGuard();
    ProcessGuard(const ProcessGuard&) = delete;
    ProcessGuard& operator=(const ProcessGuard&) = delete;
};

// Creates the process-wide guard on the first call (thread-safe); it is destroyed at exit.
void EnsureProcessInitialized();

// Whether the source parses (default version 100, not forward-compatible, no message options).
// log receives the stage's info log.
bool ValidateShader(int stage, const std::string& source, std::string& log);

// Sources and logs in the order vertex, fragment, geometry, tessellation control, tessellation
// evaluation, compute; empty sources are skipped. Links only when every non-empty source parsed.
bool ValidateProgram(const std::string (&sources)[6], std::string (&logs)[6], std::string& programLog);

// Compiles one stage to SPIR-V (SPIR-V and Vulkan rules). On failure log holds the info log of
// the failing step; on success it holds the generator's messages (usually empty).
bool CompileToSPIRV(int stage, const std::string& source, std::vector<uint32_t>& spirv, std::string& log);

// SPIR-V to target source. Errors of SPIRV-Cross are thrown as spirv_cross::CompilerError.
class SPIRVCross {
public:
    static SPIRVCross& GetInstance();

    // profile: "DX9", "V", "GL2", "GL3", "GL4", "ES2", "ES3", "CPP" or "MTL"; any other gives "".
    // version 0 selects the profile's default.
    std::string Compile(const std::vector<uint32_t>& spirv, const std::string& profile,
                        bool rewritePushConstants, int version);
};

// Turns a push-constant block ("struct PushConstants" with its "uniform PushConstants name;")
// into plain uniforms named name_member, and name.member accesses into name_member.
std::string RewritePushConstants(const std::string& source);

// Stage inputs and outputs by location; sampled images by the number that ends their name
// (-1 when there is none).
std::map<std::string, int> ReflectParameters(const std::vector<uint32_t>& spirv);

} // namespace xc
