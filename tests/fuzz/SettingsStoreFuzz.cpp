// The settings store: whatever bytes sit in "settings.json", the store loads (an unreadable one is
// moved aside, never destroyed), answers every typed getter, and what it writes reads back.
#include "engine/platform/FileUtils.h"
#include "engine/platform/Settings.h"
#include "tests/fuzz/FuzzSupport.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace {

// Writing the sums to volatile variables counts as a visible effect, so the optimiser can't drop
// the work behind them.
volatile size_t sink;
volatile float floatSink;

// Binary mode keeps every byte as stored, so the comparison with the input is exact. A file that
// can't be opened reads as an empty string.
std::string readWhole(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    engine::FileUtils::getInstance()->setWritablePath(fuzzsupport::scratchFolder());
    const std::string path = fuzzsupport::scratchFolder() + "/" + engine::Settings::fileName;
    // A file moved aside by an earlier input would make the exists check below answer for the
    // wrong run.
    fuzzsupport::removeFile(path + ".corrupt");
    fuzzsupport::writeFile(path, data, size);

    auto* settings = engine::Settings::getInstance();
    settings->reload();
    const bool movedAside = std::filesystem::exists(path + ".corrupt");
    if (movedAside && readWhole(path + ".corrupt") != std::string(data, data + size)) {
        fuzzsupport::broken("an unreadable store is kept aside byte for byte");
    }
    size_t sum = 0;
    float floats = 0.0f;
    for (const char* key : {"sound", "music", "consent_choice", "volume", "name", "", "a"}) {
        sum += settings->getBoolForKey(key, true) + static_cast<size_t>(settings->getIntegerForKey(key, 3));
        sum += settings->getStringForKey(key, "x").size();
        floats += settings->getFloatForKey(key, 0.5f);
    }
    sink = sum;
    floatSink = floats;

    settings->setIntegerForKey("fuzz_int", static_cast<int>(size));
    // At most the first 32 bytes are stored, as they come: they may hold NULs, quotes or invalid
    // UTF-8, and all must survive the round trip.
    settings->setStringForKey("fuzz_text", std::string(data, data + std::min<size_t>(size, 32)));
    settings->setFloatForKey("fuzz_float", 0.1f * static_cast<float>(size));
    if (!settings->flush()) {
        fuzzsupport::broken("a flush into a healthy folder works");
    }
    settings->reload();
    // The second reload reads the store's own output, so it must not move anything aside that the
    // first one didn't. The float is compared exactly with the same expression that was written,
    // so the stored text must keep enough digits to restore 0.1f * size bit for bit.
    if (std::filesystem::exists(path + ".corrupt") != movedAside ||
        settings->getIntegerForKey("fuzz_int", -1) != static_cast<int>(size) ||
        settings->getStringForKey("fuzz_text") != std::string(data, data + std::min<size_t>(size, 32)) ||
        settings->getFloatForKey("fuzz_float") != 0.1f * static_cast<float>(size)) {
        fuzzsupport::broken("what the store writes reads back the same");
    }
    return 0;
}
