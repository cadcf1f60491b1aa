#pragma once

namespace engine {

/// Whether the app is in the foreground, as a backend keeps it: each change is told once to the
/// running Application's hooks (applicationDidEnterBackground, applicationWillEnterForeground)
/// and to the audio engine, however often the platform reports it; a lost focus is told to
/// applicationDidLoseFocus. A backend's loop stops drawing
/// while in the background and owes the simulation nothing for the time spent away.
class Lifecycle {
public:
    /// True when the app was in the foreground until now (and it was told).
    bool enterBackground();
    /// True when the app was in the background until now (and it was told): the loop forgets
    /// the time it was away.
    bool enterForeground();
    bool isInBackground() const { return _background; }
    /// The app's window lost the input focus while it stays on screen (another window or a system
    /// panel over it): the app's hook is told, unless the app is in the background (it knows).
    void loseFocus();

    /// The app's background hook, then every sound still playing paused (the hook may pause the
    /// game and its music: what still sounds then is what plays on when the app comes back).
    static void tellBackground();
    /// The paused sounds resumed, then the app's foreground hook.
    static void tellForeground();

private:
    bool _background = false;
};

} // namespace engine
