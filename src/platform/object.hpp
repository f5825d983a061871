// A scene object: name, tag, own active flag, transform and optional components and scripts.
#pragma once
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/components.hpp"

class Script;

struct Object {
  std::string name;
  std::string tag;
  bool activeSelf = true;
  bool pendingRemoval = false;
  bool isTemplate = false;   // held for copying only: never active, drawn or stepped
  Transform transform;
  std::vector<ObjectRef> children;
  std::optional<RendererComp> renderer;
  std::optional<ColliderComp> collider;
  std::optional<BodyComp> body;
  std::optional<UiElement> ui;
  std::optional<SoundComp> sound;
  std::optional<CameraComp> camera;
  std::vector<std::unique_ptr<Script>> scripts;
  // True while the object was active in the hierarchy at the last start pass (for on-show sounds).
  bool wasActive = false;

  Object();
  ~Object();
  Object(Object&&) noexcept;
  Object& operator=(Object&&) noexcept;
};
