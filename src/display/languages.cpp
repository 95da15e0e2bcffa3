/*
 * Turns locale names into the language tags that pages are told. Each name is cut to its language
 * and territory, checked and brought to the usual case by tag_of(); page_languages() then gathers
 * the results in order without repeats. From "de_DE.UTF-8", "de_DE", "de", "C" come de-DE, de,
 * en-US.
 */
#include "display/languages.hpp"

#include <glib.h>

#include <algorithm>
#include <optional>
#include <string_view>

namespace vd::shell {

namespace {

constexpr std::string_view kUntranslated = "en-US";

// In ASCII, whatever the C library's locale.
bool letters(std::string_view text) {
  // Setting bit 0x20 folds capitals onto small letters; the neighbours "@" and "[" land just
  // outside a to z and are still refused.
  return std::all_of(text.begin(), text.end(), [](char c) { return (c | 0x20) >= 'a' && (c | 0x20) <= 'z'; });
}
bool digits(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}
std::string cased(std::string_view text, bool upper) {
  std::string out(text);
  for (char& c : out) c = upper ? static_cast<char>(c & ~0x20) : static_cast<char>(c | 0x20);
  return out;
}

// language[_territory][.codeset][@modifier] as a tag, or nothing for a name that is no language.
std::optional<std::string> tag_of(std::string_view name) {
  // Cut before the comparison below, so that "C.UTF-8" counts as C too.
  name = name.substr(0, name.find_first_of(".@"));
  if (name == "C" || name == "POSIX") return std::string(kUntranslated);
  const std::size_t cut = name.find('_');
  const std::string_view language = name.substr(0, cut);
  if (language.size() < 2 || language.size() > 3 || !letters(language)) return std::nullopt;
  std::string tag = cased(language, false);
  if (cut == std::string_view::npos) return tag;
  // A country's two letters, or a region's three digits.
  const std::string_view territory = name.substr(cut + 1);
  const bool country = territory.size() == 2 && letters(territory);
  const bool region = territory.size() == 3 && digits(territory);
  if (!country && !region) return std::nullopt;
  // Digits must not go through cased(): clearing bit 0x20 would turn "4" (0x34) into a control
  // character. "es_419" gives es-419.
  return tag + "-" + (country ? cased(territory, true) : std::string(territory));
}

}  // namespace

std::vector<std::string> page_languages(const std::vector<std::string>& locale_names) {
  std::vector<std::string> out;
  for (const auto& name : locale_names) {
    auto tag = tag_of(name);
    if (tag && std::find(out.begin(), out.end(), *tag) == out.end()) out.push_back(std::move(*tag));
  }
  if (out.empty()) out.emplace_back(kUntranslated);
  return out;
}

std::vector<std::string> user_page_languages() {
  std::vector<std::string> names;
  // GLib owns this null-terminated list, so the names are copied.
  for (const gchar* const* name = g_get_language_names(); *name; ++name) names.emplace_back(*name);
  return page_languages(names);
}

}  // namespace vd::shell
