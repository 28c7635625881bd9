/*
 * Splits argv into the front end's options and the words left for the protocol's command line, and
 * keeps the options for later lookup. TakeFrontEndOptions checks each word against the caller's
 * table and asks IsSwitchWord which one-hyphen words to leave alone; FormCommandLine joins what
 * remains. The parsed map reaches FindFrontEndOption only through SetFrontEndOptions, so until
 * that call every lookup gives null.
 */
#include "shell/command_line.h"

#include <cctype>
#include <charconv>
#include <cstdlib>
#include <string>
#include <string_view>

std::string FormCommandLine(const std::vector<std::string>& arguments)
{
    std::string line;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        if (i == 0) {
            // Only the program name is quoted; later arguments are appended as they are, one space
            // before each.
            line = arguments[0].find(' ') != std::string::npos ? "\"" + arguments[0] + "\"" : arguments[0];
            continue;
        }
        line += " ";
        line += arguments[i];
    }
    return line;
}

bool IsSwitchWord(const std::string& word)
{
    if (word.size() < 2 || word[0] != '-') {
        return false;
    }
    const char letter = static_cast<char>(std::tolower(static_cast<unsigned char>(word[1])));
    if (std::string_view("acmpst").find(letter) == std::string_view::npos) {
        return false;
    }
    // The third character separates "-s", "-p1234" and "-c:5" from option words such as "-sound",
    // which starts with a switch letter too.
    return word.size() == 2 || word[2] == ':' || std::isdigit(static_cast<unsigned char>(word[2]));
}

bool ParseWindowId(const std::string& text, unsigned long* id)
{
    std::string_view digits = text;
    int base = 10;
    // A bare "0x" is too short for the prefix, stays decimal and fails below because parsing stops
    // at the 'x'.
    if (digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) {
        digits.remove_prefix(2);
        base = 16;
    }
    unsigned long long value = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value, base);
    // from_chars skips no spaces and takes no sign, and the end check refuses trailing text, so
    // "12ab" fails. *id is written only on success.
    if (digits.empty() || error != std::errc() || end != digits.data() + digits.size() || value == 0 ||
        value > 0xFFFFFFFFull) {
        return false;
    }
    *id = static_cast<unsigned long>(value);
    return true;
}

bool TakeFrontEndOptions(const std::vector<FrontEndOptionRow>& table, const std::vector<std::string>& arguments,
                         FrontEndOptions& options, std::vector<std::string>& remaining, std::string& error)
{
    remaining.clear();
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        const bool twoHyphens = argument.size() >= 3 && argument.compare(0, 2, "--") == 0;
        const bool oneHyphen = argument.size() >= 2 && argument[0] == '-' && argument[1] != '-';
        // The program name, plain words, a lone "-" or "--" and protocol switches pass through in
        // their order.
        if (i == 0 || (!twoHyphens && !oneHyphen) || (oneHyphen && IsSwitchWord(argument))) {
            remaining.push_back(argument);
            continue;
        }
        const std::size_t skip = twoHyphens ? 2 : 1;
        // The first '=' splits the word, so "--name=a=b" gives the value "a=b".
        const std::size_t equals = argument.find('=');
        std::string name = argument.substr(skip, equals == std::string::npos ? std::string::npos : equals - skip);
        const std::string spelled = argument.substr(0, skip) + name;
        const FrontEndOptionRow* row = nullptr;
        bool negated = false;
        for (const FrontEndOptionRow& candidate : table) {
            // A one-hyphen word can match only rows that allow that spelling.
            if (!twoHyphens && !candidate.singleHyphen) {
                continue;
            }
            if (name == candidate.name) {
                row = &candidate;
            } else if (candidate.negatable && name == std::string("no-") + candidate.name) {
                row = &candidate;
                negated = true;
            }
        }
        if (row == nullptr) {
            error = "unknown option " + spelled;
            return false;
        }
        std::string value;
        if (row->takesValue) {
            if (equals != std::string::npos) {
                value = argument.substr(equals + 1);
            } else if (i + 1 < arguments.size()) {
                // The next word is consumed as the value even if it starts with a hyphen;
                // advancing i keeps the loop from reading it again.
                value = arguments[++i];
            } else {
                error = "option " + spelled + " needs a value";
                return false;
            }
        } else if (equals != std::string::npos) {
            error = "option " + spelled + " takes no value";
            return false;
        } else if (row->negatable) {
            // One character, appended: assigning the literal trips a false -Wrestrict in GCC 12.
            value.push_back(negated ? '0' : '1');
        }
        // Stored under the row's own name, so "--no-music" sets "music" to "0" and replaces an
        // earlier "1".
        options[row->name] = value;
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
    // The pointer leads into the stored map, so it must not be kept across SetFrontEndOptions.
    return it == ProcessOptions().end() ? nullptr : &it->second;
}
