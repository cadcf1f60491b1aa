/*
 * Runs HTTP exchanges and deflate compressions in the page's event loop and hands their results
 * back to C++ through a store the two sides share. send() and compress() each take a number from
 * one counter, keep the callback under it and start the JavaScript, which files its result under
 * the same number when done. poll() looks each waiting number up, copies the result out, drops it
 * from the store and then calls the callback. Callbacks therefore run only inside poll(), so
 * without regular calls to it nothing is delivered.
 */
#include "engine/platform/web/WebFetch.h"

#include <emscripten.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace engine {

namespace {

// The page keeps each finished exchange in Module.pyrelithFetch[id] until poll() takes it:
// {status, headers: [[name, value]...], body: Uint8Array, error}.
EM_JS(void, pyrelith_fetch_start, (int id, const char* method, const char* path, const char* headers,
                                   const uint8_t* body, int bodyLength, int deadlineMs, int maxBytes), {
    var store = Module["pyrelithFetch"] = Module["pyrelithFetch"] || {};
    var done = function(result) { store[id] = result; };
    var init = {
        method: UTF8ToString(method),
        headers: JSON.parse(UTF8ToString(headers)),
        credentials: "omit",
        cache: "no-store",
        redirect: "error"
    };
    if (bodyLength > 0) {
        // slice copies the bytes out of the C heap, since the request's string is gone once send()
        // returns. An empty body leaves init.body unset, because fetch rejects a GET that has any
        // body.
        init.body = HEAPU8.slice(body, body + bodyLength);
    }
    var controller = typeof AbortController == "function" ? new AbortController() : null;
    var timedOut = false;
    var timer = setTimeout(function() {
        timedOut = true;
        if (controller) controller.abort();
        // The result is filed here and not left to the abort, so the deadline also holds in a
        // browser that has no AbortController.
        done({status: 0, error: "timed out"});
    }, deadlineMs);
    if (controller) init.signal = controller.signal;
    fetch(UTF8ToString(path), init).then(function(response) {
        var length = Number(response.headers.get("content-length") || "0");
        // An announced length over the limit is refused before the body is read. A missing header
        // counts as 0 and passes here, so the bytes received are measured again below.
        if (length > maxBytes) throw new Error("answer longer than " + maxBytes + " bytes");
        return response.arrayBuffer().then(function(buffer) {
            if (buffer.byteLength > maxBytes) throw new Error("answer longer than " + maxBytes + " bytes");
            var names = [];
            response.headers.forEach(function(value, name) { names.push([name, value]); });
            return {status: response.status, headers: names, body: new Uint8Array(buffer), error: ""};
        });
    }).then(function(result) {
        clearTimeout(timer);
        // A late answer is dropped: poll() may already have taken the timeout and forgotten this
        // id, and filing again would leave an entry nobody collects.
        if (!timedOut) done(result);
    }, function(error) {
        clearTimeout(timer);
        if (!timedOut) done({status: 0, error: String(error && error.message || error || "no answer")});
    });
});

EM_JS(void, pyrelith_compress_start, (int id, const uint8_t* bytes, int length), {
    var store = Module["pyrelithFetch"] = Module["pyrelithFetch"] || {};
    var fail = function() { store[id] = {status: 0, body: new Uint8Array(0), error: "no compression"}; };
    if (typeof CompressionStream != "function") { fail(); return; }
    try {
        var stream = new Blob([HEAPU8.slice(bytes, bytes + length)]).stream().pipeThrough(new CompressionStream("deflate"));
        new Response(stream).arrayBuffer().then(function(buffer) {
            store[id] = {status: 200, body: new Uint8Array(buffer), error: ""};
        }, fail);
    } catch (e) {
        fail();
    }
});

// -1 while the exchange runs; otherwise its status (0: no answer).
EM_JS(int, pyrelith_fetch_status, (int id), {
    var store = Module["pyrelithFetch"] || {};
    return store.hasOwnProperty(id) ? store[id].status : -1;
});

// What to take of an exchange: 0 its body (bytes), 1 its error text, 2 its headers as
// "name\nvalue\n" pairs. A buffer of the C heap (free it) and its length in *length.
EM_JS(uint8_t*, pyrelith_fetch_part, (int id, int part, int* length), {
    var result = (Module["pyrelithFetch"] || {})[id];
    var bytes;
    if (part == 0) {
        bytes = result.body || new Uint8Array(0);
    } else {
        // A newline can separate the parts because fetch allows none in a header's name or value.
        var text = part == 1 ? (result.error || "") : (result.headers || []).map(function(h) { return h[0] + "\n" + h[1] + "\n"; }).join("");
        bytes = new TextEncoder().encode(text);
    }
    var out = _malloc(Math.max(1, bytes.length));
    HEAPU8.set(bytes, out);
    HEAP32[length >> 2] = bytes.length;
    return out;
});

EM_JS(void, pyrelith_fetch_forget, (int id), { delete (Module["pyrelithFetch"] || {})[id]; });

EM_JS(char*, pyrelith_page_origin, (), {
    var origin = typeof location == "undefined" ? "" : String(location.origin);
    var size = lengthBytesUTF8(origin) + 1;
    var out = _malloc(size);
    stringToUTF8(origin, out, size);
    return out;
});

// Copies one part into a string by its length, so zero bytes in a body survive, and frees the heap
// buffer. The entry must still be in the store, so call this before pyrelith_fetch_forget.
std::string take(int id, int part) {
    int length = 0;
    uint8_t* bytes = pyrelith_fetch_part(id, part, &length);
    std::string out(reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(length));
    std::free(bytes);
    return out;
}

std::string jsonString(const std::string& text) {
    std::string out = "\"";
    for (unsigned char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
            out += escaped;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

} // namespace

WebFetch::~WebFetch() {
    for (const auto& [id, done] : requests) {
        pyrelith_fetch_forget(id);
    }
    for (const auto& [id, done] : compressions) {
        pyrelith_fetch_forget(id);
    }
}

std::string WebFetch::describe() const {
    char* origin = pyrelith_page_origin();
    std::string out(origin);
    std::free(origin);
    return out;
}

void WebFetch::send(HttpRequest request, Done done) {
    const int id = nextId++;
    std::string headers = "{";
    bool first = true;
    auto add = [&](const std::string& name, const std::string& value) {
        headers += (first ? "" : ",") + jsonString(name) + ":" + jsonString(value);
        first = false;
    };
    for (const auto& [name, value] : request.headers) {
        add(name, value);
    }
    if (!request.body.empty()) {
        add("Content-Type", request.contentType.empty() ? "application/octet-stream" : request.contentType);
    }
    headers += "}";
    requests[id] = std::move(done);
    // The deadline goes over in milliseconds, 1.5 seconds as 1500, and the size limit is capped to
    // fit an int.
    pyrelith_fetch_start(id, request.method.c_str(), request.path.c_str(), headers.c_str(),
                         reinterpret_cast<const uint8_t*>(request.body.data()), static_cast<int>(request.body.size()),
                         static_cast<int>(request.deadlineSeconds * 1000.0),
                         static_cast<int>(std::min<std::size_t>(request.maxResponseBytes, 0x7fffffff)));
}

void WebFetch::compress(std::vector<uint8_t> bytes, std::function<void(std::vector<uint8_t>)> done) {
    const int id = nextId++;
    compressions[id] = std::move(done);
    pyrelith_compress_start(id, bytes.data(), static_cast<int>(bytes.size()));
}

void WebFetch::poll() {
    for (auto it = compressions.begin(); it != compressions.end();) {
        const int status = pyrelith_fetch_status(it->first);
        if (status < 0) {
            ++it;
            continue;
        }
        // A failed compression reaches the callback as an empty vector; a successful one is not
        // empty even for empty input, as the deflate stream has a header.
        const std::string body = status == 200 ? take(it->first, 0) : std::string();
        pyrelith_fetch_forget(it->first);
        auto done = std::move(it->second);
        it = compressions.erase(it);
        done(std::vector<uint8_t>(body.begin(), body.end()));
    }
    for (auto it = requests.begin(); it != requests.end();) {
        const int status = pyrelith_fetch_status(it->first);
        if (status < 0) {
            ++it;
            continue;
        }
        HttpResponse response;
        response.status = status;
        // Only 0 means no answer: a 404 is an answer and arrives with its body and headers.
        if (status == 0) {
            response.error = take(it->first, 1);
        } else {
            response.body = take(it->first, 0);
            const std::string headers = take(it->first, 2);
            std::size_t at = 0;
            while (at < headers.size()) {
                const std::size_t nameEnd = headers.find('\n', at);
                // npos is passed on as it is, since npos + 1 wraps to 0 and would search from the
                // start again.
                const std::size_t valueEnd = nameEnd == std::string::npos ? nameEnd : headers.find('\n', nameEnd + 1);
                if (valueEnd == std::string::npos) {
                    break;
                }
                response.headers.emplace_back(headers.substr(at, nameEnd - at),
                                              headers.substr(nameEnd + 1, valueEnd - nameEnd - 1));
                // For "a\nb\n" the name ends at 1 and the value at 3, so the next pair would start
                // at 4, the end.
                at = valueEnd + 1;
            }
        }
        pyrelith_fetch_forget(it->first);
        Done done = std::move(it->second);
        it = requests.erase(it);
        // The callback may send again; the map's iterator is already past this one.
        done(response);
    }
}

} // namespace engine
