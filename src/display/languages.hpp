#pragma once

#include <string>
#include <vector>

namespace vd::shell {

// The languages pages are told (navigator.languages, the Accept-Language), most wanted first, as
// BCP 47 tags, from locale names such as GLib gives them ("de_DE.UTF-8", "de_DE", "de", "C"): codesets
// and modifiers are dropped, "_" becomes "-", the C and POSIX locales read as en-US, which pages
// understand where "C" makes some throw. Repeats keep their first place; names that are no language
// are left out, and a list left empty is en-US alone.
std::vector<std::string> page_languages(const std::vector<std::string>& locale_names);

// page_languages() of the user's locale, as GLib reads it from LANGUAGE, LC_ALL, LC_MESSAGES and LANG.
std::vector<std::string> user_page_languages();

}  // namespace vd::shell
