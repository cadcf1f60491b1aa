#include "src/app/RunMonitor.h"

#include "engine/app/Director.h"
#include "engine/scene/Scene.h"
#include "engine/scheduler/Scheduler.h"
#include "src/app/RunReport.h"

#include <string>
#include <typeinfo>

namespace {

// The qualified name of a class from its type's name ("N6engine5SceneE" is "engine::Scene"). Only
// plain and nested class names are read, which is all a scene or a layer is; anything else comes
// back as it stands. (The C++ library's full demangler would add 50 kB to the browser's build.)
std::string demangle(const std::type_info& type) {
    const std::string mangled = type.name();
    const bool nested = mangled.size() > 2 && mangled.front() == 'N' && mangled.back() == 'E';
    const std::size_t end = nested ? mangled.size() - 1 : mangled.size();
    std::string out;
    for (std::size_t at = nested ? 1 : 0; at < end;) {
        std::size_t length = 0;
        const std::size_t digits = at;
        while (at < end && mangled[at] >= '0' && mangled[at] <= '9' && length < mangled.size()) {
            length = length * 10 + static_cast<std::size_t>(mangled[at++] - '0');
        }
        if (at == digits || length == 0 || length > end - at) {
            return mangled;
        }
        const std::string part = mangled.substr(at, length);
        at += length;
        out += (out.empty() ? "" : "::") + (part == "_GLOBAL__N_1" ? std::string("(anonymous namespace)") : part);
    }
    return out.empty() ? mangled : out;
}

bool isEngineClass(const std::string& name) {
    return name.rfind("engine::", 0) == 0;
}

std::string withoutNamespace(const std::string& name) {
    const size_t colon = name.rfind("::");
    return colon == std::string::npos ? name : name.substr(colon + 2);
}

} // namespace

RunMonitor::RunMonitor(RunReport& runReport) : report(runReport) {}

// The scheduled callback holds `this`, so it has to be removed before the object goes away.
RunMonitor::~RunMonitor() {
    stop();
}

void RunMonitor::start() {
    if (started) {
        return;
    }
    started = true;
    // Right after the engine's own systems, before any game update can replace the scene again.
    engine::Director::getInstance()->getScheduler()->scheduleUpdate(
        this, engine::Scheduler::systemPriority + 1, false, [this](float) { onStep(); });
}

void RunMonitor::stop() {
    if (!started) {
        return;
    }
    started = false;
    engine::Director::getInstance()->getScheduler()->unscheduleUpdate(this);
}

void RunMonitor::setStepHook(uint64_t interval, StepHook stepHook) {
    every = interval;
    hook = std::move(stepHook);
}

void RunMonitor::onStep() {
    engine::Director* director = engine::Director::getInstance();
    // The scene changes of this step are applied by now and the step counter still holds the
    // steps before it, so the time recorded is the moment the scene took over.
    poll();
    // Once the budget is spent, later steps still record scenes but neither call the hook nor end
    // the director again.
    if (endedAt != 0) {
        return;
    }
    const uint64_t done = director->getTotalFrames();
    // With a limit of 600 this fires at the start of the next step, when 600 are complete. The
    // return below keeps the hook from running twice when 600 is also a multiple of the interval.
    if (limit != 0 && done >= limit) {
        endedAt = done;
        if (hook) {
            hook(done);
        }
        director->end();
        return;
    }
    // Zero is excluded because 0 is a multiple of every interval, and the hook would run before
    // any step was done.
    if (hook && every != 0 && done != 0 && done % every == 0) {
        hook(done);
    }
}

void RunMonitor::poll() {
    const engine::Scene* running = engine::Director::getInstance()->getRunningScene();
    if (!running || running == lastScene) {
        return;
    }
    lastScene = running;
    report.addScene(sceneName(running), engine::Director::getInstance()->getSimulationTime());
}

std::string RunMonitor::sceneName(const engine::Scene* scene) {
    if (!scene) {
        return {};
    }
    const std::string own = demangle(typeid(*scene));
    if (!isEngineClass(own)) {
        return withoutNamespace(own);
    }
    // For an engine::Scene whose children are an engine::Node and then a game class Foo, the
    // result is "Foo". With engine children only, it falls back to "Scene".
    for (const engine::Node* child : scene->getChildren()) {
        const std::string name = demangle(typeid(*child));
        if (!isEngineClass(name)) {
            return withoutNamespace(name);
        }
    }
    return withoutNamespace(own);
}
