/*
 * Moves dynamic bodies and reports which shapes begin to touch. Bodies come and go through addBody
 * and removeBody; step closes the gaps they left, integrates velocities, flattens enabled bodies
 * into world-space proxies (a circle, or thick segments), sorts these into a grid, tests pairs and
 * hands new contacts to the sink. Each stage reads what earlier ones wrote, so their order is
 * fixed. The previous step's results are kept, both to skip pairs where nothing moved and to tell
 * a new contact from a continuing one. Pairs name bodies by slot, so slots must not shift between
 * compact and the last report.
 */
#include "engine/physics/PhysicsWorld.h"

#include "engine/physics/PhysicsBody.h"
#include "engine/physics/PhysicsContact.h"
#include "engine/scene/Node.h"
#include "engine/scene/Scene.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace engine {

namespace {

// Projects the point onto the segment and clamps to its ends: for (3, 4) and the segment (0, 0) to
// (2, 0), t is 1.5, clamped to 1, and the result is 1 + 16 = 17. A zero-length segment keeps t at
// 0 and counts as a point.
float pointSegmentDistanceSquared(float px, float py, float ax, float ay, float bx, float by) {
    const float dx = bx - ax, dy = by - ay;
    const float lengthSquared = dx * dx + dy * dy;
    float t = 0.0f;
    if (lengthSquared > 0.0f) {
        t = std::clamp(((px - ax) * dx + (py - ay) * dy) / lengthSquared, 0.0f, 1.0f);
    }
    const float qx = ax + t * dx - px, qy = ay + t * dy - py;
    return qx * qx + qy * qy;
}

// The sign tells on which side of the line from o to a the point b lies; 0 means on the line.
float cross(float ox, float oy, float ax, float ay, float bx, float by) {
    return (ax - ox) * (by - oy) - (ay - oy) * (bx - ox);
}

float segmentDistanceSquared(float ax, float ay, float bx, float by, float cx, float cy, float dx, float dy) {
    const float d1 = cross(ax, ay, bx, by, cx, cy), d2 = cross(ax, ay, bx, by, dx, dy);
    const float d3 = cross(cx, cy, dx, dy, ax, ay), d4 = cross(cx, cy, dx, dy, bx, by);
    // Each segment has its ends strictly on opposite sides of the other, so they cross. Otherwise
    // the shortest gap starts at one of the four ends, which also covers an end resting on the
    // other segment.
    if (((d1 > 0 && d2 < 0) || (d1 < 0 && d2 > 0)) && ((d3 > 0 && d4 < 0) || (d3 < 0 && d4 > 0))) {
        return 0.0f;
    }
    return std::min({pointSegmentDistanceSquared(ax, ay, cx, cy, dx, dy),
                     pointSegmentDistanceSquared(bx, by, cx, cy, dx, dy),
                     pointSegmentDistanceSquared(cx, cy, ax, ay, bx, by),
                     pointSegmentDistanceSquared(dx, dy, ax, ay, bx, by)});
}

// Both directions must match: category 1 testing 2 agrees with category 2 testing 1. Test bits
// start at 0, so a body is in no report until they are set.
bool masksAgree(const PhysicsBody& a, const PhysicsBody& b) {
    return (a.getCategoryBitmask() & b.getContactTestBitmask()) != 0 &&
           (b.getCategoryBitmask() & a.getContactTestBitmask()) != 0;
}

} // namespace

PhysicsWorld::PhysicsWorld() = default;

PhysicsWorld::~PhysicsWorld() {
    for (auto& body : _bodies) {
        // A body may outlive the world through other references; a stale pointer would make its
        // leaveWorld call into a destroyed object.
        if (body) {
            body->_world = nullptr;
        }
    }
}

PhysicsWorld* PhysicsWorld::attachTo(Scene* scene) {
    if (!scene) {
        return nullptr;
    }
    auto world = std::make_unique<PhysicsWorld>();
    PhysicsWorld* raw = world.get();
    // The scene owns the world, so it outlives every report.
    raw->setContactBeginSink([scene](PhysicsContact& contact) { scene->dispatchContactBegin(contact); });
    scene->setPhysicsSystem(std::move(world));
    return raw;
}

