// The CalDAV side against a real Radicale, and against hostile answers.
#include "sync/CalDavClient.h"
#include "tests/sync/CannedServer.h"
#include "tests/sync/RadicaleServer.h"

#include <chrono>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>

using namespace CalDav;

namespace
{
std::string Todo(const std::string& uid, const std::string& summary)
{
    return "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//test//EN\r\nBEGIN:VTODO\r\nUID:" + uid +
           "\r\nDTSTAMP:20260101T000000Z\r\nSUMMARY:" + summary + "\r\nEND:VTODO\r\nEND:VCALENDAR\r\n";
}

std::string Event(const std::string& uid)
{
    return "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//test//EN\r\nBEGIN:VEVENT\r\nUID:" + uid +
           "\r\nDTSTAMP:20260101T000000Z\r\nDTSTART:20260102T100000Z\r\nSUMMARY:meeting\r\nEND:VEVENT\r\n"
           "END:VCALENDAR\r\n";
}

class CalDavRadicale : public testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(m_server.Start()) << "Radicale did not start"; }
    Account Alice(const std::string& name = "tasks") const
    {
        return {m_server.CollectionUrl(name), RadicaleServer::User(), RadicaleServer::Password(), false};
    }
    RadicaleServer m_server;
};
}

TEST_F(CalDavRadicale, OpenMakesATasksOnlyCollectionOnce)
{
    Client first(Alice());
    ASSERT_TRUE(first.Open()) << first.Error();
    EXPECT_TRUE(first.Created());
    EXPECT_TRUE(first.SupportsSyncCollection());

    std::ifstream props(m_server.Folder() + "/collections/collection-root/alice/tasks/.Radicale.props");
    std::stringstream text;
    text << props.rdbuf();
    EXPECT_NE(text.str().find("VTODO"), std::string::npos) << text.str();
    EXPECT_EQ(text.str().find("VEVENT"), std::string::npos) << text.str();

    Client second(Alice());
    ASSERT_TRUE(second.Open()) << second.Error();
    EXPECT_FALSE(second.Created());
    Client noCreate(Alice("other"));
    EXPECT_FALSE(noCreate.Open(false));
}

TEST_F(CalDavRadicale, RefusesWhatIsNoTaskCalendarAndWrongPasswords)
{
    Account home = Alice();
    home.url = m_server.BaseUrl() + "/alice/";
    Client principal(home);
    EXPECT_FALSE(principal.Open(false));
    EXPECT_EQ(principal.Error(), "the server address names no calendar");

    Account wrong = Alice();
    wrong.password = "not the password";
    Client refused(wrong);
    EXPECT_FALSE(refused.Open());
    EXPECT_NE(refused.Error().find("refused the user name or password"), std::string::npos) << refused.Error();
    EXPECT_EQ(refused.Error().find("not the password"), std::string::npos);
}

TEST_F(CalDavRadicale, WritesHonourTheServersCopy)
{
    Client client(Alice());
    ASSERT_TRUE(client.Open());
    std::string href = client.HrefFor("a b@c");
    std::string etag, etag2, stale;
    ASSERT_EQ(client.Create(href, Todo("a b@c", "one"), etag), WriteResult::Ok) << client.Error();
    EXPECT_FALSE(etag.empty());
    EXPECT_EQ(client.Create(href, Todo("a b@c", "again"), stale), WriteResult::Conflict);

    ASSERT_EQ(client.Update(href, Todo("a b@c", "two"), etag, etag2), WriteResult::Ok) << client.Error();
    EXPECT_NE(etag, etag2);
    EXPECT_EQ(client.Update(href, Todo("a b@c", "lost"), etag, stale), WriteResult::Conflict);
    EXPECT_EQ(client.Remove(href, etag), WriteResult::Conflict);

    std::vector<Resource> got;
    ASSERT_TRUE(client.Fetch({href}, got));
    ASSERT_EQ(got.size(), 1u);
    EXPECT_NE(got[0].data.find("SUMMARY:two"), std::string::npos);
    EXPECT_EQ(got[0].etag, etag2);

    EXPECT_EQ(client.Remove(href, etag2), WriteResult::Ok);
    EXPECT_EQ(client.Remove(href, etag2), WriteResult::Gone);
    EXPECT_EQ(client.Update(client.HrefFor("nobody"), Todo("nobody", "x"), etag2, stale), WriteResult::Conflict);
}

