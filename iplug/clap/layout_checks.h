// Compile-time checks of the record layouts against the sizes and offsets
// the interface fixes on x86_64 Linux. Included by the framework and the
// tests' hosts so a mismatch breaks the build of both.
#pragma once

#include <cstddef>

#include "clap.h"

namespace clap::layout {

// Three 32-bit numbers need no padding. Records that open with a Version leave its 12 bytes at an
// offset no pointer can start at, so the first pointer after it moves to 16.
static_assert(sizeof(Version) == 12 && alignof(Version) == 4);

// Version ends at 12 and 4 bytes of padding follow. Nine 8-byte pointers from 16 on give 16 + 9 *
// 8 = 88.
static_assert(sizeof(Host) == 88 && offsetof(Host, hostData) == 16 && offsetof(Host, name) == 24);
static_assert(offsetof(Host, version) == 48 && offsetof(Host, getExtension) == 56);
static_assert(offsetof(Host, requestRestart) == 64 && offsetof(Host, requestCallback) == 80);

// The size alone cannot show two pointers in the wrong order, so members are pinned by offset too:
// version is the seventh pointer, 16 + 6 * 8 = 64.
static_assert(sizeof(PluginDescriptor) == 88 && offsetof(PluginDescriptor, id) == 16);
static_assert(offsetof(PluginDescriptor, version) == 64 && offsetof(PluginDescriptor, features) == 80);

// Both sides call through the position of a pointer, so a member added or moved in the middle
// would run the wrong function. process is the tenth slot, 9 * 8 = 72.
static_assert(sizeof(Plugin) == 96 && offsetof(Plugin, init) == 16 && offsetof(Plugin, activate) == 32);
static_assert(offsetof(Plugin, reset) == 64 && offsetof(Plugin, process) == 72);
static_assert(offsetof(Plugin, getExtension) == 80 && offsetof(Plugin, onMainThread) == 88);

static_assert(sizeof(PluginFactory) == 24 && offsetof(PluginFactory, createPlugin) == 16);
static_assert(sizeof(PluginEntry) == 40 && offsetof(PluginEntry, init) == 16);
static_assert(offsetof(PluginEntry, getFactory) == 32);

// The two 32-bit counts fill bytes 16 to 23 together, so the 64-bit mask follows without a gap.
static_assert(sizeof(AudioBuffer) == 32 && offsetof(AudioBuffer, channelCount) == 16);
static_assert(offsetof(AudioBuffer, constantMask) == 24);

static_assert(sizeof(EventHeader) == 16 && offsetof(EventHeader, spaceId) == 8);
static_assert(offsetof(EventHeader, type) == 10 && offsetof(EventHeader, flags) == 12);
// Two gaps here: paramId ends at 20 and cookie waits for 24; key ends at 42 and the double waits
// for 48.
static_assert(sizeof(EventParamValue) == 56 && offsetof(EventParamValue, paramId) == 16);
static_assert(offsetof(EventParamValue, cookie) == 24 && offsetof(EventParamValue, noteId) == 32);
static_assert(offsetof(EventParamValue, key) == 40 && offsetof(EventParamValue, value) == 48);
// With no 8-byte member the size stays 16 + 4 = 20 and is not rounded up to 24.
static_assert(sizeof(EventParamGesture) == 20 && alignof(EventParamGesture) == 4);
static_assert(sizeof(EventTransport) == 104 && offsetof(EventTransport, songPosBeats) == 24);
static_assert(offsetof(EventTransport, tempo) == 40 && offsetof(EventTransport, barStart) == 88);
static_assert(offsetof(EventTransport, barNumber) == 96 && offsetof(EventTransport, tsigDenom) == 102);
static_assert(sizeof(InputEvents) == 24 && sizeof(OutputEvents) == 16);

// framesCount ends at 12, so 4 bytes of padding come before the transport pointer.
static_assert(sizeof(Process) == 64 && offsetof(Process, framesCount) == 8);
static_assert(offsetof(Process, transport) == 16 && offsetof(Process, audioOutputs) == 32);
static_assert(offsetof(Process, audioInputsCount) == 40 && offsetof(Process, audioOutputsCount) == 44);
static_assert(offsetof(Process, inEvents) == 48 && offsetof(Process, outEvents) == 56);

// name needs no alignment and follows the 4-byte id at once, ending at 4 + 256 = 260. inPlacePair
// ends at 284; tail padding rounds the record to 288.
static_assert(sizeof(AudioPortInfo) == 288 && offsetof(AudioPortInfo, name) == 4);
static_assert(offsetof(AudioPortInfo, flags) == 260 && offsetof(AudioPortInfo, channelCount) == 264);
static_assert(offsetof(AudioPortInfo, portType) == 272 && offsetof(AudioPortInfo, inPlacePair) == 280);
static_assert(sizeof(PluginAudioPorts) == 16 && sizeof(HostAudioPorts) == 16);

// Each bool takes one byte and three of padding before the 32-bit count: 268 to 272, 288 to 292.
static_assert(sizeof(AudioPortsConfig) == 304 && offsetof(AudioPortsConfig, inputPortCount) == 260);
static_assert(offsetof(AudioPortsConfig, hasMainInput) == 268);
static_assert(offsetof(AudioPortsConfig, mainInputChannelCount) == 272);
static_assert(offsetof(AudioPortsConfig, mainInputPortType) == 280);
static_assert(offsetof(AudioPortsConfig, hasMainOutput) == 288);
static_assert(offsetof(AudioPortsConfig, mainOutputChannelCount) == 292);
static_assert(offsetof(AudioPortsConfig, mainOutputPortType) == 296);
static_assert(sizeof(PluginAudioPortsConfig) == 24);

static_assert(sizeof(AudioPortConfigurationRequest) == 32);
static_assert(offsetof(AudioPortConfigurationRequest, portIndex) == 4);
static_assert(offsetof(AudioPortConfigurationRequest, channelCount) == 8);
static_assert(offsetof(AudioPortConfigurationRequest, portType) == 16);
static_assert(sizeof(PluginConfigurableAudioPorts) == 16 && sizeof(PluginLatency) == 8);

// The text capacities show up here: 16 + 256 = 272 for module, 272 + 1024 = 1296 for minValue.
// Changing kNameSize or kPathSize breaks these checks.
static_assert(sizeof(ParamInfo) == 1320 && offsetof(ParamInfo, cookie) == 8 && offsetof(ParamInfo, name) == 16);
static_assert(offsetof(ParamInfo, module) == 272 && offsetof(ParamInfo, minValue) == 1296);
static_assert(offsetof(ParamInfo, defaultValue) == 1312);
static_assert(sizeof(PluginParams) == 48 && sizeof(HostParams) == 24);

static_assert(sizeof(IStream) == 16 && sizeof(OStream) == 16);
static_assert(sizeof(PluginState) == 16 && sizeof(HostState) == 8);

static_assert(sizeof(Window) == 16 && offsetof(Window, x11) == 8);
static_assert(sizeof(GuiResizeHints) == 12 && offsetof(GuiResizeHints, aspectRatioWidth) == 4);
// Fifteen function pointers make 120 bytes; setParent is the eleventh, at 10 * 8.
static_assert(sizeof(PluginGui) == 120 && offsetof(PluginGui, setParent) == 80 && offsetof(PluginGui, hide) == 112);
static_assert(sizeof(HostGui) == 40 && offsetof(HostGui, requestResize) == 8);
static_assert(sizeof(PluginTimerSupport) == 8 && sizeof(HostTimerSupport) == 16);
static_assert(sizeof(PluginPosixFdSupport) == 8 && sizeof(HostPosixFdSupport) == 24);

static_assert(sizeof(HostThreadCheck) == 16 && sizeof(HostLog) == 8);
// 8 + 256 puts color at 264; its four bytes leave audioChannelCount aligned at 268.
static_assert(sizeof(TrackInfo) == 288 && offsetof(TrackInfo, name) == 8 && offsetof(TrackInfo, color) == 264);
static_assert(offsetof(TrackInfo, audioChannelCount) == 268 && offsetof(TrackInfo, audioPortType) == 272 &&
              offsetof(TrackInfo, trackIndex) == 280);
static_assert(sizeof(PluginTrackInfo) == 8 && sizeof(HostTrackInfo) == 8);

}  // namespace clap::layout
