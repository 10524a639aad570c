// SPDX-License-Identifier: GPL-2.0-or-later
// The command line: getopt_long's forms, its refusals in VORN's one-line form, and what the
// program answers with them.
#include "platform/options.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <set>
#include <sstream>
#include <vector>

#include "support/files.h"

namespace vorn {
namespace {

// What a parse gave, in one line: "error: ..." or the options that were set.
std::string Describe(const ParsedOptions& p) {
  // An error hides everything else: options set before the refused one are not shown, so a refusal
  // case compares the message alone.
  if (!p.error.empty()) return "error: " + p.error;
  const Options& o = p.options;
  std::string d;
  // Puts one space between parts and none before the first.
  auto add = [&](const std::string& part) { d += (d.empty() ? "" : " ") + part; };
  // The parts come in the order of these lines, not of the command line, so "--trace=t.txt
  // --ports" reads "ports trace=t.txt". What counts is that a value was given, not that it has
  // text: "--bench=" reads "bench=", not "(none)".
  if (o.bench) add("bench=" + *o.bench);
  if (o.ports) add("ports");
  for (const SgioDevice& s : o.sgio) add("sgio=" + std::to_string(s.number) + ":" + s.path);
  if (o.trace) add("trace=" + *o.trace);
  if (o.print_bench) add("print-bench");
  if (o.help) add("help");
  if (o.version) add("version");
  return d.empty() ? "(none)" : d;
}

// Takes its own copy of the arguments because the program name has to go in front, where a parse
// expects argv[0].
std::string Parse(std::vector<const char*> args) {
  args.insert(args.begin(), "vorn");
  return Describe(ParseOptions(static_cast<int>(args.size()), args.data()));
}

// Each row compares the whole line, so an option set by mistake fails as surely as one missed. A
// shortened name works while it fits one option: "--ben" can only be --bench, but "--p" fits both
// --ports and --print-bench. A value option takes the next word whatever it looks like, which is
// how --trace gets "--weird".
TEST(Options, FormsAcceptedAndRefused) {
  const struct {
    std::vector<const char*> args;
    std::string want;
  } cases[] = {
      {{}, "(none)"},
      {{"--bench", "b.toml"}, "bench=b.toml"},
      {{"--bench=b.toml"}, "bench=b.toml"},
      {{"--ben", "b.toml"}, "bench=b.toml"},
      {{"--bench="}, "bench="},
      {{"--sgio", "2:/dev/sdb", "--sgio=/dev/sdc"}, "sgio=2:/dev/sdb sgio=1:/dev/sdc"},
      {{"--trace=t.txt", "--ports"}, "ports trace=t.txt"},
      {{"--ports", "--trace", "--weird"}, "ports trace=--weird"},
      {{"-h"}, "help"},
      {{"-V", "--help"}, "help version"},
      {{"-hV"}, "help version"},
      {{"--print"}, "print-bench"},
      {{"--bogus"}, "error: unrecognized option '--bogus'"},
      {{"--bogus=1"}, "error: unrecognized option '--bogus=1'"},
      {{"--bench"}, "error: option '--bench' requires an argument"},
      {{"--ports", "--trace"}, "error: option '--trace' requires an argument"},
      {{"--ports=yes"}, "error: option '--ports' doesn't allow an argument"},
      {{"--help=me"}, "error: option '--help' doesn't allow an argument"},
      {{"--p"}, "error: option '--p' is ambiguous; possibilities: '--ports' '--print-bench'"},
      {{"-x"}, "error: invalid option -- 'x'"},
      {{"-hx"}, "error: invalid option -- 'x'"},
      {{"--ports", "-hx"}, "error: invalid option -- 'x'"},
      {{"-bench"}, "error: invalid option -- 'b'"},
      {{"disk"}, "error: extra operand 'disk'"},
      {{"--ports", "disk"}, "error: extra operand 'disk'"},
      {{"--", "--ports"}, "error: extra operand '--ports'"},
      {{"--sgio=11:/dev/sda"}, "error: --sgio takes [N:]DEV with N from 1 to 10, not 11:/dev/sda"},
      {{"--sgio", "3:"}, "error: --sgio takes [N:]DEV with N from 1 to 10, not 3:"},
      {{"--bench=b", "--ports"},
       "error: --bench, --ports and --sgio choose the bus: give only one of them"},
  };
  for (const auto& c : cases) {
    std::string line;
    for (const char* a : c.args) line += std::string(a) + " ";
    SCOPED_TRACE(line);
    EXPECT_EQ(Parse(c.args), c.want);
    // getopt_long keeps its place in global variables between calls. After a parse that stopped
    // early, as at the x of "-hx", the next one must start afresh and give the same answer.
    EXPECT_EQ(Parse(c.args), c.want) << "a second parse in the same process";
  }
}

// Every option of the table shows in --help once, in its group, on one line that fits.
TEST(Options, HelpListsEveryOptionInGroupsOnLinesThatFit) {
  const std::string help = UsageText();
  std::istringstream in(help);
  std::set<std::string> seen;
  std::string group;
  for (std::string line; std::getline(in, line);) {
    EXPECT_LE(line.size(), 79u) << line;
    // A line that ends in a colon is a group's heading and holds for the lines below it until the
    // next heading.
    if (line.ends_with(":")) group = line;
    for (const OptionRow& row : OptionTable()) {
      // An option with a value is looked for with the value's name after a space, one without by
      // its name alone.
      const std::string form = std::string("--") + row.name + (row.value ? " " : "");
      if (line.find(form + (row.value ? row.value : "")) == std::string::npos) continue;
      // The help text must stand on the same line, so a mention of the option elsewhere doesn't
      // count. A help text broken over two lines leaves its option out of the set, and the count
      // at the end fails.
      if (line.find(row.help) == std::string::npos) continue;
      EXPECT_TRUE(seen.insert(row.name).second) << row.name << " twice";
      if (row.short_name) {
        EXPECT_NE(line.find(std::string("-") + row.short_name + ", "), line.npos);
      }
      // Only the bus options are tied to a heading; the others just must not stand under "Buses".
      const bool bus = row.group == OptionGroup::kBuses;
      EXPECT_EQ(group.starts_with("Buses"), bus) << row.name << " under " << group;
    }
  }
  EXPECT_EQ(seen.size(), OptionTable().size()) << help;
}

struct ProgramRun {
  int status;
  std::string out, err;
};

// The shell splits args into words, so they need quoting where a shell would. Input comes from
// /dev/null, so the program can't wait for a terminal, and both outputs are read back before the
// directory object goes.
ProgramRun RunVorn(const std::string& args) {
  test::TempDir dir;
  const std::string command = std::string(VORN_BINARY) + " " + args + " </dev/null >" +
                              (dir / "out").string() + " 2>" + (dir / "err").string();
  const int status = std::system(command.c_str());
  // A run that didn't exit by itself, for example one ended by a signal, gives -1, which matches
  // no row.
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, test::ReadFile(dir / "out"),
          test::ReadFile(dir / "err")};
}

TEST(Options, ProgramAnswersWithStatusAndOneLine) {
  const std::string hint = " (vorn --help lists the options)\n";
  const struct {
    std::string args;
    int status;
    // Output is compared by its start. An error that ends in a newline is compared whole, any
    // other by its start.
    std::string out_starts, err;
  } cases[] = {
      {"--help", 0, "Usage: vorn [OPTION]...\n", ""},
      {"-h", 0, "Usage: vorn [OPTION]...\n", ""},
      {"--version", 0, "vorn " VORN_VERSION "\nCopyright", ""},
      {"-V", 0, "vorn " VORN_VERSION "\n", ""},
      {"--print-bench", 0, "#", ""},
      {"--bogus", 2, "", "vorn: unrecognized option '--bogus'" + hint},
      {"--trace", 2, "", "vorn: option '--trace' requires an argument" + hint},
      {"-x", 2, "", "vorn: invalid option -- 'x'" + hint},
      {"--ports /dev/sda", 2, "", "vorn: extra operand '/dev/sda'" + hint},
      // Taken, then refused where the bench is read: the value reached it.
      {"--bench=/nonexistent/b.toml", 2, "", "vorn: /nonexistent/b.toml"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args);
    const ProgramRun r = RunVorn(c.args);
    EXPECT_EQ(r.status, c.status);
    EXPECT_TRUE(r.out.starts_with(c.out_starts)) << r.out;
    // Any text starts with the empty string, so a row that wants no output needs this check of its
    // own.
    if (c.out_starts.empty()) {
      EXPECT_EQ(r.out, "");
    }
    if (c.err.ends_with("\n")) {
      EXPECT_EQ(r.err, c.err);
    } else {
      EXPECT_TRUE(r.err.starts_with(c.err)) << r.err;
      // The first newline must be the last character. With no error text at all, find gives npos
      // and 0 - 1 wraps to the same value, so the rows that succeed pass here too.
      EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << "one line: " << r.err;
    }
  }
}

}  // namespace
}  // namespace vorn
