#include "MQOptionsOSCView.h"

MQOptionsOSCView::MQOptionsOSCView() = default;

void MQOptionsOSCView::StartBrowsing() {}

void MQOptionsOSCView::StopBrowsing() {}
