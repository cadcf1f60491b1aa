/*
 * Turns an XML property list into a particle definition. parse fills a local definition through a
 * table that maps each known key to a setter, checks the result and copies it to the caller only
 * at the end. load wraps this for assets: it checks that the file exists, parses its text, reports
 * a failure through ErrorLog and then points the texture name at the plist's own folder when the
 * image is found there.
 */
#include "engine/particles/ParticleDefinition.h"

#include "engine/base/ErrorLog.h"
#include "engine/base/PlistValue.h"
#include "engine/platform/FileUtils.h"

#include <cmath>
#include <functional>
#include <map>

namespace engine {

bool ParticleDefinition::parse(const std::string& xml, ParticleDefinition& out, std::string& error) {
    std::string plistError;
    const PlistValue root = PlistValue::parse(xml, &plistError);
    if (root.isNone()) {
        error = plistError;
        return false;
    }
    if (!root.isDict()) {
        error = "no <plist><dict> at the top";
        return false;
    }

    ParticleDefinition d;
    bool hasMaxParticles = false;
    using Setter = std::function<void(double)>;
    // Makes a setter for one colour channel, picked by the member pointer. The colour is captured
    // by reference, so the definition it belongs to must outlive the setter.
    auto color = [](Color4F& c, float Color4F::*channel) {
        return [&c, channel](double v) { c.*channel = float(v); };
    };
    // Built anew on each call because the setters write to this call's locals by reference. The
    // radial and tangential variances each have two accepted spellings that fill the same field;
    // if a file holds both, the one visited later wins. maxRadius and minRadius fill the start and
    // end radius. emitterType must be exactly 0 or 1: a value such as 0.5 becomes Mode(-1), which
    // the mode check after the loop rejects.
    const std::map<std::string, Setter> numeric = {
        {"maxParticles", [&](double v) { d.maxParticles = int(v), hasMaxParticles = true; }},
        {"duration", [&](double v) { d.duration = float(v); }},
        {"emissionRate", [&](double v) { d.emissionRate = float(v); }},
        {"emitterType",
         [&](double v) { d.mode = v == 1.0   ? Mode::Radius
                                  : v == 0.0 ? Mode::Gravity
                                             : Mode(-1); }},
        {"angle", [&](double v) { d.angle = float(v); }},
        {"angleVariance", [&](double v) { d.angleVar = float(v); }},
        {"speed", [&](double v) { d.speed = float(v); }},
        {"speedVariance", [&](double v) { d.speedVar = float(v); }},
        {"gravityx", [&](double v) { d.gravity.x = float(v); }},
        {"gravityy", [&](double v) { d.gravity.y = float(v); }},
        {"radialAcceleration", [&](double v) { d.radialAccel = float(v); }},
        {"radialAccelVariance", [&](double v) { d.radialAccelVar = float(v); }},
        {"radialAccelerationVariance", [&](double v) { d.radialAccelVar = float(v); }},
        {"tangentialAcceleration", [&](double v) { d.tangentialAccel = float(v); }},
        {"tangentialAccelVariance", [&](double v) { d.tangentialAccelVar = float(v); }},
        {"tangentialAccelerationVariance", [&](double v) { d.tangentialAccelVar = float(v); }},
        {"particleLifespan", [&](double v) { d.life = float(v); }},
        {"particleLifespanVariance", [&](double v) { d.lifeVar = float(v); }},
        {"startParticleSize", [&](double v) { d.startSize = float(v); }},
        {"startParticleSizeVariance", [&](double v) { d.startSizeVar = float(v); }},
        {"finishParticleSize", [&](double v) { d.endSize = float(v); }},
        {"finishParticleSizeVariance", [&](double v) { d.endSizeVar = float(v); }},
        {"rotationStart", [&](double v) { d.startSpin = float(v); }},
        {"rotationStartVariance", [&](double v) { d.startSpinVar = float(v); }},
        {"rotationEnd", [&](double v) { d.endSpin = float(v); }},
        {"rotationEndVariance", [&](double v) { d.endSpinVar = float(v); }},
        {"startColorRed", color(d.startColor, &Color4F::r)},
        {"startColorGreen", color(d.startColor, &Color4F::g)},
        {"startColorBlue", color(d.startColor, &Color4F::b)},
        {"startColorAlpha", color(d.startColor, &Color4F::a)},
        {"startColorVarianceRed", color(d.startColorVar, &Color4F::r)},
        {"startColorVarianceGreen", color(d.startColorVar, &Color4F::g)},
        {"startColorVarianceBlue", color(d.startColorVar, &Color4F::b)},
        {"startColorVarianceAlpha", color(d.startColorVar, &Color4F::a)},
        {"finishColorRed", color(d.endColor, &Color4F::r)},
        {"finishColorGreen", color(d.endColor, &Color4F::g)},
        {"finishColorBlue", color(d.endColor, &Color4F::b)},
        {"finishColorAlpha", color(d.endColor, &Color4F::a)},
        {"finishColorVarianceRed", color(d.endColorVar, &Color4F::r)},
        {"finishColorVarianceGreen", color(d.endColorVar, &Color4F::g)},
        {"finishColorVarianceBlue", color(d.endColorVar, &Color4F::b)},
        {"finishColorVarianceAlpha", color(d.endColorVar, &Color4F::a)},
        {"sourcePositionx", [&](double v) { d.sourcePosition.x = float(v); }},
        {"sourcePositiony", [&](double v) { d.sourcePosition.y = float(v); }},
        {"sourcePositionVariancex", [&](double v) { d.posVar.x = float(v); }},
        {"sourcePositionVariancey", [&](double v) { d.posVar.y = float(v); }},
        {"maxRadius", [&](double v) { d.startRadius = float(v); }},
        {"maxRadiusVariance", [&](double v) { d.startRadiusVar = float(v); }},
        {"minRadius", [&](double v) { d.endRadius = float(v); }},
        {"minRadiusVariance", [&](double v) { d.endRadiusVar = float(v); }},
        {"rotatePerSecond", [&](double v) { d.rotatePerSecond = float(v); }},
        {"rotatePerSecondVariance", [&](double v) { d.rotatePerSecondVar = float(v); }},
        {"blendFuncSource", [&](double v) { d.blendSource = int(v); }},
        {"blendFuncDestination", [&](double v) { d.blendDestination = int(v); }},
    };

    for (const auto& [name, value] : root.dict()) {
        // The texture name is text, so it is taken before the numeric lookup, which would skip it
        // as an unknown key.
        if (name == "textureFileName") {
            d.textureFileName = value.asString();
            continue;
        }
        auto setter = numeric.find(name);
        if (setter == numeric.end()) {
            continue; // keys of other tools (embedded image data, y-flip) are not used
        }
        const PlistValue::Type type = value.getType();
        const bool scalar = type == PlistValue::Type::Integer || type == PlistValue::Type::Real ||
                            type == PlistValue::Type::Bool || type == PlistValue::Type::String;
        // NaN marks a value without a number: arrays, dictionaries and the like get it directly,
        // and asDouble gets it as its fallback. One test then rejects them together.
        const double number = scalar ? value.asDouble(std::nan("")) : std::nan("");
        // The bound also keeps the int casts in the setters in range, as 1e9 is below the 32-bit
        // maximum of about 2.147e9. A maxParticles of 2e9 fails here, while 200000 passes and is
        // refused by the range check further down.
        if (!std::isfinite(number) || std::fabs(number) > 1e9) {
            error = "key \"" + name + "\" is not a usable number";
            return false;
        }
        setter->second(number);
    }

    // The field defaults to 0, so without this flag an absent key would be reported as a value of
    // 0 outside the range.
    if (!hasMaxParticles) {
        error = "maxParticles is missing";
        return false;
    }
    // The setter has already cut off the fraction: 0.9 arrives as 0 and fails, 1.9 counts as 1.
    if (d.maxParticles < 1 || d.maxParticles > particleLimit) {
        error = "maxParticles " + std::to_string(d.maxParticles) + " is outside 1.." +
                std::to_string(particleLimit);
        return false;
    }
    if (d.mode != Mode::Gravity && d.mode != Mode::Radius) {
        error = "emitterType must be 0 (gravity) or 1 (radius)";
        return false;
    }
    out = d;
    return true;
}

bool ParticleDefinition::load(const std::string& name, ParticleDefinition& out) {
    FileUtils* files = FileUtils::getInstance();
    if (!files->isFileExist(name)) {
        ErrorLog::reportOnce("particles: file not found: \"" + name + "\"");
        return false;
    }
    std::string error;
    // Parsing into a local keeps the caller's definition untouched until the texture name is
    // settled as well.
    ParticleDefinition d;
    if (!parse(files->getStringFromFile(name), d, error)) {
        ErrorLog::reportOnce("particles: \"" + name + "\": " + error);
        return false;
    }
    // A texture named in the file is looked up beside it first.
    const std::size_t slash = name.find_last_of('/');
    // For "fx/fire.plist" naming "dot.png", this looks for "fx/dot.png". When that file does not
    // exist the name stays as written, so ParticleSystem::init can still match it to a sprite
    // frame. Names starting with a slash and plists without a folder skip the step. The empty test
    // has to come before front(), which is undefined on an empty string.
    if (!d.textureFileName.empty() && slash != std::string::npos && d.textureFileName.front() != '/' &&
        files->isFileExist(name.substr(0, slash + 1) + d.textureFileName)) {
        d.textureFileName = name.substr(0, slash + 1) + d.textureFileName;
    }
    out = d;
    return true;
}

} // namespace engine