PhysicsWorld* PhysicsWorld::of(const Scene* scene) {
    return scene ? dynamic_cast<PhysicsWorld*>(scene->getPhysicsSystem()) : nullptr;
}

std::size_t PhysicsWorld::getBodyCount() const {
    // Slots emptied since the last compact are still in the vector, so its size could be too high.
    return static_cast<std::size_t>(
        std::count_if(_bodies.begin(), _bodies.end(), [](const auto& body) { return body != nullptr; }));
}

void PhysicsWorld::onSceneEnter(Scene& scene) {
    // Bodies normally join as their nodes enter; this catches a world given to a running scene.
    scene.walkInDrawOrder([this](Node* node) {
        if (node->isRunning()) {
            if (auto* body = dynamic_cast<PhysicsBody*>(node->getPhysicsBody());
                body && body->_world != this) {
                addBody(body);
            }
        }
    });
}

void PhysicsWorld::addBody(PhysicsBody* body) {
    if (!body || body->_world == this) {
        return;
    }
    if (body->_world) {
        body->_world->removeBody(body);
    }
    body->_world = this;
    // A fresh id on each join gives new pair keys, so a body that rejoins while overlapping
    // another makes a new contact.
    body->_id = _nextId++;
    body->_index = static_cast<uint32_t>(_bodies.size());
    _bodies.emplace_back(body);
}

void PhysicsWorld::removeBody(PhysicsBody* body) {
    if (!body || body->_world != this) {
        return;
    }
    body->_world = nullptr;
    // The reference moves aside rather than dropping, so a body removed by a contact listener stays
    // readable until the reports of this step are over.
    _removed.push_back(std::move(_bodies[body->_index]));
    // The empty slot stays until compact, because pairs found in the running step refer to bodies
    // by slot.
    _hasHoles = true;
}

void PhysicsWorld::step(float dt) {
    // A listener calling step from within a report would otherwise rebuild the lists being walked.
    if (_inStep) {
        return;
    }
    // Comes before the enabled check so that bodies removed while stepping is off are released
    // too.
    _removed.clear();
    if (!_steppingEnabled) {
        return;
    }
    _inStep = true;
    compact();
    integrate(dt);
    buildProxies();
    markMovedProxies();
    fillGrid();
    findPairs();
    reportBegins();
    _inStep = false;
    _removed.clear();
}

void PhysicsWorld::compact() {
    if (!_hasHoles) {
        return;
    }
    // Keeps the remaining bodies in order, so slot order stays join order, which testPair relies
    // on.
    _bodies.erase(std::remove(_bodies.begin(), _bodies.end(), nullptr), _bodies.end());
    for (uint32_t i = 0; i < _bodies.size(); ++i) {
        _bodies[i]->_index = i;
    }
    _hasHoles = false;
}

// Caches transforms by parent, with a shortcut for runs of bodies under the same one. The returned
// reference is to a member that a call for another parent overwrites, so use or copy it before
// then. The parent must not be null, since null is the reset value of _lastParent.
const AffineTransform& PhysicsWorld::parentTransform(const Node* parent) {
    if (parent != _lastParent) {
        auto found = _parentTransforms.find(parent);
        if (found == _parentTransforms.end()) {
            found = _parentTransforms.emplace(parent, parent->getNodeToWorldTransform()).first;
        }
        _lastParent = parent;
        _lastParentTransform = found->second;
    }
    return _lastParentTransform;
}

