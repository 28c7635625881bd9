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
};

// Option name to value ("" for a flag).
using FrontEndOptions = std::map<std::string, std::string>;

// Takes the table's options off arguments (argv, program name first).
// False with a message for an option not in the table or a missing value.
bool TakeFrontEndOptions(const std::vector<FrontEndOptionRow>& table, const std::vector<std::string>& arguments,
                         FrontEndOptions& options, std::vector<std::string>& remaining, std::string& error);

// The command line of the remaining arguments.
std::string FormCommandLine(const std::vector<std::string>& arguments);

// The options given to this process (set once by main).
const FrontEndOptions& GetFrontEndOptions();
void SetFrontEndOptions(FrontEndOptions options);
// The value of an option given to this process, or null when it was not.
const std::string* FindFrontEndOption(const char* name);
