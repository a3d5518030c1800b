// A cpp-httplib server on 127.0.0.1 for tests of web peers: routes are set
// on server() before start(); the destructor stops it and joins its thread.
// A stopped server can be started again on the same port (a peer that went
// away and came back).
#pragma once

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include <httplib.h>

namespace ovrel::test {

class LokalerServer {
 public:
  LokalerServer() = default;
  ~LokalerServer() { stoppen(); }
  LokalerServer(const LokalerServer&) = delete;
  LokalerServer& operator=(const LokalerServer&) = delete;

  httplib::Server& server() { return server_; }

  // Listens on a free port the first time, on the same port afterwards.
  void starten() {
    if (port_ == 0) {
      port_ = server_.bind_to_any_port("127.0.0.1");
    } else if (!server_.bind_to_port("127.0.0.1", port_)) {
      std::abort();
    }
    if (port_ <= 0) std::abort();
    faden_ = std::thread([this] { server_.listen_after_bind(); });
    while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }

  void stoppen() {
    if (faden_.joinable()) {
      server_.stop();
      faden_.join();
    }
  }

  int port() const { return port_; }
  std::string adresse(const std::string& pfad = "/") const {
    return "http://127.0.0.1:" + std::to_string(port_) + pfad;
  }

 private:
  httplib::Server server_;
  std::thread faden_;
  int port_ = 0;
};

}  // namespace ovrel::test
