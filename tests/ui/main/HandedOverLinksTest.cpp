// The handed-over links' rules: each link is opened once, in the order it
// came; links that come while one link's question is up (a nested call, as
// the question's event loop delivers a hand-over) wait for their turn and
// get it from the run under way; a text that does not parse stays pending
// without holding up the links after it; nothing is opened while logged out.

#include "ui/main/HandedOverLinks.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "engine/link/Link.h"

using namespace velodar;

namespace {

std::string FileLink(const std::string& name) { return "vel://|file|bob|\\s|" + name + "|5242880|/"; }

// Opens what parses (the program's own parser) and records the texts in
// the order they were opened; a text in `during` hands over its links while
// its own open runs, as a box's event loop would let a second start do.
struct LinkOpenRecorder {
    explicit LinkOpenRecorder(CHandedOverLinks& queue) : links(queue) {}
    CHandedOverLinks& links;
    bool loggedIn = true;
    std::vector<std::string> opened;
    std::map<std::string, std::vector<std::string>> during;

    ELinkOpen Open(const std::string& text) {
        if (!ParseLink(PrepareOutsideLink(text).c_str()))
            return ELinkOpen::NotParsed;
        opened.push_back(text);
        const auto found = during.find(text);
        if (found == during.end())
            return ELinkOpen::Done;
        // Once: the same text handed over again opens without more hand-overs.
        const std::vector<std::string> handedOver = std::move(found->second);
        during.erase(found);
        for (const std::string& later : handedOver) {
            links.Add(later);
            // The hand-over's own turn comes while this one is open.
            OpenAll();
            EXPECT_EQ(opened.back(), text) << "a later link was opened inside this one's question";
        }
        return ELinkOpen::Done;
    }
    void OpenAll() {
        links.OpenAll([this] { return loggedIn; }, [this](const std::string& text) { return Open(text); });
    }
};

} // namespace

TEST(HandedOverLinksTest, LinksComingDuringAQuestionAreOpenedAfterItOnceEachInTheOrderTheyCame) {
    struct Case {
        const char* what;
        std::vector<std::string> first;
        std::map<std::string, std::vector<std::string>> during;
        std::vector<std::string> opened;
    };
    const std::string b1 = FileLink("b_1.bin"), b2 = FileLink("b_2.bin"), b3 = FileLink("b_3.bin"),
                      b4 = FileLink("b_4.bin"), b5 = FileLink("b_5.bin");
    const Case cases[] = {
        {"one link during the first's question", {b1}, {{b1, {b5}}}, {b1, b5}},
        {"three links during the first's question", {b1}, {{b1, {b2, b3, b4}}}, {b1, b2, b3, b4}},
        {"a link during a question that itself came during one", {b1}, {{b1, {b2}}, {b2, {b3}}}, {b1, b2, b3}},
        {"links already waiting stay ahead of one handed over during a question",
         {b1, b2, b3},
         {{b1, {b4}}},
         {b1, b2, b3, b4}},
        {"the same link twice is opened twice, once for each hand-over", {b1}, {{b1, {b1}}}, {b1, b1}},
    };
    for (const Case& c : cases) {
        CHandedOverLinks links;
        LinkOpenRecorder recorder(links);
        recorder.during = c.during;
        for (const std::string& text : c.first)
            links.Add(text);
        recorder.OpenAll();
        EXPECT_EQ(recorder.opened, c.opened) << c.what;
        EXPECT_TRUE(links.Empty()) << c.what;
        EXPECT_FALSE(links.Opening()) << c.what;
        // Opened is opened: a later run (the next server list) opens none again.
        recorder.OpenAll();
        EXPECT_EQ(recorder.opened, c.opened) << c.what;
    }
}

TEST(HandedOverLinksTest, ATextThatDoesNotParseStaysPendingWithoutHoldingUpTheLinksAfterIt) {
    CHandedOverLinks links;
    LinkOpenRecorder recorder(links);
    const std::string bad = "vel://|nothing|", good = FileLink("b_5.bin");
    links.Add(bad);
    links.Add(good);
    links.Add("vel://");
    recorder.OpenAll();
    EXPECT_EQ(recorder.opened, std::vector<std::string>{good});
    EXPECT_EQ(std::vector<std::string>(links.Pending().begin(), links.Pending().end()),
              (std::vector<std::string>{bad, "vel://"}));
    // Tried again with the next run, still pending, still not in the way.
    links.Add(FileLink("b_6.bin"));
    recorder.OpenAll();
    EXPECT_EQ(recorder.opened, (std::vector<std::string>{good, FileLink("b_6.bin")}));
    EXPECT_EQ(links.Size(), 2u);
    // A login dialog closed without a login takes them with it.
    links.Clear();
    EXPECT_TRUE(links.Empty());
}

TEST(HandedOverLinksTest, LoggedOutNothingIsOpenedAndEveryLinkWaitsForTheLogin) {
    CHandedOverLinks links;
    LinkOpenRecorder recorder(links);
    recorder.loggedIn = false;
    for (const char* name : {"b_1.bin", "b_2.bin", "b_3.bin"})
        links.Add(FileLink(name));
    recorder.OpenAll();
    EXPECT_TRUE(recorder.opened.empty());
    EXPECT_EQ(links.Size(), 3u);
    // The login's server list: all of them, in order.
    recorder.loggedIn = true;
    recorder.OpenAll();
    EXPECT_EQ(recorder.opened,
              (std::vector<std::string>{FileLink("b_1.bin"), FileLink("b_2.bin"), FileLink("b_3.bin")}));

    // A connection lost in the middle: what is left waits for the next login.
    recorder.opened.clear();
    for (const char* name : {"c_1.bin", "c_2.bin", "c_3.bin"})
        links.Add(FileLink(name));
    int opens = 0;
    links.OpenAll([&] { return opens < 1; },
                  [&](const std::string& text) {
                      ++opens;
                      recorder.opened.push_back(text);
                      return ELinkOpen::Done;
                  });
    EXPECT_EQ(recorder.opened, std::vector<std::string>{FileLink("c_1.bin")});
    EXPECT_EQ(std::vector<std::string>(links.Pending().begin(), links.Pending().end()),
              (std::vector<std::string>{FileLink("c_2.bin"), FileLink("c_3.bin")}));
}
