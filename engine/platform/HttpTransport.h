#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace engine {

/// One HTTP request to a service whose address the transport was made with: `path` is the
/// absolute path below it ("/api/v1/..."), with its query.
struct HttpRequest {
    std::string method = "GET";
    std::string path;
    /// Names as sent; Content-Type is set from `contentType` when the body is not empty.
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    std::string contentType;
    /// The whole exchange (connecting, sending, waiting, reading) ends by then, answered or not.
    double deadlineSeconds = 8.0;
    /// Bodies longer than this are not read: the answer fails as a transport error.
    std::size_t maxResponseBytes = 1u << 20;
};

struct HttpResponse {
    /// The HTTP status; 0 when no answer came (no connection, dropped, past the deadline, too long).
    int status = 0;
    /// Why no answer came, in a few words ("timed out", "connection refused"); empty with a status.
    std::string error;
    /// Header names in lower case.
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;

    /// The first header of that name (any case), "" when absent.
    std::string header(const std::string& name) const;
};

/// Asynchronous HTTP for the plugins: a request returns at once and its answer reaches `done`
/// later, always on the main thread inside poll(), which the user calls once a frame. Natively
/// the requests run on worker threads; in the browser they are the page's fetch. Every request
/// is answered exactly once, with a status or with an error, by its deadline.
class HttpTransport {
public:
    using Done = std::function<void(const HttpResponse&)>;

    virtual ~HttpTransport() = default;

    virtual void send(HttpRequest request, Done done) = 0;
    /// zlib-compresses `bytes` (RFC 1950) for a request body; `done` gets the stream (empty when
    /// compression failed) inside poll(), like an answer.
    virtual void compress(std::vector<uint8_t> bytes, std::function<void(std::vector<uint8_t>)> done) = 0;
    /// Calls `done` of every request that has finished, in the order they finished.
    virtual void poll() = 0;
    /// Requests sent whose `done` has not been called yet.
    virtual std::size_t pending() const = 0;
    /// The service's address, as given ("https://example.org/game" or "" for the page's origin).
    virtual std::string describe() const = 0;
    /// True when poll() can bring answers while the caller waits in place (worker threads); false
    /// when answers arrive only between frames (the page's fetch), so a blocking wait would spin.
    virtual bool answersWhileWaiting() const { return true; }
};

} // namespace engine
