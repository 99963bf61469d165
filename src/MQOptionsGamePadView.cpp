#include "MQOptionsGamePadView.h"

MQOptionsGamePadView::MQOptionsGamePadView() = default;
