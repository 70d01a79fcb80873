// Out-of-line destructor anchoring the device-context interface.
#include "platform/gui/DeviceContext.h"

namespace plat::gui {

DeviceContext::~DeviceContext() = default;

} // namespace plat::gui
