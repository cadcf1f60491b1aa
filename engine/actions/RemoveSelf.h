#pragma once

#include "engine/actions/ActionInstant.h"

namespace engine {

/// Removes its node from the parent, by default with clean-up.
class RemoveSelf : public ActionInstant {
public:
    static RemoveSelf* create(bool cleanup = true);
    RemoveSelf() = default;
    bool init(bool cleanup);
    RemoveSelf* clone() const override;

protected:
    void execute() override;

private:
    bool _cleanup = true;
};

} // namespace engine
