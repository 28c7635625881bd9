// How the Linux front end turns argv into the screensaver protocol's one
// command line: its own options (two hyphens, "--snapshot FILE") are taken
// off first, so they never change what the switches mean; the rest is
// joined into one text, the program name quoted when it holds a space.
#pragma once

#include <map>
#include <string>
#include <vector>

struct FrontEndOptionRow {
    const char* name;  // without the two hyphens
    bool takesValue;   // "--name VALUE" or "--name=VALUE"
    const char* help;
    // "--no-name" is accepted too; the value is then "0" ("1" for --name),
    // the last one given winning.
    bool negatable = false;
    // Also written with one hyphen ("-root"), as screensaver hosts and
    // their users spell the options of a hack.
    bool singleHyphen = false;
};

// Option name to value ("" for a flag).
using FrontEndOptions = std::map<std::string, std::string>;

// Takes the table's options off arguments (argv, program name first).
// False with a message for an option not in the table, a missing value, or
// a word of one hyphen that is neither a screensaver switch (-s, -p, -P1234,
// -c:5, ...) nor one of the table's single-hyphen options.
bool TakeFrontEndOptions(const std::vector<FrontEndOptionRow>& table, const std::vector<std::string>& arguments,
                         FrontEndOptions& options, std::vector<std::string>& remaining, std::string& error);

// True for a word of one hyphen that the screensaver protocol reads as its
// switch: one of the letters a, c, m, p, s, t (either case), alone or
// followed by ':' or a digit (the window number).
bool IsSwitchWord(const std::string& word);

// A window id as hosts write it: decimal, or hex with 0x. False for
// anything else, 0, or a number above 32 bits (X11 ids are 29 bits).
bool ParseWindowId(const std::string& text, unsigned long* id);

// The command line of the remaining arguments.
std::string FormCommandLine(const std::vector<std::string>& arguments);

// The options given to this process (set once by main).
const FrontEndOptions& GetFrontEndOptions();
void SetFrontEndOptions(FrontEndOptions options);
// The value of an option given to this process, or null when it was not.
const std::string* FindFrontEndOption(const char* name);
