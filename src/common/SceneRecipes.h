#pragma once

#include "engine/base/Size.h"
#include "engine/base/Vec2.h"
#include "engine/ui/Widget.h"

#include <algorithm>
#include <functional>
#include <string>

namespace engine {
class LabelAtlas;
class Node;
class ParticleSystem;
class Scene;
namespace ui {
class Panel;
class Scale9Sprite;
} // namespace ui
} // namespace engine

/// The pieces every scene is built from: the bitmap-font label, menu items and buttons on the
/// nine-slice "scale9.png", and the dimmed full-screen popup. Sizes are in points, positions
/// normalised to the parent.
class SceneRecipes {
public:
    static constexpr const char* fontMap = "fontmap2.png";
    static constexpr int glyphWidth = 10;
    static constexpr int glyphHeight = 16;
    static constexpr char firstGlyph = ' ';
    static constexpr const char* panelFrame = "scale9.png";
    /// The quieter nine-slice frame behind text (the privacy notice, the consent form, the rating
    /// panel, the practice's question).
    static constexpr const char* textFrame = "scale9_plain.png";
    /// The cloud of the cloud saves: the settings' autosave, save and load items and the cloud scenes.
    static constexpr const char* cloudSavesFrame = "gpg_savedgames_white.png";
    static constexpr int menuItemZ = 5;
    static constexpr uint8_t popupOpacity = 230;
    static constexpr const char* galaxyDefinition = "particles_galaxy.plist";
    static constexpr const char* galaxyFrame = "star_galaxy.png";
    static constexpr int galaxyWarmUpSteps = 100;
    /// Dispatched by the app when the player is taken away from it (the app goes to the
    /// background, its window loses the focus): a level or the practice then pauses as its pause
    /// button does, so coming back never drops the player into the action. Its user data, when
    /// not null, is a `bool*` the scene sets to true when it paused (the app records that pause).
    static constexpr const char* eventInterrupted = "EventAppInterrupted";
    static constexpr float galaxyWarmUpStep = 0.02f;
    /// The tint of a frame that cannot be used now (a locked level's row, a menu item out of reach).
    static constexpr uint8_t unavailableFrameGrey = 60;
    /// The tint of the picture and label on a menu item out of reach: dimmed, still readable.
    static constexpr uint8_t unavailableContentGrey = 150;

    /// The pieces of one menu item; the label is null when none was asked for.
    struct MenuItem {
        engine::ui::Panel* panel = nullptr;
        engine::ui::Scale9Sprite* frame = nullptr;
        engine::LabelAtlas* label = nullptr;
    };

    /// White text from the character map "fontmap2.png" (10 x 16 cells from ' ').
    static engine::LabelAtlas* createBitmapLabel(const std::string& text);

    /// Steps 1 to 4 of a menu item: a transparent touch-taking panel of `size` anchored at its
    /// centre at `position`, tagged `id`, reporting to `onTouch`; the nine-slice frame stretched
    /// to it; the sprite frame `image` (when not empty) at `imagePosition` scaled by
    /// `imageScale`; the label (when not empty) scaled by `labelScale`, centred. Not added.
    static MenuItem buildMenuItem(const engine::Size& size, const engine::Vec2& position, int id,
                                  const std::string& image, const engine::Vec2& imagePosition,
                                  float imageScale, const std::string& label, float labelScale,
                                  const engine::ui::Widget::TouchCallback& onTouch);
    /// buildMenuItem, then the panel added to `parent` at z-order 5.
    static MenuItem addMenuItem(engine::Node* parent, const engine::Size& size, const engine::Vec2& position,
                                int id, const std::string& image, const engine::Vec2& imagePosition,
                                float imageScale, const std::string& label, float labelScale,
                                const engine::ui::Widget::TouchCallback& onTouch);
    /// A menu item without image whose label (scale 1) is a child of the nine-slice frame, added
    /// to `layer` at z-order 0.
    static MenuItem addButton(engine::Node* layer, const engine::Size& size, const engine::Vec2& position,
                              int id, const std::string& text,
                              const engine::ui::Widget::TouchCallback& onTouch);
    /// Shows a menu item (the panel buildMenuItem made) as usable or out of reach: out of reach,
    /// its nine-slice frame takes `unavailableFrameGrey` and its picture and label
    /// `unavailableContentGrey`; usable, all are untinted. Its touches are left as they are.
    static void showAvailable(engine::Node* itemPanel, bool available);
    /// Where the toasts shown over `parent` stand (engine::ui::Toast::placeName): centred at
    /// `position` (normalised to the parent), no wider than `size` when it has a width. Added to
    /// `parent`; null when it cannot be made. While `parent` shows, a place added later (a popup's)
    /// wins over the scene's.
    static engine::Node* addToastPlace(engine::Node* parent, const engine::Vec2& position,
                                       const engine::Size& size = {});
    /// The room for toasts inside a framed bar of `size`: clear of its rim on either side.
    static engine::Size toastRoomIn(const engine::Size& size) {
        return {std::max(0.0f, size.width - 2 * toastInset), size.height};
    }
    static constexpr float toastInset = 12.0f;
    /// A full-screen (visible size) black panel at opacity 230, centred at (0.5, 0.5), taking no
    /// touches so that the widgets beneath stay touchable.
    static engine::ui::Panel* createDimmedPopup();
    /// The drifting stars: "particles_galaxy.plist" drawn with the frame "star_galaxy.png", at
    /// (window width / 2, window height + 10) with a position variance of (window width / 2, 0),
    /// alpha blended, already advanced by 100 steps of 0.02 s so the screen starts full. Not
    /// added (scenes add it at z-order 0); nullptr when the definition cannot be read.
    static engine::ParticleSystem* createGalaxyBackground();
    /// A panel of `size` whose background is the nine-slice "scale9.png".
    static engine::ui::Panel* createFramedPanel(const engine::Size& size);

    /// Shows the localised `onKey` text on `label` when the bool setting `key` (default true) is
    /// true, else the localised `offKey` text; nothing without a label.
    static void updateBoolState(engine::LabelAtlas* label, const std::string& key, const std::string& onKey,
                                const std::string& offKey);

    /// The device's back key (on release), bound to `owner`: `action` is what the scene's own back,
    /// close or continue button does.
    static void onBackKey(engine::Node* owner, std::function<void()> action);

    /// A scene holding `content`, the layer a scene's `createScene` has just made. Null when
    /// `content` is null or the scene cannot be made: a scene that cannot be set up is no scene,
    /// never an empty one.
    static engine::Scene* sceneWith(engine::Node* content);
    /// sceneWith, the scene carrying a gravity-free physics world (the scenes that fly the ship).
    static engine::Scene* sceneWithWorld(engine::Node* content);
};
