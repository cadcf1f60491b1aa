#pragma once

namespace engine {

/// Whether the app is in the foreground, as a backend keeps it: each change is told once to the
/// running Application's hooks (applicationDidEnterBackground, applicationWillEnterForeground),
/// however often the platform reports it. A backend's loop stops drawing while in the background
/// and owes the simulation nothing for the time spent away.
class Lifecycle {
public:
    /// True when the app was in the foreground until now (and the hook ran).
    bool enterBackground();
    /// True when the app was in the background until now (and the hook ran): the loop forgets
    /// the time it was away.
    bool enterForeground();
    bool isInBackground() const { return _background; }

private:
    bool _background = false;
};

} // namespace engine
