#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <locale.h>
#include <string>

#include "support/FieldTestSupport.h"
#include "MFFloat.h"
#include "SField.h"

using fieldtest::feed;
using fieldtest::valueText;

// glibc keeps the search path of a locale loaded through LOCPATH for good; that is
// not ours to free.
extern "C" char const* __lsan_default_suppressions() { return "leak:__argz_add_sep\n"; }

namespace {

// A locale whose decimal separator is a comma: an installed one, or else one built
// into a temporary folder from the system's locale sources.
class CommaLocale {
public:
  CommaLocale() {
    for (char const* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "fr_FR.utf8", "nl_NL.UTF-8", "de_DE"}) {
      if ((locale_ = newlocale(LC_ALL_MASK, name, locale_t(nullptr))) != locale_t(nullptr)) return;
    }
    if (!std::filesystem::exists("/usr/share/i18n/locales/de_DE")) return;
    char pattern[] = "/tmp/halvorn-locale-XXXXXX";
    if (mkdtemp(pattern) == nullptr) return;
    folder_ = pattern;
    std::string const command = "localedef -i de_DE -f UTF-8 " + folder_ + "/de_DE.UTF-8 >/dev/null 2>&1";
    if (std::system(command.c_str()) != 0) return;
    setenv("LOCPATH", folder_.c_str(), 1);
    locale_ = newlocale(LC_ALL_MASK, "de_DE.UTF-8", locale_t(nullptr));
    unsetenv("LOCPATH");
  }
  ~CommaLocale() {
    if (locale_ != locale_t(nullptr)) freelocale(locale_);
    if (!folder_.empty()) std::filesystem::remove_all(folder_);
  }
  locale_t get() const { return locale_; }

private:
  locale_t locale_ = locale_t(nullptr);
  std::string folder_;
};

TEST(FieldLocale, NumbersUsePointsUnderACommaDecimalLocale) {
  CommaLocale comma;
  if (comma.get() == locale_t(nullptr)) GTEST_SKIP() << "no comma-decimal locale available";
  locale_t const previous = uselocale(comma.get());

  // The locale really is in force on this thread.
  char probe[16];
  std::snprintf(probe, sizeof probe, "%g", 1.5);
  EXPECT_STREQ(probe, "1,5");

  SField<float> number;
  feed(number, {"1.5"});
  EXPECT_EQ(number.getLocalValue(), 1.5f);
  EXPECT_EQ(valueText(number), "1.5");

  MFFloat list;
  feed(list, {"0.25", "-2.75e-3"});
  EXPECT_EQ(valueText(list), "[\n    0.25, -0.00275, \n]");

  SField<VbTime> time;
  feed(time, {"12.5"});
  EXPECT_EQ(valueText(time), "12.5");
  EXPECT_EQ(ZpFieldText::parseDouble("3.75"), 3.75);

  uselocale(previous);
}

}  // namespace
