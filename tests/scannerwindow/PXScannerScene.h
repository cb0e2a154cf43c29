#pragma once

#include "Pexora/engine/PXScanner.h"
#include "Pexora/engine/PXScriptedScanProbes.h"

#include <chrono>

// A scripted network for the scanner window's tests and screenshots: an ONVIF camera that streams
// video, a host with an RTSP stream only, a web page that talks about cameras, a media renderer,
// and a few ordinary neighbours. Nothing touches the network.
namespace PXScannerScene {

PXScriptedScanProbes::Script script();
// A short scan: the observation window ends after `observation`.
PXScanner::Config config(std::chrono::milliseconds observation = std::chrono::milliseconds(1200));

} // namespace PXScannerScene
