// A scene object: name, tag, own active flag, transform and optional components and scripts.
#pragma once
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/components.hpp"

class Script;

// Everything a copy of a template takes over as it is: a field added here is copied with no
// further code, so a spawn cannot miss it.
struct ObjectFields {
  std::string name;
  std::string tag;
  bool activeSelf = true;
  bool pendingRemoval = false;
  bool isTemplate = false;  // held for copying only: never active, drawn or stepped
  // The transform, collider and body side by side: the physics sync reads them for every collider
  // each frame.
  Transform transform;
  std::optional<ColliderComp> collider;
  std::optional<BodyComp> body;
  std::optional<RendererComp> renderer;
  std::optional<UiElement> ui;
  std::optional<SoundComp> sound;
  std::optional<CameraComp> camera;
  // True while the object was active in the hierarchy at the last start pass. Kept for objects
  // with a sound only (it is what plays an on-show sound), so the pass can skip the rest.
  bool wasActive = false;
};

// The state plus what a copy builds anew: its place among its own children and its own scripts.
struct Object : ObjectFields {
  std::vector<ObjectRef> children;
  std::vector<std::unique_ptr<Script>> scripts;

  Object();
  ~Object();
  Object(Object&&) noexcept;
  Object& operator=(Object&&) noexcept;
};
