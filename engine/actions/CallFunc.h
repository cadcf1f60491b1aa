/*
 * Holds a function that ActionInstant runs through execute(), once per start.
 */
#pragma once

#include "engine/actions/ActionInstant.h"

#include <functional>

namespace engine {

/// Calls a function once.
class CallFunc : public ActionInstant {
public:
    static CallFunc* create(std::function<void()> fn);
    CallFunc() = default;
    bool init(std::function<void()> fn);
    CallFunc* clone() const override;

protected:
    void execute() override;

private:
    // May be empty, in which case execute() does nothing.
    std::function<void()> _fn;
};

} // namespace engine
