// One section of the settings file read and rewritten, the others kept.
#include "model/ini_text.h"

#include <gtest/gtest.h>

namespace tessello {
namespace {

// Holds a comment before any header, a value that contains '=' and has a trailing space, a
// repeated key, and a line with no '='.
const char* const File =
    "# kept as written\n"
    "[playback]\n"
    "soundfont = /music/a=b.sf2 \n"
    "[window]\n"
    "recent=/x/one.cmp\n"
    "recent=/x/two.cmp\n"
    "no equals sign\n"
    "[other]\n"
    "key=value\n";

TEST(IniText, ASectionIsReadInOrderWithRepeatedKeysAndTrimmedValues) {
  // The key ends at the first '=', and both sides are trimmed, so a=b stays whole inside the
  // value.
  EXPECT_EQ(IniSection(File, "playback"), (IniEntries{{"soundfont", "/music/a=b.sf2"}}));
  // The line with no '=' is skipped, and repeated keys keep their file order.
  EXPECT_EQ(IniSection(File, "window"), (IniEntries{{"recent", "/x/one.cmp"}, {"recent", "/x/two.cmp"}}));
  EXPECT_EQ(IniSection(File, "missing"), IniEntries{});
  // Keys above every header belong to no section.
  EXPECT_EQ(IniSection("soundfont=/before/any/header.sf2\n", "playback"), IniEntries{});
}

TEST(IniText, RewritingASectionLeavesEveryOtherLineAsItWas) {
  struct Case {
    const char* what;
    std::string text;
    const char* section;
    IniEntries entries;
    std::string expected;
  };
  // Rewriting removes every old line of the section, including the one with no '='. A missing
  // section is appended, and an empty text gains one. A repeated section keeps its first place
  // while later copies go, even one without a final line end.
  const Case cases[] = {
      {"a section in the middle", File, "window", {{"recent", "/y/new.cmp"}},
       "# kept as written\n[playback]\nsoundfont = /music/a=b.sf2 \n[window]\nrecent=/y/new.cmp\n"
       "[other]\nkey=value\n"},
      {"emptied", File, "playback", {},
       "# kept as written\n[playback]\n[window]\nrecent=/x/one.cmp\nrecent=/x/two.cmp\nno equals sign\n"
       "[other]\nkey=value\n"},
      {"a new section goes at the end", "[playback]\nsoundfont=\n", "window", {{"folder", "/home"}},
       "[playback]\nsoundfont=\n[window]\nfolder=/home\n"},
      {"an empty file", "", "playback", {{"soundfont", "x.sf2"}}, "[playback]\nsoundfont=x.sf2\n"},
      {"a section twice becomes one", "[w]\na=1\n[v]\nb=2\n[w]\nc=3", "w", {{"d", "4"}}, "[w]\nd=4\n[v]\nb=2\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(WithIniSection(c.text, c.section, c.entries), c.expected);
  }
}

}  // namespace
}  // namespace tessello
