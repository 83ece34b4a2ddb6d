// Proxies that ask who is there.

#include <fstream>

#include "qx_db/net/proxy_settings.h"

#include "tests/net/net_fixture.h"
#include "tests/scratch_folder.h"

namespace qx::net_test {
namespace {

constexpr const char* kAsk = "Proxy-Authenticate: Basic realm=\"hall\"\r\n";
constexpr const char* kAnnOpen = "Proxy-Authorization: Basic YW5uOm9wZW4=\r\n";  // ann:open

/// Answers with credentials from a list, then cancels.
struct Answers final : ICredentialPrompt {
  explicit Answers(std::initializer_list<ProxyCredentials> list) : answers(std::move(list)) {
    CQXWebUtil::SetCredentialPrompt(this);
  }
  std::uint32_t Ask(const ProxyChallenge& challenge, ProxyCredentials& credentials) override {
    challenges.push_back(challenge);
    if (challenges.size() > answers.size()) return 1223;
    credentials = answers[challenges.size() - 1];
    return kForceRetry;
  }
  std::vector<ProxyCredentials> answers;
  std::vector<ProxyChallenge> challenges;
};

class Proxy : public NetTest {
 protected:
  /// A proxy that lets ann in, and answers plain requests itself.
  LoopbackServer::Serve Asking() {
    return [this](Connection& connection) {
      for (std::string header; !(header = connection.ReadHeader()).empty();) {
        requests_.push_back(header);
        if (header.find(kAnnOpen) == header.npos) {
          connection.Write(Response("407 Who is it", kAsk));
        } else if (header.starts_with("CONNECT ")) {
          connection.Write("HTTP/1.1 200 Come in\r\n\r\n");
          const std::size_t colon = header.find(':');
          return connection.RelayTo(std::stoi(header.substr(colon + 1)));
        } else {
          connection.Write(Response("200 OK"));
        }
      }
    };
  }

