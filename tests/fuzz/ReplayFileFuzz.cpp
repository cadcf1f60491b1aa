// Replay files: whatever the bytes, decoding either fails with a reason and leaves the target
// alone, or gives a replay that encodes back to exactly those bytes and can be described.
#include "src/app/Replay.h"
#include "tests/fuzz/FuzzSupport.h"

#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) {
        return 0;
    }
    // An odd first byte makes the rest a body with a correct checksum appended, so that inputs reach
    // the checks behind the checksum instead of all failing at it.
    std::vector<uint8_t> bytes(data + 1, data + size);
    if (data[0] & 1) {
        const uint32_t crc = Replay::crc32(bytes.data(), bytes.size());
        for (int i = 0; i < 4; ++i) {
            bytes.push_back(static_cast<uint8_t>(crc >> (8 * i)));
        }
    }
    Replay replay;
    replay.seed = 77;
    std::string error;
    if (!Replay::decode(bytes, replay, error)) {
        Replay untouched;
        untouched.seed = 77;
        if (error.empty() || !(replay == untouched)) {
            fuzzsupport::broken("a failed decode says why and leaves the replay unchanged");
        }
        return 0;
    }
    if (replay.encode() != bytes) {
        fuzzsupport::broken("a decoded replay encodes back to the same bytes");
    }
    if (replay.describe().empty()) {
        fuzzsupport::broken("every replay can be described");
    }
    return 0;
}
