// The string tables: whatever bytes sit in "strings/strings.json", the table loads or stays empty,
// and every lookup answers a text (never a null pointer).
#include "engine/platform/FileUtils.h"
#include "engine/platform/Language.h"
#include "src/data/LocalizedStrings.h"
#include "tests/fuzz/FuzzSupport.h"

#include <cstring>
#include <string>

namespace {

volatile size_t sink;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string root = [] {
        std::string dir = fuzzsupport::scratchFolder() + "/assets";
        engine::FileUtils::getInstance()->setAssetRoot(dir);
        engine::FileUtils::getInstance()->setSearchPaths({});
        return dir;
    }();
    fuzzsupport::writeFile(root + "/strings/strings.json", data, size);
    LocalizedStrings* strings = LocalizedStrings::getInstance();
    strings->reload();

    // Keys the game asks for, and keys made of the input's own bytes.
    size_t sum = 0;
    std::string key(reinterpret_cast<const char*>(data), std::min<size_t>(size, 24));
    key = key.substr(0, key.find('\0'));
    for (const char* k : {"play", "settings", "", "\"", key.c_str()}) {
        const char* text = strings->get(k);
        if (!text) {
            fuzzsupport::broken("a lookup never returns a null pointer");
        }
        sum += std::strlen(text);
    }
    if (strings->get(nullptr) == nullptr) {
        fuzzsupport::broken("a null key reads as empty");
    }
    sink = sum;
    return 0;
}
