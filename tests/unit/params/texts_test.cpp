// Taking argument texts: lists, empty texts, strings and file names.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>

#include "params_support.h"
#include "watbase/acmdparam.h"

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

namespace {

using TextsTest = ParamsTest;

TEST_F(TextsTest, ListTextIsSplitIntoWordsAndARepetitionReplacesIt) {
  AcmdStringParam pins("pins", &command, AcmdValueType::List(), false, "pins");
  // The double blank makes no empty item, and the braces keep "u2 a" together without becoming
  // part of it.
  pins.SetArgString("u1 {u2 a}  u3");
  EXPECT_THAT(pins.GetArgStringsConst(), ElementsAre("u1", "u2 a", "u3"));
  // For a list, one text is the whole value, so a second one replaces the first. The separate list
  // below adds each text as one item and does not split it.
  pins.SetArgString("u4 u5");
  EXPECT_THAT(pins.GetArgStringsConst(), ElementsAre("u4", "u5"));

  AcmdStringParam files("file", &command, AcmdValueType::SeparateList(), false, "file");
  files.SetArgString("a b.vcd");
  files.SetArgString("c.vcd");
  EXPECT_THAT(files.GetArgStringsConst(), ElementsAre("a b.vcd", "c.vcd"));
  AcmdEnum::Result result = AcmdEnum::eSuccess;
  files.initAndValidateObject(result);
  EXPECT_THAT(files.GetValues(), ElementsAre("a b.vcd", "c.vcd"));
}

TEST_F(TextsTest, ListTextThatCannotBeTakenWholeIsRefusedNotCut) {
  std::string tooMany;
  // Items "p0" to "p2048", one more than the 2048 a list may hold.
  for (int i = 0; i < 2049; ++i) tooMany += "p" + std::to_string(i) + " ";
  struct Case {
    std::string text;
    const char* expected;
  };
  const Case cases[] = {{tooMany, "expected at most 2048 blank-separated items."},
                        {"a {b c", "expected a list with balanced braces and quotes."}};
  AcmdStringParam pins("pins", &command, AcmdValueType::List(), false, "pins");
  for (const Case& c : cases) {
    // The refusal is remembered until Reset, so without this call the second case would start with
    // the failure of the first.
    pins.Reset();
    EXPECT_EQ(pins.SetArgString(c.text.c_str()), AcmdEnum::eFailure);
    EXPECT_THAT(pins.GetArgStringsConst(), IsEmpty());
    EXPECT_THAT(TakeErrors(), ElementsAre(HasSubstr(c.expected)));
    // The conversion must fail too, even when a later text is fine.
    pins.SetArgString("a b");
    // The result starts as success, so the failure checked below can only come from the conversion
    // itself.
    AcmdEnum::Result result = AcmdEnum::eSuccess;
    pins.initAndValidateObject(result);
    EXPECT_EQ(result, AcmdEnum::eFailure);
    EXPECT_THAT(pins.GetValues(), IsEmpty());
  }
  // A new run starts clean.
  EXPECT_EQ(Feed(pins, {"a b"}), AcmdEnum::eSuccess);
  EXPECT_THAT(pins.GetValues(), ElementsAre("a", "b"));

  // Exactly at the limit. The blank after the last item does not count as one more.
  std::string exactly;
  for (int i = 0; i < 2048; ++i) exactly += "p ";
  EXPECT_EQ(Feed(pins, {exactly.c_str()}), AcmdEnum::eSuccess);
  EXPECT_EQ(pins.GetValues().size(), 2048u);
}

TEST_F(TextsTest, EmptyTextOfASingleValuedOption) {
  // The first three fields set up the option; keepsText and setAndValid are what must hold after
  // an empty text has been fed to it.
  struct Case {
    bool acceptEmpty;
    const char* defaultText;
    bool defaultMeansUnset;
    bool keepsText;
    bool setAndValid;
  };
  // The first row refuses empty texts, so nothing is kept. In the second the empty text is kept
  // and counts as a value, since it differs from the default "x".
  const Case cases[] = {
      {false, "x", false, false, false},
      {true, "x", false, true, true},
      {true, "x", true, true, true},
      // An empty default that means unset: the empty text is no value at all.
      {true, "", true, false, false},
      {false, "", true, false, false},
      {true, "", false, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.acceptEmpty << c.defaultText << c.defaultMeansUnset);
    AcmdStringParam name("name", nullptr, AcmdValueType::Single(), false, "", c.defaultText, c.defaultMeansUnset);
    name.SetAcceptEmptyArg(c.acceptEmpty);
    // Feeding succeeds in every row: for an optional option, an empty text that is not kept is
    // dropped without an error.
    EXPECT_EQ(Feed(name, {""}), AcmdEnum::eSuccess);
    EXPECT_EQ(name.GetArgStringsConst().size(), c.keepsText ? 1u : 0u);
    EXPECT_EQ(name.isSetAndValid(), c.setAndValid);
  }
  // When the default means unset, typing the default itself counts as giving nothing: "Active"
  // converts but leaves the option unset, while "Standby" sets it.
  AcmdStringParam mode("mode", nullptr, AcmdValueType::Single(), false, "", "Active", true);
  EXPECT_EQ(Feed(mode, {"Active"}), AcmdEnum::eSuccess);
  EXPECT_FALSE(mode.isSetAndValid());
  EXPECT_FALSE(mode.IsValueNotDefault());
  EXPECT_EQ(Feed(mode, {"Standby"}), AcmdEnum::eSuccess);
  EXPECT_TRUE(mode.isSetAndValid());
  EXPECT_TRUE(mode.IsValueNotDefault());
}

TEST_F(TextsTest, CopyValueFromTakesTheFirstOrAllTexts) {
  AcmdStringParam from("from", nullptr, AcmdValueType::List(), false, "");
  AcmdStringParam single("single", nullptr, AcmdValueType::Single(), false, "");
  AcmdStringParam list("list", nullptr, AcmdValueType::List(), false, "");

  // A source without texts and a null source are both reported as failures.
  EXPECT_EQ(single.CopyValueFrom(&from, true), AcmdEnum::eFailure);
  EXPECT_EQ(single.CopyValueFrom(nullptr, true), AcmdEnum::eFailure);
  from.SetArgString("a b c");
  // The flag selects how much is copied: true takes only the first text, "a", and false takes all
  // three.
  EXPECT_EQ(single.CopyValueFrom(&from, true), AcmdEnum::eSuccess);
  EXPECT_THAT(single.GetArgStringsConst(), ElementsAre("a"));
  EXPECT_EQ(list.CopyValueFrom(&from, false), AcmdEnum::eSuccess);
  EXPECT_THAT(list.GetArgStringsConst(), ElementsAre("a", "b", "c"));
}

TEST_F(TextsTest, DescriptionsAndVisibility) {
  AcmdDoubleParam freq("pin_freq", &command, AcmdValueType::Single(), true, "pin frequency");
  // The unit appears only when it is asked for and has been set, so this first call gives the bare
  // description.
  EXPECT_EQ(freq.GetDescription(true), "pin frequency");
  freq.SetUnit("MHz");
  EXPECT_EQ(freq.GetDescription(true), "pin frequency (in MHz)");
  EXPECT_EQ(freq.GetDescription(false), "pin frequency");
  // With an empty description the option's name stands in, so messages still have something to
  // show.
  freq.SetDescription("");
  EXPECT_EQ(freq.GetDescription(false), "pin_freq");

  AcmdStringParam note("note", &command, AcmdValueType::Single(), false, "a note");
  EXPECT_EQ(note.GetDumpValueStr(), "a note");
  EXPECT_EQ(note.GetExpectedValueText(), "a string");
  EXPECT_FALSE(note.IsHidden());
  // Marking an option as deprecated is enough to hide it; no separate call is needed.
  note.SetDepreciated(true, "");
  EXPECT_TRUE(note.IsHidden());

  // Declaring the options made them options of the command, in order.
  EXPECT_THAT(command.GetParams(), ElementsAre(&freq, &note));
  EXPECT_TRUE(freq.IsRequired());
}

TEST_F(TextsTest, CommandParsesAndConvertsItsOptions) {
  AcmdPositiveIntParam depth("depth", &command, AcmdValueType::Single(), true, "");
  AcmdBoolParam verbose("verbose", &command, AcmdValueType::Single(), false, "");
  AcmdStringParam pins("pins", &command, AcmdValueType::List(), false, "");
  // -verbose is followed directly by another option and so has no value of its own, which makes it
  // true. The values are read only after initCmdTempObjects has converted the texts.
  ASSERT_EQ(command.ParseArgs({"-verbose", "-pins", "a b", "-depth", "3"}), AcmdEnum::eSuccess);
  ASSERT_EQ(command.initCmdTempObjects(), AcmdEnum::eSuccess);
  EXPECT_EQ(depth.GetValue(), 3);
  EXPECT_TRUE(verbose.GetValue());
  EXPECT_THAT(pins.GetValues(), ElementsAre("a", "b"));
  // Usage follows the order of declaration, not the order typed, and puts question marks around
  // optional options.
  EXPECT_EQ(command.GetUsage(), " -depth <integer value> ?-verbose <TRUE | FALSE>? ?-pins <pins>?");
}

// A converted name list holds its names once, as texts and values at the same time; whichever
// side is changed afterwards leaves the other as it was.
TEST_F(TextsTest, ConvertedNamesStayBothTextsAndValuesUntilOneSideChanges) {
  // Brings the option back to the state where texts and values agree. Each block below starts from
  // it and then changes one side only.
  auto converted = [](AcmdStringParam& names) {
    names.Reset();
    names.SetArgString("a");
    names.SetArgString("b");
    AcmdEnum::Result result = AcmdEnum::eSuccess;
    names.initAndValidateObject(result);
    EXPECT_EQ(result, AcmdEnum::eSuccess);
    EXPECT_THAT(names.GetArgStringsConst(), ElementsAre("a", "b"));
    EXPECT_THAT(names.GetValues(), ElementsAre("a", "b"));
  };
  AcmdStringParam names("names", nullptr, AcmdValueType::SeparateList(), false, "");

  converted(names);
  // The non-const accessor gives direct access to the texts; emptying them must not empty the
  // values.
  names.GetArgStrings().clear();
  EXPECT_THAT(names.GetArgStringsConst(), IsEmpty());
  EXPECT_THAT(names.GetValues(), ElementsAre("a", "b"));

  converted(names);
  names.SetValues({"c"});
  EXPECT_THAT(names.GetArgStringsConst(), ElementsAre("a", "b"));

  converted(names);
  // A text added after the conversion joins the texts at once, but the values stay as they were
  // because nothing has converted again.
  names.SetArgString("c");
  EXPECT_THAT(names.GetArgStringsConst(), ElementsAre("a", "b", "c"));
  EXPECT_THAT(names.GetValues(), ElementsAre("a", "b"));

  converted(names);
  // Reset is the one change here that clears both sides.
  names.Reset();
  EXPECT_THAT(names.GetArgStringsConst(), IsEmpty());
  EXPECT_THAT(names.GetValues(), IsEmpty());
}

// Owns an existing, uniquely named file for the length of a test and removes it on destruction.
class TempFile {
 public:
  TempFile() {
    // mkstemp creates the file and writes the unique name over the X's, so it needs a writable
    // array and path can be set only afterwards. The descriptor is closed because only the file's
    // existence matters.
    char name[] = "/tmp/watparams_XXXXXX";
    int fd = mkstemp(name);
    if (fd >= 0) close(fd);
    path = name;
  }
  ~TempFile() { std::remove(path.c_str()); }
  std::string path;
};

TEST_F(TextsTest, FileNames) {
  AcmdFileNameParam file("file", &command, AcmdValueType::List(), true, "simulation file");
  EXPECT_TRUE(file.IsSeparateArgs());
  EXPECT_EQ(file.GetExpectedValueText(), "a file path");

  // Each filter is written as a label and its patterns, parted by bars, and one more bar ends the
  // string. The entry for all files is added unless it is switched off.
  file.AddFilter("D", {"vcd"});
  EXPECT_EQ(file.GetFilterString(), "D (*.vcd)|*.vcd|All Files (*.*)|*.*||");
  file.AddFilter("Dumps", {"vcd", "evcd"});
  file.SetOfferAllFiles(false);
  EXPECT_EQ(file.GetFilterString(), "D (*.vcd)|*.vcd|Dumps (*.vcd; *.evcd)|*.vcd; *.evcd||");
  std::vector<std::string> extensions;
  // "vcd" belongs to both filters but is listed once.
  file.GetAllExtensions(extensions);
  EXPECT_THAT(extensions, ElementsAre("vcd", "evcd"));
  AcmdFileNameParam bare("bare", nullptr, AcmdValueType::Single(), false, "");
  // With no filter of its own the option still offers all files, even though that was switched
  // off, so the string is never without an entry.
  bare.SetOfferAllFiles(false);
  EXPECT_EQ(bare.GetFilterString(), "All Files (*.*)|*.*||");

  TempFile existing;
  const std::string missing = existing.path + ".missing";
  // Conversion does not look at the disk, so the missing path is accepted here. Only
  // isSetAndValid, once new files are disallowed, checks for existence and raises the error.
  ASSERT_EQ(Feed(file, {existing.path.c_str(), missing.c_str()}), AcmdEnum::eSuccess);
  EXPECT_TRUE(file.isSetAndValid());
  file.SetNewFileAllowed(false);
  EXPECT_EQ(file.GetExpectedValueText(), "the path of an existing file");
  EXPECT_FALSE(file.isSetAndValid());
  // Of the two paths only the missing one is reported.
  EXPECT_THAT(TakeErrors(), ElementsAre("Invalid value \"" + missing +
                                        "\" for option -file (simulation file): expected the path of an existing "
                                        "file."));
  ASSERT_EQ(Feed(file, {existing.path.c_str()}), AcmdEnum::eSuccess);
  EXPECT_TRUE(file.isSetAndValid());
}

// The command's check refuses a missing file whether or not the option is required; an
// optional one left out, or one that may name a new file, is no concern of the check.
TEST_F(TextsTest, AFileThatMustExistIsCheckedAlsoWhenOptional) {
  TempFile existing;
  const std::string missing = existing.path + ".missing";
  struct Case {
    bool required, newFileAllowed;
    std::vector<std::string> given;
    bool passes;
  };
  const Case cases[] = {
      {false, false, {missing}, false}, {true, false, {missing}, false}, {false, false, {existing.path}, true},
      {false, false, {}, true},         {false, true, {missing}, true},
  };
  for (const Case& c : cases) {
    const std::string label = ::testing::PrintToString(c.given) + (c.required ? " required" : " optional");
    // A separate command per case, so checkParams sees this one option and none from earlier
    // cases.
    ParamsTestCommand owner;
    AcmdFileNameParam file("report_file", &owner, AcmdValueType::Single(), c.required, "report file");
    file.SetNewFileAllowed(c.newFileAllowed);
    for (const std::string& path : c.given) file.SetArgString(path.c_str());
    AcmdEnum::Result converted = AcmdEnum::eSuccess;
    file.initAndValidateObject(converted);
    // A missing path must get through conversion, so that the refusal below is known to come from
    // the command's check.
    ASSERT_EQ(converted, AcmdEnum::eSuccess) << label;
    if (c.required && c.given.empty()) continue;
    EXPECT_EQ(owner.checkParams(), c.passes ? AcmdEnum::eSuccess : AcmdEnum::eFailure) << label;
    // Taking the errors also clears them, so each case is judged by its own messages.
    const std::vector<std::string> errors = TakeErrors();
    if (c.passes) {
      EXPECT_THAT(errors, IsEmpty()) << label;
    } else {
      EXPECT_THAT(errors, ElementsAre("Invalid value \"" + missing +
                                      "\" for option -report_file (report file): expected the path of an existing "
                                      "file."))
          << label;
    }
  }
}

}  // namespace
