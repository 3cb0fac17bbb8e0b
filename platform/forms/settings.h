// Settings of a program by application name, section and key, kept per user
// in the registry stand-in under "Software\Forms Program Settings\<app>\<section>";
// all values are text.
#pragma once

#include <string>

namespace forms {

std::string GetSetting(const std::string& app, const std::string& section, const std::string& key,
                       const std::string& def = "");
// False when the value could not be stored.
bool SaveSetting(const std::string& app, const std::string& section, const std::string& key,
                 const std::string& value);

}  // namespace forms
