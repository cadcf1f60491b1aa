// Linked into every test built for the browser, beside TestPlatform.cpp: the browser's file calls
// installed as the platform's, as the browser's game has them.
#include "engine/app/Platform.h"
#include "engine/platform/web/WebFileSystem.h"

namespace {

const bool installed = [] {
    static engine::WebFileSystem files;
    engine::Platform platform = engine::Platform::current();
    platform.files = &files;
    engine::Platform::install(platform);
    return true;
}();

} // namespace
