#include "platform/audio/audio.hpp"
