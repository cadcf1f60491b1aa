#pragma once

#include "engine/scene/LayerGradient.h"

namespace engine {
class EventCustom;
class Scene;
} // namespace engine

/// The first scene: the maker's logo on a warm gradient while the level file, the progress,
/// the sounds and the sprite sheet load. The progress is read as the boot is set up; the rest
/// (with a fresh install's progress file) loads right after the first frame, which shows the
/// gradient and the logo alone. After 2 s it moves on to the privacy notice or the main menu,
/// first signing the player in (with a blinking badge) when "autologin" asks for it.
class BootLayer : public engine::LayerGradient {
public:
    static constexpr float doneDelay = 2.0f;
    /// The fade to the next scene (a game the command line goes to fades in as Routes says).
    static constexpr float fadeSeconds = 1.0f;
    /// How long the sign-in started at the end of the loading may take before the boot goes on.
    static constexpr float signInTimeoutSeconds = 20.0f;
    static constexpr const char* logoFile = "tobrin_logo.png";
    static constexpr const char* badgeFrame = "gpg_badge_white.png";
    static constexpr const char* sheetFile = "pack.plist";
    /// Node names of the logo and the sign-in badge.
    static constexpr const char* logoName = "boot_logo";
    static constexpr const char* badgeName = "boot_badge";

    /// A scene holding a new BootLayer; without it when the layer's set-up fails.
    static engine::Scene* createScene();
    static BootLayer* create();

    /// Builds and starts the boot scene; false only when the gradient cannot be set up.
    bool init() override;

    /// The 2 s timer: the next scene, or the sign-in when "autologin" is on and nobody is signed in;
    /// without an answer the boot goes on after signInTimeoutSeconds.
    void onDone(float dt);
    /// Any of the three connection events ends the boot; other names are ignored.
    void onConnectionEvent(engine::EventCustom* event);

    /// The loading after the first frame (it runs in the second step): the fresh progress file,
    /// the level file, the sounds and the sprite sheet. Once only; leaving the boot earlier runs it.
    void loadTheRest();

private:
    void preloadAudio();
    void goToNextScene();
    bool leaving = false;
    bool loaded = false;
};