TEST_F(CalDavRadicale, ChangesSinceATokenListOnlyWhatChanged)
{
    Client client(Alice());
    ASSERT_TRUE(client.Open());
    std::string e1, e2, e3;
    ASSERT_EQ(client.Create(client.HrefFor("one"), Todo("one", "1"), e1), WriteResult::Ok);
    ASSERT_EQ(client.Create(client.HrefFor("two"), Todo("two", "2"), e2), WriteResult::Ok);

    std::vector<Member> changed;
    std::vector<std::string> removed;
    std::string token;
    ASSERT_EQ(client.Changes("", changed, removed, token), ChangesResult::Ok) << client.Error();
    EXPECT_EQ(changed.size(), 2u);
    EXPECT_TRUE(removed.empty());

    std::string after;
    ASSERT_EQ(client.Changes(token, changed, removed, after), ChangesResult::Ok);
    EXPECT_TRUE(changed.empty());
    EXPECT_EQ(after, token);

    ASSERT_EQ(client.Update(client.HrefFor("one"), Todo("one", "1b"), e1, e3), WriteResult::Ok);
    ASSERT_EQ(client.Remove(client.HrefFor("two"), e2), WriteResult::Ok);
    ASSERT_EQ(client.Changes(token, changed, removed, after), ChangesResult::Ok);
    ASSERT_EQ(changed.size(), 1u);
    EXPECT_EQ(changed[0].href, client.HrefFor("one"));
    EXPECT_EQ(changed[0].etag, e3);
    ASSERT_EQ(removed.size(), 1u);
    EXPECT_EQ(removed[0], client.HrefFor("two"));

    EXPECT_EQ(client.Changes("http://radicale.org/ns/sync/0000", changed, removed, after),
              ChangesResult::TokenInvalid);
}

TEST_F(CalDavRadicale, ListingAndFetchingSkipEventsAndWorkInBatches)
{
    Limits limits;
    limits.fetchBatch = 20;
    Client client(Alice(), limits);
    ASSERT_TRUE(client.Open());
    std::string etag;
    ASSERT_EQ(client.Create(client.HrefFor("meeting"), Event("meeting"), etag), WriteResult::Ok) << client.Error();
    std::vector<std::string> hrefs;
    const int count = 30;
    for (int i = 0; i < count; ++i)
    {
        std::string uid = "todo-" + std::to_string(i);
        ASSERT_EQ(client.Create(client.HrefFor(uid), Todo(uid, uid), etag), WriteResult::Ok);
        hrefs.push_back(client.HrefFor(uid));
    }
    std::vector<Member> members;
    ASSERT_TRUE(client.ListTodos(members)) << client.Error();
    EXPECT_EQ(members.size(), size_t(count));
    for (const Member& m : members)
        EXPECT_NE(m.href, client.HrefFor("meeting"));

    hrefs.push_back("http://elsewhere.example/alice/tasks/x.ics");
    hrefs.push_back("/alice/other/x.ics");
    hrefs.push_back(client.HrefFor("never-made"));
    size_t before = client.RequestCount();
    std::vector<Resource> got;
    ASSERT_TRUE(client.Fetch(hrefs, got)) << client.Error();
    EXPECT_EQ(got.size(), size_t(count));
    EXPECT_EQ(client.RequestCount() - before, 2u);
    EXPECT_EQ(client.IgnoredHrefs(), 2u);
}

