#pragma once

#include "v_renderer_gl/v_RenderCore_Local.h"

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
