/*
 * Moves a set of platform parts in and out of the engine's process-wide holders. install() writes
 * each part to its holder, current() reads them back into the same table, and Scope pairs the two.
 */
#include "engine/app/Platform.h"

#include "engine/app/Backend.h"
#include "engine/app/Director.h"
#include "engine/audio/Audio.h"
#include "engine/platform/FileUtils.h"
#include "engine/platform/SystemServices.h"
#include "engine/render/TextRasterizer.h"

namespace engine {

void Platform::install(const Platform& platform) {
    TextRasterizer::setInstance(platform.text);
    Audio::setInstance(platform.audio);
    SystemServices::setInstance(platform.system);
    FileUtils* files = FileUtils::getInstance();
    files->setFileSystem(platform.files);
    if (!platform.dataFolder.empty()) {
        files->setWritablePath(platform.dataFolder);
    }
    Director* director = Director::getInstance();
    if (director->getBackend() != platform.backend) {
        director->setBackend(platform.backend);
        // With no backend there is no renderer to ask for, so the director's is cleared along with
        // it.
        director->setRenderer(platform.backend ? &platform.backend->getRenderer() : nullptr);
    }
}

Platform Platform::current() {
    Platform platform;
    platform.backend = Director::getInstance()->getBackend();
    platform.text = TextRasterizer::getInstance();
    platform.audio = Audio::getInstance();
    platform.system = SystemServices::getInstance();
    platform.files = &FileUtils::getInstance()->getFileSystem();
    return platform;
}

// The initializer runs before the body, so the old parts are read before install() overwrites
// them.
Platform::Scope::Scope(const Platform& platform) : _previous(current()) {
    install(platform);
}

Platform::Scope::~Scope() {
    install(_previous);
}

} // namespace engine
