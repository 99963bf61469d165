/*
 * Looks up, generates and replaces the per-profile source texts kept for each shader id. A request
 * first tries the stored text for the profile, then the key made of profile and shading version.
 * Failing those, it translates a stored SPIR-V blob, or a front-end "V" source compiled to SPIR-V,
 * into text for the profile. Generated entries are also recorded in generatedSources, so a later
 * change to the SPV or V input can remove them from sources.
 */
#include "v/v_Resource.h"

#include "v/v_Log.h"
#include "v/v_RenderDevice.h"
#include "v/v_ShaderParameters.h"
#include "xc/xc.h"

#include <Poco/Format.h>

#include <cstring>
#include <exception>

namespace v {

namespace {

// Shader type code to the cross-compiler's stage code; 0 when there is none.
int CompilerStage(int32_t shaderType) {
    switch (shaderType) {
    case ShaderType::Vertex: return xc::kStageVertex;
    case ShaderType::TessControl: return xc::kStageTessControl;
    case ShaderType::TessEval: return xc::kStageTessEvaluation;
    case ShaderType::Geometry: return xc::kStageGeometry;
    case ShaderType::Fragment: return xc::kStageFragment;
    case ShaderType::Compute: return xc::kStageCompute;
    default: return 0;
    }
}

// Reads the default device's "shadingversion" property; no device, no property or a value that
// fails to convert all give 0.
int ShadingVersion(const RenderDevice* device) {
    if (!device) {
        return 0;
    }
    auto it = device->properties.find("shadingversion");
    if (it == device->properties.end()) {
        return 0;
    }
    try {
        return it->second.convert<int>();
    } catch (const std::exception&) {
        return 0;
    }
}

// A trailing remainder of fewer than four bytes is dropped.
std::vector<uint32_t> BytesToWords(const std::string& bytes) {
    // Whole 32-bit words are copied in host byte order; for example, 10 bytes give 2 words and the
    // last 2 bytes are lost.
    std::vector<uint32_t> words(bytes.size() / 4);
    if (!words.empty()) {
        std::memcpy(words.data(), bytes.data(), words.size() * 4);
    }
    return words;
}

std::string WordsToBytes(const std::vector<uint32_t>& words) {
    return std::string(reinterpret_cast<const char*>(words.data()), words.size() * 4);
}

// Empty means the default device's name; "ES2" sources live under "GL2".
std::string NormaliseProfile(const std::string& profile) {
    if (profile.empty()) {
        RenderDevice* device = RenderDevice::GetDefaultRenderDevice(true);
        return device ? device->name : profile;
    }
    if (profile == "ES2") {
        return "GL2";
    }
    return profile;
}

} // namespace

std::string Resources::GetShaderSourceForProfile(const std::string& shaderId, const std::string& requestedProfile) {
    RenderDevice* device = RenderDevice::GetDefaultRenderDevice(true);
    std::string profile = requestedProfile;
    // With no device, an empty profile stays empty and only matches an entry stored under the
    // empty key.
    if (profile.empty() && device) {
        profile = device->name;
    }
    const int version = ShadingVersion(device);

    auto entry = sources.find(shaderId);
    if (entry != sources.end()) {
        ShaderSourceMap& table = entry->second;
        auto it = table.find(profile);
        if (it != table.end()) {
            return it->second;
        }
        // ES2 falls back to the GL2 text, matching how NormaliseProfile files ES2 sources.
        if (profile == "ES2") {
            it = table.find("GL2");
            if (it != table.end()) {
                return it->second;
            }
        }
        // Translations are keyed by profile and version, so profile "GL3" at version 150 gives
        // "GL3-150", and each version gets its own entry.
        const std::string key = profile + "-" + std::to_string(version);
        it = table.find(key);
        if (it != table.end()) {
            return it->second;
        }

        std::vector<uint32_t> words;
        auto spv = table.find("SPV");
        auto front = table.find("V");
        // A stored SPV entry wins over compiling the front-end source. An empty SPV entry, as a
        // failed compile leaves, yields no words and therefore no translation.
        if (spv != table.end()) {
            words = BytesToWords(spv->second);
        } else if (front != table.end()) {
            V_LOG_DEBUG(logger, Poco::format("Compiling [%s]: V -> SPV", shaderId));
            const ShaderResource* shader = GetShaderResource(shaderId);
            if (shader) {
                const std::string text = front->second;
                xc::EnsureProcessInitialized();
                std::string log;
                xc::CompileToSPIRV(CompilerStage(shader->GetShaderType()), text, words, log);
                // Stored even when empty, so a failed compile is not retried.
                const std::string bytes = WordsToBytes(words);
                table["SPV"] = bytes;
                // Recording it here lets SetShaderSourceById remove it when a new V or SPV input
                // arrives.
                generatedSources[shaderId]["SPV"] = bytes;
                // A request for SPV itself ends here, and any other profile goes on to
                // translation.
                if (profile == "SPV") {
                    return bytes;
                }
            }
        }

        if (!words.empty()) {
            V_LOG_DEBUG(logger, Poco::format("Generating source for [%s]: SPV -> %s (%?d)", shaderId, profile, version));
            try {
                // An exception from the translator is logged and falls through to the not-found
                // error, which returns an empty result.
                std::string text = xc::SPIRVCross::GetInstance().Compile(words, profile, false, version);
                // An empty text (a profile the generator does not know) counts as no source.
                if (!text.empty()) {
                    table[key] = text;
                    generatedSources[shaderId][key] = text;
                    return text;
                }
            } catch (const std::exception& e) {
                V_LOG_ERROR(logger, Poco::format("Error in xc::SPIRVCross::Compile: '%s'", std::string(e.what())));
            }
        }
    }
    // Reached for an unknown shader id and after every failed step above.
    V_LOG_ERROR(logger, Poco::format("No source found for Profile/Shader: ['%s'/'%s']", profile, shaderId));
    return std::string();
}

std::string Resources::GetShaderSource(const ShaderResource* shader, const std::string& profile) {
    if (!shader) {
        return std::string();
    }
    return GetInstance().GetShaderSourceForProfile(shader->GetId(), profile);
}

void Resources::SetShaderSourceById(const std::string& shaderId, const std::string& text, const std::string& profile) {
    // Stored under the normalised key, so an ES2 text lands under GL2 and an empty profile under
    // the default device's name.
    const std::string key = NormaliseProfile(profile);
    ShaderSourceMap& table = sources[shaderId];
    auto generated = generatedSources.find(shaderId);
    if (generated != generatedSources.end()) {
        if (key == "SPV" || key == "V") {
            // Sources made from the old input would hide the new one; entries that were replaced
            // by hand since (other text) stay.
            for (const auto& made : generated->second) {
                auto it = table.find(made.first);
                if (it != table.end() && it->second == made.second) {
                    table.erase(it);
                }
            }
            generatedSources.erase(generated);
        } else {
            // Setting any other profile only stops tracking that key as generated, so a later
            // input change will not erase the text set here.
            generated->second.erase(key);
        }
    }
    table[key] = text;
}

void Resources::SetShaderSource(ShaderResource* shader, const std::string& text, const std::string& profile) {
    if (!shader) {
        return;
    }
    GetInstance().SetShaderSourceById(shader->GetId(), text, profile);
    // The default device, when one is returned, is told to release the shader once its text has
    // changed.
    if (RenderDevice* device = RenderDevice::GetDefaultRenderDevice(false)) {
        device->ReleaseShader(shader);
    }
}

std::vector<std::string> Resources::GetShaderSourceProfiles(const std::string& shaderId) const {
    std::vector<std::string> profiles;
    auto entry = sources.find(shaderId);
    if (entry != sources.end()) {
        // Lists every key, stored or generated alike, in the table's iteration order.
        for (const auto& source : entry->second) {
            profiles.push_back(source.first);
        }
    }
    return profiles;
}

ShaderParameters* Resources::CreateShaderParameters(const std::string& shaderId) const {
    ShaderResource* shader = GetShaderResource(shaderId);
    // The caller owns the returned object; the result is null when the id names no shader
    // resource.
    return shader ? new ShaderParameters(shader) : nullptr;
}

} // namespace v
