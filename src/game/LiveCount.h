#pragma once

/// Counts the live objects of the class that holds one as a member (copies included), so that a
/// cap on how many may exist at once costs nothing to check.
template <class Owner> class LiveCount {
public:
    LiveCount() { ++count(); }
    LiveCount(const LiveCount&) { ++count(); }
    LiveCount& operator=(const LiveCount&) = default;
    ~LiveCount() { --count(); }

    static int live() { return count(); }

private:
    static int& count() {
        static int n = 0;
        return n;
    }
};
