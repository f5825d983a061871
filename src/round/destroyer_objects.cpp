#include "round/destroyer_objects.hpp"

void DestroyerObjects::OnCollisionEnter(ObjectRef other) { Destroy(other); }
