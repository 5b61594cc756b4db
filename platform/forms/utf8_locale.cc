/*
 * Moves the process to a UTF-8 character type when the environment's locale has another one.
 * ChooseUtf8CharacterType adopts the environment's locale, tries the candidates built from its
 * LC_CTYPE name, and writes the first that works back to the environment. It changes process-wide
 * state, so it belongs before other threads use the locale or the environment.
 */
#include "platform/forms/utf8_locale.h"

#include <langinfo.h>

#include <array>
#include <clocale>
#include <cstdlib>
#include <string>

namespace forms {
namespace {

// The categories that LC_ALL stands for besides LC_CTYPE, as glibc has them.
constexpr std::array<const char*, 11> kOtherCategories = {
    "LC_COLLATE", "LC_MONETARY", "LC_NUMERIC",   "LC_TIME",        "LC_MESSAGES",      "LC_PAPER",
    "LC_NAME",    "LC_ADDRESS",  "LC_TELEPHONE", "LC_MEASUREMENT", "LC_IDENTIFICATION"};

// Folds only A to Z, so the result does not depend on the locale in force.
bool EqualIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

bool CharacterTypeIsUtf8() { return IsUtf8CodeSet(nl_langinfo(CODESET)); }

}  // namespace

bool IsUtf8CodeSet(std::string_view code_set) {
  return EqualIgnoringCase(code_set, "UTF-8") || EqualIgnoringCase(code_set, "utf8");
}

std::vector<std::string> Utf8CharacterTypeCandidates(std::string_view character_type) {
  // A name is language[_territory][.codeset][@modifier]; the code set and
  // the modifier (as in the old de_DE@euro) go.
  const std::string_view base = character_type.substr(0, character_type.find_first_of(".@"));
  // "de_DE@euro" gives de_DE.UTF-8, C.UTF-8, C.utf8; "C" gives C.UTF-8 and C.utf8, as the loop
  // skips a fallback equal to the first entry.
  std::vector<std::string> candidates = {std::string(base) + ".UTF-8"};
  for (const char* fallback : {"C.UTF-8", "C.utf8"}) {
    if (candidates.front() != fallback) candidates.emplace_back(fallback);
  }
  return candidates;
}

std::vector<EnvironmentChange> EnvironmentForCharacterType(const EnvironmentLookup& environment,
                                                           std::string_view character_type) {
  std::vector<EnvironmentChange> changes;
  const char* all = environment("LC_ALL");
  // An empty LC_ALL counts as unset, as it does for setlocale, so then only LC_CTYPE changes.
  if (all != nullptr && *all != '\0') {
    for (const char* category : kOtherCategories) changes.push_back({category, all});
    changes.push_back({"LC_ALL", std::nullopt});
  }
  changes.push_back({"LC_CTYPE", std::string(character_type)});
  return changes;
}

void ChooseUtf8CharacterType() {
  // An environment that names a locale the system lacks is left to Qt,
  // which says so.
  if (std::setlocale(LC_ALL, "") == nullptr || CharacterTypeIsUtf8()) return;
  // Copied, because later setlocale calls may overwrite the string that this one returns.
  const std::string current = std::setlocale(LC_CTYPE, nullptr);
  for (const std::string& candidate : Utf8CharacterTypeCandidates(current)) {
    // A locale that loads is still passed over unless its code set really is UTF-8.
    if (std::setlocale(LC_CTYPE, candidate.c_str()) == nullptr || !CharacterTypeIsUtf8()) continue;
    // The whole list, with its copies of LC_ALL's value, is built before the first variable
    // changes.
    for (const EnvironmentChange& change : EnvironmentForCharacterType(std::getenv, candidate)) {
      if (change.value) {
        setenv(change.name.c_str(), change.value->c_str(), 1);
      } else {
        unsetenv(change.name.c_str());
      }
    }
    return;
  }
  // A candidate that loaded but was not UTF-8 has replaced LC_CTYPE, so the earlier locale is put
  // back.
  std::setlocale(LC_CTYPE, current.c_str());
}

}  // namespace forms
