#include "MQOptionsArtNetView.h"

MQOptionsArtNetView::MQOptionsArtNetView() = default;

void MQOptionsArtNetView::RefreshInterfaces() {}
