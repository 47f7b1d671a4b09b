/*
 * Drives the stamping tool from end to end and checks every stamped value three ways: through
 * Describe on the bytes read back, through the JSON of the built tool's show command, and through
 * the stamped program's own start-up output. Most runs call RunTool in-process through the
 * fixture; runs that need the real process (exit status, file modes, resource use, inputs that
 * could block) use Launch. Other tests pin down how storage follows the engine, where keys come
 * from, what a restamp keeps, and that every refusal leaves no output file. The last ones check
 * that pipes, devices and folders are refused at once, that huge files are read only as far as
 * needed, and that show reports what start-up would refuse.
 */
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "image/image_location.h"
#include "image/option_settings.h"
#include "image/scramble.h"
#include "report.h"
#include "stamp_fixture.h"
#include "tests/support/json.h"
#include "tests/support/program_run.h"

namespace zelkor::stamp {
namespace {

using testing::StampedFile;
using testing::StampTest;
using zelkor::testing::Json;
namespace fs = std::filesystem;

// Runs a real program of the build (the tool, or a stamped executable).
zelkor::testing::ProgramRun Launch(const fs::path& executable, std::vector<std::string> args = {}) {
  // Unlike StampTest::run, this starts a separate process, so exit status, file modes and resource
  // use are those of the built program.
  zelkor::testing::RunOptions options;
  options.executable = executable;
  options.arguments = std::move(args);
  return zelkor::testing::RunProgram(options);
}

// 64-bit FNV-1a with the same constants as the stamped target, printed as 16 lowercase hex digits
// so the text can be searched for in that program's output; 16 digits and the terminator fit in 20
// bytes.
std::string Fnv1a(const std::vector<std::uint8_t>& bytes) {
  std::uint64_t hash = 1469598103934665603ull;
  for (std::uint8_t b : bytes) hash = (hash ^ b) * 1099511628211ull;
  char text[20];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(hash));
  return text;
}

// Processor time and the largest resident size of the finished programs this test started.
double ChildrenCpuSeconds() {
  // RUSAGE_CHILDREN counts only child processes that have finished and been waited for, summed
  // over all of them since this test process began, so callers compare readings taken before and
  // after a run.
  rusage usage{};
  ::getrusage(RUSAGE_CHILDREN, &usage);
  // Seconds plus microseconds for user and system time together; summing the two microsecond
  // fields may pass one million, which the division still turns into the right fraction.
  return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}
long ChildrenPeakKilobytes() {
  rusage usage{};
  ::getrusage(RUSAGE_CHILDREN, &usage);
  // On Linux ru_maxrss is in kilobytes and is the peak of the largest single finished child, not a
  // sum, so it cannot be subtracted like processor time.
  return usage.ru_maxrss;
}

// Copying the span into a vector lets EXPECT_EQ compare contents and print them when they differ.
std::vector<std::uint8_t> Bytes(std::span<const std::uint8_t> span) {
  return {span.begin(), span.end()};
}

// One stamp sets every option and text field at once, so a field that overwrites its neighbour or
// is dropped shows up as a mismatch in at least one of the three readers.
TEST_F(StampTest, EveryFieldRoundTripsThroughShowAndTheProgram) {
  samplefw::SampleFirmwareRecipe second;
  second.size = 1024 * 1024;
  second.revision = "AB1C";
  second.seed = 9;
  // The default recipe's revision is found inside the image, so no --revision is given for image
  // 1.
  const fs::path fw1 = firmware("fw1.bin");  // revision DU34, found in the image
  const fs::path fw2 = firmware("fw2.bin", second);

  // Every option by name, each away from its example value; the raw string first, whose
  // unused digits must survive.
  std::vector<std::string> args = {"--options", "00500000000000060777777777777777"};
  // The named options come after the raw string, so each one replaces its own digit; numbers are
  // set to 3 and flags are switched on.
  for (const image::OptionDigit& option : image::kOptionDigits) {
    // ImageCount is not given; the tool sets it from the --image arguments, which is why 2 is
    // expected below.
    if (option.id == image::OptionId::ImageCount) continue;  // follows the images
    if (option.kind == image::OptionKind::Number) {
      args.insert(args.end(), {"--" + std::string(option.name), "3"});
    } else {
      args.push_back("--" + std::string(option.name));
    }
  }
  // The loop switched on every flag, the port driver among them; this later argument wins, leaving
  // the kernel driver, under which images are stored scrambled unless --store says otherwise.
  args.push_back("--no-port-driver");  // kernel driver on: images stay scrambled by default
  const std::vector<std::string> fields = {"--banner",
                                           "[Round trip banner ]",
                                           "--marked-banner",
                                           "--tool-version",
                                           "v9.8.7",
                                           "--telephone",
                                           "+1-555-0199",
                                           "--title",
                                           "Flash Program for TEST-DRIVE 24X",
                                           "--date",
                                           "2031/02/03",
                                           "--station",
                                           "12-34-56-78-9A-BC",
                                           "--model",
                                           "TEST-DRIVE 24X",
                                           "--block-size",
                                           "2048",
                                           "--tray-cycles",
                                           "3",
                                           "--clear-rows",
                                           "--low",
                                           "1.1=DU30",
                                           "--high",
                                           "1.1=DU3~",
                                           "--vendor",
                                           "1.1=DVDRW",
                                           "--product",
                                           "1.1=18X18X12X",
                                           "--low",
                                           "4.8=AB0!",
                                           "--high",
                                           "4.8=AB1~",
                                           "--vendor",
                                           "4.8=TESTVEND",
                                           "--product",
                                           "4.8=TEST-DRIVE 24X",
                                           "--image",
                                           "1=" + fw1.string(),
                                           "--image",
                                           "2=" + fw2.string(),
                                           "--store",
                                           "2=plain"};
  // The field arguments go after the options, so --clear-rows empties the tables before the four
  // rows below are filled.
  args.insert(args.end(), fields.begin(), fields.end());
  const auto result = stamp("out", args);
  ASSERT_EQ(result.exitCode, 0) << result.errors;

  const StampedFile out(dir_ / "out");
  const ShowReport r = Describe(out.area(), out.offset());
  // Marking the banner replaces its last character with '*', so "]" becomes "*".
  EXPECT_EQ(r.banner, "[Round trip banner *");
  EXPECT_TRUE(r.settings.MarkedBanner);
  EXPECT_EQ(r.toolVersion, "v9.8.7");
  EXPECT_EQ(r.telephone, "+1-555-0199");
  EXPECT_EQ(r.title, "Flash Program for TEST-DRIVE 24X");
  EXPECT_EQ(r.stampDate, "2031/02/03");
  EXPECT_EQ(r.stationAddress, "12-34-56-78-9A-BC");
  EXPECT_EQ(r.modelName, "TEST-DRIVE 24X");
  EXPECT_EQ(r.transferBlockSize, "2048");
  // Tray cycles are shown with two digits, so 3 reads "03".
  EXPECT_EQ(r.trayCycleCount, "03");
  // Digits no named option sets keep their raw values: the 5 in third place, the 6 in sixteenth
  // and the trailing 7s.
  EXPECT_EQ(r.optionText, "PARA_OPT=33511111132111161111077777777777");
  EXPECT_FALSE(r.decodeError);
  for (const image::OptionDigit& option : image::kOptionDigits) {
    // The expected value per option follows from the arguments: 2 images, the port driver switched
    // back off, 3 for every number and 1 for every flag.
    const int expected = option.id == image::OptionId::ImageCount      ? 2
                         : option.id == image::OptionId::UsePortDriver ? 0
                         : option.kind == image::OptionKind::Number    ? 3
                                                                       : 1;
    EXPECT_EQ(image::OptionValue(r.settings, option.id), expected) << option.setting;
  }
  EXPECT_EQ(r.engine, "kernel-driver");
  // Rows are numbered from 1 on the command line, so 1.1 is [0][0] and 4.8 is [3][7]; vendor and
  // product come back padded with spaces to 8 and 16 characters.
  EXPECT_EQ(r.rows[0][0], (image::ConstraintRow{"DU30", "DU3~", "DVDRW   ", "18X18X12X       "}));
  EXPECT_EQ(r.rows[3][7], (image::ConstraintRow{"AB0!", "AB1~", "TESTVEND", "TEST-DRIVE 24X  "}));
  // Rows left empty after --clear-rows hold a placeholder whose low value carries the one-based
  // table and row: [0][1] is table 1, row 2, hence "#FLSH12", and [2][4] gives "#FLSH35".
  EXPECT_EQ(r.rows[0][1], (image::ConstraintRow{"#FLSH12", "#", "#", "#"}));
  EXPECT_EQ(r.rows[2][4], (image::ConstraintRow{"#FLSH35", "#", "#", "#"}));
  EXPECT_EQ(r.images[0].start, 0);
  EXPECT_EQ(r.images[0].size, 2097152);
  EXPECT_EQ(r.images[0].revision, "DU34");
  EXPECT_EQ(r.images[0].looks, ScrambleGuess::Scrambled);
  // Images are packed back to back, so image 2 starts where image 1's 2097152 bytes end and is the
  // 1 MiB of its recipe.
  EXPECT_EQ(r.images[1].start, 2097152);
  EXPECT_EQ(r.images[1].size, 1048576);
  EXPECT_EQ(r.images[1].revision, "AB1C");
  EXPECT_EQ(r.images[1].looks, ScrambleGuess::Plain);
  EXPECT_FALSE(r.images[2].inUse);
  // An unused slot shows "N/A" padded to the 7 characters a revision field holds.
  EXPECT_EQ(r.images[2].revision, "N/A    ");
  EXPECT_FALSE(r.keysAllZero);
  EXPECT_FALSE(r.startupProblem);

  // The same through the real tool's JSON.
  const auto show = Launch(STAMP_TOOL_PATH, {"show", "--json", (dir_ / "out").string()});
  ASSERT_EQ(show.exitCode, 0) << show.errors;
  const Json json = zelkor::testing::parseJson(show.output);
  EXPECT_EQ(json["banner"].string, r.banner);
  EXPECT_TRUE(json["marked_banner"].boolean);
  EXPECT_EQ(json["title"].string, r.title);
  EXPECT_EQ(json["stamp_date"].string, "2031/02/03");
  EXPECT_EQ(json["station_address"].string, "12-34-56-78-9A-BC");
  EXPECT_EQ(json["transfer_block_size"].string, "2048");
  EXPECT_EQ(json["options"].string, r.optionText);
  // Each setting appears under its own name; edition took 3 from the numeric loop.
  EXPECT_EQ(json["settings"]["edition"].number, 3);
  EXPECT_TRUE(json["settings"]["verify"].boolean);
  EXPECT_FALSE(json["settings"]["port-driver"].boolean);
  EXPECT_EQ(json["tables"][3][7]["product"].string, "TEST-DRIVE 24X  ");
  EXPECT_TRUE(json["tables"][0][1]["placeholder"].boolean);
  EXPECT_EQ(json["images"][1]["revision"].string, "AB1C");
  EXPECT_EQ(json["images"][1]["looks"].string, "plain");
  EXPECT_EQ(json["images"][0]["looks"].string, "scrambled");
  EXPECT_TRUE(json["startup_problem"].type == Json::Type::Null);

  // The stamped program decodes its own copy, and image 1 unscrambles to the plain firmware.
  const auto program = Launch(dir_ / "out");
  ASSERT_EQ(program.exitCode, 0) << program.output;
  const std::string plain1 = Fnv1a(ReadWholeFile(fw1));
  const std::string plain2 = Fnv1a(ReadWholeFile(fw2));
  EXPECT_NE(program.output.find("title=Flash Program for TEST-DRIVE 24X\n"), std::string::npos);
  EXPECT_NE(program.output.find("ImageCount=2\nTransferBlockSize=2048\nTrayCycleCount=3\n"
                                "MarkedBanner=1\n"),
            std::string::npos)
      << program.output;
  EXPECT_NE(program.output.find("image1=0 2097152 DU34 "), std::string::npos);
  // Image 1 was stored scrambled, so the plain firmware's hash is the second hash, the one at the
  // end of the line.
  EXPECT_NE(program.output.find(" " + plain1 + "\n"), std::string::npos) << "unscrambled";
  // Image 2 was stored plain, so the plain hash is the first one, right after the revision.
  EXPECT_NE(program.output.find("image2=2097152 1048576 AB1C " + plain2 + " "), std::string::npos)
      << "stored plain";
}

// Each case stamps the same firmware, checks the tool's message, and checks the stored bytes
// against the plain file before and after unscrambling.
TEST_F(StampTest, StorageFollowsTheEngineUnlessForced) {
  const fs::path fw = firmware("fw.bin");
  const std::vector<std::uint8_t> plain = ReadWholeFile(fw);
  const struct {
    std::vector<std::string> args;
    bool scrambled;
  } cases[] = {
      {{}, true},
      {{"--port-driver"}, false},
      {{"--port-driver", "--kernel-driver"}, true},
      {{"--store", "1=plain"}, false},
      {{"--port-driver", "--store", "1=scrambled"}, true},
      {{"--options", "00011010011011100000100000000000"}, false},  // port driver, raw
  };
  // The raw options case sets the port-driver digit without naming the option, and storage still
  // follows it.
  for (const auto& c : cases) {
    std::string what;
    for (const auto& a : c.args) what += a + " ";
    SCOPED_TRACE(what);
    std::vector<std::string> args = c.args;
    args.push_back("--image");
    args.push_back("1=" + fw.string());
    const auto result = stamp("out", args);
    ASSERT_EQ(result.exitCode, 0) << result.errors;
    EXPECT_NE(result.output.find(c.scrambled ? "stored scrambled" : "stored plain"),
              std::string::npos);

    const StampedFile out(dir_ / "out");
    const image::ImageSlot slot = image::ImageLocation(out.area(), 1);
    std::vector<std::uint8_t> stored(slot.data, slot.data + slot.length);
    // The stored bytes equal the plain firmware exactly when they were stored plain.
    EXPECT_EQ(stored == plain, !c.scrambled);
    ASSERT_TRUE(image::UnscrambleImage(stored, slot.key(), image::RevisionSum(slot.newRevision)));
    // Unscrambling always changes the bytes, so afterwards they match the plain firmware only if
    // they had been scrambled.
    EXPECT_EQ(stored == plain, c.scrambled);
    // Describe's guess from the stored bytes alone must agree with how they were stored.
    EXPECT_EQ(Describe(out.area(), 0).images[0].looks,
              c.scrambled ? ScrambleGuess::Scrambled : ScrambleGuess::Plain);
  }
}

// Two stamps without a key file must get different, non-zero key areas, and a key file is copied
// in byte for byte.
TEST_F(StampTest, KeyBlocksAreRandomOrFromAFile) {
  const fs::path fw = firmware("fw.bin");
  std::vector<std::uint8_t> keys(image::kKeyAreaSize);
  // A repeatable pattern that fills every byte, truncated to 8 bits, so a copy is easy to check
  // and differs from random keys.
  for (std::size_t i = 0; i < keys.size(); ++i) keys[i] = static_cast<std::uint8_t>(i * 7 + 3);
  const fs::path keyFile = write("keys.bin", keys);

  ASSERT_EQ(stamp("a", {"--image", "1=" + fw.string()}).exitCode, 0);
  ASSERT_EQ(stamp("b", {"--image", "1=" + fw.string()}).exitCode, 0);
  ASSERT_EQ(stamp("c", {"--image", "1=" + fw.string(), "--key-file", keyFile.string()}).exitCode,
            0);
  const StampedFile a(dir_ / "a"), b(dir_ / "b"), c(dir_ / "c");
  EXPECT_NE(Bytes(a.area().keyArea()), Bytes(b.area().keyArea()));
  EXPECT_NE(Bytes(a.area().keyArea()), std::vector<std::uint8_t>(image::kKeyAreaSize, 0));
  EXPECT_EQ(Bytes(c.area().keyArea()), keys);
}

TEST_F(StampTest, RestampingWithoutImagesKeepsThemAndTheKeys) {
  const fs::path fw = firmware("fw.bin");
  ASSERT_EQ(stamp("first", {"--image", "1=" + fw.string(), "--title", "First"}).exitCode, 0);
  // The input is the earlier output, not the target, so the fixture's stamp helper cannot be used.
  std::vector<std::string> args = {
      "stamp", (dir_ / "first").string(), "-o", (dir_ / "second").string(), "--title", "Second"};
  const auto result = run(args);
  ASSERT_EQ(result.exitCode, 0) << result.errors;
  const StampedFile first(dir_ / "first"), second(dir_ / "second");
  EXPECT_EQ(second.area().text(image::field::kTitle), "Second");
  // With no --image, the keys and the whole image area carry over unchanged, so image 1's revision
  // stays as first found.
  EXPECT_EQ(Bytes(second.area().keyArea()), Bytes(first.area().keyArea()));
  EXPECT_EQ(Bytes(second.area().imageArea()), Bytes(first.area().imageArea()));
  EXPECT_EQ(second.area().text(image::ImageRevisionField(1)), "DU34");
}

// Every refusal must exit with a message on the error stream, write nothing to the output stream,
// and leave no output or temporary file behind.
TEST_F(StampTest, RefusalsWriteNothing) {
  samplefw::SampleFirmwareRecipe small;
  // One byte under the 65536 a scrambled image needs; the record moves to offset 100 so the
  // smaller image can still hold it.
  small.size = 65535;
  small.recordOffset = 100;
  samplefw::SampleFirmwareRecipe large;
  // Three images of 1.5 MiB need 4.5 MiB, more than the 4194304 bytes of the image area.
  large.size = 1536 * 1024;
  const std::string fw = firmware("fw.bin").string();
  const std::string smallFw = firmware("small.bin", small).string();
  const std::string largeFw = firmware("large.bin", large).string();
  // All 0xFF bytes carry no identification record.
  const std::string noRecord = write("blank.bin", std::vector<std::uint8_t>(131072, 0xFF)).string();
  // One byte short of the 4096 a key file must have.
  const std::string shortKeys = write("keys.bin", std::vector<std::uint8_t>(4095, 1)).string();
  const std::string notElf = write("notes.txt", {'h', 'i', '\n'}).string();

  const struct {
    std::vector<std::string> args;
    int exitCode;
    const char* message;
  } cases[] = {
      {{"--image", "1=" + smallFw}, 1, "a scrambled image needs at least 65536"},
      {{"--image", "1=" + largeFw, "--image", "2=" + largeFw, "--image", "3=" + largeFw},
       1,
       "the image area holds 4194304"},
      {{"--image", "2=" + fw}, 1, "image 1 is missing"},
      {{"--image", "1=" + noRecord}, 1, "no identification record"},
      {{"--image", "1=" + fw, "--revision", "1=DU345678"}, 1, "1 to 7 characters"},
      {{"--image", "1=" + fw, "--key-file", shortKeys}, 1, "must have 4096"},
      {{"--image", "1=" + (dir_ / "absent.bin").string()}, 1, "cannot open"},
      {{"--title", std::string(64, 'T')}, 1, "holds at most 63"},
      {{"--banner", "[twenty-one characters]"}, 1, "holds at most 20"},
      {{"--model", std::string(65, 'M')}, 1, "holds at most 64"},
      {{"--tool-version", "v1.2.3.4.5.6.7"}, 1, "holds at most 12"},
      {{"--vendor", "1.1=NINECHARS"}, 1, "more than 8"},
      {{"--product", "1.1=SEVENTEEN-CHARS!!"}, 1, "more than 16"},
      {{"--low", "1.1=12345678"}, 1, "holds at most 7"},
      {{"--clear-rows", "--low", "2.1=ABC"}, 1, "row 2.1 is incomplete"},
      {{"--edition", "10"}, 1, "outside 0..9"},
      {{"--image-count", "5"}, 1, "outside 0..4"},
      {{"--image-count", "2"}, 1, "image 2 is empty"},
      {{"--block-size", "0"}, 1, "outside 1..65536"},
      {{"--block-size", "65537"}, 1, "outside 1..65536"},
      {{"--tray-cycles", "100"}, 1, "outside 0..99"},
      {{"--options", "0001101001101110000000000000000"}, 1, "exactly 32 decimal digits"},
      {{"--options", "0001101001101110000000000000000x"}, 1, "exactly 32 decimal digits"},
      {{"--revision", "1=ABCD"}, 2, "need --image 1=FILE"},
      {{"--key-file", shortKeys}, 2, "needs the images"},
      {{"--low", "5.1=A"}, 2, "does not exist"},
      {{"--image", "5=" + fw}, 2, "outside 1..4"},
      {{"--store", "1=maybe", "--image", "1=" + fw}, 2, "auto, plain or scrambled"},
      {{"--frobnicate"}, 2, "unknown option --frobnicate"},
      {{"--block-size", "4k"}, 2, "whole number"},
  };
  // Exit status 1 is expected for values the tool refuses and 2 for usage errors such as an
  // unknown option or a malformed argument.
  for (const auto& c : cases) {
    std::string what;
    for (const auto& a : c.args) what += a + " ";
    SCOPED_TRACE(what);
    const auto result = stamp("out", c.args);
    EXPECT_EQ(result.exitCode, c.exitCode);
    EXPECT_NE(result.errors.find(c.message), std::string::npos) << result.errors;
    EXPECT_TRUE(result.output.empty());
  }
  // Inputs that are not zelkor executables, and the input as its own output.
  const auto text = run({"stamp", notElf, "-o", (dir_ / "out").string()});
  EXPECT_EQ(text.exitCode, 1);
  EXPECT_NE(text.errors.find("neither ELF nor PE"), std::string::npos);
  // A real executable of the build that has no stamped area.
  const auto other = run({"stamp", SAMPLEFW_TOOL_PATH, "-o", (dir_ / "out").string()});
  EXPECT_EQ(other.exitCode, 1);
  EXPECT_NE(other.errors.find("it is not a zelkor executable"), std::string::npos);
  // A copy is stamped so that naming it as both input and output cannot damage the target that
  // other tests use.
  fs::copy_file(target(), dir_ / "copy");
  const auto same = run({"stamp", (dir_ / "copy").string(), "-o", (dir_ / "copy").string()});
  EXPECT_EQ(same.exitCode, 1);
  EXPECT_NE(same.errors.find("the input stays untouched"), std::string::npos);

  // Nothing but the inputs of this test is in the folder: no output, no temporary file.
  std::vector<std::string> names;
  // Any output or leftover temporary file would add a name to this list.
  for (const auto& entry : fs::directory_iterator(dir_)) {
    names.push_back(entry.path().filename().string());
  }
  // directory_iterator gives no order, so the names are sorted before comparing.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"blank.bin", "copy", "fw.bin", "keys.bin", "large.bin",
                                             "notes.txt", "small.bin"}));
}