void PhysicsWorld::integrate(float dt) {
    _parentTransforms.clear();
    _lastParent = nullptr;
    for (auto& ref : _bodies) {
        PhysicsBody* body = ref.get();
        if (!body || !body->_enabled || !body->_dynamic || !body->_node) {
            continue;
        }
        if (body->_gravityEnabled) {
            // Velocity changes before position, so gravity counts in the same step: from rest,
            // with gravity -10 and dt 0.1, velocity becomes -1 and the move is -0.1.
            body->_velocity += _gravity * dt;
        }
        Vec2 delta = body->_velocity * dt;
        if (delta.x == 0.0f && delta.y == 0.0f) {
            continue;
        }
        Node* node = body->_node;
        if (const Node* parent = node->getParent()) {
            // The velocity is in scene space; the node moves in its parent's. Only the linear part
            // of the parent's transform matters, and moving nodes does not change it.
            const AffineTransform& t = parentTransform(parent);
            if (t.a != 1.0f || t.b != 0.0f || t.c != 0.0f || t.d != 1.0f) {
                const float det = t.a * t.d - t.b * t.c;
                // A parent squashed flat has no inverse, so the node stays put, while the velocity
                // gained above is kept.
                if (det == 0.0f) {
                    continue;
                }
                // Applies the inverse of the 2x2 part: under a parent scaled by 2, det is 4 and a
                // scene move of (10, 0) becomes (20 / 4, 0) = (5, 0).
                delta = Vec2{(t.d * delta.x - t.c * delta.y) / det, (t.a * delta.y - t.b * delta.x) / det};
            }
        }
        node->setPosition(node->getPosition() + delta);
    }
}

void PhysicsWorld::buildProxies() {
    // integrate may have moved a node that is another's parent, and translation counts here, so
    // the transforms it cached cannot be reused.
    _parentTransforms.clear();
    _lastParent = nullptr;
    std::swap(_previousProxies, _proxies);
    std::swap(_previousProxyIds, _proxyIds);
    _proxies.clear();
    _proxyIds.clear();
    for (uint32_t i = 0; i < _bodies.size(); ++i) {
        PhysicsBody* body = _bodies[i].get();
        if (body && body->_enabled && body->_node) {
            addBodyProxies(i, *body);
        }
    }
}

void PhysicsWorld::addBodyProxies(uint32_t index, PhysicsBody& body) {
    const Node* node = body._node;
    const Node* parent = node->getParent();
    const AffineTransform parentToWorld = parent ? parentTransform(parent) : AffineTransform::identity();
    const PhysicsShape& shape = body._shape;
    // The two low bits hold the piece number, 0 to 3: body 5 gives 20, and its fourth box edge 23.
    const uint64_t idBase = static_cast<uint64_t>(body._id) << 2;

    if (shape.getType() == PhysicsShape::Type::Circle) {
        // A centred circle needs only where the anchor lands and the area scale, no trigonometry.
        Vec2 centre = node->getPosition();
        if (node->isIgnoreAnchorPointForPosition()) {
            centre += node->getAnchorPointInPoints();
        }
        if (shape.getOffset().x != 0.0f || shape.getOffset().y != 0.0f) {
            centre += node->getNodeToParentTransform().applyToVector(shape.getOffset());
        }
        const Vec2 c = parentToWorld.apply(centre);
        const float det = parentToWorld.a * parentToWorld.d - parentToWorld.b * parentToWorld.c;
        // The root of the area scale gives a circle with the scaled shape's area: radius 10 on a
        // node scaled 4 by 1 under an unscaled parent becomes 20.
        const float r = shape.getRadius() * std::sqrt(std::fabs(det * node->getScaleX() * node->getScaleY()));
        if (!std::isfinite(c.x) || !std::isfinite(c.y) || !std::isfinite(r)) {
            return; // a node placed at infinity or NaN touches nothing
        }
        _proxies.push_back(Proxy{c.x - r, c.y - r, c.x + r, c.y + r, c.x, c.y, 0.0f, 0.0f, r, index, body._id,
                                 0, false, true});
        _proxyIds.push_back(idBase);
        return;
    }

    const AffineTransform toWorld = parentToWorld * node->getNodeToParentTransform();
    const float scale = std::sqrt(std::fabs(toWorld.a * toWorld.d - toWorld.b * toWorld.c));
    const float halfWidth = shape.getEdgeWidth() * 0.5f * scale;
    const Vec2 origin = node->getAnchorPointInPoints();
    auto addSegment = [&](const Vec2& a, const Vec2& b, uint64_t piece) {
        // fillGrid casts bounds to int, which is undefined for NaN and infinity, so such a piece
        // gets no proxy.
        if (!std::isfinite(a.x) || !std::isfinite(a.y) || !std::isfinite(b.x) || !std::isfinite(b.y) ||
            !std::isfinite(halfWidth)) {
            return;
        }
        _proxies.push_back(Proxy{std::min(a.x, b.x) - halfWidth, std::min(a.y, b.y) - halfWidth,
                                 std::max(a.x, b.x) + halfWidth, std::max(a.y, b.y) + halfWidth, a.x, a.y,
                                 b.x, b.y, halfWidth, index, body._id, 0, true, true});
        _proxyIds.push_back(idBase | piece);
    };
    if (shape.getType() == PhysicsShape::Type::EdgeSegment) {
        addSegment(toWorld.apply(origin + shape.getPointA()), toWorld.apply(origin + shape.getPointB()), 0);
        return;
    }
    // An edge box is its four edges, each a proxy of its own, so that a frame around the whole
    // screen does not make every body inside it a candidate.
    const Vec2 c = origin + shape.getOffset();
    const float hx = shape.getBoxSize().width * 0.5f, hy = shape.getBoxSize().height * 0.5f;
    const Vec2 corners[4] = {toWorld.apply(c + Vec2{-hx, -hy}), toWorld.apply(c + Vec2{hx, -hy}),
                             toWorld.apply(c + Vec2{hx, hy}), toWorld.apply(c + Vec2{-hx, hy})};
    for (uint64_t i = 0; i < 4; ++i) {
        addSegment(corners[i], corners[(i + 1) % 4], i);
    }
}

