#pragma once

/// How much a level file may ask of the game at once. Shipped levels stay far below every limit;
/// a file past one plays on with its excess delayed or refused (reported once), so no level can
/// stall a frame or exhaust memory. `levelc lint` reports what the game would hold back.
namespace levellimits {

/// Releases played without a wait in one frame; the rest follow at the next frames, in order.
constexpr int releasesPerFrame = 64;
/// Breakables alive at once; a release beyond it is refused.
constexpr int liveBreakables = 512;
/// Enemy shots in flight at once; a shot beyond it is not fired.
constexpr int liveEnemyShots = 512;
/// A fire interval shorter than one fixed step fires at most once a step (or a few times, while
/// the scheduler's shared catch-up allows); lint reports it as the designer's likely mistake.
constexpr float shortestFireInterval = 1.0f / 60.0f;

} // namespace levellimits
