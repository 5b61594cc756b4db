// A UTF-8 character type for a program started with none (no locale set, or
// the C or POSIX locale): chosen before Qt starts, as Qt itself would choose
// it, so that Qt finds it there and has nothing to warn about.
#ifndef PLATFORM_FORMS_UTF8_LOCALE_H_
#define PLATFORM_FORMS_UTF8_LOCALE_H_

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/forms/start_up.h"

namespace forms {

// Whether a character set name, as nl_langinfo(CODESET) gives it, is UTF-8.
[[nodiscard]] bool IsUtf8CodeSet(std::string_view code_set);

// The locales to try for the character type, in order, when the locale
// `character_type` (the name setlocale gives for LC_CTYPE) is not UTF-8:
// the same language and territory in UTF-8, then C in UTF-8 under either of
// its names.
[[nodiscard]] std::vector<std::string> Utf8CharacterTypeCandidates(std::string_view character_type);

// One variable of the environment set to a value, or unset (nullopt).
struct EnvironmentChange {
  std::string name;
  std::optional<std::string> value;
  bool operator==(const EnvironmentChange&) const = default;
};

// What the environment needs so that setlocale(LC_ALL, "") chooses
// `character_type` for LC_CTYPE and for every other category what it chose
// before. LC_ALL overrides every category, so when it is set its value goes
// to each category's own variable instead.
[[nodiscard]] std::vector<EnvironmentChange> EnvironmentForCharacterType(
    const EnvironmentLookup& environment, std::string_view character_type);

// Chooses the locale of the environment and, when its character type is
// not UTF-8, the first of the candidates that the system has, setting the
// environment so that Qt's own choice of the environment's locale and child
// processes find it too. Where no candidate exists, nothing changes.
void ChooseUtf8CharacterType();

}  // namespace forms

#endif  // PLATFORM_FORMS_UTF8_LOCALE_H_