void PhysicsWorld::markMovedProxies() {
    const std::size_t n = _proxies.size();
    // With equal lists, index i means the same piece of the same body in both steps. A body
    // gaining or losing proxies changes the list, and then everything counts as moved and is
    // tested again.
    _coherent = _proxyIds == _previousProxyIds;
    for (std::size_t i = 0; i < n; ++i) {
        Proxy& p = _proxies[i];
        p.index = static_cast<uint32_t>(i);
        if (_coherent) {
            const Proxy& old = _previousProxies[i];
            // Bounds alone do not fix a segment: (0, 0) to (2, 2) and (0, 2) to (2, 0) share them,
            // and the end point tells them apart.
            p.moved = p.minX != old.minX || p.minY != old.minY || p.maxX != old.maxX || p.maxY != old.maxY ||
                      p.x1 != old.x1 || p.y1 != old.y1;
        } else {
            p.moved = true;
        }
    }
}

void PhysicsWorld::fillGrid() {
    const std::size_t n = _proxies.size();
    _cellRanges.resize(n);
    _cellStart.clear();
    _cellEntries.clear();
    // _cellStart stays empty, which findPairs reads as no cells.
    if (n == 0) {
        return;
    }
    float minX = _proxies[0].minX, minY = _proxies[0].minY, maxX = _proxies[0].maxX, maxY = _proxies[0].maxY;
    for (const Proxy& p : _proxies) {
        minX = std::min(minX, p.minX);
        minY = std::min(minY, p.minY);
        maxX = std::max(maxX, p.maxX);
        maxY = std::max(maxY, p.maxY);
    }
    // Cells about the size of a large sprite; bodies spread far apart (shots that flew off) make the
    // cells larger rather than the grid.
    _cellWidth = std::max(gridCellSize, (maxX - minX) / float(maxGridCells));
    _cellHeight = std::max(gridCellSize, (maxY - minY) / float(maxGridCells));
    _gridX = minX;
    _gridY = minY;
    // When the extent sets the cell size, the division gives about maxGridCells and the + 1 goes
    // one past it; the min here, like those in column and row, folds the far edge into the last
    // cell.
    _columns = std::min(maxGridCells, static_cast<int>((maxX - minX) / _cellWidth) + 1);
    const int rows = std::min(maxGridCells, static_cast<int>((maxY - minY) / _cellHeight) + 1);
    auto column = [this](float x) {
        return std::min(_columns - 1, static_cast<int>((x - _gridX) / _cellWidth));
    };
    auto row = [&](float y) { return std::min(rows - 1, static_cast<int>((y - _gridY) / _cellHeight)); };

    // Counting sort of (cell, proxy) entries: counts, prefix sums, then placement.
    _cellStart.assign(static_cast<std::size_t>(_columns * rows) + 1, 0);
    for (std::size_t i = 0; i < n; ++i) {
        const Proxy& p = _proxies[i];
        CellRange& r = _cellRanges[i];
        r = CellRange{column(p.minX), row(p.minY), column(p.maxX), row(p.maxY)};
        for (int y = r.y0; y <= r.y1; ++y) {
            for (int x = r.x0; x <= r.x1; ++x) {
                // Counting one place ahead lets the sums become start positions: counts 2, 0, 3
                // are stored as 0, 2, 0, 3 and sum to 0, 2, 2, 5, so the third cell owns entries 2
                // to 4.
                ++_cellStart[static_cast<std::size_t>(y * _columns + x) + 1];
            }
        }
    }
    for (std::size_t c = 1; c < _cellStart.size(); ++c) {
        _cellStart[c] += _cellStart[c - 1];
    }
    _cellEntries.resize(_cellStart.back());
    _cellFill.assign(_cellStart.begin(), _cellStart.end() - 1);
    // Moved proxies first, so each cell lists its moved entries before the unmoved ones and pairs
    // of two unmoved proxies are never visited.
    for (int pass = 0; pass < 2; ++pass) {
        for (std::size_t i = 0; i < n; ++i) {
            const Proxy& p = _proxies[i];
            if (p.moved != (pass == 0)) {
                continue;
            }
            const CellRange& r = _cellRanges[i];
            for (int y = r.y0; y <= r.y1; ++y) {
                for (int x = r.x0; x <= r.x1; ++x) {
                    const std::size_t cell = static_cast<std::size_t>(y * _columns + x);
                    _cellEntries[_cellFill[cell]++] =
                        CellEntry{p.minX, p.minY, p.maxX, p.maxY, static_cast<uint32_t>(i)};
                }
            }
        }
        if (pass == 0) {
            // After the first pass each cursor stands just past its cell's moved entries.
            _cellMovedEnd = _cellFill;
        }
    }
}

