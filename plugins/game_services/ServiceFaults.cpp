/*
 * Reads a comma-separated list of fault names into a set of switches and merges two such sets, a
 * switch being on in the result when it is on in either.
 */
#include "plugins/game_services/ServiceFaults.h"

#include <algorithm>

namespace plugins {

namespace {
std::string trimmed(const std::string& text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string::npos) {
        return {};
    }
    const auto last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}
} // namespace

ServiceFaults ServiceFaults::parse(const std::string& text, std::vector<std::string>* unknown) {
    ServiceFaults faults;
    // Split by hand: a string stream would bring the C++ locales into the browser's build.
    for (std::size_t at = 0; at <= text.size();) {
        // Without a further comma the name runs to the end of the text, and `at` then passes
        // text.size(), which ends the loop. "save,,x" gives "save", an empty name that is skipped,
        // and the unknown "x".
        const std::size_t comma = std::min(text.find(',', at), text.size());
        const std::string name = trimmed(text.substr(at, comma - at));
        at = comma + 1;
        if (name.empty()) {
            continue;
        }
        if (name == "offline") {
            faults.offline = true;
        } else if (name == "signin") {
            faults.signIn = true;
        } else if (name == "save") {
            faults.save = true;
        } else if (name == "load") {
            faults.load = true;
        } else if (name == "hang") {
            faults.hang = true;
        } else if (unknown) {
            // Names are appended, so what the caller's list already holds stays in it.
            unknown->push_back(name);
        }
    }
    return faults;
}

ServiceFaults ServiceFaults::operator|(const ServiceFaults& other) const {
    ServiceFaults both;
    both.offline = offline || other.offline;
    both.signIn = signIn || other.signIn;
    both.save = save || other.save;
    both.load = load || other.load;
    both.hang = hang || other.hang;
    return both;
}

} // namespace plugins
