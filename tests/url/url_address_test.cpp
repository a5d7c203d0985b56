// Parsing URL texts into address record and path, and composing them back.
#include "url/url_address.h"

#include <gtest/gtest.h>

#include <string>

namespace tellweir {
namespace {

TEST(UrlAddress, ParsesAuthorityPortAndPath) {
    struct Case {
        std::string_view text;
        bool strict;
        ProtocolId protocol;
        std::string_view user;
        std::string_view password;
        std::string_view host;
        std::int32_t port;
        std::string_view path;
    };
    const Case cases[] = {
        {"www.site.test/a", false, ProtocolId::Http, "", "", "www.site.test", 80, "/a"},
        {"ftp.site.test", false, ProtocolId::Ftp, "", "", "ftp.site.test", 21, ""},
        {"http://Site.TEST./", true, ProtocolId::Http, "", "", "site.test", 80, "/"},
        {" \t http://  Host..  :81/x", true, ProtocolId::Http, "", "", "host", 81, "/x"},
        // The first ':' splits user and password, so a password may hold further colons.
        {"ftp://User:Pa:SS@Host:2121/dir/f.txt", true, ProtocolId::Ftp, "user", "Pa:SS", "host",
         2121, "/dir/f.txt"},
        // The only colon belongs to the user part: the default port applies.
        {"http://user:pw@host/x", true, ProtocolId::Http, "user", "pw", "host", 80, "/x"},
        // A password may come without a user; composing then drops it.
        {"http://:pw@host/", true, ProtocolId::Http, "", "pw", "host", 80, "/"},
        {"http://a@b@host/", true, ProtocolId::Http, "a@b", "", "host", 80, "/"},
        {"http://host:/x", true, ProtocolId::Http, "", "", "host", 0, "/x"},
        {"http://host:65534", true, ProtocolId::Http, "", "", "host", 65534, ""},
        {"http://host:8080abc/", true, ProtocolId::Http, "", "", "host", 8080, "/"},
        {"http://host\\dir", true, ProtocolId::Http, "", "", "host", 80, "\\dir"},
        {"https://h/p?q=a:b@c/d#f", true, ProtocolId::Https, "", "", "h", 443, "/p?q=a:b@c/d#f"},
        {"socks5://proxy.test", true, ProtocolId::Socks5, "", "", "proxy.test", 1080, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        CUrlAddress address;
        std::string path;
        ASSERT_TRUE(ParseUrl(c.text, c.strict, address, path));
        EXPECT_EQ(address.protocol, c.protocol);
        EXPECT_EQ(address.user, c.user);
        EXPECT_EQ(address.password, c.password);
        EXPECT_EQ(address.host, c.host);
        EXPECT_EQ(address.port, c.port);
        EXPECT_EQ(path, c.path);
    }
}

TEST(UrlAddress, RejectsUnknownSchemesBadPortsAndEmptyHosts) {
    struct Case {
        std::string_view text;
        bool strict;
    };
    const Case cases[] = {
        {"", false},
        {" \t ", false},
        {"www.site.test/a", true},
        {"HTTP://site.test", false},
        {"HTTP://site.test", true},
        {"gopher://host", false},
        {"unknown://host", false},
        {"http://host:65535/", true},
        {"http://host:70000/", true},
        {"http://host:99999999999999999999999999/", true},
        {"http://:80/", true},
        {"http://user@/x", true},
        {"http://.../x", true},
        {"http:// \t/x", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        CUrlAddress address;
        std::string path;
        EXPECT_FALSE(ParseUrl(c.text, c.strict, address, path));
    }
}

TEST(UrlAddress, ParseStartsFromAnEmptyRecord) {
    CUrlAddress address;
    std::string path;
    ASSERT_TRUE(ParseUrl("ftp://u:p@h:99/x", true, address, path));
    ASSERT_TRUE(ParseUrl("http://other", true, address, path));
    EXPECT_EQ(address, (CUrlAddress{"other", "", "", 80, ProtocolId::Http}));
    EXPECT_EQ(path, "");

    EXPECT_FALSE(ParseUrl("", false, address, path));
    EXPECT_EQ(address, CUrlAddress());
}

TEST(UrlAddress, ComposesWithDefaultPortOmittedAndLeadingSlashAdded) {
    struct Case {
        std::string expected;
        std::string actual;
    };
    const Case cases[] = {
        {"http://h/x", ComposeUrl(ProtocolId::Http, "h", "x", 80, "", "")},
        {"http://h:8080/x", ComposeUrl(ProtocolId::Http, "h", "/x", 8080, "", "")},
        {"https://user:PW@h", ComposeUrl(ProtocolId::Https, " H ", "", 443, "User", "PW")},
        {"ftp://h", ComposeUrl(ProtocolId::Ftp, "h", "", 21, "", "pw")},  // no user, no password
        {"socks4://u@p:9050", ComposeUrl(ProtocolId::Socks4, "p", "", 9050, "u", "")},
        {"", ComposeUrl(ProtocolId::Http, " \t", "/x", 80, "", "")},
        {"", ComposeUrl(ProtocolId::Unknown, "h", "/x", 80, "", "")},
        {"", ComposeUrl(static_cast<ProtocolId>(42), "h", "/x", 80, "", "")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.actual, c.expected);
}

TEST(UrlAddress, RecordFormWritesOnlyTheRequestedParts) {
    CUrlAddress address;
    std::string path;
    ASSERT_TRUE(ParseUrl("ftp://User:Secret@Host:2121/dir/f.txt", true, address, path));

    EXPECT_EQ(ComposeUrl(address, path, {.path = true, .user = true, .password = true}),
              "ftp://user:Secret@host:2121/dir/f.txt");
    EXPECT_EQ(ComposeUrl(address, path, {.path = true, .user = true}),
              "ftp://user@host:2121/dir/f.txt");
    EXPECT_EQ(ComposeUrl(address, path, {}), "ftp://host:2121");
    // A password alone is never written: it needs its user.
    EXPECT_EQ(ComposeUrl(address, path, {.password = true}), "ftp://host:2121");
}

TEST(UrlAddress, ComposedTextParsesBackToTheSameRecord) {
    const std::string_view texts[] = {
        "ftp://user:Pa:SS@host:2121/dir/f.txt",
        "http://a@b@host/x?y=1",
        "https://h:0/",
        "http://h\\dir",
    };
    for (std::string_view text : texts) {
        SCOPED_TRACE(text);
        CUrlAddress first;
        CUrlAddress second;
        std::string firstPath;
        std::string secondPath;
        ASSERT_TRUE(ParseUrl(text, true, first, firstPath));
        const std::string composed =
            ComposeUrl(first, firstPath, {.path = true, .user = true, .password = true});
        ASSERT_TRUE(ParseUrl(composed, true, second, secondPath));
        EXPECT_EQ(second, first);
    }
}

}  // namespace
}  // namespace tellweir
