// The shared segment as a byte format. Processes built at different times
// share it, so every offset and size below is fixed and checked at compile
// time. Fields are plain words; shared access goes through atomic_word.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "vuvir/shm/atomic_word.h"
#include "vuvir/shm/seqbox.h"

namespace vuvir::shm {

inline constexpr char kSegmentName[] = "oa_levelsinline";
inline constexpr std::size_t kSegmentSize = 16512;
inline constexpr int kSlotCount = 64;
inline constexpr uint32_t kMagic = 0x4F4C564C;  // "OLVL" read big-endian
inline constexpr uint32_t kHeaderVersion = 1;
inline constexpr uint32_t kLayoutVersion = 4;
inline constexpr std::size_t kNameBytes = 40;  // name arrays, NUL included

// Command codes carried in bits 8-15 of a slot's cmd / lockCmd word.
enum class Cmd : uint8_t { None = 0, SetMode = 1, Capture = 2, Cancel = 3, Revert = 4, Lock = 5 };

// What an instance publishes about itself in its slot.
struct TrackInfo {
  char name[kNameBytes] = {};  // display name cut to 39 bytes; byte 39 is 0
  int32_t mode = 0;            // vuvir::Mode 0..2
  int32_t capture = 0;         // 1 while a capture runs
  float progress = 0;          // 0..1
  int32_t hasResult = 0;
  int32_t heard = 0;           // 1 Percussive, 2 Sustained, 0 without a result
  int32_t stagedAs = 0;
  float rmsDb = 0;
  float peakDb = 0;
  float targetDb = 0;
  float gainDb = 0;
  float trimDb = 0;
  int32_t peakHeld = 0;
  int32_t canRevert = 0;
  int32_t closeCall = 0;
  int32_t inGroup = 0;
  int32_t groupApplied = 0;
  int32_t locked = 0;
};

// A rename addressed to a slot's owner.
struct NameMsg {
  char text[kNameBytes] = {};
};

struct Slot {
  uint64_t owner = 0;       // token of the holder, 0 = free; CAS only
  int64_t beat = 0;         // holder's latest heartbeat (seconds)
  uint64_t cmd = 0;         // command word: SetMode, Capture, Cancel, Revert; CAS only
  uint64_t lockCmd = 0;     // command word: Lock; CAS only
  SeqBox<TrackInfo> info;   // the holder's published record
  int64_t renameLock = 0;   // 0 free, else the time a writer took it; CAS to take
  uint64_t renameGen = 0;   // rename messages delivered; fetch-add
  SeqBox<NameMsg> rename;   // the latest rename message
  uint8_t reserved[32] = {};
  uint8_t padding[8] = {};
};

struct Registry {
  uint32_t magic = 0;             // kMagic once the header is set up
  uint32_t headerVersion = kHeaderVersion;
  uint32_t version = 0;           // kLayoutVersion
  uint32_t ready = 0;             // kMagic once the creator has finished; written last
  int64_t lastBeat = 0;           // latest heartbeat of any instance
  uint8_t reserved0[40] = {};
  uint64_t captureAllGen = 0;     // fetch-add
  int64_t captureAllTime = 0;     // written before captureAllGen rises
  uint64_t cancelAllGen = 0;      // fetch-add
  uint64_t revertAllGen = 0;      // fetch-add
  uint64_t revertAllBatch = 0;    // captureAllGen at the press; written before revertAllGen rises
  uint32_t revertAllApplied = 0;  // 0 Revert all, 1 Redo all; written before revertAllGen rises
  uint8_t reserved1[20] = {};
  Slot slots[kSlotCount];
};

// Command word: bits 0-7 argument, 8-15 code, 16-31 zero, 32-63 sequence.
inline constexpr uint32_t commandSeq(uint64_t w) { return static_cast<uint32_t>(w >> 32); }
inline constexpr Cmd commandCode(uint64_t w) { return static_cast<Cmd>((w >> 8) & 0xFF); }
inline constexpr uint8_t commandArg(uint64_t w) { return static_cast<uint8_t>(w & 0xFF); }
// The word that replaces `old` when one more command is sent through it.
inline constexpr uint64_t nextCommandWord(uint64_t old, Cmd code, unsigned arg) {
  return (static_cast<uint64_t>(commandSeq(old) + 1u) << 32) |
         ((static_cast<uint64_t>(code) << 8) & 0xFF00u) | (arg & 0xFFu);
}

// ---- layout checks ----
static_assert(std::is_trivially_copyable_v<TrackInfo> && std::is_standard_layout_v<TrackInfo>);
static_assert(sizeof(TrackInfo) == 108);
static_assert(offsetof(TrackInfo, name) == 0);
static_assert(offsetof(TrackInfo, mode) == 40);
static_assert(offsetof(TrackInfo, capture) == 44);
static_assert(offsetof(TrackInfo, progress) == 48);
static_assert(offsetof(TrackInfo, hasResult) == 52);
static_assert(offsetof(TrackInfo, heard) == 56);
static_assert(offsetof(TrackInfo, stagedAs) == 60);
static_assert(offsetof(TrackInfo, rmsDb) == 64);
static_assert(offsetof(TrackInfo, peakDb) == 68);
static_assert(offsetof(TrackInfo, targetDb) == 72);
static_assert(offsetof(TrackInfo, gainDb) == 76);
static_assert(offsetof(TrackInfo, trimDb) == 80);
static_assert(offsetof(TrackInfo, peakHeld) == 84);
static_assert(offsetof(TrackInfo, canRevert) == 88);
static_assert(offsetof(TrackInfo, closeCall) == 92);
static_assert(offsetof(TrackInfo, inGroup) == 96);
static_assert(offsetof(TrackInfo, groupApplied) == 100);
static_assert(offsetof(TrackInfo, locked) == 104);

static_assert(std::is_trivially_copyable_v<NameMsg>);
static_assert(sizeof(NameMsg) == 40 && offsetof(NameMsg, text) == 0);

static_assert(offsetof(SeqBox<TrackInfo>, seq) == 0 && offsetof(SeqBox<TrackInfo>, value) == 8);
static_assert(offsetof(SeqBox<NameMsg>, seq) == 0 && offsetof(SeqBox<NameMsg>, value) == 8);
static_assert(sizeof(SeqBox<NameMsg>) == 48);

static_assert(std::is_standard_layout_v<Slot>);
static_assert(sizeof(Slot) == 256 && alignof(Slot) == 8);
static_assert(offsetof(Slot, owner) == 0);
static_assert(offsetof(Slot, beat) == 8);
static_assert(offsetof(Slot, cmd) == 16);
static_assert(offsetof(Slot, lockCmd) == 24);
static_assert(offsetof(Slot, info) == 32);
static_assert(offsetof(Slot, info) + offsetof(SeqBox<TrackInfo>, value) == 40);
static_assert(offsetof(Slot, info) + 8 + sizeof(TrackInfo) == 148);  // then 4 bytes of padding
static_assert(offsetof(Slot, renameLock) == 152);
static_assert(offsetof(Slot, renameGen) == 160);
static_assert(offsetof(Slot, rename) == 168);
static_assert(offsetof(Slot, rename) + offsetof(SeqBox<NameMsg>, value) == 176);
static_assert(offsetof(Slot, reserved) == 216);
static_assert(offsetof(Slot, padding) == 248);

static_assert(std::is_standard_layout_v<Registry>);
static_assert(sizeof(Registry) == kSegmentSize);
static_assert(offsetof(Registry, magic) == 0);
static_assert(offsetof(Registry, headerVersion) == 4);
static_assert(offsetof(Registry, version) == 8);
static_assert(offsetof(Registry, ready) == 12);
static_assert(offsetof(Registry, lastBeat) == 16);
static_assert(offsetof(Registry, reserved0) == 24);
static_assert(offsetof(Registry, captureAllGen) == 64);
static_assert(offsetof(Registry, captureAllTime) == 72);
static_assert(offsetof(Registry, cancelAllGen) == 80);
static_assert(offsetof(Registry, revertAllGen) == 88);
static_assert(offsetof(Registry, revertAllBatch) == 96);
static_assert(offsetof(Registry, revertAllApplied) == 104);
static_assert(offsetof(Registry, reserved1) == 108);
static_assert(offsetof(Registry, slots) == 128);

static_assert(nextCommandWord(0, Cmd::SetMode, 7) == ((uint64_t{1} << 32) | 0x107));
static_assert(nextCommandWord(0xFFFFFFFF00000000ull, Cmd::Lock, 1) == 0x501);

}  // namespace vuvir::shm
