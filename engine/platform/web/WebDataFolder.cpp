/*
 * Points FileUtils at the browser's writable folder and turns each reported write beneath it into
 * a delayed save request to the page's script.
 */
#include "engine/platform/web/WebDataFolder.h"

#include "engine/platform/FileUtils.h"

#include <emscripten.h>

#include <string>

namespace engine {

namespace {

EM_JS(void, pyrelith_save_soon, (int delay), {
    if (Module["pyrelithSaves"]) Module["pyrelithSaves"].soon(delay);
});

} // namespace

void WebDataFolder::install() {
    FileUtils* files = FileUtils::getInstance();
    files->setWritablePath(dataDir);
    // The trailing slash keeps a sibling path such as /database/x from matching /data.
    const std::string prefix = std::string(dataDir) + "/";
    files->setWriteListener([prefix](const std::string& path) {
        if (path.compare(0, prefix.size(), prefix) == 0) {
            saveSoon();
        }
    });
}

void WebDataFolder::saveSoon() {
    pyrelith_save_soon(saveDelayMs);
}

} // namespace engine
