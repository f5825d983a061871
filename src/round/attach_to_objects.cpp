#include "round/attach_to_objects.hpp"

void AttachToObjects::OnTriggerEnter(ObjectRef other) {
  if (TagOf(other) == "Player") SetParent(other, gameObject);
}

// No tag test on the way out: whatever leaves loses its parent, attached here or not.
void AttachToObjects::OnTriggerExit(ObjectRef other) { SetParent(other, ObjectRef{}); }
