// Plain data components of a scene object: transform, renderer, collider, body, UI element, sound.
#pragma once
#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>
#include <optional>
#include <string>

#include "platform/handle.hpp"

struct Transform {
  glm::vec3 position{0.0f};           // local, relative to the parent
  glm::quat rotation{1.0f, 0, 0, 0};  // local
  glm::vec3 scale{1.0f};              // local
  ObjectRef parent;                   // unset: a root object
};

// Burst: the destruction effect, drawn as particles flying out from the moment it is shown.
enum class Mesh { Box, Sphere, Cylinder, Star, Plane, Burst, Dome, Bolt, Sparkle };

struct RendererComp {
  Mesh mesh = Mesh::Box;
  std::string material;  // a palette material name ("red", ...) or an extra named material
  float alpha = 1.0f;    // below 1: drawn translucent (gates)
  bool spin = false;     // render-only rolling look
};

enum class ColliderShape { Box, Sphere };

struct ColliderComp {
  ColliderShape shape = ColliderShape::Box;
  glm::vec3 size{1.0f};  // box: full extents before scale
  float radius = 0.5f;   // sphere: before scale
  glm::vec3 center{0.0f};
  bool trigger = false;
  // Colliders sharing a non-empty layer pass through each other (rounds of one gun fired on
  // consecutive frames); every other pair meets as usual.
  std::string layer;
};

enum class BodyType { Static, Kinematic, Dynamic };

struct BodyComp {
  BodyType type = BodyType::Static;
  float mass = 1.0f;
  bool lockRotation = false;
  bool gravity = true;
};

// Anchored rectangle in reference-resolution units (portrait 1080x1920), relative to the parent's
// rectangle (the screen for roots), like the usual canvas layouts.
struct UiRect {
  glm::vec2 anchorMin{0.5f};
  glm::vec2 anchorMax{0.5f};
  glm::vec2 pivot{0.5f};
  glm::vec2 size{100.0f};  // added to the anchored span
  glm::vec2 offset{0.0f};  // pivot offset from the anchor point, y up
};

enum class TextAlign { Left, Center, Right };

struct UiElement {
  UiRect rect;
  // Image: a rounded rectangle, optionally with an icon glyph drawn over it.
  bool hasImage = false;
  glm::vec4 color{1.0f};
  float radius = 0.0f;
  std::string icon;  // icon name ("star", "lock", ...), empty for none
  glm::vec4 iconColor{1.0f};
  float iconSize = 0.0f;  // 0: fit the rectangle
  // A palette material the image wears (the Fire button wears the gun's): the renderer fills it in
  // that colour with a ring in the colour's symbol ink, and with colour assist on draws the
  // colour's symbol in place of the icon. Empty: `color` and the icon as they are.
  std::string material;
  // Text label.
  bool hasText = false;
  std::string text;
  // The English text the label was loaded with when it is a string-table key: the shown text is its
  // entry in the current language. Empty for texts a script writes (numbers, notices).
  std::string textKey;
  float fontSize = 48.0f;
  glm::vec4 textColor{1.0f};
  TextAlign align = TextAlign::Center;
  bool bold = false;
  // Button bound to a script method by name.
  bool hasButton = false;
  ObjectRef buttonTarget;  // object carrying the script
  int buttonScript = -1;   // index of the script on that object
  int buttonMethod = -1;   // index of the handler in that script type's methods
  std::string buttonHandler;
  std::optional<int> buttonArg;
  // Takes hits (buttons always do; a lock icon does, so it blocks the button under it).
  bool raycast = false;
  // Input widgets.
  bool joystick = false;   // on-screen joystick base; knob follows the pointer
  bool handed = false;     // swaps sides for a left-handed player (mirrored left to right)
  std::string holdButton;  // named held button ("Fire") while a pointer presses it
  // Runtime state kept for drawing.
  bool pressed = false;
  glm::vec2 knob{0.0f};   // joystick deflection in the unit circle
  glm::vec2 drift{0.0f};  // a floating joystick's shift from its place, layout units, y up
};

// A sound played by scene data: when its object becomes active, or when an object of a given tag
// enters its trigger.
struct SoundComp {
  std::string clip;  // synthesised clip name ("star", "gate", ...)
  bool onShow = false;
  std::string onEnterOfTag;  // tag whose entry plays the clip; empty: none does
  float volume = 1.0f;
};

// Camera placed by the scene; the renderer looks along the object's forward axis (+z).
struct CameraComp {
  float fovY = 60.0f;
  float nearPlane = 0.1f;
  float farPlane = 400.0f;
};
