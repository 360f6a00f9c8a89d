/*
 * Parses a subcommand's arguments and prints its help from one table of options. parseArguments()
 * matches each argument against the rows, hands a row its value through `take`, and puts the rest
 * into the operands in order. The functions at the end build such rows; they hold references to
 * the caller's variables, which must outlive the table.
 */
#include "options.h"

#include <cstdio>
#include <cstring>

#include "cli.h"
#include "plugin/SegmentName.h"

namespace tools {

namespace {

std::string leftColumn(const Option& o) { return std::string(o.name) + (o.value ? std::string(" ") + o.value : ""); }

// "A", "A and B", "A, B and C": the first n operands' names.
std::string listed(const std::vector<Operand>& operands, std::size_t n) {
  std::string s;
  for (std::size_t i = 0; i < n; ++i) s += (i == 0 ? "" : i + 1 == n ? " and " : ", ") + std::string(operands[i].name);
  return s;
}

}  // namespace

void printHelp(const Syntax& s) {
  std::fputs(s.intro.c_str(), stdout);
  if (!s.options.empty()) {
    std::size_t width = 0;
    for (const Option& o : s.options) width = std::max(width, leftColumn(o).size());
    std::fputs("\noptions:\n", stdout);
    for (const Option& o : s.options) {
      std::string left = leftColumn(o);
      left.resize(width, ' ');
      std::string text = "  " + left + "  ";
      // A continuation line is indented by the column's width plus 4, the two spaces before it and
      // the two after: with "--scale S" as the widest entry, by 13.
      for (char c : o.help) text += c == '\n' ? "\n" + std::string(width + 4, ' ') : std::string(1, c);
      std::printf("%s\n", text.c_str());
    }
  }
  std::fputs(s.outro.c_str(), stdout);
}

int parseArguments(const Syntax& s, int argc, char** argv) {
  std::size_t given = 0;
  for (int i = 1; i < argc; ++i) {
    const char* a = argv[i];
    // Rows already taken have stored their values by now. A "--help" that follows an option
    // needing a value never gets here, as it was consumed as that value.
    if (isHelp(a)) {
      printHelp(s);
      return 0;
    }
    const Option* row = nullptr;
    for (const Option& o : s.options)
      if (std::strcmp(a, o.name) == 0) row = &o;
    // Only a double dash marks an option, so "-" or "-x" passes as an operand. An empty argument
    // fails the first test and a[1] is not read.
    const bool looksLikeOption = a[0] == '-' && a[1] == '-';
    if (!row && looksLikeOption && !s.operandsMayLookLikeOptions)
      return badInput("%s: unknown option '%s' (try 'levelsinline %s --help')", s.command, a, s.command);
    if (row) {
      const char* value = nullptr;
      if (row->value) {
        if (i + 1 >= argc) return badInput("%s: %s needs a value", s.command, a);
        value = argv[++i];
      }
      if (const std::string why = row->take(value); !why.empty()) return badInput("%s: %s", s.command, why.c_str());
      continue;
    }
    if (given == s.operands.size()) {
      if (!s.more) return badInput("%s: too many arguments ('%s')", s.command, a);
      s.more->push_back(a);
      continue;
    }
    *s.operands[given++].target = a;
  }
  // Operands are filled from the left, so the count alone shows whether the required ones are
  // there.
  if (given < static_cast<std::size_t>(s.required))
    return badInput("%s: needs %s (try 'levelsinline %s --help')", s.command,
                    listed(s.operands, static_cast<std::size_t>(s.required)).c_str(), s.command);
  return -1;
}

Take setFlag(bool& flag) {
  return [&flag](const char*) {
    flag = true;
    return std::string();
  };
}

Take keepText(const char*& text) {
  return [&text](const char* v) {
    text = v;
    return std::string();
  };
}

Take blockFrames(long long& frames, long long max) {
  return [&frames, max](const char* v) {
    // The number is parsed straight into `frames`, so one out of range is already stored there
    // when the refusal is returned.
    if (parseInt(v, frames) && frames >= 1 && frames <= max) return std::string();
    return format("--block must be a whole number of frames from 1 to %lld, not '%s'", max, v);
  };
}

Option scaleOption(double& scale, std::string help) {
  return {"--scale", "S", std::move(help), [&scale](const char* v) {
            if (parseDouble(v, scale) && scale > 0 && scale <= 8) return std::string();
            return format("--scale must be a number above 0 and at most 8, not '%s'", v);
          }};
}

Option segmentOption(const char*& segment, std::string help) {
  return {"--segment", "NAME", std::move(help), [&segment](const char* v) {
            if (!levelsinline::plainSegmentName(v))
              return format("--segment takes 1 to 64 letters, digits, '_' or '-', not '%s'", v);
            // Stored only once accepted; the pointer is into argv, not a copy.
            segment = v;
            return std::string();
          }};
}

}  // namespace tools
