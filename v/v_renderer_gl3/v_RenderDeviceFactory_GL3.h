#pragma once

#include "v/v_Factory.h"
#include "v/v_RenderDevice.h"

namespace v {
namespace gl3 {

// Makes the GL3 render device.
class RenderDeviceFactoryGL3 : public FactoryBase<RenderDevice> {
public:
    RenderDevice* Create() override;
};

// Probes for a context of this back-end (unless noprobe) and registers its factory under "GL3"
// once per process. True when the back-end is registered after the call.
bool CheckAndRegisterRenderDevice(bool noprobe);

} // namespace gl3
} // namespace v
