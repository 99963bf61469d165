#pragma once

#include "v/v_Factory.h"
#include "v/v_RenderDevice.h"

namespace v {
namespace gl2 {

// Makes the GL2 render device.
class RenderDeviceFactoryGL2 : public FactoryBase<RenderDevice> {
public:
    RenderDevice* Create() override;
};

// Probes for a context of this back-end (unless noprobe) and registers its factory under "GL2"
// once per process. True when the back-end is registered after the call.
bool CheckAndRegisterRenderDevice(bool noprobe);

} // namespace gl2
} // namespace v
