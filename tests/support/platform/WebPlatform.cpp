// Linked into every test built for the browser: text through stb_truetype, as the browser's game
// draws it (the engine's own default draws no text), and the browser's file system calls.
#include "engine/platform/FileUtils.h"
#include "engine/platform/web/StbTextRasterizer.h"
#include "engine/platform/web/WebFileSystem.h"

namespace {

const bool installed = [] {
    static engine::StbTextRasterizer text;
    engine::TextRasterizer::setInstance(&text);
    static engine::WebFileSystem files;
    engine::FileUtils::getInstance()->setFileSystem(&files);
    return true;
}();

} // namespace
