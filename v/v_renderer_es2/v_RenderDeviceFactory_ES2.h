#pragma once

#include "v/v_Factory.h"
#include "v/v_RenderDevice.h"

namespace v {
namespace es2 {

// Makes the ES2 render device.
class RenderDeviceFactoryES2 : public FactoryBase<RenderDevice> {
public:
    RenderDevice* Create() override;
};

// Probes for a context of this back-end (unless noprobe) and registers its factory under "ES2"
// once per process. True when the back-end is registered after the call.
bool CheckAndRegisterRenderDevice(bool noprobe);

} // namespace es2
} // namespace v
