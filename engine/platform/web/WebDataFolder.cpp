/*
 * Passes the save delay to the page's saver, and does nothing when the page has none.
 */
#include "engine/platform/web/WebDataFolder.h"

#include <emscripten.h>

namespace engine {

namespace {

EM_JS(void, pyrelith_save_soon, (int delay), {
    if (Module["pyrelithSaves"]) Module["pyrelithSaves"].soon(delay);
});

} // namespace

void WebDataFolder::saveSoon() {
    pyrelith_save_soon(saveDelayMs);
}

} // namespace engine