  std::vector<std::string> requests_;
};

TEST_F(Proxy, IsAskedAndAnsweredForPlainAddresses) {
  LoopbackServer proxy(Asking());
  setenv("http_proxy", proxy.Host().c_str(), 1);
  Answers prompt({{"bob", "wrong"}, {"ann", "open"}});
  EXPECT_EQ(Connected("http://far.test/there"), 1);
  ASSERT_EQ(prompt.challenges.size(), 2u);
  EXPECT_EQ(prompt.challenges[0].proxy, "http://" + proxy.Host() + "/");
  EXPECT_EQ(prompt.challenges[0].address, "http://far.test/there");
  EXPECT_EQ(prompt.challenges[0].attempt, 1);
  EXPECT_EQ(prompt.challenges[1].attempt, 2);
  EXPECT_EQ(prompt.challenges[0].error, 12014u);
  EXPECT_EQ(prompt.challenges[0].flags, 7u);
  EXPECT_TRUE(messages_.empty());
  EXPECT_TRUE(requests_[0].starts_with("GET http://far.test/there HTTP/1.1\r\n"));
  EXPECT_EQ(requests_[0].find("Proxy-Authorization"), std::string::npos);
}

TEST_F(Proxy, IsAskedAndAnsweredForSecureAddresses) {
  const Identity self_signed = Issue({.name = "elsewhere.test"});
  LoopbackServer server(LoopbackServer::AnsweringSecurely(self_signed, Response("200 OK")));
  LoopbackServer proxy(Asking());
  setenv("https_proxy", ("http://" + proxy.Host()).c_str(), 1);
  Answers prompt({{"bob", "wrong"}, {"ann", "open"}});
  EXPECT_EQ(Connected("https://" + server.Host() + "/"), 1);
  EXPECT_EQ(prompt.challenges.size(), 2u);
  ASSERT_FALSE(requests_.empty());
  EXPECT_TRUE(requests_[0].starts_with("CONNECT " + server.Host() + " HTTP/1.1\r\n"));
  EXPECT_TRUE(messages_.empty());
}

TEST_F(Proxy, EndsWhenThePromptIsCancelled) {
  LoopbackServer proxy(Asking());
  setenv("all_proxy", proxy.Host().c_str(), 1);
  const std::vector<std::string> canceled{"Canceled!"};
  for (const char* address : {"http://far.test/", "https://far.test/"}) {
    messages_.clear();
    Answers prompt({ProxyCredentials{"bob", "wrong"}});
    EXPECT_EQ(Status(address), 407) << address;
    EXPECT_EQ(prompt.challenges.size(), 2u) << address;
    EXPECT_EQ(messages_, canceled) << address;
    messages_.clear();
    CQXWebUtil::SetCredentialPrompt(nullptr);
    EXPECT_EQ(Connected(address), 0) << address;
    EXPECT_EQ(messages_, canceled) << "nobody to ask: " << address;
  }
}

TEST_F(Proxy, EndsWhenTheRequestCannotBeSentAgain) {
  for (const char* address : {"http://far.test/", "https://far.test/"}) {
    messages_.clear();
    int asked = 0;
    LoopbackServer proxy([&](Connection& connection) {
      connection.ReadHeader();
      // Without a word from the second request on.
      if (asked++ == 0)
        connection.Write(Response("407 Who", std::string(kAsk) + "Connection: close\r\n"));
    });
    setenv("all_proxy", proxy.Host().c_str(), 1);
    Answers prompt({{"ann", "open"}, {"ann", "open"}});
    EXPECT_EQ(Connected(address), 0) << address;
    EXPECT_EQ(messages_, std::vector<std::string>{"Send Request Failed!"}) << address;
    EXPECT_EQ(prompt.challenges.size(), 1u) << address;
  }
}

TEST_F(Proxy, WithoutOneTheQuestionIsPutOnceAndNothingTypedIsSent) {
  std::vector<std::string> requests;
  int asks = 0;  // the answers 407 before the 200
  const LoopbackServer::Serve serve = LoopbackServer::Answering([&](const std::string& header) {
    requests.push_back(header);
    return --asks >= 0 ? Response("407 Who is it", kAsk) : Response("200 OK");
  });
  LoopbackServer server(serve);
  const std::string plain = "http://" + server.Host() + "/";
  const auto probe = [&](const std::string& address, int asked) {
    asks = asked;
    Answers prompt({{"ann", "open"}, {"ann", "open"}, {"ann", "open"}});
    const int status = Status(address);
    EXPECT_EQ(prompt.challenges.size(), 1u) << address;
    EXPECT_EQ(prompt.challenges[0].proxy, "") << address;
    return status;
  };
  EXPECT_EQ(probe(plain, 9), 407);
  EXPECT_EQ(probe(plain, 1), 200) << "asked again, it is content";
  setenv("http_proxy", "127.0.0.1:9", 1);
  setenv("no_proxy", "127.0.0.1", 1);
  EXPECT_EQ(probe(plain, 9), 407) << "this host goes without the proxy";

  const Identity self_signed = Issue({});
  LoopbackServer secure([&](Connection& to) {
    if (to.StartTls(self_signed)) serve(to);
  });
  LoopbackServer proxy(Asking());
  setenv("https_proxy", ("http://ann:open@" + proxy.Host()).c_str(), 1);
  unsetenv("no_proxy");
  EXPECT_EQ(probe("https://" + secure.Host() + "/", 9), 407) << "the server asks in the tunnel";
  EXPECT_TRUE(messages_.empty());
  for (const std::string& header : requests) {
    EXPECT_EQ(header.find("Authorization"), header.npos) << header;
  }
}

TEST_F(Proxy, CredentialsOfTheSettingAreUsedFirst) {
  LoopbackServer proxy(Asking());
  setenv("http_proxy", ("http://ann:%6fpen@" + proxy.Host()).c_str(), 1);
  Answers prompt({});
  EXPECT_EQ(Connected("http://far.test/"), 1);
  EXPECT_TRUE(prompt.challenges.empty());
  setenv("http_proxy", ("http://bob:wrong@" + proxy.Host()).c_str(), 1);
  prompt.answers = {{"ann", "open"}};
  EXPECT_EQ(Connected("http://far.test/"), 1) << "what is typed replaces them";
  ASSERT_EQ(prompt.challenges.size(), 1u);
  EXPECT_EQ(prompt.challenges[0].proxy, "http://" + proxy.Host() + "/") << "no password is shown";
}

TEST_F(Proxy, AnswersInTheServersPlaceAreItsAnswers) {
  LoopbackServer proxy(
      LoopbackServer::Answering([](const std::string&) { return Response("503 Closed"); }));
  setenv("all_proxy", proxy.Host().c_str(), 1);
  EXPECT_EQ(Status("http://far.test/"), 503);
  EXPECT_EQ(Status("https://far.test/"), 0) << "no tunnel, no answer";
  EXPECT_TRUE(messages_.empty());
}

TEST_F(Proxy, OfATunnelIsNotTakenForTheServer) {
  LoopbackServer server([](Connection& connection) { connection.WaitForEnd(); });
  LoopbackServer proxy([&](Connection& connection) {
    connection.ReadHeader();
    connection.Write("HTTP/1.1 200 Come in\r\n\r\n");
  });
  setenv("https_proxy", proxy.Host().c_str(), 1);
  EXPECT_EQ(Connected("https://far.test/"), 0) << "the 200 of the tunnel is none of the server";
}

TEST_F(Proxy, HostsGoInTheFormOfTheNet) {
  std::string request;
  LoopbackServer proxy(LoopbackServer::Answering([&](const std::string& header) {
    request = header;
    return Response("200 OK");
  }));
  setenv("http_proxy", proxy.Host().c_str(), 1);
  EXPECT_EQ(Connected("http://b\xC3\xBC"
                      "cher.test:8080/stra\xC3\x9F"
                      "e"),
            1);
  EXPECT_TRUE(request.starts_with("GET http://xn--bcher-kva.test:8080/stra%C3%9Fe HTTP/1.1"))
      << request;
}

TEST_F(Proxy, SettingsAreReadAsTheEnvironmentHasThem) {
  LoopbackServer server(
      LoopbackServer::Answering([](const std::string&) { return Response("200 OK"); }));
  LoopbackServer proxy(
      LoopbackServer::Answering([](const std::string&) { return Response("502 Bad"); }));
  const std::string address = "http://" + server.Host() + "/";
  setenv("http_proxy", proxy.Host().c_str(), 1);
  EXPECT_EQ(Status(address), 502);
  setenv("no_proxy", "127.0.0.1", 1);
  EXPECT_EQ(Status(address), 200) << "this host goes without";
  unsetenv("no_proxy");
  setenv("http_proxy", "", 1);
  setenv("HTTP_PROXY", proxy.Host().c_str(), 1);
  EXPECT_EQ(Status(address), 200) << "capitals do not count for plain addresses";
  unsetenv("HTTP_PROXY");
  setenv("http_proxy", "http://user:secret@host:notaport", 1);
  const Result<int> status = CQXWebUtil::Probe(CString::FromUtf8(address));
  ASSERT_FALSE(status);
  EXPECT_EQ(status.Error().Line(),
            "http_proxy: is no address of a proxy; set it as http://host:port");
}

TEST_F(Proxy, InternetSettingsNameOneForSchemesAndHosts) {
  const struct {
    const char* settings;
    const char* address;
    const char* expected;
  } kCases[] = {
      {"", "http://far.test/", ""},
      {"ProxyServer = gate:8080", "http://far.test/", ""},
      {"ProxyEnable = 0\nProxyServer = gate:8080", "http://far.test/", ""},
      {"ProxyEnable = on\nProxyServer = gate:8080", "http://far.test/", ""},
      {"ProxyEnable = 1", "http://far.test/", ""},
      {"ProxyEnable = 1\nProxyServer = gate:8080", "http://far.test/", "http://gate:8080/"},
      {"ProxyEnable = 1\nProxyServer = gate:8080", "https://far.test/", "http://gate:8080/"},
      {"ProxyEnable = 1\nProxyServer = https://gate:8080", "http://far.test/",
       "https://gate:8080/"},
      {"ProxyEnable = 1\nProxyServer = HTTP=one:1; https=two:2", "http://far.test/",
       "http://one:1/"},
      {"ProxyEnable = 1\nProxyServer = http=one:1;https=two:2", "https://far.test/",
       "http://two:2/"},
      {"ProxyEnable = 1\nProxyServer = ftp=one:1;http=two:2", "https://far.test/", ""},
      {"ProxyEnable = 1\nProxyServer = http=one:1;socks=two:2", "http://far.test/",
       "http://one:1/"},
      {"ProxyEnable = 1\nProxyServer = socks=two:2;http=one:1", "https://far.test/",
       "socks4://two:2/"},
      {"ProxyEnable = 1\nProxyServer = gate:port", "http://far.test/", "refused"},
  };
  const std::string key = "[Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings]\n";
  const ScratchFolder folder;
  const SettingsFileRegistry registry(folder.Path("user.ini"));
  const InternetSettingsProxies settings(registry);
  const auto proxy_for = [&](const std::string& lines, const char* address) {
    std::ofstream(folder.Path("user.ini")) << key << lines << '\n';
    const Result<ProxySetting> proxy = settings.For(*ReadWebAddress(address));
    return proxy ? proxy->url : "refused";
  };
  for (const auto& test : kCases) {
    EXPECT_EQ(proxy_for(test.settings, test.address), test.expected)
        << test.settings << " for " << test.address;
  }
  const std::tuple<const char*, const char*, bool> kWithout[] = {
      {"far.test", "http://FAR.test/", true},
      {"far.test", "http://very.far.test/", false},
      {"*.test", "http://very.far.test/", true},
      {"*.test", "http://far.test.org/", false},
      {"10.*.7", "http://10.1.2.7/", true},
      {"*", "https://far.test/", true},
      {"<local>", "http://intranet/", true},
      {"<local>", "http://far.test/", false},
      {"<local>", "http://[::1]/", false},
      {"near.test; <LOCAL> far.test", "http://far.test/", true},
      {"far.test:81", "http://far.test:81/", true},
      {"far.test:80", "http://far.test/", true},
      {"far.test:81", "http://far.test/", false},
      {"https://far.test", "http://far.test/", false},
      {"https://far.test", "https://far.test/", true},
  };
  for (const auto& [override, address, without] : kWithout) {
    const std::string lines =
        "ProxyEnable = 1\nProxyServer = gate:80\nProxyOverride = " + std::string(override);
    EXPECT_EQ(proxy_for(lines, address).empty(), without) << override << " for " << address;
  }
}

TEST_F(Proxy, BehindTlsIsForgivenNothing) {
  const Identity self_signed = Issue({});
  std::atomic<bool> asked = false;
  LoopbackServer proxy([&](Connection& connection) {
    if (connection.StartTls(self_signed) && !connection.ReadHeader().empty()) asked = true;
  });
  setenv("all_proxy", ("https://" + proxy.Host()).c_str(), 1);
  EXPECT_EQ(Connected("https://far.test/"), 0);
  EXPECT_EQ(Connected("http://far.test/"), 0);
  EXPECT_FALSE(asked);
}

TEST_F(Proxy, BehindTlsIsJudgedByTheAuthoritiesGiven) {
  const ScratchFolder folder;
  const Identity authority = Issue({.name = "Own", .authority = true});
  const Identity identity = Issue({.issuer = &authority});
  LoopbackServer proxy(LoopbackServer::AnsweringSecurely(identity, Response("200 OK")));
  setenv("http_proxy", ("https://" + proxy.Host()).c_str(), 1);
  EXPECT_EQ(Connected("http://far.test/"), 0);
  std::ofstream(folder.Path("own.pem")) << Pem(authority);
  ProbeOptions options = CQXWebUtil::Options();
  options.authorities_file = folder.Path("own.pem");
  CQXWebUtil::SetOptions(options);
  EXPECT_EQ(Connected("http://far.test/"), 1);
}

}  // namespace
}  // namespace qx::net_test
