// Edit-controller side: parameters, the host's component handler, messages,
// attribute lists, channel context and the host application.
#pragma once

#include "base.h"

namespace vst3 {

// Declares the abstract interfaces and plain records through which a host and a plug-in's edit
// controller talk across a binary boundary. Calls run both ways: the host drives IEditController,
// and the controller reports edits and restart requests through the IComponentHandler it receives
// in setComponentHandler. Values cross in normalized form, while ParameterInfo tells the host how
// to present them. Each interface carries the iid by which it is queried. The order of the virtual
// methods fixes their vtable slots, so inserting, removing or reordering one breaks binaries
// already built against the interface.
class IPlugView;

struct ParameterInfo {
  enum ParameterFlags : int32 {
    kNoFlags = 0,
    kCanAutomate = 1 << 0,
    kIsReadOnly = 1 << 1,
    kIsWrapAround = 1 << 2,
    kIsList = 1 << 3,
    kIsHidden = 1 << 4,
    // The two high flags leave a gap after bit 4: their values are 32768 and 65536, and a host
    // tests those exact bits.
    kIsProgramChange = 1 << 15,
    kIsBypass = 1 << 16,
  };
  ParamID id;
  String128 title;
  String128 shortTitle;
  String128 units;
  // Zero means a continuous parameter; otherwise it is the number of states minus one. A
  // four-entry list has stepCount 3, and its entry 2 sits at normalized 2/3.
  int32 stepCount;
  ParamValue defaultNormalizedValue;
  UnitID unitId;
  int32 flags;
};

inline constexpr UnitID kRootUnitId = 0;
inline constexpr const char* kEditorViewType = "editor";

// Bits that are combined for restartComponent: a change of latency and of titles together is 8 |
// 16 = 24.
enum RestartFlags : int32 {
  kReloadComponent = 1 << 0,
  kIoChanged = 1 << 1,
  kParamValuesChanged = 1 << 2,
  kLatencyChanged = 1 << 3,
  kParamTitlesChanged = 1 << 4,
};

class IComponentHandler : public FUnknown {
 public:
  // Brackets one user gesture: beginEdit, any number of performEdit calls, then endEdit with the
  // same id, so the host can record the movement as a unit.
  virtual tresult beginEdit(ParamID id) = 0;
  virtual tresult performEdit(ParamID id, ParamValue valueNormalized) = 0;
  virtual tresult endEdit(ParamID id) = 0;
  virtual tresult restartComponent(int32 flags) = 0;
  static constexpr Uid iid = makeUid(0x93A0BEA3, 0x0BD045DB, 0x8E890B0C, 0xC1E46AC6);
};

class IComponentHandler2 : public FUnknown {
 public:
  virtual tresult setDirty(TBool state) = 0;
  // The default argument is filled in by the caller from the static type of the pointer; an
  // override does not inherit it.
  virtual tresult requestOpenEditor(FIDString name = kEditorViewType) = 0;
  virtual tresult startGroupEdit() = 0;
  virtual tresult finishGroupEdit() = 0;
  static constexpr Uid iid = makeUid(0xF040B4B3, 0xA36045EC, 0xABCDC045, 0xB4D5A2CC);
};

class IEditController : public IPluginBase {
 public:
  // Takes the state written by the component, not the controller's own, which goes through
  // setState and getState. The controller must therefore parse the same format that the component
  // writes.
  virtual tresult setComponentState(IBStream* state) = 0;
  virtual tresult setState(IBStream* state) = 0;
  virtual tresult getState(IBStream* state) = 0;
  virtual int32 getParameterCount() = 0;
  virtual tresult getParameterInfo(int32 paramIndex, ParameterInfo& info) = 0;
  // An array parameter is really a pointer, so its length is not checked: the callee must stay
  // within 128 units, terminator included.
  virtual tresult getParamStringByValue(ParamID id, ParamValue valueNormalized, String128 string) = 0;
  virtual tresult getParamValueByString(ParamID id, TChar* string, ParamValue& valueNormalized) = 0;
  virtual ParamValue normalizedParamToPlain(ParamID id, ParamValue valueNormalized) = 0;
  virtual ParamValue plainParamToNormalized(ParamID id, ParamValue plainValue) = 0;
  virtual ParamValue getParamNormalized(ParamID id) = 0;
  virtual tresult setParamNormalized(ParamID id, ParamValue value) = 0;
  virtual tresult setComponentHandler(IComponentHandler* handler) = 0;
  virtual IPlugView* createView(FIDString name) = 0;
  static constexpr Uid iid = makeUid(0xDCD7BBE3, 0x7742448D, 0xA874AACC, 0x979C759E);
};

class IEditController2 : public FUnknown {
 public:
  virtual tresult setKnobMode(int32 mode) = 0;
  // With onlyCheck true the call merely asks whether help exists and must open nothing.
  virtual tresult openHelp(TBool onlyCheck) = 0;
  virtual tresult openAboutBox(TBool onlyCheck) = 0;
  static constexpr Uid iid = makeUid(0x7F4EFE59, 0xF3204967, 0xAC27A3AE, 0xAFB63038);
};

using AttrID = const char*;

class IAttributeList : public FUnknown {
 public:
  virtual tresult setInt(AttrID id, int64 value) = 0;
  virtual tresult getInt(AttrID id, int64& value) = 0;
  virtual tresult setFloat(AttrID id, double value) = 0;
  virtual tresult getFloat(AttrID id, double& value) = 0;
  virtual tresult setString(AttrID id, const TChar* string) = 0;
  // The size counts bytes, not characters: a buffer of 128 UTF-16 units is passed as 256.
  virtual tresult getString(AttrID id, TChar* string, uint32 sizeInBytes) = 0;
  virtual tresult setBinary(AttrID id, const void* data, uint32 sizeInBytes) = 0;
  // Hands back a pointer into storage the caller did not supply, so copy the bytes if they are
  // needed after the list is gone.
  virtual tresult getBinary(AttrID id, const void*& data, uint32& sizeInBytes) = 0;
  static constexpr Uid iid = makeUid(0x1E5F0AEB, 0xCC7F4533, 0xA2544011, 0x38AD5EE4);
};

class IMessage : public FUnknown {
 public:
  virtual FIDString getMessageID() = 0;
  virtual void setMessageID(FIDString id) = 0;
  virtual IAttributeList* getAttributes() = 0;
  static constexpr Uid iid = makeUid(0x936F033B, 0xC6C047DB, 0xBB0882F8, 0x13C1E613);
};

class IConnectionPoint : public FUnknown {
 public:
  // The host may place a proxy between component and controller, so `other` must not be cast to a
  // concrete class; exchange data through notify.
  virtual tresult connect(IConnectionPoint* other) = 0;
  virtual tresult disconnect(IConnectionPoint* other) = 0;
  virtual tresult notify(IMessage* message) = 0;
  static constexpr Uid iid = makeUid(0x70A4156F, 0x6E6E4026, 0x989148BF, 0xAA60D8D1);
};

// Channel context: the host tells the controller about the track it sits on.
class IInfoListener : public FUnknown {
 public:
  // The list is read with the ChannelContext keys below. A host may supply only some of them, so
  // check the result of each get call.
  virtual tresult setChannelContextInfos(IAttributeList* list) = 0;
  static constexpr Uid iid = makeUid(0x0F194781, 0x8D984ADA, 0xBBA0C1EF, 0xC011D8D0);
};

namespace ChannelContext {
inline constexpr const char* kChannelUIDKey = "channel uid";
inline constexpr const char* kChannelUIDLengthKey = "channel uid length";
inline constexpr const char* kChannelRuntimeIDKey = "channel runtime id";
inline constexpr const char* kChannelNameKey = "channel name";
inline constexpr const char* kChannelNameLengthKey = "channel name length";
inline constexpr const char* kChannelColorKey = "channel color";
inline constexpr const char* kChannelIndexKey = "channel index";
inline constexpr const char* kChannelIndexNamespaceOrderKey = "channel index namespace order";
inline constexpr const char* kChannelIndexNamespaceKey = "channel index namespace";
inline constexpr const char* kChannelIndexNamespaceLengthKey = "channel index namespace length";
inline constexpr const char* kChannelImageKey = "channel image";
inline constexpr const char* kChannelPluginLocationKey = "channel plugin location";
// Based on int64 to match the type that IAttributeList::getInt fills.
enum ChannelPluginLocation : int64 { kPreVolumeFader = 0, kPostVolumeFader = 1, kUsedAsPanner = 2 };
}  // namespace ChannelContext

class IHostApplication : public FUnknown {
 public:
  virtual tresult getName(String128 name) = 0;
  // The parameter named iid hides the static member iid inside an override. The new object comes
  // back through obj with a reference the caller must release.
  virtual tresult createInstance(TUID cid, TUID iid, void** obj) = 0;
  static constexpr Uid iid = makeUid(0x58E595CC, 0xDB2D4969, 0x8B6AAF8C, 0x36A664E5);
};

class IPlugInterfaceSupport : public FUnknown {
 public:
  virtual tresult isPlugInterfaceSupported(const TUID iid) = 0;
  static constexpr Uid iid = makeUid(0x4FB58B9E, 0x9EAA4E0F, 0xAB361C1C, 0xCCB56FEA);
};

// IDs of interfaces this layer does not declare, for queries and tests.
inline constexpr Uid kIUnitInfoIid = makeUid(0x3D4BD6B5, 0x913A4FD2, 0xA886E768, 0xA5EB92C1);
inline constexpr Uid kIMidiMappingIid = makeUid(0xDF0FF9F7, 0x49B74669, 0xB63AB732, 0x7ADBF5E5);
inline constexpr Uid kIComponentHandler3Iid = makeUid(0x69F11617, 0xD26B400D, 0xA4B6B964, 0x7B6EBBAB);

}  // namespace vst3
