#include "service/StandInPages.h"

#include <string>

#include "service/HttpHost.h"

namespace velodar::testservice {
namespace {

test::HttpResponse Page(const std::string& title, const std::string& body) {
    // title and body go into the markup as they are, so callers must pass text that is already
    // valid HTML.
    test::HttpResponse response = test::HttpResponse::Of(
        200, "<!DOCTYPE html>\n<html lang=\"ko\"><head><meta charset=\"utf-8\"><title>" + title +
                 "</title><style>body{font-family:sans-serif;margin:24px;color:#223;}"
                 "h1{font-size:20px;color:#235;}p{font-size:13px;line-height:1.6;}</style></head><body>" +
                 body + "</body></html>\n");
    response.headers.push_back({"Content-Type", "text/html; charset=utf-8"});
    // A page of the moment, never one from a cache.
    response.headers.push_back({"Cache-Control", "no-store"});
    return response;
}

test::HttpResponse HomePage() {
    return Page("벨로다 홈",
                "<h1>벨로다에 오신 것을 환영합니다</h1>"
                "<p>이 컴퓨터에서 돌아가는 시험용 서비스의 홈페이지입니다.</p>"
                "<p>[서버 연결]을 누르고 안내된 아이디와 패스워드로 로그인하면 내 서버가 시작되고, "
                "서버 리스트와 파일 검색, 서버 탐색을 쓸 수 있습니다.</p>");
}

test::HttpResponse LoginResultPage(const test::HttpRequest& request) {
    if (request.method != "POST")
        return HomePage();
    return Page("벨로다 로그인",
                "<h1>로그인되었습니다</h1>"
                "<p>웹 서비스를 이용하실 수 있습니다. 즐거운 파일 공유 되세요.</p>");
}

bool InFolder(const std::filesystem::path& folder, const char* name) {
    // The error_code overload turns a missing or unreadable folder into "no file" instead of an
    // exception; an empty folder path gives false at once, so every route then gets its page.
    std::error_code ec;
    return !folder.empty() && std::filesystem::is_regular_file(folder / name, ec);
}

} // namespace

void AddStandInPages(HttpHost& host, const std::filesystem::path& folder) {
    host.Server().SetHandler("/", [](const test::HttpRequest&) { return HomePage(); });
    if (!InFolder(folder, "home.php"))
        host.Server().SetHandler("/home.php", [](const test::HttpRequest&) { return HomePage(); });
    if (!InFolder(folder, "loginProc.php"))
        host.Server().SetHandler("/loginProc.php", LoginResultPage);
}

} // namespace velodar::testservice
