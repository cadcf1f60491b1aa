// The progress file: whatever bytes sit in "localisation.xls", loading ends with an image that
// verifies, every accessor is safe on it, and a save of it loads back unchanged.
#include "engine/platform/FileUtils.h"
#include "schema/progress_generated.h"
#include "src/data/Config.h"
#include "tests/fuzz/FuzzSupport.h"

#include <vector>

namespace {

volatile uint32_t sink;

void useEveryAccessor(Config* config) {
    // Unsigned sums: the stored numbers may be anything, and only reading them is under test.
    uint32_t sum = static_cast<uint32_t>(config->getSrats()) + static_cast<uint32_t>(config->getTotalScore());
    for (int level = -2; level <= Config::entryCount + 1; ++level) {
        sum += static_cast<uint32_t>(config->getLe(level)) + static_cast<uint32_t>(config->getBs(level));
    }
    const zelnarok::fbs::Emag* emag = config->getEmag();
    for (const auto* v : {emag->ship_locks(), emag->level_locks(), emag->reserved_bytes()}) {
        for (size_t i = 0; v && i < v->size(); ++i) {
            sum += v->Get(static_cast<flatbuffers::uoffset_t>(i));
        }
    }
    for (const auto* v : {emag->best_scores(), emag->reserved_ints_a(), emag->reserved_ints_b()}) {
        for (size_t i = 0; v && i < v->size(); ++i) {
            sum ^= static_cast<uint32_t>(v->Get(static_cast<flatbuffers::uoffset_t>(i)));
        }
    }
    sink = sum + static_cast<uint32_t>(emag->stars_change());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    engine::FileUtils::getInstance()->setWritablePath(fuzzsupport::scratchFolder());
    Config* config = Config::getInstance();
    config->reopen();
    const std::string path = config->getFilePath();
    fuzzsupport::removeFile(path + Config::corruptSuffix);
    fuzzsupport::removeFile(path + Config::backupSuffix);
    // The first byte decides whether the input is the file itself or its backup behind a bad file.
    const bool asBackup = size > 0 && (data[0] & 1);
    const bool valid = Config::isValidProgress(data, size);
    fuzzsupport::writeFile(path, data, size);
    if (asBackup) {
        fuzzsupport::writeFile(path + Config::backupSuffix, data, size);
        fuzzsupport::writeFile(path, data, size / 2);
    }

    config->loadFbs();
    if (!Config::isValidProgress(config->getConfBytes(), config->getConfSize())) {
        fuzzsupport::broken("loading always ends with a valid progress image");
    }
    const bool fileWasUsed =
        config->getConfSize() == size && std::equal(data, data + size, config->getConfBytes());
    if (valid && !fileWasUsed && !Config::isValidProgress(data, size / 2)) {
        fuzzsupport::broken("a valid file (or backup behind a torn file) is what loads");
    }
    useEveryAccessor(config);

    config->updateX(7);
    config->updateLe(2, 0);
    config->updateBs(3, 4242);
    config->updateBs(Config::entryCount, 1);
    if (!config->saveFbs()) {
        fuzzsupport::broken("saving into a healthy folder works");
    }
    const std::vector<uint8_t> saved(config->getConfBytes(), config->getConfBytes() + config->getConfSize());
    config->reopen();
    config->loadFbs();
    if (saved !=
            std::vector<uint8_t>(config->getConfBytes(), config->getConfBytes() + config->getConfSize()) ||
        config->getBs(3) != 4242 || config->getLe(2)) {
        fuzzsupport::broken("a saved progress loads back unchanged");
    }
    return 0;
}
