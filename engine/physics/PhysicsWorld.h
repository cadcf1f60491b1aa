#pragma once

#include "engine/base/AffineTransform.h"
#include "engine/base/RefPtr.h"
#include "engine/base/Vec2.h"
#include "engine/physics/PairSet.h"
#include "engine/scene/SceneSystem.h"

#include <cstdint>
#include <functional>
#include <unordered_map>
#include <utility>
#include <vector>

namespace engine {

class Node;
class PhysicsBody;
class PhysicsContact;
class Scene;

/// Contact detection for one scene. Each step moves dynamic bodies by their velocity, places every
/// body where its node now is, finds the pairs of shapes that overlap and hands to its contact-begin
/// sink (the owning scene's, set by `attachTo`: the contact listeners of that scene) each pair
/// that has just started to overlap and whose masks agree (each body's category intersects the other's contact-test bits). A pair is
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

    /// Gives `scene` a new world (the scene owns it), whose contact begins go to that scene's
    /// contact listeners, and returns it; nullptr for a null scene.
    static PhysicsWorld* attachTo(Scene* scene);
    /// The world of `scene`, or nullptr when it has none.
    static PhysicsWorld* of(const Scene* scene);

    /// Points per second squared, applied to dynamic bodies that have gravity enabled.
    void setGravity(const Vec2& gravity) { _gravity = gravity; }
    const Vec2& getGravity() const { return _gravity; }

    /// While stepping is off, step() does nothing: no body moves and nothing is reported.
    void setStepping(bool enabled) { _steppingEnabled = enabled; }
    bool isStepping() const { return _steppingEnabled; }

    using ContactBeginSink = std::function<void(PhysicsContact& contact)>;
    /// Where the contacts that begin go, one call each, during the step that finds them. Without
    /// a sink contacts are still tracked but reported to nobody.
    void setContactBeginSink(ContactBeginSink sink) { _contactBegins = std::move(sink); }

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
        uint32_t body;  // slot in _bodies
        uint32_t id;    // the body's id
        uint32_t index; // position in build order
        bool segment;
        bool moved; // differs from the same proxy of the last step
    };
    struct CellRange {
        int x0, y0, x1, y1;
    };
    struct CellEntry {
        float minX, minY, maxX, maxY;
        uint32_t proxy;
    };
    static constexpr float gridCellSize = 48.0f;
    static constexpr int maxGridCells = 128;
    struct Pair {
        uint64_t key;
        uint32_t a, b;           // slots, a the body that joined first
        uint32_t proxyA, proxyB; // build-order indices of the proxies that met
    };

    void addBody(PhysicsBody* body);
    void removeBody(PhysicsBody* body);

    void compact();
    void integrate(float dt);
    void buildProxies();
    void addBodyProxies(uint32_t index, PhysicsBody& body);
    void markMovedProxies();
    void fillGrid();
    void findPairs();
    void testPair(const Proxy& p, const Proxy& q);
    void reportBegins();
    const AffineTransform& parentTransform(const Node* parent);

    Vec2 _gravity = defaultGravity;
    ContactBeginSink _contactBegins;
    bool _steppingEnabled = true;
    bool _inStep = false;

    // Slot order is join order; a removed body leaves a null slot until the next step, so indices
    // held by pending reports stay valid.
    std::vector<RefPtr<PhysicsBody>> _bodies;
    std::vector<RefPtr<PhysicsBody>> _removed;
    bool _hasHoles = false;
    uint32_t _nextId = 1;

    // Proxies are the pieces the broadphase works on: one per circle or segment, four per edge box.
    // When a step builds the same proxies as the last one, pairs of proxies that did not move keep
    // last step's answer.
    std::vector<Proxy> _proxies;
    std::vector<Proxy> _previousProxies;
    std::vector<uint64_t> _proxyIds;
    std::vector<uint64_t> _previousProxyIds;
    bool _coherent = false;

    // Uniform grid over the proxies' bounds, rebuilt each step: a proxy is listed in every cell its
    // bounds cover, and only proxies sharing a cell are tested against each other.
    std::vector<CellRange> _cellRanges;
    std::vector<uint32_t> _cellStart;
    std::vector<uint32_t> _cellFill;
    std::vector<uint32_t> _cellMovedEnd;
    std::vector<CellEntry> _cellEntries;
    float _gridX = 0.0f, _gridY = 0.0f, _cellWidth = gridCellSize, _cellHeight = gridCellSize;
    int _columns = 1;

    std::vector<Pair> _pairs;
    std::vector<Pair> _nextPairs;
    PairSet _touching;
    PairSet _nextTouching;
    std::vector<Pair> _begins;

    std::unordered_map<const Node*, AffineTransform> _parentTransforms;
    const Node* _lastParent = nullptr;
    AffineTransform _lastParentTransform;
};

} // namespace engine
