// IAttributeList and IMessage implementations: the host side of channel
// context information and of messages a plug-in asks the host to create.
#pragma once

#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "iplug/vst3/vst3.h"

namespace vst3host {

// Lives on the heap only: the private constructor leaves make() as the way to create one, and
// release() deletes it when the count reaches zero.
class AttributeList final : public vst3::IAttributeList {
 public:
  // Heap objects start with one reference, owned by the creator.
  static vst3::Ptr<AttributeList> make() { return vst3::Ptr<AttributeList>::adopt(new AttributeList); }

  vst3::tresult queryInterface(const vst3::TUID iid, void** obj) override;
  vst3::uint32 addRef() override { return ++refs_; }
  vst3::uint32 release() override;
  vst3::tresult setInt(vst3::AttrID id, vst3::int64 value) override;
  vst3::tresult getInt(vst3::AttrID id, vst3::int64& value) override;
  vst3::tresult setFloat(vst3::AttrID id, double value) override;
  vst3::tresult getFloat(vst3::AttrID id, double& value) override;
  vst3::tresult setString(vst3::AttrID id, const vst3::TChar* string) override;
  vst3::tresult getString(vst3::AttrID id, vst3::TChar* string, vst3::uint32 sizeInBytes) override;
  vst3::tresult setBinary(vst3::AttrID id, const void* data, vst3::uint32 sizeInBytes) override;
  vst3::tresult getBinary(vst3::AttrID id, const void*& data, vst3::uint32& sizeInBytes) override;

  // UTF-8 convenience for the host side.
  void setText(vst3::AttrID id, const std::string& utf8) { setString(id, vst3::toUtf16(utf8).c_str()); }

 private:
  AttributeList() = default;
  // One attribute. kind says which of the four fields counts; the getters check it first, and the
  // other fields stay at their defaults.
  struct Value {
    enum Kind { Int, Float, String, Binary } kind = Int;
    vst3::int64 i = 0;
    double f = 0;
    std::u16string s;
    std::vector<unsigned char> b;
  };
  // Held by each getter and setter while it touches the map, so calls on one list from different
  // threads do not interleave.
  std::mutex mutex_;
  // Keyed by a copy of the name, so the caller's AttrID string need not outlive the call.
  std::map<std::string, Value> values_;
  std::atomic<vst3::uint32> refs_{1};
};

class Message final : public vst3::IMessage {
 public:
  static vst3::Ptr<Message> make() { return vst3::Ptr<Message>::adopt(new Message); }
  vst3::tresult queryInterface(const vst3::TUID iid, void** obj) override;
  vst3::uint32 addRef() override { return ++refs_; }
  vst3::uint32 release() override;
  // Points into id_, so the result is good until the next setMessageID or the end of the message.
  vst3::FIDString getMessageID() override { return id_.c_str(); }
  void setMessageID(vst3::FIDString id) override { id_ = id ? id : ""; }
  // Lends the list without adding a reference: it lives as long as the message, unless the caller
  // adds a reference of its own.
  vst3::IAttributeList* getAttributes() override { return attributes_.get(); }

 private:
  Message() : attributes_(AttributeList::make()) {}
  std::string id_;
  vst3::Ptr<AttributeList> attributes_;
  std::atomic<vst3::uint32> refs_{1};
};

}  // namespace vst3host
