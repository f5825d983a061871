#include "platform/render/renderer.hpp"
