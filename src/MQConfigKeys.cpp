/*
 * Seeds the configuration with a typed default for every key and attaches parse rules to the port
 * keys. MQSetConfigDefaults writes each value with Set<T>, which fixes the type later Get<T> calls
 * read back. It mutes config notifications while it does this and turns them on again at the end.
 * MQSetConfigRules gives each of the three port keys a check that accepts a text only when
 * MQParsePortText can parse it.
 */
#include "MQConfigKeys.h"

#include "MQPortRules.h"

#include "v/v_Config.h"

#include <string>

void MQSetConfigDefaults(v::Config& config) {
    using namespace MQConfigKeys;
    // Notifications stay off for the whole batch, so no handler reacts to one default at a time
    // while the rest are still unset.
    config.SetNotificationsEnabled(false);
    config.Set<int>(kGeneralLang, 0);
    config.Set<double>(kGeneralUiScale, 1.0);
    config.Set<int>(kGeneralUiWindowPositionX, 100);
    config.Set<int>(kGeneralUiWindowPositionY, 50);
    config.Set<int>(kGeneralUiWindowSizeWidth, 700);
    config.Set<int>(kGeneralUiWindowSizeHeight, 800);
    config.Set<bool>(kGeneralUiFullscreen, false);
    config.Set<int>(kGeneralUiToolbarButtons, 0);
    config.Set<bool>(kGeneralDebug, false);
    config.Set<bool>(kGeneralUpdate, true);
    config.Set<bool>(kGeneralUpdateBeta, false);
    config.Set<unsigned int>(kGeneralUpdateInterval, 86400u);
    config.Set<unsigned int>(kGeneralUpdateLast, 0u);
    config.Set<bool>(kGeneralUsage, true);
    config.Set<bool>(kGeneralLimiter, true);
    config.Set<std::string>(kGeneralRenderer, "");
    // The log views treat 0 as 1 line, so 250 is the real default cap on lines kept per log.
    config.Set<unsigned int>(kGeneralLogMax, 250u);
    // The log views clamp font sizes to 8..100, and 12 lies inside that range.
    config.Set<unsigned int>(kGeneralLogFontSize, 12u);
    config.Set<int>(kGeneralLogActive, 0);
    // Each input source (MIDI, OSC, Art-Net, gamepad) starts disabled, while its event and message
    // filters below all start on, so everything shows once a source is enabled.
    config.Set<bool>(kMidiEnable, false);
    config.Set<bool>(kMidiDisplayTimestamp, false);
    config.Set<bool>(kMidiDisplayDataFormat, false);
    config.Set<bool>(kMidiDisplayNoteFormat, false);
    // The display octave number for middle C when notes are shown by name.
    config.Set<int>(kMidiDisplayNoteMiddlec, 4);
    // Connect, disconnect, receive and send events are all logged by default.
    config.Set<bool>(kMidiEventsConnect, true);
    config.Set<bool>(kMidiEventsDisconnect, true);
    config.Set<bool>(kMidiEventsReceive, true);
    config.Set<bool>(kMidiEventsSend, true);
    // Every MIDI message kind is shown until the user turns it off in the tab's filter menus.
    config.Set<bool>(kMidiMessagesNoteOff, true);
    config.Set<bool>(kMidiMessagesNoteOn, true);
    config.Set<bool>(kMidiMessagesPolypressure, true);
    config.Set<bool>(kMidiMessagesControlchange, true);
    config.Set<bool>(kMidiMessagesProgramchange, true);
    config.Set<bool>(kMidiMessagesChannelpressure, true);
    config.Set<bool>(kMidiMessagesPitchbend, true);
    config.Set<bool>(kMidiMessagesSystemexclusive, true);
    config.Set<bool>(kMidiMessagesQuarterframe, true);
    config.Set<bool>(kMidiMessagesSongposition, true);
    config.Set<bool>(kMidiMessagesSongselect, true);
    config.Set<bool>(kMidiMessagesTunerequest, true);
    config.Set<bool>(kMidiMessagesClock, true);
    config.Set<bool>(kMidiMessagesStart, true);
    config.Set<bool>(kMidiMessagesContinue, true);
    config.Set<bool>(kMidiMessagesStop, true);
    config.Set<bool>(kMidiMessagesActivesensing, true);
    config.Set<bool>(kMidiMessagesSystemreset, true);
    config.Set<bool>(kMidiMessagesRpn, true);
    config.Set<bool>(kMidiMessagesNrpn, true);
    config.Set<bool>(kMidiInputCreate, true);
    // Keys 0 through 15 cover all sixteen MIDI channels, and every channel starts on.
    config.Set<bool>(kMidiChannels0, true);
    config.Set<bool>(kMidiChannels1, true);
    config.Set<bool>(kMidiChannels2, true);
    config.Set<bool>(kMidiChannels3, true);
    config.Set<bool>(kMidiChannels4, true);
    config.Set<bool>(kMidiChannels5, true);
    config.Set<bool>(kMidiChannels6, true);
    config.Set<bool>(kMidiChannels7, true);
    config.Set<bool>(kMidiChannels8, true);
    config.Set<bool>(kMidiChannels9, true);
    config.Set<bool>(kMidiChannels10, true);
    config.Set<bool>(kMidiChannels11, true);
    config.Set<bool>(kMidiChannels12, true);
    config.Set<bool>(kMidiChannels13, true);
    config.Set<bool>(kMidiChannels14, true);
    config.Set<bool>(kMidiChannels15, true);
    // Auto marker and auto clear start off for every source, and each source's timeout is 5.
    config.Set<bool>(kMidiAutoMarker, false);
    config.Set<int>(kMidiAutoTimeout, 5);
    config.Set<bool>(kMidiAutoClearEnable, false);
    config.Set<bool>(kOscEnable, false);
    config.Set<bool>(kOscDisplayTimestamp, false);
    config.Set<bool>(kOscEventsConnect, true);
    config.Set<bool>(kOscEventsDisconnect, true);
    config.Set<bool>(kOscEventsReceive, true);
    config.Set<bool>(kOscEventsSend, true);
    config.Set<std::string>(kOscAdvertise, "DEFAULT");
    config.Set<std::string>(kOscAdvertiseCustom, "");
    // This port and the two other port keys are also checked by the rules set in MQSetConfigRules.
    config.Set<unsigned int>(kOscUdpReceivePort, 8000u);
    config.Set<std::string>(kOscUdpMulticastGroup, "");
    config.Set<unsigned int>(kOscIpVersion, 1u);
    config.Set<bool>(kOscForwardEnable, false);
    config.Set<std::string>(kOscForwardSendHost, "");
    // The forward port starts at 0 and the forward host starts empty, with forwarding itself off.
    config.Set<unsigned int>(kOscForwardSendPort, 0u);
    config.Set<bool>(kOscAutoMarker, false);
    config.Set<int>(kOscAutoTimeout, 5);
    config.Set<bool>(kOscAutoClearEnable, false);
    config.Set<bool>(kArtnetEnable, false);
    config.Set<bool>(kArtnetDisplayTimestamp, false);
    // This is the initial percent display of the DMX cells; MQArtNetSliderView::ValueText then
    // shows 0%..100% instead of 0..255.
    config.Set<bool>(kArtnetDisplayDmxPercent, true);
    config.Set<bool>(kArtnetEventsConnect, true);
    config.Set<bool>(kArtnetEventsDisconnect, true);
    config.Set<bool>(kArtnetEventsReceive, true);
    config.Set<bool>(kArtnetEventsSend, true);
    config.Set<std::string>(kArtnetUdpReceiveInterface, "");
    // The Art-Net receive port starts at 0, unlike the OSC port at 8000.
    config.Set<unsigned int>(kArtnetUdpReceivePort, 0u);
    config.Set<std::string>(kArtnetUdpMulticastGroup, "");
    // DMX universe 0 is the default that MQApplyDMXToCells compares against a packet's universe
    // before it updates the cells.
    config.Set<unsigned int>(kArtnetDmxUniverse, 0u);
    // Every Art-Net packet type is shown by default, one key per operation.
    config.Set<bool>(kArtnetMessagesPoll, true);
    config.Set<bool>(kArtnetMessagesPollReply, true);
    config.Set<bool>(kArtnetMessagesDiagData, true);
    config.Set<bool>(kArtnetMessagesCommand, true);
    config.Set<bool>(kArtnetMessagesDataRequest, true);
    config.Set<bool>(kArtnetMessagesDataReply, true);
    config.Set<bool>(kArtnetMessagesDmx, true);
    config.Set<bool>(kArtnetMessagesNzs, true);
    config.Set<bool>(kArtnetMessagesSync, true);
    config.Set<bool>(kArtnetMessagesAddress, true);
    config.Set<bool>(kArtnetMessagesInput, true);
    config.Set<bool>(kArtnetMessagesTodRequest, true);
    config.Set<bool>(kArtnetMessagesTodData, true);
    config.Set<bool>(kArtnetMessagesTodControl, true);
    config.Set<bool>(kArtnetMessagesRdm, true);
    config.Set<bool>(kArtnetMessagesRdmSub, true);
    config.Set<bool>(kArtnetMessagesVideoSetup, true);
    config.Set<bool>(kArtnetMessagesVideoPalette, true);
    config.Set<bool>(kArtnetMessagesVideoData, true);
    config.Set<bool>(kArtnetMessagesMacMaster, true);
    config.Set<bool>(kArtnetMessagesMacSlave, true);
    config.Set<bool>(kArtnetMessagesFirmwareMaster, true);
    config.Set<bool>(kArtnetMessagesFirmwareReply, true);
    config.Set<bool>(kArtnetMessagesFileTnMaster, true);
    config.Set<bool>(kArtnetMessagesFileFmMaster, true);
    config.Set<bool>(kArtnetMessagesFileFnReply, true);
    config.Set<bool>(kArtnetMessagesIpProg, true);
    config.Set<bool>(kArtnetMessagesIpProgReply, true);
    config.Set<bool>(kArtnetMessagesMedia, true);
    config.Set<bool>(kArtnetMessagesMediaPatch, true);
    config.Set<bool>(kArtnetMessagesMediaControl, true);
    config.Set<bool>(kArtnetMessagesMediaControlReply, true);
    config.Set<bool>(kArtnetMessagesTimeCode, true);
    config.Set<bool>(kArtnetMessagesTimeSync, true);
    config.Set<bool>(kArtnetMessagesTrigger, true);
    config.Set<bool>(kArtnetMessagesDirectory, true);
    config.Set<bool>(kArtnetMessagesDirectoryReply, true);
    config.Set<bool>(kArtnetAutoMarker, false);
    config.Set<int>(kArtnetAutoTimeout, 5);
    config.Set<bool>(kArtnetAutoClearEnable, false);
    // Gamepad filters cover the three event kinds, the two raw input kinds and the 21 mapped
    // inputs that MQGamePadLogView lists in bit order.
    config.Set<bool>(kGamepadEnable, false);
    config.Set<bool>(kGamepadDisplayTimestamp, false);
    config.Set<bool>(kGamepadEventsConnect, true);
    config.Set<bool>(kGamepadEventsDisconnect, true);
    config.Set<bool>(kGamepadEventsInput, true);
    config.Set<bool>(kGamepadInputsRawButton, true);
    config.Set<bool>(kGamepadInputsRawAxis, true);
    config.Set<bool>(kGamepadInputsMappedStickLeftX, true);
    config.Set<bool>(kGamepadInputsMappedStickLeftY, true);
    config.Set<bool>(kGamepadInputsMappedStickRightX, true);
    config.Set<bool>(kGamepadInputsMappedStickRightY, true);
    config.Set<bool>(kGamepadInputsMappedTriggerLeft, true);
    config.Set<bool>(kGamepadInputsMappedTriggerRight, true);
    config.Set<bool>(kGamepadInputsMappedButtonUp, true);
    config.Set<bool>(kGamepadInputsMappedButtonDown, true);
    config.Set<bool>(kGamepadInputsMappedButtonLeft, true);
    config.Set<bool>(kGamepadInputsMappedButtonRight, true);
    config.Set<bool>(kGamepadInputsMappedButtonA, true);
    config.Set<bool>(kGamepadInputsMappedButtonB, true);
    config.Set<bool>(kGamepadInputsMappedButtonX, true);
    config.Set<bool>(kGamepadInputsMappedButtonY, true);
    config.Set<bool>(kGamepadInputsMappedButtonStickLeft, true);
    config.Set<bool>(kGamepadInputsMappedButtonStickRight, true);
    config.Set<bool>(kGamepadInputsMappedBumperLeft, true);
    config.Set<bool>(kGamepadInputsMappedBumperRight, true);
    config.Set<bool>(kGamepadInputsMappedButtonStart, true);
    config.Set<bool>(kGamepadInputsMappedButtonSelect, true);
    config.Set<bool>(kGamepadInputsMappedButtonHome, true);
    config.Set<bool>(kGamepadAutoMarker, false);
    config.Set<int>(kGamepadAutoTimeout, 5);
    config.Set<bool>(kGamepadAutoClearEnable, false);
    // The run counter starts at zero.
    config.Set<unsigned int>(kRunCount065, 0u);
    // Notifications are turned back on only after the last default is written.
    config.SetNotificationsEnabled(true);
}

// Attaches a text check to each port key, so a port text that MQParsePortText refuses is turned
// down by the config.
void MQSetConfigRules(v::Config& config) {
    using namespace MQConfigKeys;
    for (const char* key : {kOscUdpReceivePort, kOscForwardSendPort, kArtnetUdpReceivePort}) {
        config.SetRule(
            key,
            [](const std::string& text) {
                // Only MQParsePortText's success result matters to the rule; the parsed number is
                // dropped.
                unsigned int port = 0;
                return MQParsePortText(text, port);
            },
            kMQPortTextTakes);
    }
}