void PhysicsWorld::testPair(const Proxy& p, const Proxy& q) {
    const float reach = p.r + q.r;
    float distanceSquared;
    if (!p.segment && !q.segment) {
        const float dx = p.x0 - q.x0, dy = p.y0 - q.y0;
        distanceSquared = dx * dx + dy * dy;
    } else if (!p.segment) {
        distanceSquared = pointSegmentDistanceSquared(p.x0, p.y0, q.x0, q.y0, q.x1, q.y1);
    } else if (!q.segment) {
        distanceSquared = pointSegmentDistanceSquared(q.x0, q.y0, p.x0, p.y0, p.x1, p.y1);
    } else {
        distanceSquared = segmentDistanceSquared(p.x0, p.y0, p.x1, p.y1, q.x0, q.y0, q.x1, q.y1);
    }
    // Squares are compared to avoid a root. Merely meeting is no contact: circles of radius 3 and
    // 2 with centres 5 apart give 25 >= 25 and are left out.
    if (distanceSquared >= reach * reach) {
        return;
    }
    // Slot order is join order, so the lower slot is also the lower id.
    const bool pFirst = p.body < q.body;
    const uint32_t a = pFirst ? p.body : q.body, b = pFirst ? q.body : p.body;
    // The older body's id takes the high half, so a pair has one key whichever proxy comes first,
    // and two different ids keep it non-zero as PairSet needs.
    const uint64_t key =
        pFirst ? (static_cast<uint64_t>(p.id) << 32) | q.id : (static_cast<uint64_t>(q.id) << 32) | p.id;
    // The edges of one box may meet the same shape twice (at a corner): one contact.
    if (!_nextTouching.insert(key)) {
        return;
    }
    const Pair pair{key, a, b, pFirst ? p.index : q.index, pFirst ? q.index : p.index};
    _nextPairs.push_back(pair);
    // _touching still holds the previous step here. Masks filter the report, not the record, so
    // changing them while two bodies overlap starts no contact.
    if (!_touching.contains(key) && masksAgree(*_bodies[a], *_bodies[b])) {
        _begins.push_back(pair);
    }
}

