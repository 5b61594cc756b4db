// The UTF-8 character type chosen for a program started without one: the
// candidates tried, in Qt's order, and the environment that makes Qt's own
// setlocale(LC_ALL, "") find the one chosen with every other category kept.
#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/forms/utf8_locale.h"

namespace {

using forms::EnvironmentChange;

TEST(Utf8LocaleTest, CodeSetNamesOfUtf8) {
  struct Case {
    const char* code_set;
    bool utf8;
  };
  const Case cases[] = {
      {"UTF-8", true},           {"utf-8", true},       {"utf8", true},    {"UTF8", true},
      {"ANSI_X3.4-1968", false}, {"ISO-8859-1", false}, {"UTF-16", false}, {"", false}};
  for (const Case& c : cases) EXPECT_EQ(forms::IsUtf8CodeSet(c.code_set), c.utf8) << c.code_set;
}

TEST(Utf8LocaleTest, CandidatesKeepLanguageAndTerritoryAndDropCodeSetAndModifier) {
  struct Case {
    const char* character_type;
    std::vector<std::string> candidates;
  };
  const Case cases[] = {
      {"C", {"C.UTF-8", "C.utf8"}},
      {"POSIX", {"POSIX.UTF-8", "C.UTF-8", "C.utf8"}},
      {"de_DE.ISO-8859-1", {"de_DE.UTF-8", "C.UTF-8", "C.utf8"}},
      {"de_DE@euro", {"de_DE.UTF-8", "C.UTF-8", "C.utf8"}},
      {"de_DE.ISO-8859-15@euro", {"de_DE.UTF-8", "C.UTF-8", "C.utf8"}},
      {"", {".UTF-8", "C.UTF-8", "C.utf8"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(forms::Utf8CharacterTypeCandidates(c.character_type), c.candidates)
        << c.character_type;
  }
}

TEST(Utf8LocaleTest, EnvironmentSetsTheCharacterTypeAndKeepsWhatLcAllChose) {
  const auto lookup = [](std::map<std::string, std::string> variables) {
    return [variables](const char* name) -> const char* {
      const auto found = variables.find(name);
      return found != variables.end() ? found->second.c_str() : nullptr;
    };
  };
  const std::vector<EnvironmentChange> just_ctype = {{"LC_CTYPE", "C.UTF-8"}};
  EXPECT_EQ(forms::EnvironmentForCharacterType(lookup({}), "C.UTF-8"), just_ctype);
  EXPECT_EQ(forms::EnvironmentForCharacterType(lookup({{"LANG", "C"}, {"LC_ALL", ""}}), "C.UTF-8"),
            just_ctype);

  const std::vector<EnvironmentChange> from_all =
      forms::EnvironmentForCharacterType(lookup({{"LC_ALL", "POSIX"}}), "C.UTF-8");
  ASSERT_EQ(from_all.size(), 13u);
  EXPECT_EQ(from_all[0], (EnvironmentChange{"LC_COLLATE", "POSIX"}));
  EXPECT_EQ(from_all[10], (EnvironmentChange{"LC_IDENTIFICATION", "POSIX"}));
  EXPECT_EQ(from_all[11], (EnvironmentChange{"LC_ALL", std::nullopt}));
  EXPECT_EQ(from_all[12], (EnvironmentChange{"LC_CTYPE", "C.UTF-8"}));
}

// The whole choice on this system, in a child so that the test's own locale
// and environment stay: with LC_ALL=POSIX, the character type becomes UTF-8,
// setlocale(LC_ALL, "") keeps it so, and the collation stays POSIX's (which
// glibc names C).
TEST(Utf8LocaleTest, ChosenOnThisSystemAndFoundAgainFromTheEnvironment) {
  EXPECT_EXIT(
      {
        setenv("LC_ALL", "POSIX", 1);
        forms::ChooseUtf8CharacterType();
        std::setlocale(LC_ALL, "C");
        std::setlocale(LC_ALL, "");
        const std::string ctype = std::setlocale(LC_CTYPE, nullptr);
        const std::string collate = std::setlocale(LC_COLLATE, nullptr);
        std::exit(ctype == "C.UTF-8" && collate == "C" && std::getenv("LC_ALL") == nullptr ? 0 : 1);
      },
      testing::ExitedWithCode(0), "");
}

}  // namespace
