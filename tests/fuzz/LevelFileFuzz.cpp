// The level file: bytes that pass verification must be safe to read in full, every field of every
// action of every timeline, the way the game's playback reads them.
#include "schema/levels_generated.h"
#include "src/data/TimelineLoader.h"
#include "tests/fuzz/FuzzSupport.h"

#include <cmath>
#include <string>

using namespace zelnarok::fbs;

namespace {

// Volatile, so the compiler must store each result and cannot drop the field reads as unused;
// without it there might be no reads left to test.
volatile float sink;

void readAction(const Action& a) {
    // Folds each field into one sum, so a read outside the buffer happens here, where a sanitizer
    // can report it.
    float sum = a.wait() + a.start_delay() + a.angle_from() + a.angle_to() + a.radius() + a.duration() +
                a.from_x() + a.from_y() + a.to_x() + a.to_y() + a.amplitude() + a.fire_interval();
    sum += static_cast<float>(a.keep_radius() + a.aim() + a.health() + a.value() + a.count() + a.skip());
    // The FlatBuffers verifier does not check enum values, so numbers outside the schema can reach
    // these name lookups.
    std::string names = std::string(EnumNameActionType(a.type())) + EnumNameBreakableType(a.breakable()) +
                        EnumNameBonusType(a.bonus()) + EnumNameColorType(a.color());
    // An absent string field comes back as null.
    if (a.variable()) {
        names += a.variable()->str();
    }
    sink = sum + static_cast<float>(names.size());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    TimelineLoader* loader = TimelineLoader::getInstance();
    const bool valid = loader->loadFromBytes(std::vector<uint8_t>(data, data + size));
    if (valid != TimelineLoader::verify(data, size)) {
        fuzzsupport::broken("the loader accepts exactly what verify() accepts");
    }
    if (!valid) {
        // The loader is a singleton that lives across inputs, so this also catches levels left
        // over from an earlier valid one.
        if (loader->getNbLevels() != 0 || loader->getTimelines() || loader->getTimeline(0)) {
            fuzzsupport::broken("nothing is read from a buffer that failed verification");
        }
        return 0;
    }
    const int levels = loader->getNbLevels();
    // Goes one past both ends: with 3 levels it asks for -1 to 3 and expects null for -1 and 3
    // only.
    for (int level = -1; level <= levels; ++level) {
        const Timeline* timeline = loader->getTimeline(level);
        if ((level < 0 || level >= levels) != (timeline == nullptr)) {
            fuzzsupport::broken("a timeline exists exactly for the levels of the file");
        }
        if (!timeline) {
            continue;
        }
        sink = static_cast<float>(timeline->end_index() + timeline->boss_level());
        // A timeline may pass verification without an action list, which reads as null.
        if (const auto* actions = timeline->actions()) {
            for (const Action* action : *actions) {
                readAction(*action);
            }
        }
    }
    return 0;
}
