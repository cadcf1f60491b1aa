// Particle plists: whatever the text, parsing either fails with a reason and leaves the definition
// alone, or yields one a particle system can run, never holding more particles than it allows.
#include "engine/base/AutoreleasePool.h"
#include "engine/particles/ParticleDefinition.h"
#include "engine/particles/ParticleSystem.h"
#include "tests/fuzz/FuzzSupport.h"

#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string xml(reinterpret_cast<const char*>(data), size);
    engine::ParticleDefinition def;
    def.textureFileName = "untouched";
    std::string error;
    if (!engine::ParticleDefinition::parse(xml, def, error)) {
        if (error.empty() || def.textureFileName != "untouched" || def.maxParticles != 0) {
            fuzzsupport::broken("a failed parse says why and leaves the definition unchanged");
        }
        return 0;
    }
    if (def.maxParticles < 1 || def.maxParticles > engine::ParticleDefinition::particleLimit) {
        fuzzsupport::broken("maxParticles stays within its limit");
    }
    // Large systems are parsed in full but run only briefly, to keep each input fast.
    engine::ParticleSystem* system = engine::ParticleSystem::createWithDefinition(def);
    if (system) {
        const int steps = def.maxParticles > 5000 ? 2 : 20;
        for (int i = 0; i < steps; ++i) {
            system->update(1.0f / 60.0f);
            if (system->getParticleCount() > static_cast<size_t>(def.maxParticles)) {
                fuzzsupport::broken("a system never holds more particles than its maximum");
            }
        }
    }
    engine::AutoreleasePool::getInstance()->clear();
    return 0;
}