void PhysicsWorld::findPairs() {
    _nextPairs.clear();
    _nextTouching.clear();
    _begins.clear();
    if (_coherent) {
        // Neither proxy moved: the pair still overlaps.
        for (const Pair& pair : _pairs) {
            const Proxy& p = _proxies[pair.proxyA];
            const Proxy& q = _proxies[pair.proxyB];
            // No begin is due, as the pair touched before. The insert also stops testPair from
            // adding the same two bodies again through another edge.
            if (!p.moved && !q.moved && _nextTouching.insert(pair.key)) {
                // Body slots are read afresh from the proxies: removing a disabled body shifts
                // slots in compact without changing the proxy list.
                _nextPairs.push_back(Pair{pair.key, p.body, q.body, pair.proxyA, pair.proxyB});
            }
        }
    }
    const std::size_t cells = _cellStart.empty() ? 0 : _cellStart.size() - 1;
    const CellEntry* entries = _cellEntries.data();
    for (std::size_t c = 0; c < cells; ++c) {
        const uint32_t end = _cellStart[c + 1], movedEnd = _cellMovedEnd[c];
        // The outer loop takes moved entries only and the inner one whatever follows, so within a
        // cell each pair with a moved member comes up once.
        for (uint32_t a = _cellStart[c]; a < movedEnd; ++a) {
            const CellEntry e = entries[a];
            for (uint32_t b = a + 1; b < end; ++b) {
                const CellEntry& f = entries[b];
                if (f.minX > e.maxX || f.maxX < e.minX || f.minY > e.maxY || f.maxY < e.minY) {
                    continue;
                }
                const Proxy& p = _proxies[e.proxy];
                const Proxy& q = _proxies[f.proxy];
                if (p.body == q.body) {
                    continue; // pieces of one box
                }
                // Proxies sharing several cells meet in each; only the first shared cell counts.
                const CellRange& ri = _cellRanges[e.proxy];
                const CellRange& rj = _cellRanges[f.proxy];
                // Proxies covering columns 2 to 4 and 3 to 6 of one row share columns 3 and 4, and
                // are tested in column 3 alone.
                const int x = std::max(ri.x0, rj.x0), y = std::max(ri.y0, rj.y0);
                if (static_cast<std::size_t>(y * _columns + x) != c) {
                    continue;
                }
                testPair(p, q);
            }
        }
    }
    // This must come last, since testPair compares against the old _touching. The swapped-out
    // containers are cleared and refilled in the next step.
    std::swap(_pairs, _nextPairs);
    std::swap(_touching, _nextTouching);
}

void PhysicsWorld::reportBegins() {
    // Without a sink, new contacts go unreported even if one is set later, since these pairs
    // already count as touching.
    if (_begins.empty() || !_contactBegins) {
        return;
    }
    // Key order is join order, first by the older body and then by the younger, so reports do not
    // depend on the grid: ids (3, 7) come before (3, 9) and (4, 5).
    std::sort(_begins.begin(), _begins.end(), [](const Pair& x, const Pair& y) { return x.key < y.key; });
    for (const Pair& pair : _begins) {
        // Earlier listeners may have removed, disabled or re-masked either body.
        PhysicsBody* a = _bodies[pair.a].get();
        PhysicsBody* b = _bodies[pair.b].get();
        if (!a || !b || !a->_enabled || !b->_enabled || !a->_node || !b->_node || !masksAgree(*a, *b)) {
            continue;
        }
        PhysicsContact contact(&a->_shape, &b->_shape);
        _contactBegins(contact);
    }
}

} // namespace engine
