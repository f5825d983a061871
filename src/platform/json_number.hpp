// Reading the numbers of JSON text: what the scene loader's parser calls where nlohmann's lexer
// calls strtod.
#pragma once

// The JSON number at `text` with a fraction or an exponent, or a whole one too large for 64 bits
// (-?int(.frac)?([eE][+-]?exp)?, as the lexer has checked it), to the nearest double: the value and
// the end strtod would give, bit for bit. `end` is set past the number.
void readJsonDouble(double& f, const char* text, char** end) noexcept;