TEST(CalDavSecurity, PlainHttpOnlyToLoopbackUnlessAllowed)
{
    Client remote({"http://tasks.example.org/dav/", "u", "secret", false});
    EXPECT_FALSE(remote.Open());
    EXPECT_NE(remote.Error().find("unencrypted connection (http) refused"), std::string::npos) << remote.Error();
    EXPECT_EQ(remote.RequestCount(), 0u);

    HttpSession allowed({"http://tasks.example.org/dav/", "u", "secret", true});
    EXPECT_EQ(allowed.UrlProblem(), "");
    for (const char* loopback : {"http://127.0.0.1:1/x/", "http://localhost:1/x/", "http://[::1]:1/x/"})
        EXPECT_EQ(HttpSession({loopback, "u", "p", false}).UrlProblem(), "") << loopback;
    EXPECT_NE(HttpSession({"http://127.0.0.1.evil.example/x/", "u", "p", false}).UrlProblem(), "");
    EXPECT_NE(HttpSession({"https://u:secret@tasks.example.org/x/", "u", "p", false}).UrlProblem(), "");
    EXPECT_NE(HttpSession({"ftp://tasks.example.org/x/", "u", "p", false}).UrlProblem(), "");
    EXPECT_NE(HttpSession({"", "u", "p", false}).UrlProblem(), "");
}

TEST(CalDavSecurity, OnlyHrefsUnderTheCollectionResolve)
{
    HttpSession session({"https://dav.example.org:8443/cal/tasks", "u", "p", false});
    std::string url;
    EXPECT_TRUE(session.ResolveMember("/cal/tasks/a.ics", url));
    EXPECT_EQ(url, "https://dav.example.org:8443/cal/tasks/a.ics");
    EXPECT_TRUE(session.ResolveMember("b.ics", url));
    EXPECT_EQ(url, "https://dav.example.org:8443/cal/tasks/b.ics");
    EXPECT_TRUE(session.ResolveMember("https://DAV.example.org:8443/cal/tasks/c.ics", url));
    for (const char* href : {"https://dav.example.org/cal/tasks/a.ics", "http://dav.example.org:8443/cal/tasks/a.ics",
                             "https://evil.example:8443/cal/tasks/a.ics", "/cal/other/a.ics", "/cal/tasks/../x/a.ics",
                             "//evil.example/cal/tasks/a.ics", "https://u@dav.example.org:8443/cal/tasks/a.ics"})
        EXPECT_FALSE(session.ResolveMember(href, url)) << href << " -> " << url;
}

namespace
{
const char* const kCollection = "<?xml version=\"1.0\"?><multistatus xmlns=\"DAV:\" "
                                "xmlns:C=\"urn:ietf:params:xml:ns:caldav\"><response><href>/c/</href>"
                                "<propstat><prop><resourcetype><collection/><C:calendar/></resourcetype>"
                                "<sync-token>t1</sync-token></prop><status>HTTP/1.1 200 OK</status></propstat>"
                                "</response></multistatus>";

/// Answers PROPFIND as a good collection and everything else with `report`.
CannedServer::Handler CollectionThen(CannedServer::Answer report)
{
    return [report](const std::string& method, const std::string&) {
        if (method == "PROPFIND")
            return CannedServer::Answer{CannedServer::Http(207, kCollection)};
        return report;
    };
}

std::string ChangesError(CannedServer& server, Limits limits = {})
{
    Client client({server.Url("/c/"), "u", "p", false}, limits);
    EXPECT_TRUE(client.Open()) << client.Error();
    std::vector<Member> changed;
    std::vector<std::string> removed;
    std::string token;
    EXPECT_EQ(client.Changes("", changed, removed, token), ChangesResult::Failed);
    return client.Error();
}
}

TEST(CalDavHostile, BrokenAnswersFailWithAReason)
{
    CannedServer notXml(CollectionThen({CannedServer::Http(207, "<html><body>hello")}));
    EXPECT_EQ(ChangesError(notXml), "the server's answer is not XML");

    std::string truncated = CannedServer::Http(207, kCollection);
    truncated.resize(truncated.size() - 40);
    CannedServer cut(CollectionThen({truncated, false, true}));
    EXPECT_FALSE(ChangesError(cut).empty());

    CannedServer other(CollectionThen({CannedServer::Http(207, "<?xml version=\"1.0\"?><a:multistatus xmlns:a=\"x:\"/>")}));
    EXPECT_EQ(ChangesError(other), "the server's answer is not a WebDAV multistatus");

    std::string entities = "<?xml version=\"1.0\"?><!DOCTYPE m [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;"
                           "&a;&a;&a;&a;&a;&a;\"><!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;\">]><multistatus "
                           "xmlns=\"DAV:\"><sync-token>&c;</sync-token></multistatus>";
    CannedServer expand(CollectionThen({CannedServer::Http(207, entities)}));
    Client client({expand.Url("/c/"), "u", "p", false});
    ASSERT_TRUE(client.Open());
    std::vector<Member> changed;
    std::vector<std::string> removed;
    std::string token;
    client.Changes("", changed, removed, token);
    EXPECT_LT(token.size(), 1000u);
}

