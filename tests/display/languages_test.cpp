#include "display/languages.hpp"

#include <glib.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vd::test {
namespace {

using Names = std::vector<std::string>;

// GLib's language names for a locale (what g_get_language_names() gives under that LANG, or LANGUAGE
// where named), and what pages are told.
TEST(PageLanguages, FromTheLocalesNames) {
  const struct {
    const char* locale;
    Names names;
    Names told;
  } cases[] = {
      {"C.UTF-8", {"C.UTF-8", "C", "C"}, {"en-US"}},
      {"C", {"C", "C"}, {"en-US"}},
      {"POSIX", {"POSIX", "C"}, {"en-US"}},
      {"de_DE.UTF-8", {"de_DE.UTF-8", "de_DE", "de.UTF-8", "de", "C"}, {"de-DE", "de", "en-US"}},
      {"de_DE@euro", {"de_DE@euro", "de@euro", "de_DE", "de", "C"}, {"de-DE", "de", "en-US"}},
      {"sr_RS.UTF-8@latin",
       {"sr_RS.UTF-8@latin", "sr_RS@latin", "sr.UTF-8@latin", "sr@latin", "sr_RS.UTF-8", "sr_RS", "sr.UTF-8", "sr",
        "C"},
       {"sr-RS", "sr", "en-US"}},
      {"en_GB.UTF-8", {"en_GB.UTF-8", "en_GB", "en.UTF-8", "en", "C"}, {"en-GB", "en", "en-US"}},
      {"LANGUAGE=fr:de_AT", {"fr", "de_AT", "de", "C"}, {"fr", "de-AT", "de", "en-US"}},
      {"german, an alias", {"de_DE.ISO-8859-1", "de_DE", "de.ISO-8859-1", "de", "C"}, {"de-DE", "de", "en-US"}},
      {"LANGUAGE=de, LANG=C.UTF-8", {"de", "C"}, {"de", "en-US"}},
      {"LANGUAGE=POSIX:de", {"POSIX", "de", "C"}, {"en-US", "de"}},
      {"English and C", {"en_US.UTF-8", "en_US", "en", "C"}, {"en-US", "en"}},
      {"nothing", {}, {"en-US"}},
  };
  for (const auto& c : cases) EXPECT_EQ(shell::page_languages(c.names), c.told) << c.locale;
}

// One name at a time, with no fallback of GLib's behind it; a name that is no language leaves en-US.
TEST(PageLanguages, EachName) {
  const struct {
    const char* name;
    const char* told;
  } cases[] = {
      {"C.UTF-8", "en-US"},    {"POSIX", "en-US"},      {"de_DE.UTF-8", "de-DE"},
      {"de_DE@euro", "de-DE"}, {"de@euro", "de"},       {"sr_RS.UTF-8@latin", "sr-RS"},
      {"nds_DE", "nds-DE"},    {"es_419", "es-419"},    {"DE_de", "de-DE"},
      {"", "en-US"},           {"x", "en-US"},          {"deutsch", "en-US"},
      {"de-DE", "en-US"},      {"de_Germany", "en-US"}, {"12_DE", "en-US"},
      {"de_D1", "en-US"},
  };
  for (const auto& c : cases) EXPECT_EQ(shell::page_languages({c.name}), Names{c.told}) << c.name;
}

// The user's locale as GLib reads it, LANGUAGE first; GLib's own fallback, C, comes last.
TEST(PageLanguages, TheUsersLocale) {
  const gchar* kept = g_getenv("LANGUAGE");
  const std::string before = kept ? kept : "";
  g_setenv("LANGUAGE", "de_AT:fr", TRUE);
  EXPECT_EQ(shell::user_page_languages(), (Names{"de-AT", "de", "fr", "en-US"}));
  g_setenv("LANGUAGE", "C", TRUE);
  EXPECT_EQ(shell::user_page_languages(), Names{"en-US"});
  if (kept)
    g_setenv("LANGUAGE", before.c_str(), TRUE);
  else
    g_unsetenv("LANGUAGE");
}

}  // namespace
}  // namespace vd::test
