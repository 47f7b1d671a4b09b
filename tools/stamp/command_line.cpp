/*
 * Parses zelkor-stamp's command line with CLI11 into a Command: the stamp or show subcommand, or a
 * request for help or the version. DefineCommandLine binds most options straight into the
 * command's fields. It collects each option digit's CLI::Option for reading back, and keeps
 * table-, row- and image-numbered values as raw strings. ParseCommandLine runs the parse, turns
 * CLI11's exceptions into Help, Version or UsageError, and then, for stamp only, applies the
 * option digits and the numbered values. Parse first, then ApplyNumbered, is the required order.
 */
#include "command_line.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <charconv>

#ifndef ZELKOR_VERSION
// Used when the build does not define a version.
#define ZELKOR_VERSION "0.0.0"
#endif

namespace zelkor::stamp {

namespace {

// The whole text must be a base-10 number: "12a" stops at 'a', "+5" and " 5" are refused, and a
// value beyond 64 bits gives an error code. Each of these throws UsageError naming the option.
std::int64_t ParseInteger(const std::string& text, const std::string& option) {
  std::int64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || text.empty()) {
    throw UsageError(option + " needs a whole number, not \"" + text + "\"");
  }
  return value;
}

// "N=VALUE" with N in 1..4.
std::pair<int, std::string> ImageArgument(const std::string& text, const std::string& option) {
  // The split is at the first '=', so "2=fw.bin" gives {1, "fw.bin"} and "2=" gives {1, ""}; the
  // value may hold further '='.
  const auto eq = text.find('=');
  if (eq == std::string::npos) throw UsageError(option + " needs N=VALUE (N = 1..4)");
  const std::int64_t n = ParseInteger(text.substr(0, eq), option);
  if (n < 1 || n > image::kMaxImages) {
    throw UsageError(option + ": image number " + std::to_string(n) + " is outside 1..4");
  }
  return {int(n) - 1, text.substr(eq + 1)};
}

// "T.K[=VALUE]" with table T in 1..4 and row K in 1..8; returns 0-based numbers.
std::pair<std::pair<int, int>, std::string> RowArgument(const std::string& text,
                                                        const std::string& option,
                                                        bool needsValue) {
  // Without '=' the whole text is the row. "1.2" gives {{0, 1}, ""}, "1.2=DU34" gives {{0, 1},
  // "DU34"}, and "1.2.3" is refused because "2.3" is not a whole number.
  const auto eq = text.find('=');
  if (needsValue && eq == std::string::npos) throw UsageError(option + " needs T.K=VALUE");
  const std::string where = text.substr(0, eq);
  const auto dot = where.find('.');
  if (dot == std::string::npos) throw UsageError(option + " needs a row as TABLE.ROW, e.g. 1.2");
  const std::int64_t t = ParseInteger(where.substr(0, dot), option);
  const std::int64_t k = ParseInteger(where.substr(dot + 1), option);
  if (t < 1 || t > image::kConstraintTables || k < 1 || k > image::kRowsPerTable) {
    throw UsageError(option + ": row " + where + " does not exist (tables 1..4, rows 1..8)");
  }
  return {{int(t) - 1, int(k) - 1}, eq == std::string::npos ? "" : text.substr(eq + 1)};
}

// Only these exact lower-case words are taken.
Storage ParseStorage(const std::string& text) {
  if (text == "auto") return Storage::Auto;
  if (text == "plain") return Storage::Plain;
  if (text == "scrambled") return Storage::Scrambled;
  throw UsageError("--store takes auto, plain or scrambled, not \"" + text + "\"");
}

// Values whose meaning depends on a table, row or image number: kept as given and read after
// the command line has parsed, in order, so that the last of several settings wins.
struct NumberedArguments {
  // One vector per option, in the order given on the command line.
  std::vector<std::string> low, high, vendor, product, placeholder, image, revision, store;
};

// Placeholders are applied first, then --low, --high, --vendor and --product, then images,
// revisions and storage, each option's values in the order given. A later value therefore
// overwrites an earlier one for the same row or image: "--low 1.2=A --low 1.2=B" leaves B.
void ApplyNumbered(const NumberedArguments& given, StampCommand& c) {
  StampRequest& r = c.request;
  for (const std::string& value : given.placeholder) {
    r.rows[RowArgument(value, "--placeholder", false).first].placeholder = true;
  }
  // Pairs each value list with a pointer to the RowEdit field it sets, so one loop serves all four
  // texts; rowOptions below must keep the same order.
  const std::pair<const std::vector<std::string>*, std::optional<std::string> RowEdit::*>
      rowTexts[] = {{&given.low, &RowEdit::low},
                    {&given.high, &RowEdit::high},
                    {&given.vendor, &RowEdit::vendor},
                    {&given.product, &RowEdit::product}};
  const char* rowOptions[] = {"--low", "--high", "--vendor", "--product"};
  for (std::size_t i = 0; i < std::size(rowTexts); ++i) {
    for (const std::string& value : *rowTexts[i].first) {
      auto [where, text] = RowArgument(value, rowOptions[i], true);
      r.rows[where].*rowTexts[i].second = text;
    }
  }
  for (const std::string& value : given.image) {
    auto [n, path] = ImageArgument(value, "--image");
    // "--image 1=" names no file and is refused.
    if (path.empty()) throw UsageError("--image needs N=FILE");
    c.imagePaths[std::size_t(n)] = path;
  }
  for (const std::string& value : given.revision) {
    auto [n, revision] = ImageArgument(value, "--revision");
    c.revisions[std::size_t(n)] = revision;
  }
  for (const std::string& value : given.store) {
    auto [n, how] = ImageArgument(value, "--store");
    c.storage[std::size_t(n)] = ParseStorage(how);
  }
  // For example, "--revision 2=DU35" without "--image 2=FILE" is refused, since there is no image
  // for it to describe.
  for (int n = 0; n < image::kMaxImages; ++n) {
    if (!c.imagePaths[std::size_t(n)] &&
        (c.revisions[std::size_t(n)] || c.storage[std::size_t(n)])) {
      throw UsageError("--revision and --store for image " + std::to_string(n + 1) +
                       " need --image " + std::to_string(n + 1) + "=FILE");
    }
  }
}

// Help shows a flag and its negation as "--name, --no-name", without the values they set.
class HelpFormat : public CLI::Formatter {
 public:
  // Copies the base name but drops every "{...}" part, braces included, because the flag is set
  // before the check and cleared after it, and widens each comma. "--x{1},--no-x{0}" becomes "--x,
  // --no-x".
  std::string make_option_name(const CLI::Option* option, bool positional) const override {
    std::string name = CLI::Formatter::make_option_name(option, positional);
    std::string shown;
    bool inValue = false;
    for (const char ch : name) {
      if (ch == '{') inValue = true;
      if (!inValue) shown += ch == ',' ? std::string(", ") : std::string(1, ch);
      if (ch == '}') inValue = false;
    }
    return shown;
  }
};

// Help group headings; options placed in the same group are listed together.
constexpr const char* kTexts = "Texts";
constexpr const char* kOptions = "Options (digits of the option string)";
constexpr const char* kRows = "Constraint rows (table T = 1..4 goes with image T, row K = 1..8)";
constexpr const char* kImages =
    "Images (N = 1..4, without gaps; the image count follows them unless --image-count)";

// The whole command line, bound to `command`; the numbered values land in `numbered`.
std::unique_ptr<CLI::App> DefineCommandLine(
    Command& command, NumberedArguments& numbered,
    std::vector<std::pair<const image::OptionDigit*, CLI::Option*>>& digits) {
  auto app = std::make_unique<CLI::App>(
      "Usage:\n"
      "  zelkor-stamp stamp INPUT -o OUTPUT [settings...]\n"
      "  zelkor-stamp show [--json] EXECUTABLE\n"
      "  zelkor-stamp --help | --version\n"
      "\n"
      "stamp writes a copy of the zelkor executable INPUT that carries one firmware release.\n"
      "INPUT is never changed; OUTPUT appears only when it is complete and keeps INPUT's mode.\n"
      "Settings not given keep their value in INPUT (the stamp date defaults to today, the\n"
      "tool version to this tool's).\n",
      "zelkor-stamp");
  app->formatter(std::make_shared<HelpFormat>());
  app->get_formatter()->column_width(32);
  // VersionText ends in a newline, which is dropped for CLI11's version text.
  app->set_version_flag("-V,--version", VersionText().substr(0, VersionText().size() - 1));
  // Exactly one subcommand: none or two ends in a parse error and so a UsageError.
  app->require_subcommand(1);
  // A setting given twice takes its last value, as the flags and their negations do.
  app->option_defaults()->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
  app->footer("Exit status: 0 done, 1 refused (nothing written), 2 command line not understood.");

  StampCommand& c = command.stamp;
  StampRequest& r = c.request;
  CLI::App* stamp = app->add_subcommand("stamp", "write a release into a copy of INPUT");
  // Runs only when stamp is on the command line, so kind records the chosen subcommand.
  stamp->callback([&command] { command.kind = Command::Kind::Stamp; });
  stamp->add_option("INPUT", c.input, "the zelkor executable")->required();
  stamp->add_option("-o,--output", c.output, "the copy to write")->required();
  // The callback runs only when the option is given, so an absent text leaves its optional empty
  // and INPUT's value is kept.
  auto text = [&](const char* name, std::optional<std::string>& field, const char* help) {
    stamp
        ->add_option_function<std::string>(
            name, [&field](const std::string& value) { field = value; }, help)
        ->type_name("TEXT")
        ->group(kTexts);
  };
  // The text is parsed inside the callback, so a bad number throws UsageError from within the
  // parse.
  auto number = [&](const char* name, std::optional<std::int64_t>& field, const char* help) {
    stamp
        ->add_option_function<std::string>(
            name, [&field, name](const std::string& value) { field = ParseInteger(value, name); },
            help)
        ->type_name("N")
        ->group(kTexts);
  };
  text("--banner", r.banner, "author banner, up to 20 characters");
  // "{1}" and "{0}" make the flag and its negation yield "1" and "0". The each callback runs per
  // occurrence, so the last one given decides, and disable_flag_override refuses a form such as
  // "--marked-banner=0".
  stamp->add_flag("--marked-banner{1},!--no-marked-banner{0}")
      ->description("put \"*\" in banner character 20 (after-flash handshake), or \"]\"")
      ->disable_flag_override()
      ->each([&r](const std::string& value) { r.markedBanner = value == "1"; })
      ->group(kTexts);
  text("--tool-version", r.toolVersion, "up to 12 characters");
  text("--telephone", r.telephone, "up to 14 characters");
  text("--title", r.title, "window title, up to 63 characters");
  text("--date", r.stampDate, "stamp date, YYYY/MM/DD");
  text("--station", r.stationAddress, "stamping station address, up to 31 characters");
  text("--model", r.modelName, "supported model name, up to 64 characters");
  number("--block-size", r.transferBlockSize, "transfer block size, 1..65536");
  number("--tray-cycles", r.trayCycleCount, "eject/load cycles after a flash, 0..99");

  stamp
      ->add_option_function<std::string>(
          "--options", [&r](const std::string& value) { r.optionDigits = value; },
          "all 32 digits at once; the settings below apply after it")
      ->type_name("DIGITS")
      ->group(kOptions);
  // Flag digits become --name/--no-name giving 1 or 0; other digits take a number shown as
  // 0..maxValue. Each pair is kept so the last given value can be read after the parse.
  for (const image::OptionDigit& option : image::kOptionDigits) {
    const std::string name = "--" + std::string(option.name);
    CLI::Option* defined = nullptr;
    if (option.kind == image::OptionKind::Flag) {
      defined = stamp->add_flag(name + "{1},!--no-" + std::string(option.name) + "{0}");
      defined->disable_flag_override();
    } else {
      defined = stamp->add_option(name)->type_name("0.." + std::to_string(option.maxValue));
    }
    defined->description(std::string(option.summary))->group(kOptions);
    digits.emplace_back(&option, defined);
  }

  stamp->add_flag("--clear-rows", r.clearRows, "make every row a placeholder first")->group(kRows);
  // Values are only collected here; ApplyNumbered reads them once parsing is done.
  auto numberedOption = [&](const char* name, std::vector<std::string>& values,
                            const char* typeName, const char* help, const char* group) {
    stamp->add_option(name, values, help)->type_name(typeName)->group(group);
  };
  numberedOption("--low", numbered.low, "T.K=REV", "lowest admitted revision, up to 7 characters",
                 kRows);
  numberedOption("--high", numbered.high, "T.K=REV",
                 "highest admitted revision, up to 7 characters", kRows);
  numberedOption("--vendor", numbered.vendor, "T.K=TEXT",
                 "vendor, up to 8 characters (blank-padded as drives report)", kRows);
  numberedOption("--product", numbered.product, "T.K=TEXT",
                 "product, up to 16 characters (blank-padded)", kRows);
  numberedOption("--placeholder", numbered.placeholder, "T.K", "make one row a placeholder", kRows);
  numberedOption("--image", numbered.image, "N=FILE", "plain firmware image N", kImages);
  numberedOption("--revision", numbered.revision, "N=REV",
                 "its new revision (default: the one found in the image)", kImages);
  numberedOption("--store", numbered.store, "N=auto|plain|scrambled",
                 "auto: plain when the options select the port-level engine (and not the "
                 "kernel driver), else scrambled; a release for the special model is stored "
                 "plain",
                 kImages);
  // Without --key-file, c.keyFile keeps its default value.
  stamp->add_option("--key-file", c.keyFile, "the four key blocks (4096 bytes); default: random")
      ->type_name("FILE")
      ->group(kImages);
  stamp->footer(
      "Giving any image rebuilds the image table, the key area and the image area; without\n"
      "images they are kept as stored.");

  // show binds only its flag and path; nothing else in the stamp settings applies to it.
  CLI::App* show = app->add_subcommand(
      "show",
      "print every field, the options by name, the constraint rows and the image table (with a "
      "guess whether each image's bytes look scrambled)");
  show->callback([&command] { command.kind = Command::Kind::Show; });
  show->add_flag("--json", command.showJson, "for machines");
  show->add_option("EXECUTABLE", command.showPath, "a stamped zelkor executable")->required();
  return app;
}

}  // namespace

