#pragma once

#include "v/v_Factory.h"
#include "v/v_RenderDevice.h"

namespace v {
namespace es3 {

// Makes the ES3 render device.
class RenderDeviceFactoryES3 : public FactoryBase<RenderDevice> {
public:
    RenderDevice* Create() override;
};

// Probes for a context of this back-end (unless noprobe) and registers its factory under "ES3"
// once per process. True when the back-end is registered after the call.
bool CheckAndRegisterRenderDevice(bool noprobe);

} // namespace es3
} // namespace v
