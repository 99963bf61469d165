#include "MQOptionsSupportUsView.h"

MQOptionsSupportUsView::MQOptionsSupportUsView() = default;