Command ParseCommandLine(const std::vector<std::string>& args) {
  Command command;
  NumberedArguments numbered;
  std::vector<std::pair<const image::OptionDigit*, CLI::Option*>> digits;
  const auto app = DefineCommandLine(command, numbered, digits);
  // The library takes the arguments last one first.
  std::vector<std::string> reversed(args.rbegin(), args.rend());
  try {
    app->parse(reversed);
  } catch (const CLI::CallForHelp&) {
    // CLI11's help and version signals and its extras error all derive from ParseError, so they
    // must be caught before the general ParseError handler.
    command.kind = Command::Kind::Help;
    // The tool's own help lists every setting; a command's help only its own.
    const bool whole = app->get_subcommands().empty();
    command.helpText = app->help("", whole ? CLI::AppFormatMode::All : CLI::AppFormatMode::Normal);
    return command;
  } catch (const CLI::CallForVersion&) {
    command.kind = Command::Kind::Version;
    return command;
  } catch (const CLI::ExtrasError&) {
    std::string extras;
    for (const std::string& extra : app->remaining(true))
      extras += (extras.empty() ? "" : " ") + extra;
    throw UsageError("unknown option " + extras + "; see zelkor-stamp --help");
  } catch (const CLI::ParseError& error) {
    throw UsageError(std::string(error.what()) + "; see zelkor-stamp --help");
  }
  // Option digits and numbered values only matter to stamp; show and the help and version requests
  // skip them.
  if (command.kind == Command::Kind::Stamp) {
    // Each option digit as given last; flags and their negations share one option.
    for (const auto& [option, given] : digits) {
      // Digits not on the command line add nothing, so INPUT keeps their value.
      if (given->count() == 0) continue;
      const std::string& value = given->results().back();
      // optionValues follows kOptionDigits order, not command-line order; "--x --no-x" leaves "0"
      // as the last result and so sets 0.
      command.stamp.request.optionValues.emplace_back(
          option->id, int(ParseInteger(value, "--" + std::string(option->name))));
    }
    // Runs after the parse so that every value given is present and the last one for each row or
    // image wins.
    ApplyNumbered(numbered, command.stamp);
  }
  return command;
}

std::string VersionText() {
  // Adjacent string literals join the macro's text into one string.
  return "zelkor-stamp " ZELKOR_VERSION "\n";
}

}  // namespace zelkor::stamp
