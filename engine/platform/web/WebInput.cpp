/*
 * Translates browser keys, pointer positions, canvas sizes and touch identifiers into the engine's
 * terms. Key events pass through mapKey into _keys, and update() compares the resulting direction
 * with _rate, so callers get a value only when the steering changes. _fingers maps browser touch
 * identifiers to small ids, which fingerId hands out and releaseFinger frees for reuse.
 */
#include "engine/platform/web/WebInput.h"

#include "engine/platform/View.h"

#include <algorithm>
#include <cmath>

namespace engine {

KeyCode WebInput::mapKey(const std::string& key, const std::string& code) {
    if (key == "Escape" || key == "Backspace" || key == "GoBack" || key == "BrowserBack") {
        return KeyCode::Back;
    }
    if (key == "ContextMenu") {
        return KeyCode::Menu;
    }
    if (key == "Enter") {
        return KeyCode::Enter;
    }
    if (key == " " || key == "Spacebar") {
        return KeyCode::Space;
    }
    if (key == "Tab") {
        return KeyCode::Tab;
    }
    if (key == "ArrowLeft") {
        return KeyCode::Left;
    }
    if (key == "ArrowRight") {
        return KeyCode::Right;
    }
    if (key == "ArrowUp") {
        return KeyCode::Up;
    }
    if (key == "ArrowDown") {
        return KeyCode::Down;
    }
    if (key == "Pause") {
        return KeyCode::Pause;
    }
    // Letters and digits by their place on the keyboard, as SDL's key codes on a desktop.
    if (code.size() == 4 && code.compare(0, 3, "Key") == 0 && code[3] >= 'A' && code[3] <= 'Z') {
        // Needs A to Z consecutive in KeyCode: "KeyC" gives A + 2.
        return static_cast<KeyCode>(static_cast<int>(KeyCode::A) + (code[3] - 'A'));
    }
    if (code.size() == 6 && code.compare(0, 5, "Digit") == 0 && code[5] >= '0' && code[5] <= '9') {
        return static_cast<KeyCode>(static_cast<int>(KeyCode::Digit0) + (code[5] - '0'));
    }
    return KeyCode::None;
}

int WebInput::steeringDirection(const std::string& key, const std::string& code) {
    return SteeringKeys::sideOf(mapKey(key, code));
}

Vec2 WebInput::toDesign(float cssX, float cssY, const View& view, const Size& cssSize) {
    const Size frame = view.getFrameSize();
    // CSS pixels to frame pixels: a frame 800 wide on a 400 wide canvas doubles x. An empty canvas
    // scales by 1 instead of dividing by zero.
    const float sx = cssSize.width > 0.0f ? frame.width / cssSize.width : 1.0f;
    const float sy = cssSize.height > 0.0f ? frame.height / cssSize.height : 1.0f;
    return view.windowToDesign(Vec2{cssX * sx, cssY * sy});
}

Size WebInput::drawingBufferSize(const Size& cssSize, double devicePixelRatio, int maxSide, const Size& designSize) {
    const double longer = std::max(cssSize.width, cssSize.height);
    double ratio = devicePixelRatio > 0.0 ? devicePixelRatio : 1.0;
    if (longer > 0.0 && longer * ratio > maxSide) {
        // A longer side of 2000 at ratio 3 with maxSide 4096 drops the ratio to 2.048.
        ratio = std::max(1.0, maxSide / longer);
    }
    if (cssSize.width > 0.0f && cssSize.height > 0.0f && designSize.width > 0.0f && designSize.height > 0.0f) {
        // Show-all: the design area spans this many buffer pixels a point.
        const double perPoint = ratio * std::min(cssSize.width / designSize.width, cssSize.height / designSize.height);
        // A 400 by 300 canvas at ratio 1 with an 800 by 600 design gives 0.5, so the ratio becomes
        // 2. Coming after the cap, this may pass maxSide again.
        if (perPoint < 1.0) {
            ratio /= perPoint;
        }
    }
    const long w = std::max(1L, std::lround(cssSize.width * ratio));
    const long h = std::max(1L, std::lround(cssSize.height * ratio));
    return Size{static_cast<float>(w), static_cast<float>(h)};
}

int WebInput::fingerId(long identifier, bool allocate) {
    if (auto it = _fingers.find(identifier); it != _fingers.end()) {
        return it->second;
    }
    if (!allocate) {
        return -1;
    }
    // Takes the lowest id not in use, from 1: with 1 and 3 held, the next finger gets 2.
    int id = 1;
    while (std::any_of(_fingers.begin(), _fingers.end(), [id](const auto& entry) { return entry.second == id; })) {
        ++id;
    }
    _fingers[identifier] = id;
    return id;
}

void WebInput::releaseFinger(long identifier) {
    _fingers.erase(identifier);
}

std::optional<float> WebInput::steer(const std::string& key, const std::string& code, bool pressed) {
    if (!_keys.handle(mapKey(key, code), pressed)) {
        return std::nullopt;
    }
    return update();
}

std::optional<float> WebInput::releaseAll() {
    _keys.releaseAll();
    return update();
}

std::optional<float> WebInput::update() {
    const float rate = static_cast<float>(_keys.getDirection());
    // A key that _keys handled still yields nullopt when the direction stays as last reported.
    if (rate == _rate) {
        return std::nullopt;
    }
    _rate = rate;
    return rate;
}

} // namespace engine
