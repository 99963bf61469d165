#include "MQOptionsMIDIView.h"

MQOptionsMIDIView::MQOptionsMIDIView() = default;
