#include "round/star.hpp"

void Star::OnTriggerEnter(ObjectRef other) {
  if (TagOf(other) == "Player") Destroy(gameObject);
}