TEST_F(StampTest, InputStaysAsItWasAndTheOutputKeepsItsMode) {
  const fs::path input = dir_ / "zelkor";
  fs::copy_file(target(), input);
  // An unusual mode, so an output that kept the mode by chance, not by copying it, would fail.
  fs::permissions(input, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
  const std::vector<std::uint8_t> before = ReadWholeFile(input);
  const fs::path fw = firmware("fw.bin");

  const auto result =
      Launch(STAMP_TOOL_PATH, {"stamp", input.string(), "-o", (dir_ / "release").string(),
                               "--image", "1=" + fw.string(), "--title", "Release"});
  ASSERT_EQ(result.exitCode, 0) << result.errors;
  EXPECT_EQ(ReadWholeFile(input), before);
  EXPECT_EQ(fs::status(dir_ / "release").permissions(), fs::status(input).permissions());
  // The output has exactly the input's size, so stamping rewrites bytes inside the file and adds
  // none.
  EXPECT_EQ(fs::file_size(dir_ / "release"), before.size());
  const auto program = Launch(dir_ / "release");
  EXPECT_EQ(program.exitCode, 0);
  EXPECT_NE(program.output.find("title=Release\nImageCount=1\n"), std::string::npos);

  // The unstamped program reports no firmware.
  const auto unstamped = Launch(input);
  EXPECT_NE(unstamped.output.find("ImageCount=0\n"), std::string::npos);
}

TEST_F(StampTest, HelpVersionAndUsage) {
  const auto help = Launch(STAMP_TOOL_PATH, {"--help"});
  EXPECT_EQ(help.exitCode, 0);
  EXPECT_NE(help.output.find("zelkor-stamp stamp INPUT -o OUTPUT"), std::string::npos);
  EXPECT_NE(help.output.find("--refuse-newer, --no-refuse-newer"), std::string::npos);
  const auto version = Launch(STAMP_TOOL_PATH, {"--version"});
  EXPECT_EQ(version.exitCode, 0);
  // rfind with position 0 only matches at the start, so this checks the output begins with the
  // tool name.
  EXPECT_EQ(version.output.rfind("zelkor-stamp ", 0), 0u);
  // No command and a command without its file are usage errors (2); a file that cannot be opened
  // is a run-time failure (1).
  EXPECT_EQ(run({}).exitCode, 2);
  EXPECT_EQ(run({"show"}).exitCode, 2);
  EXPECT_EQ(run({"show", (dir_ / "absent").string()}).exitCode, 1);
}

// A named pipe, a device or a folder given as any input ends the tool at once with a message:
// nothing but a regular file is opened, so nothing waits for a writer or reads without end.
TEST_F(StampTest, InputsThatAreNotRegularFilesAreRefusedAtOnce) {
  // Opening a named pipe for reading waits for a writer, so a tool that opened it would hang; the
  // timeout turns that into a failed check.
  const fs::path fifo = dir_ / "pipe";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const std::string fw = firmware("fw.bin").string();
  const std::string out = (dir_ / "out").string();
  const struct {
    std::vector<std::string> args;
    const char* message;
  } cases[] = {
      {{"show", fifo.string()}, "is a named pipe"},
      {{"show", "--json", "/dev/zero"}, "is a device"},
      {{"show", dir_.string()}, "is a directory"},
      {{"stamp", fifo.string(), "-o", out}, "is a named pipe"},
      {{"stamp", target().string(), "-o", out, "--image", "1=" + fifo.string()}, "is a named pipe"},
      {{"stamp", target().string(), "-o", out, "--image", "1=" + fw, "--key-file", fifo.string()},
       "is a named pipe"},
  };
  for (const auto& c : cases) {
    std::string what;
    for (const auto& a : c.args) what += a + " ";
    SCOPED_TRACE(what);
    zelkor::testing::RunOptions options;
    options.executable = STAMP_TOOL_PATH;
    options.arguments = c.args;
    options.timeout = std::chrono::seconds(20);
    const auto result = zelkor::testing::RunProgram(options);
    ASSERT_FALSE(result.timedOut);
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_NE(result.errors.find(c.message), std::string::npos) << result.errors;
    // No case may create the output file.
    EXPECT_FALSE(fs::exists(out));
  }
}

// A file of 3 GiB (sparse: it takes no disk) costs only what is read of it: show reads the
// headers and the stamped area of a grown executable, and everything else is refused from its
// first bytes or its size.
TEST_F(StampTest, LargeFilesAreReadOnlyAsFarAsNeeded) {
  // 3 GiB, the 3221225472 bytes named in the expected messages.
  constexpr std::uintmax_t kLarge = std::uintmax_t{3} << 30;
  // Growing the file adds zeros only after the existing bytes, so the headers and stamped area
  // stay where they were.
  const fs::path grown = dir_ / "grown";  // the section headers stay at their offset
  fs::copy_file(target(), grown);
  fs::resize_file(grown, kLarge);
  const fs::path zeros = dir_ / "zeros";
  // An empty file grown to 3 GiB of zeros, which has no executable header.
  std::ofstream(zeros).close();
  fs::resize_file(zeros, kLarge);
  const std::string out = (dir_ / "out").string();
  const struct {
    std::vector<std::string> args;
    int exitCode;
    const char* expected;  // in the output when it succeeds, else in the message
  } cases[] = {
      {{"show", grown.string()}, 0, "Banner              \"[Zelkor stamp block]\""},
      {{"show", zeros.string()}, 1, "neither ELF nor PE"},
      {{"stamp", zeros.string(), "-o", out}, 1, "neither ELF nor PE"},
      {{"stamp", target().string(), "-o", out, "--image", "1=" + zeros.string()},
       1,
       "has 3221225472 bytes; the image area holds"},
      {{"stamp", target().string(), "-o", out, "--image", "1=" + firmware("fw.bin").string(),
        "--key-file", zeros.string()},
       1,
       "has 3221225472 bytes; it must have 4096"},
  };
  for (const auto& c : cases) {
    std::string what;
    for (const auto& a : c.args) what += a + " ";
    SCOPED_TRACE(what);
    // The children's processor time is cumulative, so the cost of this run alone is the
    // difference.
    const double before = ChildrenCpuSeconds();
    const auto result = Launch(STAMP_TOOL_PATH, c.args);
    EXPECT_EQ(result.exitCode, c.exitCode) << result.errors;
    EXPECT_NE((c.exitCode == 0 ? result.output : result.errors).find(c.expected), std::string::npos)
        << result.errors;
    // Reading the whole file costs seconds of processor time and 3 GiB of memory; a run that
    // reads what it needs, milliseconds and a few megabytes. Both are measured on the finished
    // tool, so a busy machine does not change them.
    EXPECT_LT(ChildrenCpuSeconds() - before, 1.0);
    // Peak size is the largest of any finished child so far, so each run must stay under 256 MiB.
    EXPECT_LT(ChildrenPeakKilobytes(), 256 * 1024);
  }
}

// Damages a copy of the target in memory, through a view over its bytes, and checks that Describe
// reports the problem rather than failing.
TEST_F(StampTest, ShowReportsWhatStartUpWouldRefuse) {
  fs::copy_file(target(), dir_ / "damaged");
  std::vector<std::uint8_t> bytes = ReadWholeFile(dir_ / "damaged");
  const std::size_t offset = LocateStampedArea(bytes).offset;
  const image::StampedArea area(std::span<std::uint8_t>(bytes).subspan(offset, image::kAreaSize));
  // Setting option digit 11 to '1' and rewriting image 1's start gives a stamped area that decodes
  // but that start-up would refuse, naming image 1.
  area.block()[image::OptionDigitOffset(11)] = '1';
  area.setText(image::ImageStartField(1), "0003000000");
  const ShowReport report = Describe(area, offset);
  ASSERT_TRUE(report.startupProblem);
  EXPECT_NE(report.startupProblem->find("image 1"), std::string::npos);
  EXPECT_NE(FormatText(report).find("Start-up refuses"), std::string::npos);

  // A letter where a digit belongs makes decoding itself fail, and the message names the digit.
  area.block()[image::OptionDigitOffset(2)] = 'L';
  const ShowReport malformed = Describe(area, offset);
  ASSERT_TRUE(malformed.decodeError);
  EXPECT_NE(malformed.decodeError->find("option digit 2"), std::string::npos);
}

}  // namespace
}  // namespace zelkor::stamp
