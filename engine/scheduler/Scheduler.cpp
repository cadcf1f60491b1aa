#include "engine/scheduler/Scheduler.h"

#include <algorithm>

namespace engine {

namespace {
// Float steps do not add up exactly (30 steps of 1/30 s may fall short of 1.0); anything this close
// to a deadline counts as having reached it.
constexpr float timeEpsilon = 1e-5f;
constexpr int maxCallsPerStep = 100;
// Catch-up calls (every call of a timer in a step after its first) shared by all timers in one
// step: many timers of tiny intervals would otherwise cost 100 calls each.
constexpr int maxCatchUpCallsPerStep = 1000;
} // namespace

struct Scheduler::Timer {
    std::string key;
    SchedulerFunc fn;
    float interval = 0.0f;
    float delay = 0.0f;
    unsigned repeat = repeatForever;
    float elapsed = 0.0f;
    unsigned executed = 0;
    bool waitingForDelay = false;
    bool cancelled = false;
};

struct Scheduler::TargetEntry {
    void* target = nullptr;
    bool paused = false;
    bool dead = false;
    std::vector<std::shared_ptr<Timer>> timers;
};

struct Scheduler::UpdateEntry {
    void* target = nullptr;
    int priority = 0;
    uint64_t sequence = 0;
    SchedulerFunc fn;
    bool paused = false;
    bool removed = false;
};

Scheduler::Scheduler() = default;
Scheduler::~Scheduler() = default;

Scheduler::TargetEntry* Scheduler::findEntry(const void* target) const {
    auto it = _entryByTarget.find(target);
    return it == _entryByTarget.end() ? nullptr : it->second;
}

void Scheduler::schedule(SchedulerFunc fn, void* target, float interval, unsigned repeat, float delay,
                         bool paused, const std::string& key) {
    if (!fn) {
        return;
    }
    TargetEntry* entry = findEntry(target);
    if (!entry) {
        auto created = std::make_unique<TargetEntry>();
        created->target = target;
        created->paused = paused;
        entry = created.get();
        _entries.push_back(std::move(created));
        _entryByTarget[target] = entry;
    }
    // Restarting is a new timer object: the old one may be the callback running right now.
    for (auto& timer : entry->timers) {
        if (!timer->cancelled && timer->key == key) {
            timer->cancelled = true;
            _dirty = true;
        }
    }
    auto timer = std::make_shared<Timer>();
    timer->key = key;
    timer->fn = std::move(fn);
    timer->interval = std::max(0.0f, interval);
    timer->delay = std::max(0.0f, delay);
    timer->repeat = repeat;
    timer->waitingForDelay = timer->delay > 0.0f;
    entry->timers.push_back(std::move(timer));
}

void Scheduler::unschedule(const std::string& key, void* target) {
    if (TargetEntry* entry = findEntry(target)) {
        for (auto& timer : entry->timers) {
            if (timer->key == key) {
                timer->cancelled = true;
                _dirty = true;
            }
        }
        if (!_updating) {
            compact();
        }
    }
}

bool Scheduler::isScheduled(const std::string& key, const void* target) const {
    if (TargetEntry* entry = findEntry(target)) {
        for (const auto& timer : entry->timers) {
            if (!timer->cancelled && timer->key == key) {
                return true;
            }
        }
    }
    return false;
}

void Scheduler::unscheduleAllForTarget(void* target) {
    if (TargetEntry* entry = findEntry(target)) {
        for (auto& timer : entry->timers) {
            timer->cancelled = true;
        }
        entry->dead = true;
        _entryByTarget.erase(target);
        _dirty = true;
    }
    unscheduleUpdate(target);
    if (!_updating) {
        compact();
    }
}

void Scheduler::unscheduleAll() {
    _dirty = true;
    for (auto& entry : _entries) {
        for (auto& timer : entry->timers) {
            timer->cancelled = true;
        }
        entry->dead = true;
    }
    _entryByTarget.clear();
    for (auto& update : _updates) {
        if (update->priority != systemPriority) {
            update->removed = true;
            _updateByTarget.erase(update->target);
        }
    }
    for (auto& update : _pendingUpdates) {
        if (update->priority != systemPriority) {
            update->removed = true;
            _updateByTarget.erase(update->target);
        }
    }
    if (!_updating) {
        compact();
    }
}

void Scheduler::scheduleUpdate(void* target, int priority, bool paused, SchedulerFunc fn) {
    if (!fn) {
        return;
    }
    auto found = _updateByTarget.find(target);
    if (found != _updateByTarget.end()) {
        if (found->second->priority == priority) {
            found->second->fn = std::move(fn);
            return;
        }
        found->second->removed = true;
        _updateByTarget.erase(found);
        _dirty = true;
    }
    auto entry = std::make_shared<UpdateEntry>();
    entry->target = target;
    entry->priority = priority;
    entry->sequence = _updateSequence++;
    entry->fn = std::move(fn);
    // A target that already has timers shares their paused state.
    TargetEntry* timers = findEntry(target);
    entry->paused = timers ? timers->paused : paused;
    _updateByTarget[target] = entry;
    if (_updating) {
        _pendingUpdates.push_back(std::move(entry));
    } else {
        insertUpdate(std::move(entry));
    }
}

void Scheduler::insertUpdate(std::shared_ptr<UpdateEntry> entry) {
    auto pos = std::upper_bound(_updates.begin(), _updates.end(), entry, [](const auto& a, const auto& b) {
        return a->priority != b->priority ? a->priority < b->priority : a->sequence < b->sequence;
    });
    _updates.insert(pos, std::move(entry));
}

void Scheduler::unscheduleUpdate(void* target) {
    auto found = _updateByTarget.find(target);
    if (found == _updateByTarget.end()) {
        return;
    }
    found->second->removed = true;
    _updateByTarget.erase(found);
    _dirty = true;
    if (!_updating) {
        compact();
    }
}

void Scheduler::pauseTarget(void* target) {
    if (TargetEntry* entry = findEntry(target)) {
        entry->paused = true;
    }
    auto found = _updateByTarget.find(target);
    if (found != _updateByTarget.end()) {
        found->second->paused = true;
    }
}

void Scheduler::resumeTarget(void* target) {
    if (TargetEntry* entry = findEntry(target)) {
        entry->paused = false;
    }
    auto found = _updateByTarget.find(target);
    if (found != _updateByTarget.end()) {
        found->second->paused = false;
    }
}

bool Scheduler::isTargetPaused(const void* target) const {
    if (TargetEntry* entry = findEntry(target)) {
        return entry->paused;
    }
    auto found = _updateByTarget.find(target);
    return found != _updateByTarget.end() && found->second->paused;
}

void Scheduler::update(float dt) {
    dt *= _timeScale;
    _updating = true;

    // A callback may delete the scheduled object; the shared_ptr keeps its entry readable.
    const std::size_t updateCount = _updates.size();
    for (std::size_t i = 0; i < updateCount; ++i) {
        std::shared_ptr<UpdateEntry> entry = _updates[i];
        if (!entry->removed && !entry->paused) {
            entry->fn(dt);
        }
    }

    _catchUpLeft = maxCatchUpCallsPerStep;
    const std::size_t entryCount = _entries.size();
    for (std::size_t i = 0; i < entryCount; ++i) {
        TargetEntry* entry = _entries[i].get();
        const std::size_t timerCount = entry->timers.size();
        for (std::size_t j = 0; j < timerCount && !entry->dead && !entry->paused; ++j) {
            std::shared_ptr<Timer> timer = entry->timers[j];
            if (!timer->cancelled) {
                fireTimer(*entry, timer, dt);
            }
        }
    }

    _updating = false;
    compact();
}

void Scheduler::fireTimer(TargetEntry& entry, const std::shared_ptr<Timer>& timer, float dt) {
    timer->elapsed += dt;
    // Catch up: a step longer than the interval fires once per interval it spans, up to
    // maxCallsPerStep calls. An interval far shorter than a frame (down to the rounding, where
    // the backlog would never shrink) would otherwise hold the step for ever; past the cap the
    // rest of the step's backlog is dropped.
    for (int calls = 0; !timer->cancelled && !entry.dead && !entry.paused; ++calls) {
        const float due = timer->waitingForDelay ? timer->delay : timer->interval;
        if (due > 0.0f && timer->elapsed + timeEpsilon < due) {
            return;
        }
        if (calls == maxCallsPerStep || (calls > 0 && _catchUpLeft <= 0)) {
            timer->elapsed = 0.0f;
            return;
        }
        if (calls > 0) {
            --_catchUpLeft;
        }
        const bool everyFrame = due <= 0.0f;
        const float elapsedForCall = everyFrame ? timer->elapsed : due;
        timer->elapsed = everyFrame ? 0.0f : std::max(0.0f, timer->elapsed - due);
        timer->waitingForDelay = false;
        ++timer->executed;
        const bool last = timer->repeat != repeatForever && timer->executed > timer->repeat;
        if (last) {
            timer->cancelled = true;
            _dirty = true;
        }
        timer->fn(elapsedForCall);
        if (last || everyFrame) {
            return;
        }
    }
}

void Scheduler::compact() {
    // Dropping a callback destroys what it captured, which may unschedule more (a captured node
    // being freed); such nested calls only mark things and let this loop pick them up.
    if (_compacting) {
        _compactAgain = true;
        return;
    }
    if (!_dirty && _pendingUpdates.empty()) {
        return;
    }
    _compacting = true;
    do {
        _compactAgain = false;
        _dirty = false;
        std::vector<std::shared_ptr<Timer>> droppedTimers;
        std::vector<std::unique_ptr<TargetEntry>> droppedEntries;
        std::vector<std::shared_ptr<UpdateEntry>> droppedUpdates;

        for (auto& entry : _entries) {
            std::vector<std::shared_ptr<Timer>> kept;
            for (auto& timer : entry->timers) {
                (timer->cancelled ? droppedTimers : kept).push_back(std::move(timer));
            }
            entry->timers.swap(kept);
            if (entry->timers.empty() && !entry->dead && !entry->paused) {
                // An idle, running target needs no entry; a paused one keeps its state for later timers.
                _entryByTarget.erase(entry->target);
                entry->dead = true;
            }
        }
        std::vector<std::unique_ptr<TargetEntry>> liveEntries;
        for (auto& entry : _entries) {
            (entry->dead ? droppedEntries : liveEntries).push_back(std::move(entry));
        }
        _entries.swap(liveEntries);

        std::vector<std::shared_ptr<UpdateEntry>> liveUpdates;
        for (auto& update : _updates) {
            (update->removed ? droppedUpdates : liveUpdates).push_back(std::move(update));
        }
        _updates.swap(liveUpdates);
        std::vector<std::shared_ptr<UpdateEntry>> pending;
        pending.swap(_pendingUpdates);
        for (auto& entry : pending) {
            if (entry->removed) {
                droppedUpdates.push_back(std::move(entry));
            } else {
                insertUpdate(std::move(entry));
            }
        }
        // The structures are consistent now; destroying the dropped callbacks may re-enter.
        for (auto& entry : droppedEntries) {
            for (auto& timer : entry->timers) {
                droppedTimers.push_back(std::move(timer));
            }
        }
        droppedEntries.clear();
        droppedTimers.clear();
        droppedUpdates.clear();
    } while (_compactAgain || _dirty);
    _compacting = false;
}

} // namespace engine
