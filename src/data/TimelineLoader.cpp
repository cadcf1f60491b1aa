/*
 * Holds the level file's bytes and hands out pointers straight into them, without unpacking. Both
 * ways of loading end in loadFromBytes(), which sets `valid`; the getters go through
 * getTimelines(), which checks that flag. Pointers obtained earlier must not be used after another
 * load or unload().
 */
#include "src/data/TimelineLoader.h"

#include "engine/platform/FileUtils.h"
#include "schema/levels_generated.h"
#include "src/data/Config.h"

TimelineLoader* TimelineLoader::getInstance() {
    static TimelineLoader* instance = new TimelineLoader();
    return instance;
}

bool TimelineLoader::verify(const uint8_t* bytes, size_t size) {
    // The buffer begins with a 4-byte root offset, so anything shorter, an empty vector included,
    // is refused here.
    if (!bytes || size < 4 || size > FLATBUFFERS_MAX_BUFFER_SIZE) {
        return false;
    }
    flatbuffers::Verifier verifier(bytes, size, 64, 1000000);
    return zelnarok::fbs::VerifyTimelinesBuffer(verifier);
}

bool TimelineLoader::load() {
    return loadFromBytes(engine::FileUtils::getInstance()->getDataFromFile(fileName, maxFileSize));
}

const zelnarok::fbs::Timelines* TimelineLoader::getTimelines() const {
    return valid ? zelnarok::fbs::GetTimelines(buffer.data()) : nullptr;
}

int TimelineLoader::getNbLevels() const {
    auto* root = getTimelines();
    return root && root->timelines() ? static_cast<int>(root->timelines()->size()) : 0;
}

const zelnarok::fbs::Timeline* TimelineLoader::getTimeline(int level) const {
    // With nothing valid loaded the count is 0, so this check also protects the dereferences
    // below; with 5 levels, 0 to 4 pass.
    if (level < 0 || level >= getNbLevels()) {
        return nullptr;
    }
    return getTimelines()->timelines()->Get(static_cast<flatbuffers::uoffset_t>(level));
}

const zelnarok::fbs::Timeline* TimelineLoader::getTimeline() const {
    return getTimeline(Config::getInstance()->currentLevel);
}

bool TimelineLoader::loadFromBytes(std::vector<uint8_t> bytes) {
    // The old bytes are replaced before the check, so a failed load does not bring the previous
    // levels back.
    buffer = std::move(bytes);
    valid = verify(buffer.data(), buffer.size());
    return valid;
}

void TimelineLoader::unload() {
    buffer.clear();
    valid = false;
}
