/*
 * Checks that step stamps never fall; equal stamps pass, as do empty logs.
 */
#include "engine/app/InputLog.h"

namespace engine {

bool InputLog::isOrdered() const {
    for (std::size_t i = 1; i < _records.size(); ++i) {
        if (_records[i].step < _records[i - 1].step) {
            return false;
        }
    }
    return true;
}

} // namespace engine
