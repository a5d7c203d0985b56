// Choosing a transfer's proxy from its own proxy text and the proxy settings, and the wildcard
// masks of the skip list.
#include <gtest/gtest.h>

#include <string>

#include "store/setting_ids.h"
#include "url/proxy_select.h"
#include "url/wildcard_mask.h"

namespace tellweir {
namespace {

CUrlAddress Target(ProtocolId protocol, std::string host) {
    CUrlAddress address;
    address.protocol = protocol;
    address.host = std::move(host);
    address.port = DefaultPort(protocol);
    return address;
}

// Proxies for all three protocols enabled; no skip rules.
CPropertySet ProxySettings() {
    CPropertySet settings;
    settings.SetString(setting::kProxyHttp, "http://web.proxy.test:3128");
    settings.SetInt(setting::kProxyHttpEnabled, 1);
    settings.SetString(setting::kProxyHttps, "http://User:Secret@secure.proxy.test");
    settings.SetInt(setting::kProxyHttpsEnabled, 1);
    settings.SetString(setting::kProxyFtp, "ftp://ftp.proxy.test:2121");
    settings.SetInt(setting::kProxyFtpEnabled, 1);
    return settings;
}

std::string Select(const CUrlAddress& target, const CPropertySet& settings,
                   std::string_view own = {}) {
    CPropertySet request;
    request.SetString(kRequestProxyUrl, own);
    return SelectProxy(request, target, settings);
}

TEST(UrlProxySelect, ProxyByTheTargetsProtocol) {
    const CPropertySet settings = ProxySettings();
    EXPECT_EQ(Select(Target(ProtocolId::Http, "www.site.test"), settings),
              "http://web.proxy.test:3128");
    // An HTTP proxy for an HTTPS target tunnels; its port stays the one it had.
    EXPECT_EQ(Select(Target(ProtocolId::Https, "www.site.test"), settings),
              "https://user:Secret@secure.proxy.test:80");
    EXPECT_EQ(Select(Target(ProtocolId::Ftp, "ftp.site.test"), settings),
              "ftp://ftp.proxy.test:2121");
    EXPECT_EQ(Select(Target(ProtocolId::Mailto, "site.test"), settings), "");

    CPropertySet disabled = settings;
    disabled.SetInt(setting::kProxyHttpEnabled, 0);
    EXPECT_EQ(Select(Target(ProtocolId::Http, "www.site.test"), disabled), "");

    CPropertySet ftpForHttps = settings;
    ftpForHttps.SetString(setting::kProxyHttps, "ftp://ftp.proxy.test");
    EXPECT_EQ(Select(Target(ProtocolId::Https, "www.site.test"), ftpForHttps), "");

    // Strict parsing: a proxy written without scheme means a direct connection.
    CPropertySet noScheme = settings;
    noScheme.SetString(setting::kProxyHttp, "web.proxy.test:3128");
    EXPECT_EQ(Select(Target(ProtocolId::Http, "www.site.test"), noScheme), "");
    noScheme.SetString(setting::kProxyHttp, "No");
    EXPECT_EQ(Select(Target(ProtocolId::Http, "www.site.test"), noScheme), "");
}

TEST(UrlProxySelect, SkipRules) {
    CPropertySet settings = ProxySettings();
    settings.SetInt(setting::kProxySkipLocalEnabled, 1);
    settings.SetInt(setting::kProxySkipListEnabled, 1);
    settings.SetString(setting::kProxySkipList, "*.site.test;intranet;[a-c]?.lan");
    struct Case {
        std::string host;
        bool proxied;
    };
    const Case cases[] = {
        {"www.site.test", false},
        {"INTRANET", false},
        {"b7.lan", false},
        {"d7.lan", true},
        {"site.test", true},
        {"other.test", true},
        {"printer", false},
        {"printer.", false},  // local: no dot, or only a final one
        {"printer.x", true},
        // This machine, whatever the spelling: loopback addresses and localhost names.
        {"127.0.0.1", false},
        {"127.1", false},
        {"127.255.255.254", false},
        {"128.0.0.1", true},
        {"10.0.0.1", true},
        {"localhost", false},
        {"LocalHost.", false},
        {"app.localhost", false},
        {"localhost.other.test", true},
        {"mylocalhost.test", true},
        {"[::1]", false},
        {"[0:0:0:0:0:0:0:1]", false},
        {"[::ffff:127.0.0.1]", false},
        {"[::ffff:10.0.0.1]", true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Select(Target(ProtocolId::Http, c.host), settings).empty(), !c.proxied) << c.host;
    }

    settings.SetString(setting::kProxySkipList, "a.test,b.test");  // one mask
    EXPECT_FALSE(Select(Target(ProtocolId::Http, "a.test"), settings).empty());
    EXPECT_FALSE(Select(Target(ProtocolId::Http, "b.test"), settings).empty());

    settings.SetInt(setting::kProxySkipListEnabled, 0);
    settings.SetInt(setting::kProxySkipLocalEnabled, 0);
    settings.SetString(setting::kProxySkipList, "*");
    EXPECT_EQ(Select(Target(ProtocolId::Http, "printer"), settings), "http://web.proxy.test:3128");
}

TEST(UrlProxySelect, TheTransfersOwnProxyOverridesTheSettings) {
    CPropertySet settings = ProxySettings();
    settings.SetInt(setting::kProxySkipLocalEnabled, 1);
    const CUrlAddress local = Target(ProtocolId::Http, "printer");
    EXPECT_EQ(Select(local, settings, "socks5://Ann:pw@socks.test:1080"),
              "socks5://ann:pw@socks.test");
    EXPECT_EQ(Select(local, settings, "NO"), "");
    EXPECT_EQ(Select(Target(ProtocolId::Https, "x.test"), settings, "http://p.test:8080"),
              "https://p.test:8080");
    EXPECT_EQ(Select(Target(ProtocolId::Https, "x.test"), settings, "p.test:8080"), "");
}

TEST(UrlWildcardMask, Matching) {
    struct Case {
        std::string_view mask;
        std::string_view text;
        bool matches;
    };
    const Case cases[] = {
        {"*", "anything", true},
        {"*.*", "nodot", true},  // counts as "*"
        {"*.site.test", "www.site.test", true},
        {"*.site.test", "site.test", false},
        {"*.SITE.test", "www.Site.TEST", true},
        {"a?c", "abc", true},
        {"a?c", "ac", false},
        {"a*b*c", "aXbYbZc", true},
        {"a*b", "aXbY", false},
        {"**a", "ba", true},
        {"[a-c]x", "Bx", true},
        {"[!a-c]x", "bx", false},
        {"[!a-c]x", "dx", true},
        {"[abc]x", "cx", true},
        {"[a-z0]x", "-x", true},  // only a three-character set is a range
        {"[a-z0]x", "mx", false},
        {"a[b", "a[b", true},  // no closing bracket: an ordinary character
        {"", "", true},
        {"", "a", false},
        {"a.test,b.test", "a.test", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MatchWildcardMask(c.mask, c.text), c.matches) << c.mask << " / " << c.text;
}

}  // namespace
}  // namespace tellweir
