#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace engine {

using SchedulerFunc = std::function<void(float)>;

/// Timers and per-frame updates, keyed by an opaque target (usually a Node). Everything runs on
/// the main thread inside update(), in scaled time: each step is multiplied by the time scale.
///
/// Timers and updates added while update() runs start with the next update(); removing anything
/// (even the running callback) is safe at any time. A target must be unscheduled before it is
/// destroyed (Node does this itself), or a later object at the same address inherits its entry.
class Scheduler {
public:
    static constexpr unsigned repeatForever = 0xffffffffu;
    /// Updates of this priority run before everything else (the action manager uses it).
    static constexpr int systemPriority = -0x7fffffff;

    Scheduler();
    ~Scheduler();
    Scheduler(const Scheduler&) = delete;
    Scheduler& operator=(const Scheduler&) = delete;

    /// Multiplies every later step: 2.0 runs timers, actions, physics and particles twice as fast.
    void setTimeScale(float scale) { _timeScale = scale; }
    float getTimeScale() const { return _timeScale; }

    /// Calls `fn(interval)` every `interval` seconds (every update for 0, with that step), first after
    /// `delay` if positive, else after one interval; `repeat` further calls after the first. When the
    /// target already has a timer with this key, that timer restarts with the new values. `paused`
    /// applies only when the target is new to the scheduler. A step spanning several intervals
    /// calls once per interval, at most 100 times, and all timers together make at most 1,000 such
    /// extra calls in one step; the rest of that step's backlog is dropped.
    void schedule(SchedulerFunc fn, void* target, float interval, unsigned repeat, float delay, bool paused,
                  const std::string& key);
    void schedule(SchedulerFunc fn, void* target, float interval, bool paused, const std::string& key) {
        schedule(std::move(fn), target, interval, repeatForever, 0.0f, paused, key);
    }
    void unschedule(const std::string& key, void* target);
    bool isScheduled(const std::string& key, const void* target) const;
    /// Removes the target's timers and its update.
    void unscheduleAllForTarget(void* target);
    /// Removes every timer and update except those of system priority.
    void unscheduleAll();

    /// Calls `fn(dt)` once per update; lower priorities first, equal ones in the order scheduled.
    void scheduleUpdate(void* target, int priority, bool paused, SchedulerFunc fn);
    void unscheduleUpdate(void* target);

    /// Freezes the target's timers and update; resume continues with the time they had left.
    void pauseTarget(void* target);
    void resumeTarget(void* target);
    bool isTargetPaused(const void* target) const;

    /// One step of unscaled time `dt`: updates first, then timers.
    void update(float dt);

private:
    struct Timer;
    struct TargetEntry;
    struct UpdateEntry;

    TargetEntry* findEntry(const void* target) const;
    void fireTimer(TargetEntry& entry, const std::shared_ptr<Timer>& timer, float dt);
    void insertUpdate(std::shared_ptr<UpdateEntry> entry);
    void compact();

    float _timeScale = 1.0f;
    bool _updating = false;
    int _catchUpLeft = 0;
    bool _compacting = false;
    bool _compactAgain = false;
    // Something was cancelled or removed since the last compaction.
    bool _dirty = false;
    uint64_t _updateSequence = 0;

    // Entries keep the order in which targets first scheduled something, so runs are reproducible.
    std::vector<std::unique_ptr<TargetEntry>> _entries;
    std::unordered_map<const void*, TargetEntry*> _entryByTarget;

    std::vector<std::shared_ptr<UpdateEntry>> _updates;
    std::vector<std::shared_ptr<UpdateEntry>> _pendingUpdates;
    std::unordered_map<const void*, std::shared_ptr<UpdateEntry>> _updateByTarget;
};

} // namespace engine
