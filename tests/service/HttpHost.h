#pragma once
// The web host: serves the files of one folder over HTTP on 127.0.0.1,
// "/a/b.txt" for <folder>/a/b.txt, read at each request (so a test may
// change a file between requests). Only files found by the last scan are
// served, never anything outside the folder; symbolic links are skipped.
// Built on the tests' HTTP server, which a test may also reach directly to
// add routes or misbehaving answers. Thread-safe as that server is.

#include "support/HttpTestServer.h"

#include <filesystem>
#include <string>

namespace velodar::testservice {

class HttpHost {
public:
    bool Start(const std::filesystem::path& folder, uint16_t port = 0);
    void Stop();
    uint16_t Port() const { return m_server.Port(); }
    std::string Url(const std::string& path) const { return m_server.Url(path); }

    // Registers every regular file now in the folder; returns their number.
    size_t Rescan();
    test::HttpTestServer& Server() { return m_server; }

private:
    std::filesystem::path m_folder;
    test::HttpTestServer m_server;
};

} // namespace velodar::testservice
