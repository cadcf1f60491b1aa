// Linked into every test built for the browser, beside TestPlatform.cpp: the browser's file calls
// under FileUtils, as the browser's game has them.
#include "engine/platform/FileUtils.h"
#include "engine/platform/web/WebFileSystem.h"

namespace {

const bool installed = [] {
    static engine::WebFileSystem files;
    engine::FileUtils::getInstance()->setFileSystem(&files);
    return true;
}();

} // namespace
