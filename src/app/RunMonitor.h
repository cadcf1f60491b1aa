#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace engine {
class Scene;
}

class RunReport;

/// Watches a run from inside the director's fixed step, so it sees the same steps whatever
/// backend drives the loop: it records each scene that becomes the running scene in the report,
/// calls a hook at chosen steps (screenshots), and ends the run when its step budget is spent.
class RunMonitor {
public:
    /// Called with the number of steps completed so far, before the next step's work.
    using StepHook = std::function<void(uint64_t completedSteps)>;

    explicit RunMonitor(RunReport& report);
    ~RunMonitor();
    RunMonitor(const RunMonitor&) = delete;
    RunMonitor& operator=(const RunMonitor&) = delete;

    /// Hooks into the director's scheduler ahead of every game update.
    void start();
    void stop();

    /// 0: no budget. Otherwise the director is asked to end once that many steps have run.
    void setStepLimit(uint64_t steps) { limit = steps; }
    /// `hook` runs every `every` steps (0: never), and once more when the budget is spent.
    void setStepHook(uint64_t every, StepHook hook);
    /// Steps completed when the budget ended the run; 0 while it has not.
    uint64_t getEndedAtStep() const { return endedAt; }

    /// Records the running scene when it is not the one recorded last.
    void poll();

    /// The class name that identifies a scene: its own dynamic class, or, for a plain engine scene
    /// holding the real content (`createScene()` of a layer), the class of its first game child.
    static std::string sceneName(const engine::Scene* scene);

private:
    void onStep();

    RunReport& report;
    const engine::Scene* lastScene = nullptr;
    bool started = false;
    uint64_t limit = 0;
    uint64_t every = 0;
    uint64_t endedAt = 0;
    StepHook hook;
};
