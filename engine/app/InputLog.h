#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace engine {

/// One input the director accepted, stamped with the number of fixed steps simulated before it.
/// An input stamped `step` was handled after step `step` ended and before step `step + 1` began,
/// which is where playback feeds it again.
struct InputRecord {
    enum class Kind : uint8_t {
        TouchBegan = 0,
        TouchMoved = 1,
        TouchEnded = 2,
        TouchCancelled = 3,
        KeyPressed = 4,
        KeyReleased = 5,
        /// The held steering changed; `x` is the new rate in design points of drag per second.
        Steering = 6,
        /// Keys or a stick held; `x` is the deflection, -1 (full left) to 1 (full right), 0 released.
        HeldSteering = 7,
        /// The platform took the player away (the app went to the background, its window lost
        /// the focus) and the game paused for it (Director::handlePlatformPause); no code or values.
        PlatformPause = 8,
    };
    static constexpr uint8_t lastKind = static_cast<uint8_t>(Kind::PlatformPause);

    uint64_t step = 0;
    Kind kind = Kind::TouchBegan;
    /// The touch id, or the key code; 0 for steering and a platform pause.
    int32_t code = 0;
    /// Design points of a touch; steering keeps its rate (or deflection) in `x`.
    float x = 0.0f;
    float y = 0.0f;

    bool operator==(const InputRecord&) const = default;
};

/// The inputs of a run in the order the director accepted them. Steps never decrease.
class InputLog {
public:
    InputLog() = default;
    explicit InputLog(std::vector<InputRecord> records) : _records(std::move(records)) {}

    void append(const InputRecord& record) { _records.push_back(record); }
    void clear() { _records.clear(); }
    const std::vector<InputRecord>& getRecords() const { return _records; }
    std::size_t size() const { return _records.size(); }
    bool empty() const { return _records.empty(); }
    /// True when no record is stamped before the one ahead of it (what playback needs).
    bool isOrdered() const;

    bool operator==(const InputLog&) const = default;

private:
    std::vector<InputRecord> _records;
};

} // namespace engine
