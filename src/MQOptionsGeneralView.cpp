#include "MQOptionsGeneralView.h"

MQOptionsGeneralView::MQOptionsGeneralView() = default;
