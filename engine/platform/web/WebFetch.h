#pragma once

#include "engine/platform/HttpTransport.h"

#include <map>
#include <string>

namespace engine {

/// HTTP for the browser: the page's fetch, on its own origin (the page's content security policy
/// allows no other). Each request runs in the page's event loop with an AbortController at its
/// deadline; poll() collects what has finished and calls the callbacks, on the main thread as
/// everything else. Compression is the browser's CompressionStream("deflate").
class WebFetch : public HttpTransport {
public:
    WebFetch() = default;
    ~WebFetch() override;

    void send(HttpRequest request, Done done) override;
    void compress(std::vector<uint8_t> bytes, std::function<void(std::vector<uint8_t>)> done) override;
    void poll() override;
    std::size_t pending() const override { return requests.size() + compressions.size(); }
    /// The page's origin ("https://example.org").
    std::string describe() const override;
    bool answersWhileWaiting() const override { return false; }

private:
    int nextId = 1;
    std::map<int, Done> requests;
    std::map<int, std::function<void(std::vector<uint8_t>)>> compressions;
};

} // namespace engine
