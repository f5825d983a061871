// The system's preferred locales: the phone's or desktop's language list as SDL reports it, and on a
// Linux desktop the environment in gettext's order (LC_ALL, LC_MESSAGES, LANGUAGE, LANG).
#pragma once
#include <string>
#include <vector>

// Most wanted first, as "de_AT" or "es-419"; empty when neither SDL nor the environment names one.
std::vector<std::string> preferredLocales();