TEST(CalDavHostile, HugeAndHangingAnswersEndInBoundedTime)
{
    Limits limits;
    limits.maxBody = 1 << 20;
    CannedServer huge(CollectionThen({CannedServer::Http(207, std::string(4 << 20, 'x'))}));
    EXPECT_EQ(ChangesError(huge, limits), "the server's answer is too large");

    limits.requestSeconds = 2;
    CannedServer hang(CollectionThen({std::string(), true}));
    auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(ChangesError(hang, limits).empty());
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
}

TEST(CalDavHostile, HrefsLeavingTheServerAreNeverFollowed)
{
    std::string answer = "<?xml version=\"1.0\"?><multistatus xmlns=\"DAV:\"><sync-token>t2</sync-token>"
                         "<response><href>http://evil.example/c/x.ics</href><propstat><prop><getetag>\"1\""
                         "</getetag></prop><status>HTTP/1.1 200 OK</status></propstat></response>"
                         "<response><href>/elsewhere/y.ics</href><propstat><prop><getetag>\"1\"</getetag></prop>"
                         "<status>HTTP/1.1 200 OK</status></propstat></response>"
                         "<response><href>/c/z.ics</href><propstat><prop><getetag>\"3\"</getetag></prop>"
                         "<status>HTTP/1.1 200 OK</status></propstat></response></multistatus>";
    CannedServer server(CollectionThen({CannedServer::Http(207, answer)}));
    Client client({server.Url("/c/"), "u", "p", false});
    ASSERT_TRUE(client.Open());
    std::vector<Member> changed;
    std::vector<std::string> removed;
    std::string token;
    ASSERT_EQ(client.Changes("", changed, removed, token), ChangesResult::Ok);
    ASSERT_EQ(changed.size(), 1u);
    EXPECT_EQ(changed[0].href, "/c/z.ics");
    EXPECT_EQ(changed[0].etag, "\"3\"");
    EXPECT_EQ(client.IgnoredHrefs(), 2u);
}

TEST(CalDavHostile, SyncCollectionIsUsedOnlyWhereTheCollectionOffersIt)
{
    auto collection = [](const std::string& reports) {
        return "<?xml version=\"1.0\"?><multistatus xmlns=\"DAV:\" xmlns:C=\"urn:ietf:params:xml:ns:caldav\">"
               "<response><href>/c/</href><propstat><prop><resourcetype><collection/><C:calendar/></resourcetype>"
               "<supported-report-set>" +
               reports +
               "</supported-report-set></prop><status>HTTP/1.1 200 OK</status></propstat></response>"
               "</multistatus>";
    };
    const std::string multiget = "<supported-report><report><C:calendar-multiget/></report></supported-report>";
    const std::string sync = "<supported-report><report><sync-collection/></report></supported-report>";
    for (const auto& [reports, offered] :
         {std::make_pair(multiget, false), std::make_pair(multiget + sync, true),
          std::make_pair(std::string("<sync-collection/>"), false)})
    {
        CannedServer server([answer = collection(reports)](const std::string&, const std::string&) {
            return CannedServer::Answer{CannedServer::Http(207, answer)};
        });
        Client client({server.Url("/c/"), "u", "p", false});
        ASSERT_TRUE(client.Open()) << client.Error();
        EXPECT_EQ(client.SupportsSyncCollection(), offered) << reports;
        EXPECT_EQ(server.Requests(), 1);
    }
}
