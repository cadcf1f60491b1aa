#pragma once

#include <string>
#include <vector>

namespace plugins {

/// Failures the local game service can be told to produce, for tests and for trying the game's
/// failure paths by hand. Written as a comma-separated list: "offline,signin,save,load,hang".
struct ServiceFaults {
    /// Nothing reaches the service: sign-in fails, scores and achievements are dropped, saves
    /// and loads fail.
    bool offline = false;
    bool signIn = false;
    bool save = false;
    bool load = false;
    /// No request is ever answered: a service that has stopped talking, so every wait for an
    /// answer must end by itself.
    bool hang = false;

    /// Parses the list; spaces around names are ignored, unknown names are returned in
    /// `unknown` (when given) and otherwise ignored.
    static ServiceFaults parse(const std::string& text, std::vector<std::string>* unknown = nullptr);
    ServiceFaults operator|(const ServiceFaults& other) const;
    bool any() const { return offline || signIn || save || load || hang; }
};

} // namespace plugins
