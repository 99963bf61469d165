#pragma once

// Local declarations of the render-device registry, used until the rendering core is merged.

#include <string>
#include <unordered_map>

namespace v {

class RenderDevice;

template <class T>
class FactoryBase {
public:
    virtual ~FactoryBase() = default;
    virtual T* Create() = 0;
};

using RenderDeviceFactoryMap = std::unordered_map<std::string, FactoryBase<RenderDevice>*>;

RenderDeviceFactoryMap& GetRenderDeviceFactoryMap();

} // namespace v
