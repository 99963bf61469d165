#pragma once

#include <cstddef>
#include <string>

namespace v {

// What one GET brought back.
struct HttpResponse {
    // The HTTP status code; 0 when no answer came.
    int status = 0;
    // The body, when it was asked for and the request succeeded.
    std::string body;
    // The body was longer than allowed; nothing of it is kept.
    bool tooLarge = false;
};

// True when the HTTP library (libcurl) can be loaded; without it every request fails at once.
bool IsHttpAvailable();

// A GET through JUCE's web stream with the connection time-out in milliseconds (0: the library's
// own). With readBody, at most maxBody bytes of body are read and a longer one fails with
// tooLarge set. True when the answer came whole, whatever its status; false on a failure or
// after AbortHttpRequests.
bool HttpGet(const std::string& url, int connectTimeoutMs, bool readBody, std::size_t maxBody,
             HttpResponse& response);

// Ends the requests in flight within moments and fails every later one: the process is exiting.
// Waits at most waitMs for the running requests to return.
void AbortHttpRequests(int waitMs = 1000);

} // namespace v
