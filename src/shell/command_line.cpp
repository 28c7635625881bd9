#include "shell/command_line.h"

#include <string>

std::string FormCommandLine(const std::vector<std::string>& arguments)
{
    std::string line;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        if (i == 0) {
            line = arguments[0].find(' ') != std::string::npos ? "\"" + arguments[0] + "\"" : arguments[0];
            continue;
        }
        line += " ";
        line += arguments[i];
    }
    return line;
}

bool TakeFrontEndOptions(const std::vector<FrontEndOptionRow>& table, const std::vector<std::string>& arguments,
                         FrontEndOptions& options, std::vector<std::string>& remaining, std::string& error)
{
    remaining.clear();
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        if (i == 0 || argument.size() < 3 || argument.compare(0, 2, "--") != 0) {
            remaining.push_back(argument);
            continue;
        }
        const std::size_t equals = argument.find('=');
        const std::string name = argument.substr(2, equals == std::string::npos ? std::string::npos : equals - 2);
        const FrontEndOptionRow* row = nullptr;
        for (const FrontEndOptionRow& candidate : table) {
            if (name == candidate.name) {
                row = &candidate;
            }
        }
        if (row == nullptr) {
            error = "unknown option --" + name;
            return false;
        }
        std::string value;
        if (row->takesValue) {
            if (equals != std::string::npos) {
                value = argument.substr(equals + 1);
            } else if (i + 1 < arguments.size()) {
                value = arguments[++i];
            } else {
                error = "option --" + name + " needs a value";
                return false;
            }
        } else if (equals != std::string::npos) {
            error = "option --" + name + " takes no value";
            return false;
        }
        options[name] = value;
    }
    return true;
}

namespace {

FrontEndOptions& ProcessOptions()
{
    static FrontEndOptions options;
    return options;
}

}  // namespace

const FrontEndOptions& GetFrontEndOptions() { return ProcessOptions(); }

void SetFrontEndOptions(FrontEndOptions options) { ProcessOptions() = std::move(options); }

const std::string* FindFrontEndOption(const char* name)
{
    const auto it = ProcessOptions().find(name);
    return it == ProcessOptions().end() ? nullptr : &it->second;
}
