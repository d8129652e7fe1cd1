/*
 * Writes small format database texts to disk, lets a lookup read them, and checks the resulting
 * entries along with the exact errors and warnings. The database is read at the first lookup, so
 * each test puts the text and an error log in place before calling findByFormatName. Clauses first
 * fill entries, and checks that add defaults or drop entries follow only if parsing met no error.
 * Line numbers in messages run on through included files. The last test sets the database path
 * itself and uses pxlShutdown to force a new read.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "pxlDatabase.h"
#include "pxlError.h"
#include "pxlListItem.h"
#include "pxlSuffixItem.h"
#include "support/pxlErrorLog.h"
#include "support/pxlTestFiles.h"

namespace {

// Attributes every clause needs to pass the checks after parsing.
const std::string kComplete = " dso hvpl_none description \"d\" subsystem sw\n";

std::vector<std::string> suffixesOf(const pxlDatabase* e) {
  std::vector<std::string> out;
  // The suffixes form a ring whose head carries no suffix: the walk starts at head->next and ends
  // on coming back to head. A null head means the entry has no suffix list.
  const pxlListItem* head = e->getSuffixes();
  if (!head) return out;
  for (const pxlListItem* it = head->next; it != head; it = it->next)
    out.push_back(static_cast<const pxlSuffixItem*>(it)->getSuffix());
  return out;
}

// The errors a database text draws when it is read.
std::vector<std::string> errorsOf(const std::string& text) {
  ScopedDatabase db(text);
  ErrorLog log;
  // The name looked up is irrelevant, since any lookup triggers the read. The log has to exist by
  // then to catch the messages.
  pxlDatabase::findByFormatName("anything");
  return log.messages(pxlSevError);
}

std::string parseError(int line, const std::string& lineText, const std::string& marker) {
  // lineText keeps its own newline, so a blank line normally separates it from the marker; a last
  // line without a newline has none. The marker is the padding before the caret.
  return "parse error in format database file, line " + std::to_string(line) + ":\n" + lineText + "\n" + marker + "^";
}

TEST(pxlDatabaseFile, ClausesSetEveryAttribute) {
  ScopedDatabase db(
      "! two formats\n"
      "format gif\n"
      "  description \"Graphics Interchange Format\"\n"
      "  dso hvpl_gif.so subsystem \"image formats\"\n"
      "  suffixes .gif, \".GIF\", .giff\n"
      "  access readonly\n"
      "format tiff description \"first\" description \"second\" dso tiffdso subsystem base.sw\n"
      "  suffixes .tif access writeonly access readwrite\n"
      "format int8 dso formats subsystem sw description \"keyword prefixes are identifiers\"\n");
  ErrorLog log;
  // The clause says gif, so lookup by format name ignores case. Suffixes keep their spelling,
  // which is why .gif and .GIF are separate entries below.
  pxlDatabase* gif = pxlDatabase::findByFormatName("GIF");
  ASSERT_NE(gif, nullptr) << log.dump();
  EXPECT_STREQ(gif->getName(), "gif");
  EXPECT_STREQ(gif->getDescription(), "Graphics Interchange Format");
  EXPECT_STREQ(gif->getDSOName(), "hvpl_gif.so");
  EXPECT_STREQ(gif->getSubsystem(), "image formats");
  EXPECT_EQ(suffixesOf(gif), (std::vector<std::string>{".gif", ".GIF", ".giff"}));
  EXPECT_STREQ(gif->getDefaultSuffix(), ".gif");
  // Access readonly reads back as 0 and readwrite as 2. A readwrite entry also accepts mode 1,
  // while a readonly one refuses mode 2.
  EXPECT_EQ(gif->getAccess(), 0);
  EXPECT_EQ(gif->accessModeIsSupported(0), 1);
  EXPECT_EQ(gif->accessModeIsSupported(2), 0);

  pxlDatabase* tiff = pxlDatabase::findByFormatName("tiff");
  ASSERT_NE(tiff, nullptr);
  EXPECT_STREQ(tiff->getDescription(), "second");  // a later attribute replaces the earlier
  EXPECT_STREQ(tiff->getSubsystem(), "base.sw");
  EXPECT_EQ(tiff->getAccess(), 2);
  EXPECT_EQ(tiff->accessModeIsSupported(1), 1);

  // The DSO name "formats" begins with the keyword "format", so the scanner has to take the
  // longest word rather than stop at the keyword.
  pxlDatabase* int8 = pxlDatabase::findByFormatName("int8");
  ASSERT_NE(int8, nullptr);
  EXPECT_STREQ(int8->getDSOName(), "formats");
  EXPECT_EQ(int8->getDefaultSuffix(), nullptr);
  EXPECT_EQ(log.size(), 0u) << log.dump();
}

TEST(pxlDatabaseFile, ChecksAfterParsingFillDefaultsAndDropEntriesWithoutDSO) {
  ScopedDatabase db(
      "format nodesc dso d1 subsystem sw\n"
      "format nodso description \"x\" subsystem sw\n"
      "format nosub dso d3 description \"y\"\n");
  ErrorLog log;
  pxlDatabase* nodesc = pxlDatabase::findByFormatName("nodesc");
  ASSERT_NE(nodesc, nullptr);
  EXPECT_STREQ(nodesc->getDescription(), "nodesc");
  EXPECT_EQ(pxlDatabase::findByFormatName("nodso"), nullptr);
  pxlDatabase* nosub = pxlDatabase::findByFormatName("nosub");
  ASSERT_NE(nosub, nullptr);
  EXPECT_STREQ(nosub->getSubsystem(), "unknown");

  const std::string& p = db.path();
  std::vector<std::string> warnings = log.messages(pxlSevWarning);
  // Sorting both lists keeps the test independent of the order in which entries are checked. Three
  // entries give four warnings, because nodso draws one for the missing name and one for its
  // removal.
  std::sort(warnings.begin(), warnings.end());
  std::vector<std::string> expected = {p + " missing description for nodesc",
                                       p + " missing required DSO name for nodso",
                                       p + " missing inst sub-system name for nosub",
                                       "nodso format removed from format database"};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(warnings, expected);
  EXPECT_TRUE(log.messages(pxlSevError).empty());
}

TEST(pxlDatabaseFile, ParseErrorsGiveTheLineAndACaretUnderTheToken) {
  // Each caret column is the offset of the rejected token. In the chained comparison the second ==
  // follows 30 characters, so the marker has 30 spaces. A tab before the token stays a tab in the
  // marker, so the caret lines up at any tab width. With CR LF line ends the rejected character is
  // the carriage return after the 10 characters of "format gif".
  struct Case {
    const char* what;
    std::string text;
    std::string message;
  } cases[] = {
      {"one-character name", "format x" + kComplete, parseError(1, "format x" + kComplete, "       ")},
      {"CR LF line ends", "format gif\r\n dso d\r\n", parseError(1, "format gif\r\n", std::string(10, ' '))},
      {"tab in the marker", "format ab\n\tdso \"quoted\"\n", parseError(2, "\tdso \"quoted\"\n", "\t    ")},
      {"first suffix a string", "format ab suffixes \".gif\"\n", parseError(1, "format ab suffixes \".gif\"\n", std::string(19, ' '))},
      {"chained comparison", "format ab match uchar(0) == 1 == 2\n",
       parseError(1, "format ab match uchar(0) == 1 == 2\n", std::string(30, ' '))},
      {"number against string", "format ab match uchar(0) == \"G\"\n",
       parseError(1, "format ab match uchar(0) == \"G\"\n", std::string(28, ' '))},
      {"strings compare only with ==", "format ab match \"a\" != \"b\"\n",
       parseError(1, "format ab match \"a\" != \"b\"\n", std::string(20, ' '))},
      {"comment on a last line without newline", "format ab dso dd\n! trailing",
       parseError(2, "! trailing", "")},
      {"include on a last line without newline", "format ab dso dd\n#include x", parseError(2, "#include x", "")},
      {"unterminated string", "format ab description \"open\n", parseError(1, "format ab description \"open\n", std::string(22, ' '))},
      {"unbalanced parenthesis", "format ab match (uchar(0) == 1 dso d\n",
       parseError(1, "format ab match (uchar(0) == 1 dso d\n", std::string(31, ' '))},
      {"missing operand at the end", "format ab match\n", parseError(1, "format ab match\n", std::string(15, ' '))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Comparing with a one-element list also proves that parsing reports a single error and gives
    // no follow-up messages.
    EXPECT_EQ(errorsOf(c.text), std::vector<std::string>{c.message});
  }
}

TEST(pxlDatabaseFile, EntriesBeforeAParseErrorStay) {
  // A DSO name must be a bare word, so the quoted "x" ends the parse. By then the entry bad exists
  // but has no attributes, and the checks would have warned about it.
  ScopedDatabase db("format good dso dd description \"g\" subsystem sw\nformat bad dso \"x\"\n");
  ErrorLog log;
  pxlDatabase* good = pxlDatabase::findByFormatName("good");
  ASSERT_NE(good, nullptr);
  EXPECT_NE(pxlDatabase::findByFormatName("bad"), nullptr);  // made before its error, unchecked
  EXPECT_EQ(log.messages(pxlSevError).size(), 1u);
  EXPECT_TRUE(log.messages(pxlSevWarning).empty());  // the checks do not run after an error
}

TEST(pxlDatabaseFile, LongLinesArriveInPiecesButCountOnce) {
  const std::string comment = "!" + std::string(600, 'c') + "\n";
  EXPECT_EQ(errorsOf(comment + "format y\n"), std::vector<std::string>{parseError(2, "format y\n", "       ")});
}

TEST(pxlDatabaseFile, IncludesRunOnTheLineCounterAndReportErrorsThere) {
  TempDir dir;
  // Error on line 12 of a file included at line 3: reported as line 14.
  std::string inner;
  for (int i = 1; i <= 11; ++i) inner += "! line " + std::to_string(i) + " of the include\n";
  inner += "format z\n";
  const std::string innerPath = dir.write("inner.db", inner);
  const std::string text = "format ab" + kComplete + "! second line\n#include \"" + innerPath + "\"\n";
  EXPECT_EQ(errorsOf(text), std::vector<std::string>{parseError(14, "format z\n", "       ")});

  // After an include, lines of the including file carry on the running count.
  const std::string okPath = dir.write("ok.db", "format inc" + kComplete + "! two\n");
  EXPECT_EQ(errorsOf("#include <" + okPath + ">\nformat q\n"),
            std::vector<std::string>{parseError(3, "format q\n", "       ")});
}

TEST(pxlDatabaseFile, IncludeFormsAndTheirFailures) {
  TempDir dir;
  const std::string a = dir.write("a.db", "format fromangle" + kComplete);
  const std::string b = dir.write("b.db", "format fromsingle" + kComplete);
  const std::string c = dir.write("c.db", "format frombare" + kComplete);
  const std::string missing = dir.file("missing.db");
  // Angle brackets, single quotes and a bare path all name a file. The empty name and the missing
  // file are reported, but reading goes on, so the final clause still has to be found.
  ScopedDatabase db("#include <" + a + ">\n#include '" + b + "'\n#include " + c + "\n#include \"\"\n#include " +
                    missing + "\nformat main" + kComplete);
  ErrorLog log;
  EXPECT_NE(pxlDatabase::findByFormatName("main"), nullptr);
  for (const char* name : {"fromangle", "fromsingle", "frombare"})
    EXPECT_NE(pxlDatabase::findByFormatName(name), nullptr) << name;
  EXPECT_EQ(log.messages(pxlSevWarning), std::vector<std::string>{"Malformed include statement in format database"});
  EXPECT_EQ(log.messages(pxlSevError),
            std::vector<std::string>{"Couldn't open file format database include file: " + missing +
                                     "\n\tNo such file or directory"});
}

TEST(pxlDatabaseFile, EightNestedIncludesWarnAtTheInnermost) {
  TempDir dir;
  // The database includes level 1, which includes level 2, ... up to level 8.
  for (int level = 8; level >= 1; --level) {
    std::string text = "format level" + std::to_string(level) + kComplete;
    // The include comes before the file's own clause, so finding level7 shows that reading resumed
    // there after level8 was refused.
    if (level < 8) text = "#include " + dir.file("level" + std::to_string(level + 1)) + "\n" + text;
    dir.write("level" + std::to_string(level), text);
  }
  ScopedDatabase db("#include " + dir.file("level1") + "\nformat top" + kComplete);
  ErrorLog log;
  EXPECT_NE(pxlDatabase::findByFormatName("top"), nullptr);
  for (int level = 1; level <= 7; ++level)
    EXPECT_NE(pxlDatabase::findByFormatName(("level" + std::to_string(level)).c_str()), nullptr) << level;
  EXPECT_EQ(pxlDatabase::findByFormatName("level8"), nullptr);
  EXPECT_EQ(log.messages(pxlSevWarning), std::vector<std::string>{"Include files nested too deep in format database"});
}

TEST(pxlDatabaseFile, DeepNestingReportsStackOverflowWithoutCrashing) {
  // The parentheses are never closed, but the parser's stack runs out before that matters, and
  // this must end in a reported error rather than a crash.
  const std::string deep = "format ab match " + std::string(20000, '(') + "uchar(0) == 1\n";
  const std::vector<std::string> errors = errorsOf(deep);
  ASSERT_EQ(errors.size(), 1u);
  // rfind with position 0 tests for a prefix only, which leaves the line excerpt after it
  // unchecked.
  EXPECT_EQ(errors[0].rfind("parser stack overflow in format database file, line 1:", 0), 0u) << errors[0];

  // Nesting well inside the limit parses.
  ScopedDatabase db("format ab dso dd description \"x\" subsystem sw match " + std::string(2000, '(') + "uchar(0) == 1" +
                    std::string(2000, ')') + "\n");
  ErrorLog log;
  EXPECT_NE(pxlDatabase::findByFormatName("ab"), nullptr);
  EXPECT_EQ(log.size(), 0u) << log.dump();
}

TEST(pxlDatabaseFile, MissingDatabaseReportsOnceThenStaysEmpty) {
  TempDir dir;
  const std::string path = dir.file("nothing_here");
  setenv("HVPL_DATABASE", path.c_str(), 1);
  // The shutdown discards what was loaded earlier, so the next lookup reads the path just set. The
  // variable has to be set before that lookup.
  pxlShutdown();
  ErrorLog log;
  EXPECT_EQ(pxlDatabase::findByFormatName("gif"), nullptr);
  EXPECT_EQ(log.messages(pxlSevError),
            std::vector<std::string>{"Couldn't open file format database " + path + ":\n\tNo such file or directory"});
  log.clear();
  // The failed read is remembered: this lookup also finds nothing but must not report the missing
  // file again.
  EXPECT_EQ(pxlDatabase::findByFileName("a.gif", 0), nullptr);
  EXPECT_EQ(log.size(), 0u);
  // A folder is no database either.
  setenv("HVPL_DATABASE", dir.path().c_str(), 1);
  pxlShutdown();
  EXPECT_EQ(pxlDatabase::findByFormatName("gif"), nullptr);
  EXPECT_TRUE(log.contains("Is a directory")) << log.dump();
  // Dropping the state tied to the temporary folder, and then the variable, keeps this setup from
  // reaching later tests.
  pxlShutdown();
  unsetenv("HVPL_DATABASE");
}

}  // namespace
