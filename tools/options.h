// A subcommand's arguments, read through one table of its options. Each row
// names an option, the value it takes (none for a flag), its help and what
// taking it does; one parser reads every subcommand's arguments, and the
// options part of each --help is printed from the same rows.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "text_format.h"

namespace tools {

// Takes an option's value (null for a flag): empty when it is accepted,
// else the reason it is not.
using Take = std::function<std::string(const char* value)>;

struct Option {
  const char* name;   // "--block"
  const char* value;  // its placeholder in the help ("N"); null for a flag
  std::string help;   // "\n" starts another line
  Take take;
};

// An operand: its name in the help and messages, and where it goes.
struct Operand {
  const char* name;
  const char** target;  // left as it is when an optional operand is not given
};

struct Syntax {
  const char* command;  // "render"
  std::string intro;    // the help before the options: usage and description
  std::vector<Option> options;
  std::string outro;                  // the help after the options
  std::vector<Operand> operands;  // in order: BUNDLE, IN, OUT, say
  int required = 0;              // how many of them must be given
  // Only the table's names are options: an operand may begin with "--" (a
  // name sent to an instance, say).
  bool operandsMayLookLikeOptions = false;
  // Where operands beyond those go (FILE...); null when there are none.
  std::vector<const char*>* more = nullptr;
};

void printHelp(const Syntax& s);

// Reads argv[1] on (argv[0] names the command): options anywhere, operands
// in order. Returns -1 when every argument was taken; 0 after printing the
// help (--help or -h anywhere); 2 after saying on stderr, in one line, what
// was wrong.
int parseArguments(const Syntax& s, int argc, char** argv);

// Takes most rows share.
Take setFlag(bool& flag);
Take keepText(const char*& text);
// A block size in frames, from 1 to `max`.
Take blockFrames(long long& frames, long long max);
// --scale S: pixels per design unit of a picture, above 0 and at most 8.
Option scaleOption(double& scale, std::string help);
// --segment NAME: a registry segment's plain name.
Option segmentOption(const char*& segment, std::string help);


}  // namespace tools
