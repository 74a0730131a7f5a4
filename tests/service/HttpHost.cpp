/*
 * Publishes a folder's files as routes of the test HTTP server. Rescan walks the folder and
 * registers one handler per regular file, and each handler opens its file again at every request.
 * Start scans before the server begins listening, so the files found then can be reached from the
 * first request.
 */
#include "service/HttpHost.h"

#include <fstream>
#include <iterator>

namespace velodar::testservice {

bool HttpHost::Start(const std::filesystem::path& folder, uint16_t port) {
    m_folder = folder;
    Rescan();
    return m_server.Start(port);
}

void HttpHost::Stop() {
    m_server.Stop();
}

size_t HttpHost::Rescan() {
    size_t count = 0;
    std::error_code ec;
    std::filesystem::recursive_directory_iterator it(m_folder, ec), end;
    // Iteration stops at the first filesystem error, so a missing folder registers nothing and
    // returns 0.
    for (; !ec && it != end; it.increment(ec)) {
        if (it->is_symlink(ec) || !it->is_regular_file(ec))
            continue;
        const std::filesystem::path file = it->path();
        const std::string route = "/" + file.lexically_relative(m_folder).generic_string();
        m_server.SetHandler(route, [file](const test::HttpRequest&) {
            test::HttpResponse response;
            std::ifstream in(file, std::ios::binary);
            // A file that is removed or unreadable since the scan gets a 404 instead of failing
            // the request.
            if (!in) {
                response.status = 404;
                response.body = "not found";
                return response;
            }
            response.body.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
            return response;
        });
        ++count;
    }
    return count;
}

} // namespace velodar::testservice
