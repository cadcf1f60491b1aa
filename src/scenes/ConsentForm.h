#pragma once

#include "engine/base/Size.h"
#include "engine/base/Vec2.h"
#include "engine/scene/Layer.h"
#include "engine/ui/Widget.h"
#include "src/common/Routes.h"

#include <string>

namespace engine {
class Scene;
}

/// The ad-consent form: personalised or non-personalised advertising, stored in the setting
/// "consent_choice" (1 or 2). A tick marks the choice stored when the form was built; any of
/// its three widgets leaves the form at once. Opened from the settings it returns there, whichever
/// widget (or the back key) leaves it; otherwise the back button and key lead to the main menu
/// and a choice to where the form was opened from.
class ConsentForm : public engine::Layer {
public:
    using RETURN_SCENE_ID = Routes::RETURN_SCENE_ID;
    using enum Routes::RETURN_SCENE_ID;
    enum MENU_ITEM_ID { BACK = 0, PERSONALISED = 1, NON_PERSONALISED = 2 };

    static constexpr const char* tickFrame = "tick.png";
    /// Space, of the visible height, between the frame's top, the logo, the text and the frame's bottom.
    static constexpr float marginInFrame = 0.02f;
    /// Height of the text's box, of the visible height (0.8 of the width wide).
    static constexpr float textHeight = 0.38f;

    static engine::Scene* createScene(RETURN_SCENE_ID returnTo);
    static ConsentForm* create(RETURN_SCENE_ID returnTo);
    using engine::Layer::init;
    virtual bool init(RETURN_SCENE_ID returnTo);

    /// The menu-item recipe on this layer without any label (the label arguments are ignored).
    void addMenuItem(const engine::Size& size, const engine::Vec2& position, int id, const std::string& image,
                     const engine::Vec2& imagePosition, float imageScale, const std::string& label,
                     float labelScale);
    /// A button whose text is the system font "roboto" at 22, left-anchored at 15 % of the frame.
    void addButton(const engine::Size& size, const engine::Vec2& position, int id, const std::string& text);
    void onTouchEvent(engine::Ref* sender, engine::ui::Widget::TouchEventType type);

    RETURN_SCENE_ID getReturnTo() const { return returnTo; }

private:
    /// The back button and the back key.
    void goBack();
    void leave();

    RETURN_SCENE_ID returnTo = RETURN_TO_MENU;
};
