/*
 * Assigns a fresh Table in place, so references bound to it stay valid.
 */
#include "progress/progress_table.hpp"

namespace progress {

void resetForTests() { table() = Table{}; }

}  // namespace progress
