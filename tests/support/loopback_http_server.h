#pragma once

#include <Poco/Net/HTTPRequestHandler.h>
#include <Poco/Net/HTTPRequestHandlerFactory.h>
#include <Poco/Net/HTTPServer.h>
#include <Poco/Net/HTTPServerParams.h>
#include <Poco/Net/HTTPServerRequest.h>
#include <Poco/Net/HTTPServerResponse.h>
#include <Poco/Net/ServerSocket.h>
#include <Poco/Net/SocketAddress.h>
#include <Poco/URI.h>

#include <chrono>
#include <condition_variable>
#include <ostream>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace mqtest {

// An HTTP server on 127.0.0.1 with a free port: answers each path with the response set for it
// (404 otherwise) and records every request target (path and query, as sent).
class LoopbackHttpServer {
public:
    struct Response {
        int status = 200;
        std::string body;
        std::string contentType = "text/xml";
        // Sent in chunks, without a length up front.
        bool chunked = false;
    };

    LoopbackHttpServer() {
        Poco::Net::ServerSocket socket(Poco::Net::SocketAddress("127.0.0.1", 0));
        port_ = socket.address().port();
        Poco::Net::HTTPServerParams::Ptr params = new Poco::Net::HTTPServerParams();
        params->setKeepAlive(false);
        server_.reset(new Poco::Net::HTTPServer(new Factory(*this), socket, params));
        server_->start();
    }
    ~LoopbackHttpServer() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stopping_ = true;
        }
        cv_.notify_all();
        server_->stopAll(true);
    }

    int Port() const { return port_; }
    std::string Base() const { return "http://127.0.0.1:" + std::to_string(port_); }

    void Set(const std::string& path, int status, const std::string& body, bool chunked = false) {
        std::lock_guard<std::mutex> lock(mutex_);
        responses_[path] = Response{status, body, "text/xml", chunked};
    }
    // Requests whose target contains the text get this status (0: no such rule).
    void FailWhenTargetHas(const std::string& text, int status) {
        std::lock_guard<std::mutex> lock(mutex_);
        failText_ = text;
        failStatus_ = status;
    }
    // Requests for the path get no answer at all until the server goes away.
    void Stall(const std::string& path) {
        std::lock_guard<std::mutex> lock(mutex_);
        stalled_.insert(path);
    }
    // Requests for the path get a 200 answer whose body never ends until the server goes away:
    // a chunk of blanks every 100 ms, so that no client's time-out for a slow transfer ends it.
    void Trickle(const std::string& path) {
        std::lock_guard<std::mutex> lock(mutex_);
        trickled_.insert(path);
    }
    void Remove(const std::string& path) {
        std::lock_guard<std::mutex> lock(mutex_);
        responses_.erase(path);
    }
    std::vector<std::string> Requests() {
        std::lock_guard<std::mutex> lock(mutex_);
        return requests_;
    }
    // Requests whose path (without query) is the given one.
    std::vector<std::string> RequestsTo(const std::string& path) {
        std::vector<std::string> out;
        for (const std::string& r : Requests())
            if (Poco::URI(r).getPath() == path) out.push_back(r);
        return out;
    }
    void Clear() {
        std::lock_guard<std::mutex> lock(mutex_);
        requests_.clear();
    }
    // Waits (bounded) until at least n requests arrived.
    bool WaitForRequests(std::size_t n, int seconds = 30) {
        std::unique_lock<std::mutex> lock(mutex_);
        return cv_.wait_for(lock, std::chrono::seconds(seconds), [&] { return requests_.size() >= n; });
    }

private:
    class Handler : public Poco::Net::HTTPRequestHandler {
    public:
        explicit Handler(LoopbackHttpServer& s) : server(s) {}
        void handleRequest(Poco::Net::HTTPServerRequest& request, Poco::Net::HTTPServerResponse& response) override {
            Response r{404, "not found", "text/plain", false};
            {
                // Recorded before the answer, so that a client that has its answer finds it.
                std::lock_guard<std::mutex> lock(server.mutex_);
                server.requests_.push_back(request.getURI());
                server.cv_.notify_all();
                auto it = server.responses_.find(Poco::URI(request.getURI()).getPath());
                if (it != server.responses_.end()) r = it->second;
                if (server.failStatus_ && request.getURI().find(server.failText_) != std::string::npos)
                    r = Response{server.failStatus_, "", "text/plain", false};
            }
            {
                std::unique_lock<std::mutex> lock(server.mutex_);
                if (server.stalled_.count(Poco::URI(request.getURI()).getPath())) {
                    server.cv_.wait(lock, [&] { return server.stopping_; });
                    return;
                }
                if (server.trickled_.count(Poco::URI(request.getURI()).getPath())) {
                    lock.unlock();
                    response.setChunkedTransferEncoding(true);
                    std::ostream& out = response.send();
                    lock.lock();
                    while (!server.cv_.wait_for(lock, std::chrono::milliseconds(100), [&] { return server.stopping_; })) {
                        lock.unlock();
                        out << std::string(256, ' ') << std::flush;
                        lock.lock();
                        if (!out) return;
                    }
                    return;
                }
            }
            response.setStatus(static_cast<Poco::Net::HTTPResponse::HTTPStatus>(r.status));
            response.setContentType(r.contentType);
            if (r.chunked)
                response.setChunkedTransferEncoding(true);
            else
                response.setContentLength(static_cast<std::streamsize>(r.body.size()));
            response.send() << r.body;
        }

    private:
        LoopbackHttpServer& server;
    };

    class Factory : public Poco::Net::HTTPRequestHandlerFactory {
    public:
        explicit Factory(LoopbackHttpServer& s) : server(s) {}
        Poco::Net::HTTPRequestHandler* createRequestHandler(const Poco::Net::HTTPServerRequest&) override {
            return new Handler(server);
        }

    private:
        LoopbackHttpServer& server;
    };

    int port_ = 0;
    std::unique_ptr<Poco::Net::HTTPServer> server_;
    std::mutex mutex_;
    std::condition_variable cv_;
    std::map<std::string, Response> responses_;
    std::vector<std::string> requests_;
    std::string failText_;
    int failStatus_ = 0;
    std::set<std::string> stalled_;
    std::set<std::string> trickled_;
    bool stopping_ = false;
};

} // namespace mqtest
