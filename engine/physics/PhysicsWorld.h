#pragma once

#include "engine/base/AffineTransform.h"
#include "engine/base/RefPtr.h"
#include "engine/base/Vec2.h"
#include "engine/scene/SceneSystem.h"

#include <cstdint>
#include <unordered_map>
#include <vector>

namespace engine {

class Node;
class PhysicsBody;
class Scene;

/// Contact detection for one scene. Each step moves dynamic bodies by their velocity, places every
/// body where its node now is, finds the pairs of shapes that overlap and reports, through the
/// event dispatcher's contact-begin listeners, each pair that has just started to overlap and
/// whose masks agree (each body's category intersects the other's contact-test bits). A pair is
/// reported once and again only after its shapes have separated; masks are judged when the overlap
/// starts. Reports come in a fixed order (by the order in which the bodies joined the world), so
/// the same inputs give the same reports.
///
/// Listeners may remove any node, its body or other bodies while contacts are being reported:
/// a pair whose body has left the world (or was disabled) is skipped.
class PhysicsWorld : public SceneSystem {
public:
    static constexpr Vec2 defaultGravity{0.0f, -98.0f};

    PhysicsWorld();
    ~PhysicsWorld() override;
    PhysicsWorld(const PhysicsWorld&) = delete;
    PhysicsWorld& operator=(const PhysicsWorld&) = delete;

    /// Gives `scene` a new world (the scene owns it) and returns it; nullptr for a null scene.
    static PhysicsWorld* attachTo(Scene* scene);
    /// The world of `scene`, or nullptr when it has none.
    static PhysicsWorld* of(const Scene* scene);

    /// Points per second squared, applied to dynamic bodies that have gravity enabled.
    void setGravity(const Vec2& gravity) { _gravity = gravity; }
    const Vec2& getGravity() const { return _gravity; }

    /// While stepping is off, step() does nothing: no body moves and nothing is reported.
    void setStepping(bool enabled) { _steppingEnabled = enabled; }
    bool isStepping() const { return _steppingEnabled; }

    /// One step of `dt` seconds of scaled time; the director calls it once per fixed step.
    void step(float dt) override;

    void onSceneEnter(Scene& scene) override;

    /// Bodies taking part in the world.
    std::size_t getBodyCount() const;
    /// Pairs of shapes that overlapped at the end of the last step, reported or not.
    std::size_t getOverlapCount() const { return _touching.size(); }

private:
    friend class PhysicsBody;

    struct Proxy {
        float minX, minY, maxX, maxY;
        // Circle: centre (x0, y0) and radius r. Segment: ends (x0, y0), (x1, y1), half thickness r.
        float x0, y0, x1, y1, r;
        uint32_t body;
        bool segment;
    };
    struct Pair {
        uint64_t key;
        uint32_t a, b;
    };

    void addBody(PhysicsBody* body);
    void removeBody(PhysicsBody* body);

    void compact();
    void integrate(float dt);
    void buildProxies();
    void addBodyProxies(uint32_t index, PhysicsBody& body);
    void sortProxies();
    void findPairs();
    void reportBegins();
    const AffineTransform& parentTransform(const Node* parent);

    Vec2 _gravity = defaultGravity;
    bool _steppingEnabled = true;
    bool _inStep = false;

    // Slot order is join order; a removed body leaves a null slot until the next step, so indices
    // held by pending reports stay valid.
    std::vector<RefPtr<PhysicsBody>> _bodies;
    std::vector<RefPtr<PhysicsBody>> _removed;
    bool _hasHoles = false;
    uint32_t _nextId = 1;

    std::vector<Proxy> _proxies;
    std::vector<Proxy> _sorted;
    std::vector<uint64_t> _proxyIds;
    std::vector<uint64_t> _previousProxyIds;
    std::vector<uint32_t> _order;

    std::vector<Pair> _pairs;
    std::vector<uint64_t> _touching;
    std::vector<uint64_t> _nextTouching;
    std::vector<Pair> _begins;

    std::unordered_map<const Node*, AffineTransform> _parentTransforms;
    const Node* _lastParent = nullptr;
    AffineTransform _lastParentTransform;
};

} // namespace engine
