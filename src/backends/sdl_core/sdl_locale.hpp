// The system's preferred locales as SDL reports them (the phone's language list, the desktop's
// LANGUAGE/LANG), with the environment as the fallback where SDL knows none.
#pragma once
#include <string>
#include <vector>

// Most wanted first, as "de_AT" or "es-419"; empty when neither SDL nor the environment names one.
std::vector<std::string> preferredLocales();
