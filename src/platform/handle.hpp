// Generational handles to scene objects: a handle to a removed object stays safe to hold.
#pragma once
#include <cstdint>
#include <functional>

struct ObjectRef {
  static constexpr uint32_t kNoSlot = 0xFFFFFFFFu;
  uint32_t slot = kNoSlot;
  uint32_t gen = 0;

  // Unset means "no object was ever configured"; a set handle may still be stale.
  bool isSet() const { return slot != kNoSlot; }
  friend bool operator==(const ObjectRef&, const ObjectRef&) = default;
};

template <>
struct std::hash<ObjectRef> {
  size_t operator()(const ObjectRef& r) const noexcept { return (static_cast<size_t>(r.slot) << 32) ^ r.gen; }
};
